#pragma once

#include "harpwell/build_host.h"

namespace harpwell {

class TForm1;
class WindowServices;

// The ROM build's host operations as the main window supplies them: message boxes with no caption
// of their own, SaveDialog1 for the output, status panel 0, ProgressBar1, and "Play ROM".
class WindowBuildHost final : public BuildHost
{
public:
    WindowBuildHost(TForm1 &window, WindowServices &services) : m_window(window), m_services(services) {}

    void showError(const std::string &message) override;
    bool askYesNo(const std::string &question) override;
    std::optional<std::string> chooseOutputFile() override;
    void setStatusText(const std::string &text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void processEvents() override;
    // The window repaints and answers while the workers prepare the tracks.
    void whileWaiting() override { processEvents(); }
    void reportSuccess(const std::string &romPath) override;
    void openUrl(const std::string &url) override;

private:
    TForm1 &m_window;
    WindowServices &m_services;
};

} // namespace harpwell
