#pragma once

namespace harpwell {

// Prints the library banner and the usage text to standard output.
void printBannerAndUsage(const char *programName);

} // namespace harpwell
