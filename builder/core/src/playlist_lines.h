#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// The lines of a playlist file, one at a time: each ends at CR, LF or CR LF, and a final line
// ending starts no further line. A UTF-8 byte-order mark at the very start is not part of the first
// line. Lines are not trimmed. Each line is a view into the text, so that a file of millions of
// empty lines costs no more memory than the file.
class PlaylistLineReader
{
public:
    explicit PlaylistLineReader(std::string_view text);

    // Puts the next line into `line`; false when there is none.
    bool next(std::string_view &line);

private:
    std::string_view m_text;
    std::size_t m_start = 0;
};

// Every line of a playlist file, as PlaylistLineReader gives them.
std::vector<std::string> playlistLines(std::string_view text);

} // namespace harpwell
