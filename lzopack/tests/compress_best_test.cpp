#include "compress_best.h"
#include "lzo1x_999_params.h"
#include "test_data.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace harpwell {
namespace {

using Bytes = std::vector<unsigned char>;

struct Compressed
{
    int result = 0;
    Bytes stream;
    Bytes inputAfter; // the input buffer as compress_best left it
    std::uint32_t len = 0;
};

// compress_best with the machine's choice of threads, or with a trial compression given, with `threads` at once.
Compressed compressBest(const Bytes &input, unsigned threads = 0, TrialCompressor trial = nullptr)
{
    Compressed compressed;
    compressed.inputAfter = input;
    Bytes out(requiredOutputCapacity(input.size()));
    const auto n = static_cast<std::uint32_t>(input.size());
    const auto capacity = static_cast<std::uint32_t>(out.size());
    std::uint32_t len = 0;
    unsigned char *in = compressed.inputAfter.data();
    compressed.result = trial ? compress_best(in, n, out.data(), capacity, len, threads, trial)
                              : compress_best(in, n, out.data(), capacity, len);
    out.resize(std::min<std::size_t>(len, out.size()));
    compressed.stream = std::move(out);
    compressed.len = len;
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

std::string testName(const std::string &text)
{
    std::string name;
    for (char c : text) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// The stream that the one-thread procedure gives, worked out here from eleven independent compressions.
Bytes expectedStream(const Bytes &input)
{
    std::size_t bestLength = SIZE_MAX;
    int bestLookAhead = -1;
    for (int lookAhead = 0; lookAhead <= 10; ++lookAhead) {
        const std::size_t length = streamAtLookAhead(input, lookAhead).size();
        if (length < bestLength) {
            bestLength = length;
            bestLookAhead = lookAhead;
        }
    }
    return optimised(streamAtLookAhead(input, bestLookAhead), input.size());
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
    const Compressed compressed = compressBest(input);
    ASSERT_EQ(compressed.result, 0) << GetParam().name;
    EXPECT_EQ(compressed.stream, expectedStream(input)) << GetParam().name;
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
                         [](const testing::TestParamInfo<InputCase> &info) { return testName(info.param.name); });

// Any number of threads gives the one-thread procedure's stream, length and restored input; 0 and more than eleven
// are taken as one and eleven.
class CompressBestThreads : public testing::TestWithParam<std::tuple<InputCase, unsigned>>
{
};

TEST_P(CompressBestThreads, GiveTheOneThreadStream)
{
    const auto &[inputCase, threads] = GetParam();
    const Bytes input = inputCase.make();
    const Compressed compressed = compressBest(input, threads, compressTrial);
    ASSERT_EQ(compressed.result, 0);
    EXPECT_EQ(compressed.stream, expectedStream(input));
    EXPECT_EQ(compressed.len, compressed.stream.size());
    EXPECT_EQ(compressed.inputAfter, input);
    if (threads != 1) {
        const Compressed oneThread = compressBest(input, 1, compressTrial);
        ASSERT_EQ(oneThread.result, 0);
        EXPECT_EQ(compressed.stream, oneThread.stream);
    }
}

const InputCase &inputCase(const std::string &name)
{
    return *std::find_if(std::begin(inputCases), std::end(inputCases),
                         [&](const InputCase &c) { return c.name == name; });
}

const InputCase threadInputCases[] = {
    inputCase("one byte"),
    inputCase("random"),
    inputCase("command stream best at three"),
    inputCase("text with tied look-aheads"),
    inputCase("command stream beyond the window"),
};
const unsigned threadCounts[] = {0, 1, 2, 3, 5, 10, 11, 12, 64};

INSTANTIATE_TEST_SUITE_P(Inputs, CompressBestThreads,
                         testing::Combine(testing::ValuesIn(threadInputCases), testing::ValuesIn(threadCounts)),
                         [](const testing::TestParamInfo<std::tuple<InputCase, unsigned>> &info) {
                             return testName(std::get<0>(info.param).name) + "_on_" +
                                    std::to_string(std::get<1>(info.param)) + "_threads";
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

// Trials that finish in a set order whatever their look-ahead, to show that the tie rule does not depend on which
// trial ends first. Each trial waits for the ones before it in that order; all eleven run at once, and a wait that
// goes on for seconds gives up rather than hang the test.
struct FinishOrder
{
    std::mutex mutex;
    std::condition_variable finished;
    int finishedCount = 0;
    bool highestFirst = false;
};
FinishOrder finishOrder;

int compressInFinishOrder(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                          std::uint32_t &len, unsigned char *workMemory, int lookAhead)
{
    const int place = finishOrder.highestFirst ? 10 - lookAhead : lookAhead;
    const int result = compressTrial(in, n, out, capacity, len, workMemory, lookAhead);
    std::unique_lock lock(finishOrder.mutex);
    finishOrder.finished.wait_for(lock, std::chrono::seconds(10), [&] { return finishOrder.finishedCount >= place; });
    ++finishOrder.finishedCount;
    finishOrder.finished.notify_all();
    return result;
}

class CompressBestFinishOrder : public testing::TestWithParam<bool>
{
};

TEST_P(CompressBestFinishOrder, GivesATieToTheLowestLookAheadWhicheverEndsFirst)
{
    const Bytes input = test::textLike(2000, 4); // every look-ahead gives the same length, not the same stream
    finishOrder.finishedCount = 0;
    finishOrder.highestFirst = GetParam();
    const Compressed compressed = compressBest(input, 11, compressInFinishOrder);
    EXPECT_EQ(finishOrder.finishedCount, 11);
    ASSERT_EQ(compressed.result, 0);
    EXPECT_EQ(compressed.stream, optimised(streamAtLookAhead(input, 0), input.size()));
}

INSTANTIATE_TEST_SUITE_P(Orders, CompressBestFinishOrder, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "HighestLookAheadFirst" : "LowestLookAheadFirst";
                         });

// A trial that fails at one look-ahead, and a count of the trials started, per look-ahead.
std::atomic<int> failingLookAhead{-1};
std::array<std::atomic<int>, 11> trialsStarted{};

int compressFailingAt(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                      std::uint32_t &len, unsigned char *workMemory, int lookAhead)
{
    ++trialsStarted.at(static_cast<std::size_t>(lookAhead));
    if (lookAhead == failingLookAhead) {
        len = capacity;
        return LZO_E_ERROR;
    }
    return compressTrial(in, n, out, capacity, len, workMemory, lookAhead);
}

int trialsStartedInAll()
{
    int count = 0;
    for (const auto &started : trialsStarted) {
        count += started;
    }
    return count;
}

void resetTrialCounts(int failAt)
{
    failingLookAhead = failAt;
    for (auto &started : trialsStarted) {
        started = 0;
    }
}

class CompressBestFailingTrial : public testing::TestWithParam<std::tuple<int, unsigned>>
{
};

TEST_P(CompressBestFailingTrial, ReportsTheTrialFailureWithTheLengthAtTheCapacity)
{
    const auto &[failAt, threads] = GetParam();
    resetTrialCounts(failAt);
    const Bytes input = test::commandStream(20000, 6);
    const Compressed compressed = compressBest(input, threads, compressFailingAt);
    EXPECT_EQ(compressed.result, compressBestTrialFailed);
    EXPECT_EQ(compressed.len, requiredOutputCapacity(input.size()));
    // The optimiser never ran, so the input buffer is as it was.
    EXPECT_EQ(compressed.inputAfter, input);
    if (threads == 1) {
        // One after the other, the trials after the failed one are never started.
        EXPECT_EQ(trialsStartedInAll(), failAt + 1);
    } else {
        EXPECT_LE(trialsStartedInAll(), 11);
    }
}

INSTANTIATE_TEST_SUITE_P(Trials, CompressBestFailingTrial,
                         testing::Combine(testing::Values(0, 5, 10), testing::Values(1u, 4u, 11u)),
                         [](const testing::TestParamInfo<std::tuple<int, unsigned>> &info) {
                             return "look_ahead_" + std::to_string(std::get<0>(info.param)) + "_on_" +
                                    std::to_string(std::get<1>(info.param)) + "_threads";
                         });

// A compression that gives a longer stream when a look-ahead is compressed a second time.
int compressLongerTheSecondTime(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                                std::uint32_t &len, unsigned char *workMemory, int lookAhead)
{
    const bool again = trialsStarted.at(static_cast<std::size_t>(lookAhead))++ > 0;
    const int result = compressTrial(in, n, out, capacity, len, workMemory, lookAhead);
    if (again) {
        ++len;
    }
    return result;
}

TEST(CompressBest, OneThreadCompressesTheBestLookAheadAgainAndChecksItsLength)
{
    resetTrialCounts(-1);
    const Bytes input = test::commandStream(3000, 5); // best at look-ahead 3
    const Compressed compressed = compressBest(input, 1, compressLongerTheSecondTime);
    EXPECT_EQ(compressed.result, compressBestFinalFailed);
    EXPECT_EQ(trialsStartedInAll(), 12);
    EXPECT_EQ(trialsStarted[3], 2);
    EXPECT_EQ(compressed.len, streamAtLookAhead(input, 3).size() + 1);
}

TEST(CompressBest, ManyThreadsKeepTheTrialsStreamInsteadOfATwelfthCompression)
{
    resetTrialCounts(-1);
    const Bytes input = test::commandStream(3000, 5);
    const Compressed compressed = compressBest(input, 4, compressLongerTheSecondTime);
    ASSERT_EQ(compressed.result, 0);
    for (const auto &started : trialsStarted) {
        EXPECT_EQ(started, 1);
    }
    EXPECT_EQ(compressed.stream, expectedStream(input));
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

TEST(ConcurrentTrialMemory, IsABufferPerTrialInFlightAndTheKeptOneAndAWorkMemoryPerExtraThread)
{
    EXPECT_EQ(concurrentTrialMemory(0, 1000), 0u);
    EXPECT_EQ(concurrentTrialMemory(1, 1000), 0u);
    EXPECT_EQ(concurrentTrialMemory(2, 1000), 2 * 1000u + 458752u);
    EXPECT_EQ(concurrentTrialMemory(5, 1000), 5 * 1000u + 4 * 458752u);
    // Eleven trials need no more than eleven buffers, the caller's among them.
    EXPECT_EQ(concurrentTrialMemory(10, 1000), 10 * 1000u + 9 * 458752u);
    EXPECT_EQ(concurrentTrialMemory(11, 1000), 10 * 1000u + 10 * 458752u);
    // Ten capacities of the largest input do not wrap.
    EXPECT_EQ(concurrentTrialMemory(11, 2281701441u), 22817014410u + 10 * 458752u);
}

struct ThreadCountCase
{
    std::string name;
    std::uint32_t n;
    unsigned processors;
    std::uint64_t physicalMemory;
    unsigned expected;
};

void PrintTo(const ThreadCountCase &c, std::ostream *out)
{
    *out << c.name;
}

class TrialThreadCount : public testing::TestWithParam<ThreadCountCase>
{
};

TEST_P(TrialThreadCount, FitsTheProcessorsAndAQuarterOfTheMemory)
{
    const ThreadCountCase &c = GetParam();
    EXPECT_EQ(trialThreadCount(c.n, c.processors, c.physicalMemory), c.expected);
}

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

const ThreadCountCase threadCountCases[] = {
    {"one processor", 2 << 20, 1, 16 * gib, 1},
    {"processor count unknown", 2 << 20, 0, 16 * gib, 1},
    {"four processors", 2 << 20, 4, 16 * gib, 4},
    {"eleven processors", 2 << 20, 11, 16 * gib, 11},
    {"fifteen processors", 2 << 20, 15, 16 * gib, 11},
    {"many processors", 2 << 20, 256, 16 * gib, 11},
    // 100 MB needs 106250067 output bytes a trial: five threads take 533085343 bytes of the 536870912, six too many.
    {"large input in 2 GiB", 100000000, 15, 2 * gib, 5},
    // Two output buffers near 2.1 GiB each do not fit in 4 GiB: the trials run one after the other.
    {"largest input in 16 GiB", 0x7fffffff, 15, 16 * gib, 1},
    {"small machine", 2 << 20, 15, 1 << 20, 1},
    // Unknown memory allows 256 MiB: two threads on 100 MB, eleven on 2 MiB.
    {"large input memory unknown", 100000000, 15, 0, 2},
    {"small input memory unknown", 2 << 20, 15, 0, 11},
};

INSTANTIATE_TEST_SUITE_P(Machines, TrialThreadCount, testing::ValuesIn(threadCountCases),
                         [](const testing::TestParamInfo<ThreadCountCase> &info) { return testName(info.param.name); });

TEST(RequiredOutputCapacity, IsInputPlusASixteenthPlus67)
{
    EXPECT_EQ(requiredOutputCapacity(0), 67u);
    EXPECT_EQ(requiredOutputCapacity(1), 68u);
    EXPECT_EQ(requiredOutputCapacity(1000), 1000u + 62u + 67u);
    EXPECT_EQ(requiredOutputCapacity(2147483647u), 2147483647u + 134217727u + 67u);
}

} // namespace
} // namespace harpwell
