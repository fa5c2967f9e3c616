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

} // namespace
} // namespace harpwell
