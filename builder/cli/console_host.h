#pragma once

#include "harpwell/build_progress.h"

#include <optional>
#include <string>

namespace harpwell::cli {

// The build's progress on the command line. Status texts go to standard error, one line each, except
// the final "ROM created: ..." text, which goes to standard output once the build reports success;
// every text is made terminalSafe, since it carries track and file names; with `progressBar` a bar
// on the last line of standard error follows the build. What would be an error box is
// "harpwell: MESSAGE" on standard error (showError), after the status text before it.
class ConsoleHost : public BuildProgress
{
public:
    explicit ConsoleHost(bool progressBar);

    void showError(const std::string &message);
    void setStatusText(const std::string &text) override;
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void processEvents() override;
    void reportSuccess(const std::string &romPath) override;

    // Ends the display: clears the bar and writes a status text still held back. Called once the
    // build has returned or thrown.
    void finish();

private:
    void clearBar();
    void drawBar();
    void flushPending();

    bool m_progressBar;
    bool m_barShown = false;
    int m_max = 0;
    int m_position = 0;
    // The latest status text, not yet written: it is the final one when success follows.
    std::optional<std::string> m_pending;
};

} // namespace harpwell::cli
