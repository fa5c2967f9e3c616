#pragma once

// Fixtures for the reader's tests: VGM data with GD3 tags, raw LZO1X streams, and ROMs made by the
// real ROM builder.

#include <cstdint>
#include <string>
#include <vector>

namespace harpwell::test {

using Bytes = std::vector<std::uint8_t>;

// Deterministic bytes that do not compress (a linear congruential generator).
Bytes noise(std::size_t length, std::uint32_t seed);

// Bytes that compress well: a short pattern repeated.
Bytes pattern(std::size_t length);

// UTF-16LE of a UTF-8 string (BMP and astral characters).
Bytes utf16le(const std::u32string &text);

// VGM data of at least `length` bytes (padded with a register-write pattern) with a GD3 tag whose
// strings are given in order (track English, track Japanese, game English, ...); with
// `withTag` false the GD3 offset is 0.
Bytes vgmWithTag(const std::vector<std::u32string> &strings, std::size_t length = 256, bool withTag = true);

// A raw LZO1X stream of the data, made with LZO1X-1.
Bytes lzoStream(const Bytes &data);

// Builds a ROM with the real builder from `player` and the listed track files (in order), written
// to `romPath`. Returns false when the build did not report success.
bool buildRom(const std::string &playerPath, const std::vector<std::string> &trackPaths, const std::string &romPath,
              const std::vector<std::string> &vanishBeforeBuild = {});

Bytes toBytes(const std::string &text);
std::string toString(const Bytes &bytes);

} // namespace harpwell::test
