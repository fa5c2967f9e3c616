#pragma once

#include <string>
#include <string_view>

namespace harpwell::test {

// The line ending a new file gets on this platform.
#ifdef _WIN32
inline const std::string kNewline = "\r\n";
#else
inline const std::string kNewline = "\n";
#endif

// Replaces every "\n" of a readable literal by the platform's line ending.
inline std::string platformLines(std::string_view text)
{
    std::string result;
    for (char c : text)
        result += c == '\n' ? kNewline : std::string(1, c);
    return result;
}

} // namespace harpwell::test
