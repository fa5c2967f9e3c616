#include "testsupport/temp_dir.h"

#include "remove_tree.h"
#include "testsupport/file_contents.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace harpwell::test {

namespace {

// Names are UTF-8 text, as the builder holds paths. A plain string would be taken in the ANSI code
// page on Windows (and not even the same way back), so they go through std::filesystem's UTF-8 forms.
fs::path fromUtf8(std::string_view text)
{
    try {
        return fs::path(std::u8string(text.begin(), text.end()));
    } catch (const fs::filesystem_error &) {
        // Bytes that are no UTF-8 at all (a test's hostile name) are taken as they come.
        return fs::path(std::string(text));
    }
}

std::string toUtf8(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

TempDir::TempDir()
{
    const fs::path base = fs::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 generator((std::uint64_t{seed()} << 32) ^ seed());
    // create_directory reports an existing folder by returning false, so two tests never share one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "harpwell-test-%012llx",
                      static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
        const fs::path candidate = base / name;
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            m_path = candidate;
            return;
        }
        if (error)
            throw std::system_error(error, "cannot create a folder in " + base.string());
    }
    throw std::runtime_error("cannot find a free folder name in " + base.string());
}

TempDir::~TempDir()
{
    removeTree(m_path);
}

// Paths are given in the platform's preferred form ("\" on Windows), the form its programs print; as UTF-8
// text, the builder's form of a path.
std::string TempDir::file(std::string_view relative) const
{
    return toUtf8((m_path / fromUtf8(relative)).make_preferred());
}

std::string TempDir::write(std::string_view relative, std::string_view contents) const
{
    const fs::path target = (m_path / fromUtf8(relative)).make_preferred();
    fs::create_directories(target.parent_path());
    writeFile(target, contents);
    return toUtf8(target);
}

std::string TempDir::mkdir(std::string_view relative) const
{
    const fs::path target = (m_path / fromUtf8(relative)).make_preferred();
    fs::create_directories(target);
    return toUtf8(target);
}

} // namespace harpwell::test
