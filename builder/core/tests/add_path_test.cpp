#include "harpwell/track_list.h"
#include "testsupport/program_run.h"
#include "testsupport/temp_dir.h"
#include "track_list_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace harpwell {
namespace {

using test::describe;

class AddPathTest : public ::testing::Test
{
protected:
    void SetUp() override { mirror.attach(list); }
    void TearDown() override
    {
        mirror.expectInSync();
        test::expectRegistryMatches(list);
    }

    std::string track(const std::string &relative) { return dir.write(relative, "Vgm data of " + relative); }

    test::TempDir dir;
    TrackList list{PathCase::Sensitive};
    test::MirrorObserver mirror{list};
};

TEST_F(AddPathTest, SameTrackTwiceAtTopLevelLeavesOneNode)
{
    const std::string a = track("a.vgm");
    list.AddPath(nullptr, a, -1);
    list.AddPath(nullptr, a, -1);
    list.AddPath(nullptr, dir.path().string() + "/./sub/../a.vgm", -1);
    EXPECT_EQ(describe(list), "a");
    ASSERT_EQ(list.paths().size(), 1u);
    EXPECT_EQ(*list.paths().begin(), a) << "registered as the absolute normal path";
}

TEST_F(AddPathTest, RelativePathIsRegisteredAbsolute)
{
    track("rel.vgz");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    list.AddPath(nullptr, "rel.vgz", -1);
    std::filesystem::current_path(previous);
    ASSERT_EQ(list.paths().size(), 1u);
    EXPECT_EQ(*list.paths().begin(), dir.file("rel.vgz"));
}

TEST_F(AddPathTest, PlaylistTakesTopLevelTrackAndSecondCopyEndsEmpty)
{
    const std::string a = track("A.vgm");
    track("B.vgm");
    const std::string playlist = dir.write("Mix.m3u", "A.vgm\nB.vgm\n");
    list.AddPath(nullptr, a, -1);
    ASSERT_EQ(describe(list), "A");

    list.AddPath(nullptr, playlist, -1);
    EXPECT_EQ(describe(list), "Mix[01 - A, 02 - B]");
    const std::string *registered = list.paths().find(a);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(test::nodeNamed(list, "01 - A")->path(), registered) << "the registry entry stayed";

    // Both tracks already belong to a playlist: the second playlist node ends up empty and goes.
    list.AddPath(nullptr, playlist, -1);
    EXPECT_EQ(describe(list), "Mix[01 - A, 02 - B]");
}

TEST_F(AddPathTest, PlaylistNumbersByLineCountingEveryLine)
{
    track("music/one.vgm");
    track("music/two.vgz");
    track("music/three.vgm");
    std::string text = "#EXTM3U\r\n#EXTINF:123,One\r\none.vgm\r\n\r\ntwo.vgz\r\nmissing.vgm\r\n";
    for (int i = 0; i < 116; ++i)
        text += "# padding\r\n";
    text += "three.vgm\r\n";
    list.AddPath(nullptr, dir.write("music/Set.m3u", text), -1);
    EXPECT_EQ(describe(list), "Set[03 - one, 05 - two, 123 - three]");
}

TEST_F(AddPathTest, PlaylistLinesResolveBesideThePlaylistThenByThemselves)
{
    const std::string absolute = track("elsewhere/abs.vgm");
    track("lists/near.vgm");
    track("lists/sub/deep.vgm");
    track("lists/sub/win.vgm");
    // Lines name a file beside the playlist, a subfolder entry, an absolute path, a path with
    // Windows separators, a folder (skipped) and one with a blank around it (not trimmed: skipped).
    const std::string playlist = dir.write("lists/All.m3u", "\xEF\xBB\xBFnear.vgm\nsub/deep.vgm\n" + absolute +
                                                                "\nsub\\win.vgm\nsub\n near.vgm\n");
    list.AddPath(nullptr, playlist, -1);
    EXPECT_EQ(describe(list), "All[01 - near, 02 - deep, 03 - abs, 04 - win]");
    EXPECT_NE(list.paths().find(absoluteNormalPath(dir.file("lists/sub/win.vgm"))), nullptr);
}

TEST_F(AddPathTest, PlaylistWithoutExistingFilesLeavesNothing)
{
    list.AddPath(nullptr, dir.write("Empty.m3u", "#EXTM3U\nnot-there.vgm\n\n"), -1);
    list.AddPath(nullptr, dir.write("Blank.m3u", ""), -1);
    EXPECT_EQ(describe(list), "");
}

TEST_F(AddPathTest, NestedPlaylistsNestAndCyclesAreCutOff)
{
    track("x.vgm");
    track("y.vgm");
    // Outer names Inner, Inner names Outer again and itself: each is read once along the way.
    const std::string outer = dir.write("Outer.m3u", "x.vgm\nInner.m3u\nOuter.m3u\n");
    dir.write("Inner.m3u", "y.vgm\nOuter.m3u\nInner.m3u\n");
    list.AddPath(nullptr, outer, -1);
    EXPECT_EQ(describe(list), "Outer[01 - x, Inner[01 - y]]");
}

TEST_F(AddPathTest, FolderAddsVisibleEntriesRecursivelyAtTopLevelInNameOrder)
{
    track("set/x.vgm");
    track("set/.hidden.vgm");
    track("set/.hiddendir/h.vgm");
    track("set/sub/y.vgz");
    track("set/B.VGM");
    track("set/notes.txt");
    track("set/a.Vgz");
    track("set/01 - z.vgm");
    track("set/list/q.vgm");
    dir.write("set/list.m3u", "list/q.vgm\nx.vgm\n");
    list.AddPath(nullptr, dir.file("set"), -1);
    // The folder "list" comes before "list.m3u": q is added at the top level first and moves into
    // the playlist, which also takes x; x's own entry later finds it listed already.
    EXPECT_EQ(describe(list), "01 - z, a, B, list[01 - q, 02 - x], y");
}

TEST_F(AddPathTest, FolderEntriesGoToTopLevelEvenFromPlaylist)
{
    track("pl/folder/in.vgm");
    track("pl/t.vgm");
    list.AddPath(nullptr, dir.write("pl/P.m3u", "folder\nt.vgm\n"), -1);
    EXPECT_EQ(describe(list), "P[02 - t]") << "a line naming a folder is skipped";
}

TEST_F(AddPathTest, IgnoredExtensionsAndMissingPathsAddNothing)
{
    list.AddPath(nullptr, track("song.txt"), -1);
    list.AddPath(nullptr, track("noextension"), -1);
    list.AddPath(nullptr, dir.file("missing.vgm"), -1);
    list.AddPath(nullptr, "", -1);
    EXPECT_EQ(describe(list), "");
    EXPECT_TRUE(list.paths().empty());
}

TEST_F(AddPathTest, SymbolicLinkLoopIsWalkedOnce)
{
    track("loop/a.vgm");
    std::error_code linkError;
    std::filesystem::create_directory_symlink(dir.file("loop"), dir.file("loop/again"), linkError);
    if (linkError)
        GTEST_SKIP() << "this system makes no symbolic link here: " << linkError.message();
    list.AddPath(nullptr, dir.file("loop"), -1);
    EXPECT_EQ(describe(list), "a");
}

TEST_F(AddPathTest, UnreadableFolderAndPlaylistAreSkipped)
{
    namespace fs = std::filesystem;
    track("locked/a.vgm");
    const std::string playlist = dir.write("Locked.m3u", "locked/a.vgm\n");
    const std::string open = track("open.vgm");
    fs::permissions(dir.file("locked"), fs::perms::none);
    fs::permissions(playlist, fs::perms::none);
    // Root is not stopped by permission bits, so as root the additions run as "nobody", who needs to
    // get into the folder and read the one track that is not locked.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(open, fs::perms::others_read, fs::perm_options::add);
    const std::optional<std::string> added = test::runUnprivileged([&] {
        TrackList unprivileged{PathCase::Sensitive};
        unprivileged.AddPath(nullptr, dir.file("locked"), -1);
        unprivileged.AddPath(nullptr, playlist, -1);
        unprivileged.AddPath(nullptr, open, -1);
        return describe(unprivileged);
    });
    if (!added)
        GTEST_SKIP() << "running as root and cannot drop to an unprivileged user";
    EXPECT_EQ(*added, "open") << "only the readable track is added";
}

TEST_F(AddPathTest, PlaylistThatIsAFolderOrDeviceDoesNotThrow)
{
    dir.mkdir("odd.m3u");
    track("odd.m3u/inside.vgm");
    EXPECT_NO_THROW(list.AddPath(nullptr, dir.file("odd.m3u"), -1));
    EXPECT_EQ(describe(list), "inside") << "a folder named like a playlist is a folder";
    EXPECT_NO_THROW(list.AddPath(nullptr, "/dev/null", -1));
}

TEST(AddPathCaseTest, InsensitivePolicyTakesCaseVariantsAsOneTrack)
{
    test::TempDir dir;
    dir.write("Music/a.VGM", "x");
    TrackList list(PathCase::Insensitive);
    list.AddPath(nullptr, dir.file("Music/a.VGM"), -1);
#ifndef _WIN32
    // The second spelling names no file on a case-sensitive file system; link it in so that it
    // does, as it does on Windows.
    std::filesystem::create_symlink(dir.file("Music/a.VGM"), dir.file("Music/A.vgm"));
#endif
    list.AddPath(nullptr, dir.file("Music/A.vgm"), -1);
    EXPECT_EQ(describe(list), "a");
    EXPECT_EQ(list.paths().size(), 1u);
}

} // namespace
} // namespace harpwell
