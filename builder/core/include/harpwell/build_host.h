#pragma once

// What the ROM build needs from whoever drives it (the window or the command line): message
// boxes, the output file's name, status and progress, and a chance to let pending events run.

#include <optional>
#include <string>

namespace harpwell {

// The host operations of a build. Every call is made on the thread that runs the build.
class BuildHost
{
public:
    virtual ~BuildHost() = default;

    // An error box: the error icon, an OK button, no caption text of its own.
    virtual void showError(const std::string &message) = 0;

    // The same box with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const std::string &question) = 0;

    // The full path of the ROM file to write, or nothing when the user cancelled. An existing file
    // of that name is replaced (the window's dialog asks before overwriting).
    virtual std::optional<std::string> chooseOutputFile() = 0;

    // The status text (the window's status panel 0).
    virtual void setStatusText(const std::string &text) = 0;

    // The upper end of the progress range (its lower end is 0) and the position within it.
    virtual void setProgressMax(int max) = 0;
    virtual void setProgressPosition(int position) = 0;

    // Lets pending events run so that the status and progress repaint.
    virtual void processEvents() = 0;

    // Called now and then while the build waits for the tracks its workers prepare; the window
    // lets events run so that it repaints and answers. Shows nothing of its own.
    virtual void whileWaiting() {}

    // The ROM at `romPath` is complete (the window enables "Play ROM").
    virtual void reportSuccess(const std::string &romPath) = 0;

    // Opens a web address with the system's "open" action.
    virtual void openUrl(const std::string &url) = 0;
};

} // namespace harpwell
