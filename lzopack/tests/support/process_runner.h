#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace harpwell::test {

struct ProcessResult
{
    std::string standardOutput;
    std::string standardError;
    int exitStatus = -1; // -1 when the process did not exit normally
};

// Runs the program at `program` with the argument vector `argv` (argv[0] included, passed as given) in the
// folder `workingDirectory`, with no standard input, and collects both output streams and the exit status.
// onStandardOutput, when given, sees the standard output received so far each time more of it arrives, while
// the program is still running.
ProcessResult runProcess(const std::filesystem::path &program, const std::vector<std::string> &argv,
                         const std::filesystem::path &workingDirectory,
                         const std::function<void(const std::string &)> &onStandardOutput = {});

#ifdef _WIN32
// Windows hands a program one command line, which its C runtime splits into arguments. runProcess quotes each
// argument so that it comes back as given; these take the line as it is, to test the splitting itself.

// `argument` quoted for a Windows command line (unchanged when it needs no quotes).
std::string quoteArgument(const std::string &argument);

// Runs `program` with exactly `commandLine` (its first word included) and collects its output as runProcess.
ProcessResult runCommandLine(const std::filesystem::path &program, const std::string &commandLine,
                             const std::filesystem::path &workingDirectory,
                             const std::function<void(const std::string &)> &onStandardOutput = {});
#endif

} // namespace harpwell::test
