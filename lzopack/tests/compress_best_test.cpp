#include "compress_best.h"
#include "lzo1x_999_params.h"
#include "test_data.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace harpwell {
namespace {

using Bytes = std::vector<unsigned char>;

struct Compressed
{
    int result = 0;
    Bytes stream;
    Bytes inputAfter; // the input buffer as compress_best left it
};

Compressed compressBest(const Bytes &input)
{
    Compressed compressed;
    compressed.inputAfter = input;
    Bytes out(requiredOutputCapacity(input.size()));
    std::uint32_t len = 0;
    compressed.result = compress_best(compressed.inputAfter.data(), static_cast<std::uint32_t>(input.size()),
                                      out.data(), static_cast<std::uint32_t>(out.size()), len);
    out.resize(len);
    compressed.stream = std::move(out);
    return compressed;
}

// Decodes with the library's bounds-checked decompressor, into a buffer one byte larger than expected so that
// an overlong stream shows as a wrong length rather than an overrun error.
Bytes decompressSafe(const Bytes &stream, std::size_t expectedSize)
{
    Bytes out(expectedSize + 1);
    lzo_uint outLength = out.size();
    const int result = lzo1x_decompress_safe(stream.data(), stream.size(), out.data(), &outLength, nullptr);
    EXPECT_EQ(result, LZO_E_OK);
    out.resize(outLength);
    return out;
}

// The stream of the library's own LZO1X-999 entry point, for comparison.
Bytes libraryDefaultStream(const Bytes &input)
{
    Bytes out(requiredOutputCapacity(input.size()));
    Bytes workMemory(LZO1X_999_MEM_COMPRESS);
    lzo_uint outLength = out.size();
    EXPECT_EQ(lzo1x_999_compress(input.data(), input.size(), out.data(), &outLength, workMemory.data()), LZO_E_OK);
    out.resize(outLength);
    return out;
}

// One compression at a look-ahead with the tool's search limits, done here independently of compress_best.
Bytes streamAtLookAhead(const Bytes &input, int lookAhead)
{
    Bytes out(requiredOutputCapacity(input.size()));
    Bytes workMemory(LZO1X_999_MEM_COMPRESS);
    lzo_uint outLength = out.size();
    EXPECT_EQ(lzo1x_999_compress_internal(input.data(), input.size(), out.data(), &outLength, workMemory.data(),
                                          nullptr, 0, nullptr, lookAhead, 65536, 65536, 65536, 65536, 1),
              LZO_E_OK);
    out.resize(outLength);
    return out;
}

Bytes optimised(Bytes stream, std::size_t inputSize)
{
    Bytes target(inputSize);
    lzo_uint targetLength = target.size();
    EXPECT_EQ(lzo1x_optimize(stream.data(), stream.size(), target.data(), &targetLength, nullptr), LZO_E_OK);
    EXPECT_EQ(targetLength, inputSize);
    return stream;
}

struct InputCase
{
    std::string name;
    std::function<Bytes()> make;
};

void PrintTo(const InputCase &c, std::ostream *out)
{
    *out << c.name;
}

class CompressBestInput : public testing::TestWithParam<InputCase>
{
};

TEST_P(CompressBestInput, RoundTripsAndIsNoLongerThanTheLibraryDefault)
{
    const Bytes input = GetParam().make();
    const Compressed compressed = compressBest(input);
    ASSERT_EQ(compressed.result, 0) << GetParam().name;

    EXPECT_EQ(decompressSafe(compressed.stream, input.size()), input) << GetParam().name;
    // The verification step decompresses over the input buffer, which must end up holding the input again.
    EXPECT_EQ(compressed.inputAfter, input) << GetParam().name;
    ASSERT_GE(compressed.stream.size(), 3u);
    EXPECT_EQ(Bytes(compressed.stream.end() - 3, compressed.stream.end()), (Bytes{0x11, 0x00, 0x00}))
        << GetParam().name << ": the stream must end with the end-of-stream code";
    EXPECT_LE(compressed.stream.size(), libraryDefaultStream(input).size()) << GetParam().name;
}

TEST_P(CompressBestInput, WritesTheOptimisedStreamOfTheLowestShortestLookAhead)
{
    const Bytes input = GetParam().make();
    std::size_t bestLength = SIZE_MAX;
    int bestLookAhead = -1;
    for (int lookAhead = 0; lookAhead <= 10; ++lookAhead) {
        const std::size_t length = streamAtLookAhead(input, lookAhead).size();
        if (length < bestLength) {
            bestLength = length;
            bestLookAhead = lookAhead;
        }
    }
    const Compressed compressed = compressBest(input);
    ASSERT_EQ(compressed.result, 0) << GetParam().name;
    EXPECT_EQ(compressed.stream, optimised(streamAtLookAhead(input, bestLookAhead), input.size()))
        << GetParam().name << ": expected the stream of look-ahead " << bestLookAhead;
}

const InputCase inputCases[] = {
    {"one byte", [] { return Bytes{0x41}; }},
    {"two bytes",
     [] {
         return Bytes{0x00, 0xff};
     }},
    {"three equal bytes", [] { return Bytes(3, 0x07); }},
    {"zeros", [] { return Bytes(70000, 0x00); }},
    {"random", [] { return test::randomBytes(20000, 1); }},
    {"text", [] { return test::textLike(60000, 2); }},
    {"command stream", [] { return test::commandStream(120000, 3); }},
    // Look-ahead 3 is the shortest here, ahead of 1 and 2.
    {"command stream best at three", [] { return test::commandStream(3000, 5); }},
    // Look-aheads 1 to 10 give streams of one length but different bytes.
    {"text with tied look-aheads", [] { return test::textLike(2000, 1); }},
    // Longer than LZO1X-999's 49151-byte window, so that matches must be found within it.
    {"command stream beyond the window", [] { return test::commandStream(200000, 4); }},
};

INSTANTIATE_TEST_SUITE_P(Inputs, CompressBestInput, testing::ValuesIn(inputCases),
                         [](const testing::TestParamInfo<InputCase> &info) {
                             std::string name;
                             for (char c : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(CompressBest, GivesATieToTheLowestLookAhead)
{
    // Every look-ahead gives a stream of the same length for this text, but not the same stream.
    const Bytes input = test::textLike(2000, 4);
    const Bytes lowest = optimised(streamAtLookAhead(input, 0), input.size());
    const Bytes highest = optimised(streamAtLookAhead(input, 10), input.size());
    ASSERT_EQ(lowest.size(), highest.size()) << "the fixture no longer ties";
    ASSERT_NE(lowest, highest) << "the fixture's tied streams no longer differ";

    const Compressed compressed = compressBest(input);
    ASSERT_EQ(compressed.result, 0);
    EXPECT_EQ(compressed.stream, lowest);
}

TEST(CompressBest, CodesOneByteAsALiteralRunAndTheEndCode)
{
    const Compressed compressed = compressBest(Bytes{0x5a});
    ASSERT_EQ(compressed.result, 0);
    EXPECT_EQ(compressed.stream, (Bytes{0x12, 0x5a, 0x11, 0x00, 0x00}));
}

TEST(CompressBest, RefusesATooSmallOutputAndLeavesTheLengthUntouched)
{
    Bytes input = test::textLike(1000, 5);
    const auto n = static_cast<std::uint32_t>(input.size());
    Bytes out(requiredOutputCapacity(n));
    std::uint32_t len = 12345;
    EXPECT_EQ(compress_best(input.data(), n, out.data(), static_cast<std::uint32_t>(out.size() - 1), len),
              compressBestOutputTooSmall);
    EXPECT_EQ(len, 12345u);
    // Exactly the required capacity is enough.
    EXPECT_EQ(compress_best(input.data(), n, out.data(), static_cast<std::uint32_t>(out.size()), len), 0);
}

TEST(CompressBest, RequirementDoesNotWrapForHugeInputs)
{
    // In 32 bits the requirement for this n wraps to 0x10000032, below the capacity claimed here; the buffers are a
    // single byte each, so a check that let this through would compress far past them.
    unsigned char in = 0;
    unsigned char out = 0;
    std::uint32_t len = 7;
    EXPECT_EQ(compress_best(&in, 0xfffffff0u, &out, 0x20000000u, len), compressBestOutputTooSmall);
    EXPECT_EQ(len, 7u);
}

TEST(RequiredOutputCapacity, IsInputPlusASixteenthPlus67)
{
    EXPECT_EQ(requiredOutputCapacity(0), 67u);
    EXPECT_EQ(requiredOutputCapacity(1), 68u);
    EXPECT_EQ(requiredOutputCapacity(1000), 1000u + 62u + 67u);
    EXPECT_EQ(requiredOutputCapacity(2147483647u), 2147483647u + 134217727u + 67u);
}

} // namespace
} // namespace harpwell
