#pragma once

// What the subcommands share: the program's name in messages, usage errors, and the version.

#include <string>

namespace harpwell::cli {

inline constexpr const char *kProgramName = "harpwell";

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Writes "harpwell: MESSAGE" and a line feed to standard error.
void printError(const std::string &message);

// The folder that holds the running program, or "" when it cannot be found.
std::string programDirectory();

// "harpwell VERSION".
std::string versionLine();

} // namespace harpwell::cli
