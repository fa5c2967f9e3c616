/*
 * Checks how an index and a title become a file name: the title is cleaned, put after a number and
 * cut to a byte limit. A table of titles drives one parameterised test, and a second test covers
 * long titles and the order of cutting and trimming.
 */
#include "harpwell/extract_names.h"

#include <gtest/gtest.h>

namespace harpwell {
namespace {

struct NameCase
{
    // Also used as the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    // Counts from zero, while the file name counts from one: 122 gives "123".
    std::size_t index;
    std::string title;
    std::string expected;
};

// In the climbing case the leading dots go first, then each slash becomes an underscore, so later
// dots stay. The c1_controls title is two literals because B is a hex digit and would otherwise
// extend the \x85 escape.
const NameCase kNames[] = {
    {"plain", 0, "Harbour Lights Zone", "01 - Harbour Lights Zone.vgm"},
    {"no_title", 1, "", "02.vgm"},
    {"three_digits", 122, "T", "123 - T.vgm"},
    {"separators", 2, "Act 1/2\\3", "03 - Act 1_2_3.vgm"},
    {"dot_dot", 3, "..", "04.vgm"},
    {"climbing", 4, "../../etc/passwd", "05 - _.._etc_passwd.vgm"},
    {"leading_dots_and_blanks", 5, " . .hidden", "06 - hidden.vgm"},
    {"trailing_dots_and_blanks", 6, "End. . ", "07 - End.vgm"},
    {"control_characters", 7, "Bell\a\x1b[31mRed\n\x7f", "08 - Bell[31mRed.vgm"},
    {"c1_controls", 8,
     "A\xc2\x85"
     "B",
     "09 - AB.vgm"},
    {"windows_reserved", 9, "What? <a|b>: \"*\"", "10 - What_ _a_b__ ___.vgm"},
    {"invalid_utf8", 10, "Caf\xe9 \xc0\xaf ok", "11 - Caf ok.vgm"},
    {"blank_runs", 11, "A  \t  B", "12 - A B.vgm"},
    {"only_controls", 12, "\x01\x02", "13.vgm"},
    {"unicode_kept", 13, "\xe6\x9b\xb2 \xf0\x9f\x8e\xb5", "14 - \xe6\x9b\xb2 \xf0\x9f\x8e\xb5.vgm"},
};

class ExtractNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ExtractNames, AreSafeFileNames)
{
    const NameCase &c = GetParam();
    const std::string name = extractFileName(c.index, c.title);
    EXPECT_EQ(name, c.expected) << c.name;
    EXPECT_EQ(name.find('/'), std::string::npos) << c.name;
    EXPECT_NE(name.front(), '.') << c.name;
}

INSTANTIATE_TEST_SUITE_P(Titles, ExtractNames, ::testing::ValuesIn(kNames),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExtractNames, LongTitlesAreCutOnACharacterBoundary)
{
    std::string title;
    for (int i = 0; i < 300; ++i)
        title += "\xe6\x9b\xb2"; // three bytes each
    const std::string name = extractFileName(0, title);
    EXPECT_LE(name.size(), kMaxExtractNameBytes);
    // "01 - " (5) + ".vgm" (4) leaves 191 bytes: 63 whole characters.
    EXPECT_EQ(name.size(), 5 + 63 * 3 + 4);
    // One whole character (3 bytes) and the extension (4) end the name.
    EXPECT_EQ(name.substr(name.size() - 7), "\xe6\x9b\xb2.vgm");

    // The dots must be stripped before the cut, or the x would be lost.
    const std::string dots(500, '.');
    EXPECT_EQ(extractFileName(0, dots + "x"), "01 - x.vgm");
    EXPECT_EQ(safeFileNamePart("abc ", 3), "abc");
    // Three bytes leave "ab ", so blanks are trimmed again after the cut.
    EXPECT_EQ(safeFileNamePart("ab cd", 3), "ab");
}

} // namespace
} // namespace harpwell
