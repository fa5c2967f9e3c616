#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// The lines of a playlist file: each ends at CR, LF or CR LF, and a final line ending starts no
// further line. A UTF-8 byte-order mark at the very start is not part of the first line. Lines are
// not trimmed.
std::vector<std::string> playlistLines(std::string_view text);

} // namespace harpwell
