#include "testsupport/temp_dir.h"

#include "testsupport/file_contents.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace harpwell::test {

namespace {

// Gives the owner back full access to every folder under `folder`, so that removal can reach and
// delete what is inside.
void restoreOwnerAccess(const fs::path &folder)
{
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            restoreOwnerAccess(it->path());
    }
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
    restoreOwnerAccess(m_path);
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string TempDir::file(std::string_view relative) const
{
    return (m_path / relative).string();
}

std::string TempDir::write(std::string_view relative, std::string_view contents) const
{
    const fs::path target = m_path / relative;
    fs::create_directories(target.parent_path());
    writeFile(target, contents);
    return target.string();
}

std::string TempDir::mkdir(std::string_view relative) const
{
    const fs::path target = m_path / relative;
    fs::create_directories(target);
    return target.string();
}

} // namespace harpwell::test
