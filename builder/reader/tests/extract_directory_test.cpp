#include "harpwell/extract_directory.h"
#include "reader_test_support.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace harpwell::test {
namespace {

const Bytes kData = toBytes("track data");

TEST(ExtractDirectory, CreatesTheFolderAndWritesInsideIt)
{
    TempDir dir;
    ExtractDirectory out;
    std::string error;
    ASSERT_TRUE(out.open(dir.file("a/b"), error)) << error;
    EXPECT_EQ(out.pathOf("01.vgm"), dir.file("a/b/01.vgm"));
    ASSERT_TRUE(out.write("01.vgm", kData, false, error)) << error;
    EXPECT_EQ(readFile(dir.file("a/b/01.vgm")), "track data");
    EXPECT_TRUE(out.exists("01.vgm"));
    EXPECT_FALSE(out.exists("02.vgm"));
}

TEST(ExtractDirectory, RefusesExistingNamesUnlessOverwriting)
{
    TempDir dir;
    ExtractDirectory out;
    std::string error;
    ASSERT_TRUE(out.open(dir.path().string(), error)) << error;
    dir.write("01.vgm", "old");
    EXPECT_FALSE(out.write("01.vgm", kData, false, error));
    EXPECT_EQ(error, dir.file("01.vgm") + " exists; not overwritten (--force replaces it)");
    EXPECT_EQ(readFile(dir.file("01.vgm")), "old");
    ASSERT_TRUE(out.write("01.vgm", kData, true, error)) << error;
    EXPECT_EQ(readFile(dir.file("01.vgm")), "track data");
}

TEST(ExtractDirectory, NeverWritesThroughALinkOrOutsideTheFolder)
{
    TempDir dir;
    const std::string outside = dir.write("outside.txt", "keep");
    ExtractDirectory out;
    std::string error;
    ASSERT_TRUE(out.open(dir.file("out"), error)) << error;
    std::error_code linkError;
    std::filesystem::create_symlink(outside, dir.file("out/01.vgm"), linkError);
    if (linkError)
        GTEST_SKIP() << "this system makes no symbolic link here: " << linkError.message();
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("out/02.vgm"));
    EXPECT_TRUE(out.exists("02.vgm")) << "a dangling link is still a name in use";
    for (const bool overwrite : {false, true}) {
        EXPECT_FALSE(out.write("01.vgm", kData, overwrite, error));
        EXPECT_FALSE(out.write("02.vgm", kData, overwrite, error));
    }
    EXPECT_EQ(error, "cannot write " + dir.file("out/02.vgm") + ": it is a symbolic link, not followed");
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    for (const char *name : {"../escape.vgm", "..", ".", ""})
        EXPECT_FALSE(out.write(name, kData, true, error)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("escape.vgm")));
}

TEST(ExtractDirectory, ReportsAFolderThatCannotBeMade)
{
    TempDir dir;
    dir.write("file", "x");
    ExtractDirectory out;
    std::string error;
    EXPECT_FALSE(out.open(dir.file("file/sub"), error));
    EXPECT_EQ(error.rfind("cannot create folder " + dir.file("file/sub") + ": ", 0), 0u) << error;
}

} // namespace
} // namespace harpwell::test
