/*
 * Checks a TempDir from creation to removal: a fresh folder for each object, and nothing left once
 * the destructor has run. The removal tests copy the root path out of the inner scope, because
 * they look for the folder after the object is gone.
 */
#include "testsupport/program_run.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace harpwell::test {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, IsNewAndOnlyTheOwners)
{
    TempDir one, two;
    EXPECT_NE(one.path(), two.path());
    EXPECT_TRUE(fs::is_empty(one.path()));
    EXPECT_EQ(fs::status(one.path()).permissions(), fs::perms::owner_all);
}

TEST(TempDir, WritesIntoNewFoldersAndIsRemovedWithThem)
{
    fs::path root;
    {
        TempDir dir;
        root = dir.path();
        EXPECT_EQ(dir.write("a/b/c.txt", "abc"), (root / "a/b/c.txt").string());
        EXPECT_EQ(fs::file_size(root / "a/b/c.txt"), 3u);
    }
    EXPECT_FALSE(fs::exists(root));
}

TEST(TempDir, IsRemovedWhenATestLockedAFolderInside)
{
    // Permission bits only stop a user who is not root, so the folder lives and dies unprivileged.
    const std::optional<std::string> left = runUnprivileged([] {
        fs::path root;
        {
            TempDir dir;
            root = dir.path();
            dir.write("locked/inner/x.vgm", "x");
            // The inner folder is locked first: with only read access on its parent, it could no
            // longer be reached by path.
            fs::permissions(root / "locked/inner", fs::perms::none);
            fs::permissions(root / "locked", fs::perms::owner_read);
        }
        std::error_code error;
        // A lookup that fails counts as left behind, so an error cannot pass for a removal.
        return fs::exists(root, error) || error ? std::string("left behind") : std::string("removed");
    });
    if (!left)
        GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
    EXPECT_EQ(*left, "removed");
}

} // namespace
} // namespace harpwell::test
