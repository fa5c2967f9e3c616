#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harpwell::test {

struct ProgramRun
{
    int exitStatus = -1; // the exit status, or -1 when the program did not exit normally
    std::string standardOutput;
    std::string standardError;
};

// Runs `program` with `arguments` in `workFolder` and collects both output streams through files in
// `captureFolder`. A file size limit, when given, makes writes past it fail with EFBIG instead of a signal.
ProgramRun runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &workFolder, const std::filesystem::path &captureFolder,
                      std::optional<long> fileSizeLimit = std::nullopt);

#ifdef _WIN32
// Windows hands a program one command line; its C runtime splits it and expands wildcards.

// `argument` quoted for a Windows command line so that the C runtime splits it back out as it is.
std::string quoteArgument(const std::string &argument);

// Runs `program` with exactly `commandLine` (its first word included), collecting output as runProgram does.
ProgramRun runCommandLine(const std::filesystem::path &program, const std::string &commandLine,
                          const std::filesystem::path &workFolder, const std::filesystem::path &captureFolder);
#endif

} // namespace harpwell::test
