#include "harpwell/gd3_tag.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace harpwell {
namespace {

constexpr std::size_t kGd3OffsetField = 0x14;
constexpr std::size_t kGd3HeaderSize = 12; // "Gd3 ", version, data length

// The strings of a tag in order; only the first four matter here.
enum Gd3String : std::size_t
{
    TrackEnglish,
    TrackJapanese,
    GameEnglish,
    GameJapanese,
    NamesWanted,
};

// The UTF-16 units of one string kept for conversion: enough to fill kMaxGd3NameBytes of UTF-8,
// since every unit gives at least one byte, and one more to finish a surrogate pair.
constexpr std::size_t kStringUnitsKept = kMaxGd3NameBytes + 2;

// How much of a tag's string block is read at a time while looking for a string's end.
constexpr std::size_t kStringChunk = 4096;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint32_t readLe32(const ByteSource &source, std::uint64_t at)
{
    std::array<std::uint8_t, 4> bytes{};
    source.read(at, bytes);
    return le32(bytes, 0);
}

// Reads the UTF-16LE string that starts at `pos` of the block [0, blockSize) at `blockStart`: its
// first units into `units` and the position just past its terminating zero unit (or past the
// block's last whole unit) into `pos`.
void readString(const ByteSource &vgm, std::uint64_t blockStart, std::uint64_t blockSize, std::uint64_t &pos,
                std::vector<std::uint8_t> &units)
{
    units.clear();
    std::array<std::uint8_t, kStringChunk> chunk{};
    while (pos + 1 < blockSize) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kStringChunk, (blockSize - pos) / 2 * 2));
        vgm.read(blockStart + pos, std::span(chunk).first(count));
        for (std::size_t i = 0; i + 1 < count; i += 2) {
            if (chunk[i] == 0 && chunk[i + 1] == 0) {
                pos += i + 2;
                return;
            }
            if (units.size() < 2 * kStringUnitsKept) {
                units.push_back(chunk[i]);
                units.push_back(chunk[i + 1]);
            }
        }
        pos += count;
    }
    // No terminator before the block's end: the string runs to it.
    pos = blockSize + 1;
}

// Appends one code point as UTF-8 unless it would pass `maxBytes`; false once it did not fit.
bool appendUtf8(std::string &out, char32_t c, std::size_t maxBytes)
{
    std::array<char, 4> buf{};
    std::size_t n = 0;
    if (c < 0x80) {
        buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        buf[n++] = static_cast<char>(0xC0 | c >> 6);
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        buf[n++] = static_cast<char>(0xE0 | c >> 12);
        buf[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        buf[n++] = static_cast<char>(0xF0 | c >> 18);
        buf[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (out.size() + n > maxBytes)
        return false;
    out.append(buf.data(), n);
    return true;
}

} // namespace

std::string utf16leToUtf8(std::span<const std::uint8_t> utf16, std::size_t maxBytes)
{
    std::string out;
    const std::size_t units = utf16.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(utf16[2 * i] | utf16[2 * i + 1] << 8);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(utf16[2 * i + 2] | utf16[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (!appendUtf8(out, c, maxBytes))
            break;
    }
    return out;
}

bool readGd3Names(const ByteSource &vgm, Gd3Names &names)
{
    names = {};
    const std::uint64_t size = vgm.size();
    if (size < kGd3OffsetField + 4)
        return false;
    std::array<std::uint8_t, 4> magic{};
    vgm.read(0, magic);
    if (std::memcmp(magic.data(), "Vgm ", 4) != 0)
        return false;
    const std::uint32_t relative = readLe32(vgm, kGd3OffsetField);
    if (relative == 0)
        return false;
    // 64-bit sums: the fields are 32 bits wide and may hold anything.
    const std::uint64_t tag = kGd3OffsetField + std::uint64_t{relative};
    if (tag + kGd3HeaderSize > size)
        return false;
    vgm.read(tag, magic);
    if (std::memcmp(magic.data(), "Gd3 ", 4) != 0)
        return false;
    const std::uint64_t start = tag + kGd3HeaderSize;
    // A tag whose length runs past the data is read as far as the data goes.
    const std::uint64_t end = std::min<std::uint64_t>(start + readLe32(vgm, tag + 8), size);

    std::array<std::string, NamesWanted> strings;
    std::vector<std::uint8_t> units;
    std::uint64_t pos = 0;
    for (std::size_t s = 0; s < NamesWanted && pos + 1 < end - start; ++s) {
        readString(vgm, start, end - start, pos, units);
        strings[s] = utf16leToUtf8(units, kMaxGd3NameBytes);
    }
    names.title = !strings[TrackEnglish].empty() ? strings[TrackEnglish] : strings[TrackJapanese];
    names.game = !strings[GameEnglish].empty() ? strings[GameEnglish] : strings[GameJapanese];
    return true;
}

bool readGd3Names(std::span<const std::uint8_t> vgm, Gd3Names &names)
{
    return readGd3Names(MemorySource(vgm), names);
}

} // namespace harpwell
