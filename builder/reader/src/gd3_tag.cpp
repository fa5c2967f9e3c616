#include "harpwell/gd3_tag.h"

#include <algorithm>
#include <array>
#include <cstring>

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

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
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

bool readGd3Names(std::span<const std::uint8_t> vgm, Gd3Names &names)
{
    names = {};
    if (vgm.size() < kGd3OffsetField + 4 || std::memcmp(vgm.data(), "Vgm ", 4) != 0)
        return false;
    const std::uint32_t relative = le32(vgm, kGd3OffsetField);
    if (relative == 0)
        return false;
    // 64-bit sums: the fields are 32 bits wide and may hold anything.
    const std::uint64_t tag = kGd3OffsetField + std::uint64_t{relative};
    if (tag + kGd3HeaderSize > vgm.size() || std::memcmp(vgm.data() + tag, "Gd3 ", 4) != 0)
        return false;
    const std::uint64_t start = tag + kGd3HeaderSize;
    // A tag whose length runs past the data is read as far as the data goes.
    const std::uint64_t end = std::min<std::uint64_t>(start + le32(vgm, static_cast<std::size_t>(tag + 8)), vgm.size());
    const auto block = vgm.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));

    std::array<std::string, NamesWanted> strings;
    std::size_t pos = 0;
    for (std::size_t s = 0; s < NamesWanted && pos + 1 < block.size(); ++s) {
        std::size_t stop = pos;
        while (stop + 1 < block.size() && (block[stop] != 0 || block[stop + 1] != 0))
            stop += 2;
        strings[s] = utf16leToUtf8(block.subspan(pos, stop - pos), kMaxGd3NameBytes);
        pos = stop + 2;
    }
    names.title = !strings[TrackEnglish].empty() ? strings[TrackEnglish] : strings[TrackJapanese];
    names.game = !strings[GameEnglish].empty() ? strings[GameEnglish] : strings[GameJapanese];
    return true;
}

} // namespace harpwell
