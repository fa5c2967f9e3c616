#include "playlist_lines.h"

namespace harpwell {

PlaylistLineReader::PlaylistLineReader(std::string_view text) : m_text(text)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (m_text.starts_with(byteOrderMark))
        m_text.remove_prefix(byteOrderMark.size());
}

bool PlaylistLineReader::next(std::string_view &line)
{
    if (m_start >= m_text.size())
        return false;
    const std::size_t end = m_text.find_first_of("\r\n", m_start);
    if (end == std::string_view::npos) {
        line = m_text.substr(m_start);
        m_start = m_text.size();
        return true;
    }
    line = m_text.substr(m_start, end - m_start);
    m_start = end + 1;
    if (m_text[end] == '\r' && m_start < m_text.size() && m_text[m_start] == '\n')
        ++m_start;
    return true;
}

std::vector<std::string> playlistLines(std::string_view text)
{
    std::vector<std::string> lines;
    PlaylistLineReader reader(text);
    for (std::string_view line; reader.next(line);)
        lines.emplace_back(line);
    return lines;
}

} // namespace harpwell
