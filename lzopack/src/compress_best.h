#pragma once

#include <cstdint>

namespace harpwell {

// Failure codes of compress_best; the caller prints them as they are.
inline constexpr int compressBestOutputTooSmall = -1; // capacity below requiredOutputCapacity(n)
inline constexpr int compressBestInitFailed = -2;     // the library's initialisation check failed
inline constexpr int compressBestNoWorkMemory = -3;   // the work memory could not be allocated
inline constexpr int compressBestTrialFailed = -4;    // one of the look-ahead trials failed
inline constexpr int compressBestFinalFailed = -5;    // the final compression failed or changed length
inline constexpr int compressBestVerifyFailed = -6;   // the optimiser failed or restored a different length

// Bytes of work memory that every compression of compress_best uses.
inline constexpr std::uint32_t compressBestWorkMemory = 458752;

// Look-aheads tried, from the first to the last, and the search limits used with each of them.
inline constexpr int compressBestFirstLookAhead = 0;
inline constexpr int compressBestLastLookAhead = 10;
inline constexpr std::uint32_t compressBestSearchLimit = 65536;
inline constexpr std::uint32_t compressBestFlags = 1;

// The output capacity that compress_best requires for n input bytes: n + n/16 + 67, LZO1X's worst case.
constexpr std::uint64_t requiredOutputCapacity(std::uint64_t n)
{
    return n + n / 16 + 67;
}

// Most trials that compress_best runs at once: one per look-ahead.
inline constexpr unsigned compressBestMaxThreads = compressBestLastLookAhead - compressBestFirstLookAhead + 1;

// Share of physical memory that the buffers of concurrent trials may take beyond the one-thread procedure's own.
inline constexpr std::uint64_t compressBestMemoryShareDivisor = 4;

// Extra memory for concurrent trials when the platform does not tell how much memory there is.
inline constexpr std::uint64_t compressBestFallbackMemoryBudget = std::uint64_t{256} << 20;

// One LZO1X-999 compression of in[0, n) into out at a look-ahead, with the search limits and flags above and the
// given work memory (compressBestWorkMemory bytes). Sets len to capacity, then to the stream's length on success.
// Returns 0 or a nonzero LZO error code.
using TrialCompressor = int (*)(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                                std::uint32_t &len, unsigned char *workMemory, int lookAhead);

// The library's compression at the settings above; compress_best's trials unless a test supplies another.
int compressTrial(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                  std::uint32_t &len, unsigned char *workMemory, int lookAhead);

// Extra bytes, beyond the one-thread procedure's input, output and work memory, that compress_best allocates to run
// `threads` trials at once on an input that needs `capacity` output bytes: an output buffer per trial in flight plus
// one for the shortest stream so far (eleven at most, the caller's among them) and a work memory per extra thread.
std::uint64_t concurrentTrialMemory(unsigned threads, std::uint64_t capacity);

// How many trials compress_best runs at once for n input bytes on a machine with `processors` usable processors and
// `physicalMemory` bytes of memory (0: not known): at most eleven and at most one per processor, and only as many as
// keep concurrentTrialMemory within a quarter of the memory (a fixed budget when it is not known). At least 1.
unsigned trialThreadCount(std::uint32_t n, unsigned processors, std::uint64_t physicalMemory);

// Compresses in[0, n) with LZO1X-999 once for each look-ahead from 0 to 10 (every search limit at 65536,
// best-offset mode), keeps the stream of the shortest trial (the lowest look-ahead on a tie) and passes it through
// the LZO1X optimiser, which also decompresses it into `in` as a check.
// Returns 0 with the stream in out[0, len), or one of the negative codes above; len then holds what the last
// compression step left in it (untouched for -1 to -3, the capacity after a failed trial). `in` holds n
// decompressed bytes after success.
// Runs trialThreadCount(n, ...) trials at once on this machine; the stream and every result are those of the
// one-thread procedure.
int compress_best(unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity, std::uint32_t &len);

// compress_best with `threads` trials at once (clamped to 1 to 11; fewer when memory for more cannot be allocated)
// and the given compression for each trial.
// With one thread it is the one-thread procedure as it stands: the eleven trials one after the other in the output
// buffer, then a twelfth compression at the best look-ahead (-5 if that fails or gives another length). With more,
// each trial compresses into a buffer of its own and the shortest stream is kept, so the twelfth compression, which
// would give the same bytes, is not needed.
int compress_best(unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity, std::uint32_t &len,
                  unsigned threads, TrialCompressor compress = compressTrial);

} // namespace harpwell
