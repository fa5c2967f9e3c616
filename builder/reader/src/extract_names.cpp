#include "harpwell/extract_names.h"

#include <cstdio>
#include <string_view>

namespace harpwell {
namespace {

// The length of the UTF-8 sequence starting at `at` and its code point; 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t &c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(at + i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool isRefusedInName(char32_t c)
{
    return std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos;
}

bool isTrimmed(char c)
{
    return c == ' ' || c == '.';
}

} // namespace

std::string safeFileNamePart(std::string_view title, std::size_t maxBytes)
{
    std::string out;
    for (std::size_t at = 0; at < title.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(title, at, c);
        if (length == 0) {
            ++at;
            continue;
        }
        const std::string_view piece = title.substr(at, length);
        at += length;
        if (isControl(c))
            continue;
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        if (isTrimmed(piece[0]) && out.empty())
            continue;
        const std::string_view kept = isRefusedInName(c) ? std::string_view("_") : piece;
        if (out.size() + kept.size() > maxBytes)
            break;
        out += kept;
    }
    while (!out.empty() && isTrimmed(out.back()))
        out.pop_back();
    return out;
}

std::string extractFileName(std::size_t index, std::string_view title)
{
    char number[32];
    std::snprintf(number, sizeof number, "%02zu", index + 1);
    std::string name = number;
    const std::string extension = ".vgm";
    const std::string separator = " - ";
    const std::size_t room = kMaxExtractNameBytes - name.size() - separator.size() - extension.size();
    const std::string part = safeFileNamePart(title, room);
    if (!part.empty())
        name += separator + part;
    return name + extension;
}

} // namespace harpwell
