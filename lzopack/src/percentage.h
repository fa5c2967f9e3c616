#pragma once

#include <cstdint>

namespace harpwell {

// The saving of a stream of len bytes over n input bytes, in whole percent: (1 - len/n) * 100 in double precision,
// truncated toward zero; negative when the stream is longer than the input. Returns 0 for n == 0, which has no
// saving to speak of.
int compressionPercentage(std::uint32_t len, std::uint32_t n);

} // namespace harpwell
