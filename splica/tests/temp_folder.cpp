#include "temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harpwell::test {

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "splica-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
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
