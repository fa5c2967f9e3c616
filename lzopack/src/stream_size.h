#pragma once

#include <cstdint>
#include <cstdio>

namespace harpwell {

// The length of the file behind an open stream, found by seeking to its end, in 64 bits on every platform;
// the stream is left at its start. -1 when the stream cannot be sought (a pipe, for one).
std::int64_t streamSize(std::FILE *stream);

} // namespace harpwell
