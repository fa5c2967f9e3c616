#pragma once

// What the platform layer's files share among themselves and show nobody else.

namespace harpwell {

// Calls `remove` for every file registered with removeOnInterrupt. Safe in a signal handler: it
// reads fixed storage and allocates nothing.
void forEachFileToRemoveOnInterrupt(void (*remove)(const char *path));

} // namespace harpwell
