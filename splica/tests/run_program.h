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

} // namespace harpwell::test
