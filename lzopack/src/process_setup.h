#pragma once

namespace harpwell {

// Run first thing in main: makes the standard descriptors 0, 1 and 2 exist (on the null device), so
// that no file the program opens takes one of their numbers and receives its messages; and lets a
// write past a file size limit fail like any other write instead of killing the program.
void prepareProcess();

} // namespace harpwell
