#pragma once

#include <cstddef>
#include <string_view>

namespace harpwell {

// The length of the valid UTF-8 sequence that starts at `at` in `text`, with its code point in `c`;
// 0 when the bytes there are not one (overlong forms, surrogates, values past U+10FFFF and
// sequences cut short by the end of the text included).
std::size_t utf8Sequence(std::string_view text, std::size_t at, char32_t &c);

} // namespace harpwell
