/*
 * Checks that readGd3Names finds the title and game in a VGM file's tag and stays within the data
 * when offsets, lengths or the file itself are damaged. Cases start from a small file built by
 * vgmWithTag, and several then patch or shorten it with the help of tagAt and putLe32. A last test
 * covers the byte limit on names.
 */
#include "harpwell/gd3_tag.h"
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace harpwell::test {
namespace {

// Writes the low byte first. The four bytes must already exist, as the buffer is not grown.
void putLe32(Bytes &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::size_t tagAt(const Bytes &vgm)
{
    // The stored offset counts from its own position, hence the added 0x14. The top byte is
    // widened first because shifting it as an int could reach the sign bit.
    return 0x14 + (vgm[0x14] | vgm[0x15] << 8 | vgm[0x16] << 16 | std::size_t{vgm[0x17]} << 24);
}

struct Gd3Case
{
    const char *name;
    // A function, so the bytes are built when the test runs.
    std::function<Bytes()> vgm;
    bool found;
    std::string title;
    std::string game;
};

const Gd3Case kCases[] = {
    {"english",
     [] {
         return vgmWithTag({U"Title", U"T-jp", U"Game", U"G-jp", U"System"});
     },
     true, "Title", "Game"},
    {"japanese_stands_in",
     [] {
         // Empty English fields fall back to the Japanese ones that follow them.
         return vgmWithTag({U"", U"\u66f2", U"", U"\u30b2\u30fc\u30e0"});
     },
     true, "\u66f2", "\u30b2\u30fc\u30e0"},
    {"astral_and_lone_surrogate",
     [] {
         return vgmWithTag({U"\U0001F3B5 \xD800x", U"", U"G"});
     },
     true, "\U0001F3B5 \uFFFDx", "G"},
    {"no_tag", [] { return vgmWithTag({}, 256, false); }, false, "", ""},
    {"empty_tag", [] { return vgmWithTag({}); }, true, "", ""},
    {"title_only", [] { return vgmWithTag({U"Only"}); }, true, "Only", ""},
    {"not_vgm",
     [] {
         Bytes v = vgmWithTag({U"T"});
         v[0] = 'X';
         return v;
     },
     false, "", ""},
    {"too_short_for_header", [] { return toBytes("Vgm "); }, false, "", ""},
    {"offset_past_end",
     [] {
         Bytes v = vgmWithTag({U"T"});
         // In 32 bits, 0x14 + 0xFFFFFFFF would wrap to 0x13, back inside the data.
         putLe32(v, 0x14, 0xFFFFFFFF);
         return v;
     },
     false, "", ""},
    {"wrong_tag_id",
     [] {
         Bytes v = vgmWithTag({U"T"});
         v[tagAt(v)] = 'g';
         return v;
     },
     false, "", ""},
    {"length_past_end_reads_what_is_there",
     [] {
         Bytes v = vgmWithTag({U"Title", U"", U"Game"});
         putLe32(v, tagAt(v) + 8, 0xFFFFFFF0);
         return v;
     },
     true, "Title", "Game"},
    {"cut_inside_title",
     [] {
         Bytes v = vgmWithTag({U"Title", U"", U"Game"});
         // Twelve bytes of tag header, then five of text: two whole UTF-16 units and half of a
         // third, which is dropped.
         v.resize(tagAt(v) + 12 + 5);
         return v;
     },
     true, "Ti", ""},
    {"length_shorter_than_strings",
     [] {
         Bytes v = vgmWithTag({U"Title", U"", U"Game"});
         // Six bytes hold three units, so the title ends at "Tit" although more text follows.
         putLe32(v, tagAt(v) + 8, 6);
         return v;
     },
     true, "Tit", ""},
};

class Gd3Tags : public ::testing::TestWithParam<Gd3Case>
{
};

TEST_P(Gd3Tags, ReadsTitleAndGameWithinTheData)
{
    const Gd3Case &c = GetParam();
    const Bytes vgm = c.vgm();
    // Old values show that the names are cleared even when no tag is found.
    Gd3Names names{"stale", "stale"};
    EXPECT_EQ(readGd3Names(vgm, names), c.found) << c.name;
    EXPECT_EQ(names.title, c.title) << c.name;
    EXPECT_EQ(names.game, c.game) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Tags, Gd3Tags, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Gd3Tags, LongNamesAreCutOnACharacterBoundary)
{
    const std::u32string longTitle(2000, U'\u00e9'); // two UTF-8 bytes each
    Gd3Names names;
    ASSERT_TRUE(readGd3Names(vgmWithTag({longTitle}), names));
    std::string expected;
    // The division rounds down, so an odd limit would leave its last byte unused.
    for (std::size_t i = 0; i < kMaxGd3NameBytes / 2; ++i)
        expected += "\u00e9";
    EXPECT_EQ(names.title, expected);
    const Bytes odd = utf16le(U"a\U0001F3B5");
    // In UTF-8 the text takes 1 + 4 bytes. A limit of 4 leaves three for the second character, so
    // it is dropped whole; 5 fits both.
    EXPECT_EQ(utf16leToUtf8(odd, 4), "a");
    EXPECT_EQ(utf16leToUtf8(odd, 5), "a\U0001F3B5");
}

} // namespace
} // namespace harpwell::test
