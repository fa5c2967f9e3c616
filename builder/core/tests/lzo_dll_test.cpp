#include "harpwell/lzo_dll.h"
#include "rom_image.h"

#include <gtest/gtest.h>
#include <lzo1x.h>

#include <string>

namespace harpwell {
namespace {

using test::lzoDecompress;
using test::noiseData;
using test::patternData;

TEST(LzoDll, BoundIsTheLzo1xWorstCase)
{
    EXPECT_EQ(lzo_dll_max_compressed_size(0), 67u);
    EXPECT_EQ(lzo_dll_max_compressed_size(16), 16u + 1 + 67);
    EXPECT_EQ(lzo_dll_max_compressed_size(261119), 261119u + 16319 + 67);
}

struct RoundTripCase
{
    const char *kind;
    std::size_t length;
};

class LzoDllRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(LzoDllRoundTrip, SafeDecompressorGivesTheInputBack)
{
    const RoundTripCase &c = GetParam();
    const std::string input = std::string(c.kind) == "noise" ? noiseData(c.length, 7) : patternData(c.length, 7);
    const std::uint32_t capacity = lzo_dll_max_compressed_size(static_cast<std::uint32_t>(input.size()));
    std::string output(capacity, '\0');
    std::uint32_t stored = 12345;
    const int result = lzo_dll_compress(reinterpret_cast<const unsigned char *>(input.data()),
                                        static_cast<std::uint32_t>(input.size()),
                                        reinterpret_cast<unsigned char *>(output.data()), capacity, &stored);
    ASSERT_EQ(result, LZO_E_OK) << c.kind << " " << c.length;
    ASSERT_LE(stored, capacity) << c.kind << " " << c.length;
    EXPECT_EQ(lzoDecompress(std::string_view(output).substr(0, stored), input.size() + 1), input)
        << c.kind << " " << c.length;
    if (std::string(c.kind) == "pattern" && c.length >= 4096) {
        EXPECT_LT(stored, input.size() / 2) << "LZO1X-999 should halve patterned data of " << c.length << " bytes";
    }
}

const RoundTripCase kRoundTripCases[] = {
    {"pattern", 0},    {"pattern", 1},  {"pattern", 2},      {"pattern", 3},    {"pattern", 16},
    {"pattern", 4096}, {"noise", 4096}, {"pattern", 261119}, {"noise", 261119},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LzoDllRoundTrip, ::testing::ValuesIn(kRoundTripCases), [](const auto &info) {
    return std::string(info.param.kind) + "_" + std::to_string(info.param.length);
});

TEST(LzoDll, RefusesAnOutputSmallerThanTheBound)
{
    const std::string input = noiseData(1000, 3);
    const std::uint32_t capacity = lzo_dll_max_compressed_size(1000) - 1;
    std::string output(capacity, '\x55');
    std::uint32_t stored = 99;
    EXPECT_EQ(lzo_dll_compress(reinterpret_cast<const unsigned char *>(input.data()), 1000,
                               reinterpret_cast<unsigned char *>(output.data()), capacity, &stored),
              LZO_E_OUTPUT_OVERRUN);
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(output, std::string(capacity, '\x55'));
}

} // namespace
} // namespace harpwell
