/*
 * Checks how ExtractDirectory makes its folder, writes files into it, and refuses or replaces
 * names already in use. Each test works in its own TempDir, calls the class, then looks at the
 * disk itself, comparing contents and often the full list of names. Refusals go through failureOf,
 * which turns a thrown FileError into its message, so a test can compare exact text or just
 * require that some failure occurred.
 */
#include "harpwell/extract_directory.h"
#include "harpwell/file_error.h"
#include "reader_test_support.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace harpwell::test {
namespace {

const Bytes kData = toBytes("track data");

// The names in a folder, temporary files included.
std::set<std::string> namesIn(const std::string &folder)
{
    // Directory iteration order is unspecified; a set lets the result be compared whole.
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The message of the FileError that `write` throws, or "" when it throws none.
template <typename Write> std::string failureOf(Write &&write)
{
    // Only FileError is caught, so an exception of another type escapes and fails the calling
    // test.
    try {
        write();
    } catch (const FileError &error) {
        return error.what();
    }
    return "";
}

TEST(ExtractDirectory, CreatesTheFolderAndWritesInsideIt)
{
    TempDir dir;
    ExtractDirectory out(dir.file("a/b"));
    EXPECT_EQ(out.pathOf("01.vgm"), dir.file("a/b/01.vgm"));
    out.write("01.vgm", MemorySource(kData), false);
    EXPECT_EQ(readFile(dir.file("a/b/01.vgm")), "track data");
    EXPECT_TRUE(out.exists("01.vgm"));
    EXPECT_FALSE(out.exists("02.vgm"));
    EXPECT_EQ(namesIn(dir.file("a/b")), std::set<std::string>{"01.vgm"});
}

TEST(ExtractDirectory, RefusesExistingNamesUnlessOverwriting)
{
    TempDir dir;
    ExtractDirectory out(dir.path().string());
    dir.write("01.vgm", "old");
    // The last part is the POSIX wording for EEXIST, so this comparison depends on the system's
    // message text.
    EXPECT_EQ(failureOf([&] { out.write("01.vgm", MemorySource(kData), false); }),
              "cannot create " + dir.file("01.vgm") + ": File exists");
    EXPECT_EQ(readFile(dir.file("01.vgm")), "old");
    out.write("01.vgm", MemorySource(kData), true);
    EXPECT_EQ(readFile(dir.file("01.vgm")), "track data");
    EXPECT_EQ(namesIn(dir.path().string()), std::set<std::string>{"01.vgm"}) << "no temporary file is left";
}

TEST(ExtractDirectory, ReplacingLeavesOtherHardLinksAlone)
{
    TempDir dir;
    const std::string outside = dir.write("outside.vgm", "someone else's");
    ExtractDirectory out(dir.file("out"));
    // Both names now share one file. Truncating it and writing in place would change outside.vgm
    // as well, so overwriting has to put a new file under the name.
    std::filesystem::create_hard_link(outside, dir.file("out/01.vgm"));
    out.write("01.vgm", MemorySource(kData), true);
    EXPECT_EQ(readFile(dir.file("out/01.vgm")), "track data");
    EXPECT_EQ(readFile(outside), "someone else's");
}

TEST(ExtractDirectory, NeverWritesThroughALinkOrOutsideTheFolder)
{
    TempDir dir;
    const std::string outside = dir.write("outside.txt", "keep");
    ExtractDirectory out(dir.file("out"));
    std::error_code linkError;
    // The error_code form lets a system without symbolic links skip the test; the later call may
    // throw, since links are known to work by then.
    std::filesystem::create_symlink(outside, dir.file("out/01.vgm"), linkError);
    if (linkError)
        GTEST_SKIP() << "this system makes no symbolic link here: " << linkError.message();
    std::filesystem::create_symlink(dir.file("nowhere"), dir.file("out/02.vgm"));
    // std::filesystem::exists follows links and would say false here, so the class has to look at
    // the name itself.
    EXPECT_TRUE(out.exists("02.vgm")) << "a dangling link is still a name in use";
    EXPECT_NE(failureOf([&] { out.write("01.vgm", MemorySource(kData), false); }), "");
    EXPECT_NE(failureOf([&] { out.write("02.vgm", MemorySource(kData), false); }), "");
    EXPECT_EQ(readFile(outside), "keep");
    // Opening the dangling link for writing would have created its target.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));

    // Replacing takes the link's place: the file it led to is untouched.
    out.write("01.vgm", MemorySource(kData), true);
    out.write("02.vgm", MemorySource(kData), true);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out/01.vgm")));
    EXPECT_EQ(readFile(dir.file("out/01.vgm")), "track data");
    EXPECT_EQ(readFile(outside), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));

    // Overwriting is allowed here, so the refusal comes from the name alone. The first name would
    // land beside the out folder, where the check after the loop looks.
    for (const char *name : {"../escape.vgm", "..", ".", ""}) {
        EXPECT_EQ(failureOf([&] { out.write(name, MemorySource(kData), true); }),
                  "cannot write " + out.pathOf(name) + ": not a plain file name")
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("escape.vgm")));
}

TEST(ExtractDirectory, AFolderOfTheNameIsNotReplaced)
{
    TempDir dir;
    // The inner folder shows, after the failed write, that nothing below 01.vgm was removed.
    dir.mkdir("out/01.vgm/inside");
    ExtractDirectory out(dir.file("out"));
    EXPECT_NE(failureOf([&] { out.write("01.vgm", MemorySource(kData), true); }), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/01.vgm/inside")));
    EXPECT_EQ(namesIn(dir.file("out")), std::set<std::string>{"01.vgm"}) << "no temporary file is left";
}

TEST(ExtractDirectory, ReportsAFolderThatCannotBeMade)
{
    TempDir dir;
    dir.write("file", "x");
    const std::string message = failureOf([&] { ExtractDirectory out(dir.file("file/sub")); });
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // system's reason open.
    EXPECT_EQ(message.rfind("cannot create folder " + dir.file("file/sub") + ": ", 0), 0u) << message;
    // Here the path itself exists, but as a plain file, which must not pass for the folder.
    const std::string onFile = failureOf([&] { ExtractDirectory out(dir.file("file")); });
    EXPECT_EQ(onFile.rfind("cannot create folder " + dir.file("file") + ": ", 0), 0u) << onFile;
}

} // namespace
} // namespace harpwell::test
