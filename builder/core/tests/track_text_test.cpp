#include "harpwell/track_text.h"
#include "playlist_lines.h"
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harpwell {
namespace {

struct StemCase
{
    std::string path;
    std::string stem;
};

class DisplayStemTest : public ::testing::TestWithParam<StemCase>
{
};

TEST_P(DisplayStemTest, DropsFolderAndLastExtension)
{
    EXPECT_EQ(DisplayStem(GetParam().path), GetParam().stem) << "path: " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, DisplayStemTest,
                         ::testing::ValuesIn(std::vector<StemCase>{
                             {"/vgm/Harbour Lights.vgz", "Harbour Lights"},
                             {"Mix.final.vgm", "Mix.final"},
                             {"/music/no extension", "no extension"},
                             {"/music/dotted.dir/track", "track"},
                             {"/music/.hidden.vgm", ".hidden"},
                             {"relative/x.m3u", "x"},
                         }),
                         [](const auto &info) { return test::testName(info.param.path); });

struct NumberCase
{
    int number;
    std::string text;
};

class TrackNodeTextTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(TrackNodeTextTest, NumbersAtLeastTwoDigits)
{
    EXPECT_EQ(trackNodeText(GetParam().number, "Title"), GetParam().text) << "number " << GetParam().number;
}

INSTANTIATE_TEST_SUITE_P(Numbers, TrackNodeTextTest,
                         ::testing::ValuesIn(std::vector<NumberCase>{
                             {-1, "Title"},
                             {0, "Title"},
                             {1, "01 - Title"},
                             {7, "07 - Title"},
                             {10, "10 - Title"},
                             {123, "123 - Title"},
                         }),
                         [](const auto &info) {
                             return info.param.number < 0 ? std::string("negative") : std::to_string(info.param.number);
                         });

struct LinesCase
{
    const char *name;
    std::string text;
    std::vector<std::string> lines;
};

class PlaylistLinesTest : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(PlaylistLinesTest, SplitsAtEveryLineEnding)
{
    EXPECT_EQ(playlistLines(GetParam().text), GetParam().lines) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Texts, PlaylistLinesTest,
                         ::testing::ValuesIn(std::vector<LinesCase>{
                             {"empty", "", {}},
                             {"no final ending", "a.vgm", {"a.vgm"}},
                             {"lf", "a\nb\n", {"a", "b"}},
                             {"cr lf", "a\r\nb\r\n", {"a", "b"}},
                             {"lone cr", "a\rb", {"a", "b"}},
                             {"mixed endings keep blank lines", "#EXTM3U\r\n\r\na\n\rb", {"#EXTM3U", "", "a", "", "b"}},
                             {"lf cr is two endings", "a\n\rb", {"a", "", "b"}},
                             {"byte-order mark dropped",
                              "\xEF\xBB\xBF"
                              "a\nb",
                              {"a", "b"}},
                             {"mark later is kept",
                              "a\n\xEF\xBB\xBF"
                              "b",
                              {"a", "\xEF\xBB\xBF"
                                    "b"}},
                             {"blanks kept", " a.vgm \n", {" a.vgm "}},
                         }),
                         test::CaseName());

} // namespace
} // namespace harpwell
