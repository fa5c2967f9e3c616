#pragma once

// The folder `harpwell extract` writes tracks into: files are created by name inside it and
// nowhere else, never through a symbolic link.

#include <cstdint>
#include <span>
#include <string>

namespace harpwell {

class ExtractDirectory
{
public:
    ExtractDirectory() = default;
    ~ExtractDirectory();
    ExtractDirectory(const ExtractDirectory &) = delete;
    ExtractDirectory &operator=(const ExtractDirectory &) = delete;

    // Opens the folder, creating it (and its parents) when missing. False with `error` naming the
    // folder and the reason when it cannot.
    bool open(const std::string &path, std::string &error);

    // The folder's path joined with a name, for messages.
    std::string pathOf(const std::string &name) const;

    // True when something of that name exists in the folder (a dangling symbolic link included).
    bool exists(const std::string &name) const;

    // Writes `bytes` to a file of that name in the folder. Without `overwrite` an existing name is
    // refused; with it an existing regular file is replaced, but a symbolic link is not followed.
    // `name` must be a plain file name (extractFileName() gives one). False with `error` naming
    // the file and the reason when it fails; a file left half-written is removed.
    bool write(const std::string &name, std::span<const std::uint8_t> bytes, bool overwrite, std::string &error);

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace harpwell
