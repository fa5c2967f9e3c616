/*
 * Gives a test a uniquely named directory and removes it with all its contents when the object
 * goes. The file helpers resolve their names against that directory and return full paths as
 * strings.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace harpwell::test {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X's in place, so it needs a writable string, and the finished
    // name is read back from that same string.
    std::string pattern = (std::filesystem::temp_directory_path() / "harpwell-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The overloads taking an error code don't throw on a file system error, which matters in a
    // destructor.
    std::error_code ignored;
    // Permissions a test took away would stop the removal.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(std::string_view relative) const
{
    return (m_path / relative).string();
}

std::string TempDir::write(std::string_view relative, std::string_view contents) const
{
    // An absolute name would replace m_path in this join, so callers pass relative ones.
    const std::filesystem::path target = m_path / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed open ends up here too, since the stream stays in its failed state through the
    // write.
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
    return target.string();
}

std::string TempDir::mkdir(std::string_view relative) const
{
    const std::filesystem::path target = m_path / relative;
    std::filesystem::create_directories(target);
    return target.string();
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace harpwell::test
