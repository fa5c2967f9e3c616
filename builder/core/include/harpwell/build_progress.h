#pragma once

// What the ROM writer needs from whoever drives it: a place to show its status and progress, and a
// chance to let pending events run while it works.

#include <string>

namespace harpwell {

// Every call is made on the thread that runs the build.
class BuildProgress
{
public:
    virtual ~BuildProgress() = default;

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
};

} // namespace harpwell
