#pragma once

#include <filesystem>

namespace harpwell::test {

// Removes `folder` and everything in it as far as it can, whatever a test left there: folders and
// files it took the owner's access from, read-only files, names nested past the platform's classic
// path length. Symbolic links are removed, not followed. Failures are ignored.
void removeTree(const std::filesystem::path &folder);

} // namespace harpwell::test
