#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harpwell::test {

struct ProgramRun
{
    int status = -1; // the exit status, or 128 + the signal's number when a signal ended the program
    std::string out; // standard output
    std::string err; // standard error
};

// Every member has an initializer, so that a designated initializer may name only those it needs
// (-Wmissing-field-initializers).
struct RunOptions
{
    // Passed as argv[0] instead of the program's path.
    std::optional<std::string> argv0{};
    // Where the program starts; empty: the test's own working folder.
    std::filesystem::path workingFolder{};
    // "NAME=value" settings over the test's environment, from which the locale variables (LANG,
    // LANGUAGE, LC_*) are taken out first, so that messages do not depend on the machine.
    std::vector<std::string> environment = {"LC_ALL=C"};
    // The limit on the size of a file the program writes. SIGXFSZ starts in its default state, as a
    // shell leaves it, so a program that does not ignore it is ended by a write past the limit.
    std::optional<std::uint64_t> fileSizeLimit{};
    // Sees the standard output received so far each time more arrives, while the program runs.
    std::function<void(const std::string &)> onOutput{};
};

// Runs commandLine[0] with the arguments that follow it and standard input empty, waits for it to
// end and returns its status and both output streams. Throws std::runtime_error when the program
// cannot be started.
ProgramRun runProgram(const std::vector<std::string> &commandLine, const RunOptions &options = {});

// Runs `work` where permission bits apply: in this process when the test is not root, otherwise in
// a child process that has dropped to uid and gid 65534 ("nobody"). Returns what `work` returned,
// or std::nullopt when the test is root and cannot drop. Files `work` must reach need permissions
// for others. `work` reports through what it returns: a failed assertion inside it would be lost
// with the child. Throws std::runtime_error when `work` throws or the child fails.
std::optional<std::string> runUnprivileged(const std::function<std::string()> &work);

#ifdef _WIN32
// Windows hands a program one command line, which the program's C runtime splits into arguments;
// runProgram quotes each argument so that it comes back as given. These take a line as it is, to
// test the splitting itself. No file size limit is to be had there.

// `argument` quoted for a Windows command line (unchanged when it needs no quotes).
std::string quoteArgument(const std::string &argument);

// Runs `program` with exactly `commandLine`, its first word included (options.argv0 is not used).
ProgramRun runCommandLine(const std::filesystem::path &program, const std::string &commandLine,
                          const RunOptions &options = {});

// True when the tests run under wine rather than on Windows itself, for the few places where wine
// behaves differently enough for a test to see.
bool runningUnderWine();
#endif

} // namespace harpwell::test
