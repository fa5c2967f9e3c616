#pragma once

// The few GD3 tag strings the reader shows: a VGM file's track title and game name.

#include "harpwell/byte_source.h"

#include <cstdint>
#include <span>
#include <string>

namespace harpwell {

struct Gd3Names
{
    std::string title; // UTF-8; "" when the tag has none
    std::string game;  // UTF-8; "" when the tag has none
};

// The longest title or game name kept, in UTF-8 bytes; longer ones are cut on a character boundary.
inline constexpr std::size_t kMaxGd3NameBytes = 1024;

// Reads the title and game of the GD3 tag of VGM data ("Vgm " at 0, the tag's offset at 0x14,
// relative to 0x14). English names are preferred, the Japanese ones stand in when the English are
// empty. Returns false, with `names` emptied, when the data is not VGM or has no readable tag.
// Never reads outside `vgm`, whatever its fields say, and reads only the tag's first strings, a
// piece at a time, so that a track of any length costs little memory. Throws FileError only when
// the bytes cannot be read.
bool readGd3Names(const ByteSource &vgm, Gd3Names &names);

// The same for VGM data in memory.
bool readGd3Names(std::span<const std::uint8_t> vgm, Gd3Names &names);

// UTF-16LE text as UTF-8, stopping at `maxBytes` of output on a character boundary. Unpaired
// surrogates become U+FFFD.
std::string utf16leToUtf8(std::span<const std::uint8_t> utf16, std::size_t maxBytes);

} // namespace harpwell
