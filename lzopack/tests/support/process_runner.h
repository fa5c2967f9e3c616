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

} // namespace harpwell::test
