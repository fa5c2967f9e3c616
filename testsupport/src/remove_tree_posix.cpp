#include "remove_tree.h"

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

void removeTree(const fs::path &folder)
{
    restoreOwnerAccess(folder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace harpwell::test
