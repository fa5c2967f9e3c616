#include "percentage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace harpwell {
namespace {

struct PercentageCase
{
    std::uint32_t len;
    std::uint32_t n;
    int expected;
};

std::ostream &operator<<(std::ostream &out, const PercentageCase &c)
{
    return out << c.len << " of " << c.n;
}

class CompressionPercentage : public testing::TestWithParam<PercentageCase>
{
};

TEST_P(CompressionPercentage, TruncatesTheDoublePrecisionSavingTowardZero)
{
    const PercentageCase &c = GetParam();
    EXPECT_EQ(compressionPercentage(c.len, c.n), c.expected) << c;
}

const PercentageCase percentageCases[] = {
    {400, 1000, 60},
    // (1 - 0.8) * 100 and (1 - 0.9) * 100 come out just below 20 and 10 in double precision.
    {4, 5, 19},
    {9, 10, 9},
    // Longer streams: less than a hundredth longer still reads 0, truncated toward zero, not down.
    {1001, 1000, 0},
    {101, 100, -1},
    {5, 1, -400},
    {1000, 1000, 0},
    {0, 1000, 100},
    {1, 2, 50},
    {2229, 2097152, 99},
    // Near the largest input the tool handles, and its largest possible stream.
    {2147483647u / 2, 2147483647u, 50},
    {2147483647u + 2147483647u / 16 + 67, 2147483647u, -6},
};

INSTANTIATE_TEST_SUITE_P(Examples, CompressionPercentage, testing::ValuesIn(percentageCases), [](const auto &info) {
    return std::to_string(info.param.len) + "_of_" + std::to_string(info.param.n);
});

TEST(CompressionPercentageOfNothing, IsZeroRatherThanADivisionByZero)
{
    EXPECT_EQ(compressionPercentage(3, 0), 0);
}

} // namespace
} // namespace harpwell
