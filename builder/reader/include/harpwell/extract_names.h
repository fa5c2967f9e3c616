#pragma once

// The names `harpwell extract` gives the tracks it writes.

#include <cstddef>
#include <string>
#include <string_view>

namespace harpwell {

// The longest file name extract writes, in bytes, extension included.
inline constexpr std::size_t kMaxExtractNameBytes = 200;

// A title (UTF-8, from a GD3 tag) made fit to be part of one file name: path separators and the
// characters Windows file systems refuse become "_", control characters and invalid UTF-8 are
// dropped, runs of blanks shrink to one, and leading or trailing blanks and dots go. The result
// is at most `maxBytes` long, cut on a character boundary; it may be empty.
std::string safeFileNamePart(std::string_view title, std::size_t maxBytes);

// The file name of the track at 0-based `index`: its 1-based position with at least two digits,
// then " - " and the safe form of its title when that is not empty, then ".vgm" ("01 - Title.vgm",
// "02.vgm"). Never longer than kMaxExtractNameBytes, never a path, never starting with a dot.
std::string extractFileName(std::size_t index, std::string_view title);

} // namespace harpwell
