#include "harpwell/track_paths.h"

#include <gtest/gtest.h>

namespace harpwell {
namespace {

TEST(TrackPathsTest, HoldsEachPathOnceAndYieldsTheSameString)
{
    TrackPaths paths(PathCase::Sensitive);
    const std::string &first = paths.add("/music/b.vgm");
    const std::string &again = paths.add(std::string("/music/b.vgm"));
    EXPECT_EQ(&first, &again);
    paths.add("/music/a.vgm");
    paths.add("/music/C.vgm");
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths.find("/music/b.vgm"), &first);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()),
              (std::vector<std::string>{"/music/C.vgm", "/music/a.vgm", "/music/b.vgm"}));
}

TEST(TrackPathsTest, RegisteredStringKeepsItsAddressWhileOthersComeAndGo)
{
    TrackPaths paths(PathCase::Sensitive);
    const std::string *kept = &paths.add("/m/keep.vgm");
    for (int i = 0; i < 1000; ++i)
        paths.add("/m/" + std::to_string(i) + ".vgm");
    for (int i = 0; i < 1000; i += 2)
        EXPECT_TRUE(paths.remove("/m/" + std::to_string(i) + ".vgm"));
    EXPECT_EQ(paths.find("/m/keep.vgm"), kept);
    EXPECT_EQ(*kept, "/m/keep.vgm");
    EXPECT_EQ(paths.size(), 501u);
}

TEST(TrackPathsTest, SensitivePolicyTellsCaseApart)
{
    TrackPaths paths(PathCase::Sensitive);
    paths.add("/Music/a.VGM");
    EXPECT_EQ(paths.find("/music/A.vgm"), nullptr);
    paths.add("/music/A.vgm");
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_FALSE(paths.remove("/MUSIC/A.VGM"));
}

TEST(TrackPathsTest, InsensitivePolicyTakesCaseVariantsAsOne)
{
    TrackPaths paths(PathCase::Insensitive);
    const std::string &first = paths.add("C:\\Music\\a.VGM");
    EXPECT_EQ(&paths.add("c:\\music\\A.vgm"), &first);
    EXPECT_EQ(first, "C:\\Music\\a.VGM") << "the first spelling stays";
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths.remove("C:\\MUSIC\\A.VGM"));
    EXPECT_TRUE(paths.empty());
}

TEST(TrackPathsTest, ClearEmptiesTheRegistry)
{
    TrackPaths paths;
    paths.add("/a.vgm");
    paths.add("/b.vgm");
    paths.clear();
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(paths.find("/a.vgm"), nullptr);
}

TEST(TrackPathsTest, SecondSpellingOfARegisteredFileYieldsTheFirstString)
{
    TrackPaths paths(PathCase::Sensitive);
    const FileIdentity file{7, 1234};
    const std::string &first = paths.add("/music/a.vgm", file);
    EXPECT_EQ(&paths.add("/links/Alias.vgm", file), &first);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths.find("/links/Alias.vgm"), nullptr) << "the second spelling is not registered";
    EXPECT_EQ(paths.findFile(file), &first);
    EXPECT_EQ(paths.findFile(FileIdentity{7, 1235}), nullptr);
    EXPECT_EQ(paths.findFile(FileIdentity{8, 1234}), nullptr) << "the device is part of the identity";
}

TEST(TrackPathsTest, RemovingAPathFreesItsIdentity)
{
    TrackPaths paths(PathCase::Sensitive);
    const FileIdentity file{7, 1234};
    paths.add("/music/a.vgm", file);
    EXPECT_TRUE(paths.remove("/music/a.vgm"));
    EXPECT_EQ(paths.findFile(file), nullptr);
    const std::string &again = paths.add("/links/Alias.vgm", file);
    EXPECT_EQ(again, "/links/Alias.vgm");
    EXPECT_EQ(paths.findFile(file), &again);
}

TEST(TrackPathsTest, ForgottenIdentityLeavesThePathRegistered)
{
    TrackPaths paths(PathCase::Sensitive);
    const FileIdentity file{7, 1234};
    const std::string &old = paths.add("/music/gone.vgm", file);
    paths.forgetFile(file);
    EXPECT_EQ(paths.find("/music/gone.vgm"), &old);
    EXPECT_EQ(paths.findFile(file), nullptr);
    // A new file with the identity the system gave again is an entry of its own; removing the old
    // path then leaves the new file's identity alone.
    const std::string &fresh = paths.add("/music/new.vgm", file);
    EXPECT_NE(&fresh, &old);
    EXPECT_TRUE(paths.remove("/music/gone.vgm"));
    EXPECT_EQ(paths.findFile(file), &fresh);
    paths.clear();
    EXPECT_EQ(paths.findFile(file), nullptr);
}

TEST(TrackPathsTest, PathWithoutIdentityIsFoundByTextAlone)
{
    TrackPaths paths(PathCase::Sensitive);
    const std::string &plain = paths.add("/music/a.vgm");
    EXPECT_EQ(&paths.add("/music/a.vgm", FileIdentity{1, 2}), &plain) << "the text decides first";
    EXPECT_EQ(paths.findFile(FileIdentity{1, 2}), nullptr);
}

} // namespace
} // namespace harpwell
