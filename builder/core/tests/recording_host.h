#pragma once

#include "harpwell/build_host.h"

#include <optional>
#include <string>
#include <vector>

namespace harpwell::test {

// A build host that answers from its settings and logs every call, one line per call
// ("status: Creating ROM...", "max: 3", "position: 1", "events", "error: ...", ...).
class RecordingHost : public BuildHost
{
public:
    std::optional<std::string> output;
    bool answerYes = false;
    std::vector<std::string> log;

    void showError(const std::string &message) override { log.push_back("error: " + message); }
    bool askYesNo(const std::string &question) override
    {
        log.push_back("ask: " + question);
        return answerYes;
    }
    std::optional<std::string> chooseOutputFile() override
    {
        log.push_back("choose");
        return output;
    }
    void setStatusText(const std::string &text) override { log.push_back("status: " + text); }
    void setProgressMax(int max) override { log.push_back("max: " + std::to_string(max)); }
    void setProgressPosition(int position) override { log.push_back("position: " + std::to_string(position)); }
    void processEvents() override { log.push_back("events"); }
    void reportSuccess(const std::string &romPath) override { log.push_back("success: " + romPath); }
    void openUrl(const std::string &url) override { log.push_back("url: " + url); }

    // The logged lines that begin with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string &prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string &line : log)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
};

} // namespace harpwell::test
