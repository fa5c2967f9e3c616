/*
 * Pins the archive's byte layout by comparing an encoded header and entry, as hex text, with
 * literal strings, then decoding the same bytes to confirm the values survive. A table of sizes
 * separately checks the padding up to a 16-byte boundary.
 */
#include "harpwell/archive_format.h"
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

#include <string>

namespace harpwell {
namespace {

std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        // High nibble first, so 0x4c gives "4c" and the text follows memory order.
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

TEST(ArchiveFormat, HeaderIsLittleEndianBehindTheSignature)
{
    // directory_offset is left untouched, yet must encode as 2000, little-endian 32, the header's
    // own length.
    ArchiveHeader header;
    header.archive_size = 0x11223344;
    header.entry_count = 0xABCD;
    const HeaderBytes bytes = encodeHeader(header);
    EXPECT_EQ(hex(bytes), "54616c766f72656e4c554d4f0d0a1a0a"
                          "44332211"
                          "2000"
                          "cdab"
                          "0000000000000000");
    const ArchiveHeader back = decodeHeader(bytes);
    EXPECT_EQ(back.archive_size, 0x11223344u);
    EXPECT_EQ(back.directory_offset, 32);
    EXPECT_EQ(back.entry_count, 0xABCD);
}

TEST(ArchiveFormat, EntryHasZeroNameThenSizeAndOffset)
{
    const EntryBytes bytes = encodeEntry(ArchiveEntry{0x01020304, 0xA0B0C0D0});
    // 48 digits are 24 zero bytes; two 4-byte fields bring the entry to 32.
    EXPECT_EQ(hex(bytes), std::string(48, '0') + "04030201" + "d0c0b0a0");
    const ArchiveEntry back = decodeEntry(bytes);
    EXPECT_EQ(back.stored_size, 0x01020304u);
    EXPECT_EQ(back.payload_offset, 0xA0B0C0D0u);
}

struct PaddingCase
{
    std::uint64_t stored;
    std::size_t padding;
};

class AlignmentPadding : public ::testing::TestWithParam<PaddingCase>
{
};

TEST_P(AlignmentPadding, FillsToTheNextMultipleOfSixteen)
{
    EXPECT_EQ(alignmentPadding(GetParam().stored), GetParam().padding) << "stored size " << GetParam().stored;
}

// Rows sit on and beside multiples of 16; padding the last reaches 2^32, which 32 bits cannot
// hold.
const PaddingCase kPaddingCases[] = {
    {0, 0}, {1, 15}, {5, 11}, {15, 1}, {16, 0}, {17, 15}, {261119, 1}, {261120, 0}, {0xFFFFFFFF, 1},
};

INSTANTIATE_TEST_SUITE_P(Sizes, AlignmentPadding, ::testing::ValuesIn(kPaddingCases),
                         [](const auto &info) { return "stored_" + std::to_string(info.param.stored); });

} // namespace
} // namespace harpwell
