#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell::test {

// Whole files read and written in one call; each throws std::runtime_error naming the file when it
// cannot.

std::string readFile(const std::filesystem::path &path);
std::vector<unsigned char> readBytes(const std::filesystem::path &path);

// Replaces the file's contents with `bytes`.
void writeFile(const std::filesystem::path &path, std::string_view bytes);
void writeFile(const std::filesystem::path &path, std::span<const unsigned char> bytes);

// Everything under `folder`, by relative path: "file:" and the contents, "folder", "link:" and the
// target, or "special" (FIFOs, devices, sockets). Compare two snapshots to see what a program created, changed or
// removed.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path &folder);

} // namespace harpwell::test
