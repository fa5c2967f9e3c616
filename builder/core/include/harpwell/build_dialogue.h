#pragma once

// What a build started from the window asks of the user: the output file, the question an empty
// list raises, and the boxes that tell why a build made no ROM or an incomplete one.

#include <optional>
#include <string>

namespace harpwell {

// Every call is made on the thread that runs the build.
class BuildDialogue
{
public:
    virtual ~BuildDialogue() = default;

    // An error box: the error icon, an OK button, no caption text of its own.
    virtual void showError(const std::string &message) = 0;

    // The same box with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const std::string &question) = 0;

    // The full path of the ROM file to write, or nothing when the user cancelled. An existing file
    // of that name is replaced (the window's dialog asks before overwriting).
    virtual std::optional<std::string> chooseOutputFile() = 0;

    // Opens a web address with the system's "open" action.
    virtual void openUrl(const std::string &url) = 0;
};

} // namespace harpwell
