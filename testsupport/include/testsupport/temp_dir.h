#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace harpwell::test {

// A fresh folder under the system's temporary folder, only the owner's, removed with everything in
// it when the object goes (permissions a test took away from anything inside are given back first).
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }

    // The full path of a name inside the folder, as a string.
    std::string file(std::string_view relative) const;

    // Writes `contents` to the relative path, creating folders on the way; returns the full path.
    std::string write(std::string_view relative, std::string_view contents) const;

    // Creates a folder (and its parents); returns the full path.
    std::string mkdir(std::string_view relative) const;

private:
    std::filesystem::path m_path;
};

} // namespace harpwell::test
