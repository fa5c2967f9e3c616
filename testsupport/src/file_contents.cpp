#include "testsupport/file_contents.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace harpwell::test {

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::string contents(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return contents;
}

std::vector<unsigned char> readBytes(const fs::path &path)
{
    const std::string contents = readFile(path);
    return {contents.begin(), contents.end()};
}

void writeFile(const fs::path &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const fs::path &path, std::span<const unsigned char> bytes)
{
    writeFile(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::map<std::string, std::string> folderSnapshot(const fs::path &folder)
{
    std::map<std::string, std::string> snapshot;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        if (entry.is_symlink())
            snapshot[name] = "link:" + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            snapshot[name] = "folder";
        else if (entry.is_regular_file())
            snapshot[name] = "file:" + readFile(entry.path());
        else
            snapshot[name] = "special"; // reading a FIFO or a device could block or never end
    }
    return snapshot;
}

} // namespace harpwell::test
