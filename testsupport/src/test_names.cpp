/*
 * Turns any text into a name of ASCII letters, digits and underscores, in two ways. Dropping the
 * other characters keeps a label readable but lets different labels share a name; spelling them
 * out keeps punctuation visible. Text that yields nothing becomes "empty".
 */
#include "testsupport/test_names.h"

#include <cstdio>

namespace harpwell::test {

namespace {

bool isLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string spelling(char c)
{
    switch (c) {
    case ' ':
        return "blank";
    case '\t':
        return "tab";
    case '\r':
        return "cr";
    case '\n':
        return "lf";
    case '-':
        return "minus";
    case '+':
        return "plus";
    case '.':
        return "dot";
    case ',':
        return "comma";
    case '/':
        return "slash";
    case '\\':
        return "backslash";
    case '$':
        return "dollar";
    case '_':
        return "underscore";
    default: {
        char hex[8];
        // Without the cast, a negative char would be sign-extended and byte 0xEF would no longer
        // print as xEF.
        std::snprintf(hex, sizeof hex, "x%02X", static_cast<unsigned char>(c));
        return hex;
    }
    }
}

} // namespace

std::string testName(std::string_view label)
{
    std::string name;
    bool gap = false;
    for (const char c : label) {
        if (!isLetterOrDigit(c)) {
            // A gap counts only after a kept character and is written only before the next, so
            // "..a--b." gives a_b.
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? "empty" : name;
}

std::string spelledName(std::string_view data)
{
    std::string name;
    bool inWord = false;
    for (const char c : data) {
        const bool letterOrDigit = isLetterOrDigit(c);
        // Only a letter or digit right after another joins without an underscore.
        if (!name.empty() && !(letterOrDigit && inWord))
            name += '_';
        name += letterOrDigit ? std::string(1, c) : spelling(c);
        inWord = letterOrDigit;
    }
    return name.empty() ? "empty" : name;
}

} // namespace harpwell::test
