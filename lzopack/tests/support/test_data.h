#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harpwell::test {

// Deterministic inputs for the compressor, each the same for the same arguments.

// Bytes from a fixed pseudo-random sequence: data that does not compress.
std::vector<unsigned char> randomBytes(std::size_t size, std::uint32_t seed);

// Words from a small vocabulary with spaces and line feeds: compresses well, with many short matches.
std::vector<unsigned char> textLike(std::size_t size, std::uint32_t seed);

// A chip-register command stream in the manner of a VGM track: short writes and waits in repeated phrases
// with occasional changes, the kind of data the tool is for.
std::vector<unsigned char> commandStream(std::size_t size, std::uint32_t seed);

} // namespace harpwell::test
