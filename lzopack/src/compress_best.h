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

// Compresses in[0, n) with LZO1X-999 once for each look-ahead from 0 to 10 (every search limit at 65536,
// best-offset mode), keeps the look-ahead of the shortest stream (the lowest one on a tie), compresses again with
// it and passes the stream through the LZO1X optimiser, which also decompresses it into `in` as a check.
// Returns 0 with the stream in out[0, len), or one of the negative codes above; len then holds what the last
// compression step left in it (untouched for -1 to -3). `in` holds n decompressed bytes after success.
int compress_best(unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity, std::uint32_t &len);

} // namespace harpwell
