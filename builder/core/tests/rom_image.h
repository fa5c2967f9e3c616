#pragma once

// Reading back what a build wrote, for tests: the archive behind the player, its entries and
// payloads, decoded with liblzo2's safe decompressor.

#include "harpwell/archive_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell::test {

struct RomImage
{
    std::string player;
    std::string signature;
    ArchiveHeader header;
    // Every directory slot, filled or zero, as raw bytes and decoded.
    std::vector<std::string> slotBytes;
    std::vector<ArchiveEntry> slots;
    // The archive from its first header byte to the end of the file.
    std::string archive;

    // The stored bytes of entry i.
    std::string payload(std::size_t i) const;
    // The alignment bytes behind entry i's payload.
    std::string padding(std::size_t i) const;
};

// Splits a ROM read from disk: the first `playerSize` bytes are the player, `slotCount` slots follow
// the header. Records a test failure (and returns what it could) when the file is too short.
RomImage parseRom(const std::string &rom, std::size_t playerSize, std::size_t slotCount);

// Decodes one raw LZO1X stream with lzo1x_decompress_safe; `limit` bounds the output. Records a
// test failure when the stream is not valid or not consumed exactly.
std::string lzoDecompress(std::string_view stream, std::size_t limit);

// Deterministic test data of `length` bytes: short repeated phrases with noise, so that it
// compresses like music data, different for each seed.
std::string patternData(std::size_t length, std::uint32_t seed);

// Deterministic bytes that do not compress.
std::string noiseData(std::size_t length, std::uint32_t seed);

// One gzip member holding `data`.
std::string gzipMember(std::string_view data);

} // namespace harpwell::test
