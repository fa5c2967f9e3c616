#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace harpwell::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Everything under `folder`, by relative path: "file:" and the contents, "folder", or "link:" and the target.
std::map<std::string, std::string> folderSnapshot(const std::filesystem::path &folder);

} // namespace harpwell::test
