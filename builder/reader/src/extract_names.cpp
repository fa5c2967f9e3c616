#include "harpwell/extract_names.h"

#include "harpwell/utf8.h"

#include <cstdio>
#include <string_view>

namespace harpwell {
namespace {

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
        const std::size_t length = utf8Sequence(title, at, c);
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
