#pragma once

// What the platform layer's files share among themselves and show nobody else.

#include <cstddef>
#include <string>

namespace harpwell {

// `count` random letters and digits, for the names of temporary files.
std::string randomLetters(std::size_t count);

// Calls `remove` for every file registered with removeOnInterrupt. Safe in a signal handler: it
// reads fixed storage and allocates nothing.
void forEachFileToRemoveOnInterrupt(void (*remove)(const char *path));

} // namespace harpwell
