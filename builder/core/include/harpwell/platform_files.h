#pragma once

// The file-system facts the builder relies on, in one place: how the platform compares file names,
// how a path is made absolute, how a folder is listed, and what counts as the same file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// How two file names are compared: exactly (Linux and most Unix file systems) or without regard
// to letter case (Windows).
enum class PathCase
{
    Sensitive,
    Insensitive,
};

// The comparison the platform uses for file names.
PathCase platformPathCase();

// Three-way comparison of two paths under the given policy: negative, zero or positive.
int comparePaths(std::string_view a, std::string_view b, PathCase policy);

// The preferred directory separator of the platform.
char pathSeparator();

// True for every character the platform accepts as a directory separator.
bool isPathSeparator(char c);

// The path made absolute against the current directory and normalised lexically: "." and ".."
// resolved and repeated separators collapsed, without following symbolic links. Returns the path
// unchanged when it cannot be made absolute (no current directory).
std::string absoluteNormalPath(const std::string &path);

// The path with a trailing separator, added only when missing.
std::string withTrailingSeparator(std::string path);

// The folder part of a path, with its trailing separator ("" for a bare file name).
std::string directoryPart(const std::string &path);

// The file name without its directory.
std::string fileNamePart(const std::string &path);

// The extension from the name's last dot on, lower-cased in ASCII (".vgm"); "" when there is none.
std::string lowerExtension(const std::string &path);

bool isExistingFile(const std::string &path);
bool isExistingDirectory(const std::string &path);

// The names of a folder's entries ("." and ".." excluded), sorted by name without regard to letter
// case so that numbered tracks arrive in order. An unreadable folder lists as empty.
std::vector<std::string> listDirectory(const std::string &path);

// What makes two paths the same file: device and inode on POSIX systems.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    friend auto operator<=>(const FileIdentity &, const FileIdentity &) = default;
};

// The identity of an existing file or folder, following symbolic links; empty when it cannot be
// found.
std::optional<FileIdentity> fileIdentity(const std::string &path);

// True when both paths name one existing file, or, when either does not exist, when their
// absolute normal forms compare equal under the platform's policy.
bool sameFile(const std::string &a, const std::string &b);

// Reads a whole file into a byte string. Returns false when it cannot be opened or read.
bool readWholeFile(const std::string &path, std::string &contents);

} // namespace harpwell
