#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harpwell::test {

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes bytes to a file, replacing it; throws on failure.
void writeFile(const std::filesystem::path &path, const std::vector<unsigned char> &bytes);

// Reads a whole file; throws on failure.
std::vector<unsigned char> readFile(const std::filesystem::path &path);

} // namespace harpwell::test
