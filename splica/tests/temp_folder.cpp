#include "temp_folder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harpwell::test {

TempFolder::TempFolder()
{
    // create_directory fails on a name that exists, so a folder it makes is this object's alone.
    std::random_device seed;
    std::mt19937_64 generator(seed());
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("splica-test-" + std::to_string(generator() % 1000000000));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            m_path = candidate;
            return;
        }
        if (error)
            throw std::runtime_error("cannot create the temporary folder " + candidate.string());
    }
    throw std::runtime_error("no free name for a temporary folder in " + base.string());
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::map<std::string, std::string> folderSnapshot(const fs::path &folder)
{
    std::map<std::string, std::string> snapshot;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink()) {
            snapshot[name] = "link:" + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            snapshot[name] = "folder";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream contents;
            contents << in.rdbuf();
            snapshot[name] = "file:" + contents.str();
        }
    }
    return snapshot;
}

} // namespace harpwell::test
