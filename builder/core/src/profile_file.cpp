#include "harpwell/profile_file.h"

#include "file_descriptor.h"
#include "harpwell/output_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace harpwell {
namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kBlanks = " \t\r\v\f";

#ifdef _WIN32
constexpr std::string_view kPlatformLineEnding = "\r\n";
constexpr int kOpenFlags = O_BINARY;
#else
constexpr std::string_view kPlatformLineEnding = "\n";
constexpr int kOpenFlags = O_CLOEXEC;
#endif

std::string_view trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == npos)
        return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a section header line ("[ name ]" gives "name"), or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == npos)
        return std::nullopt;
    return trimmed(text.substr(1, close - 1));
}

// Where a key line's parts lie: the trimmed key, and the value's text as offsets into the line.
struct KeyLine
{
    std::string_view key;
    std::size_t valueBegin;
    std::size_t valueEnd;
};

std::optional<KeyLine> keyLine(std::string_view line)
{
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == ';' || text.front() == '[')
        return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == npos)
        return std::nullopt;
    const std::string_view key = trimmed(line.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    std::size_t valueBegin = line.find_first_not_of(kBlanks, equals + 1);
    std::size_t valueEnd = line.size();
    if (valueBegin == npos) {
        // No value: a new one goes at the end, after any blanks.
        valueBegin = valueEnd;
    } else {
        valueEnd = line.find_last_not_of(kBlanks) + 1;
    }
    return KeyLine{key, valueBegin, valueEnd};
}

bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != npos;
}

void checkSectionName(std::string_view section)
{
    if (section.empty() || trimmed(section) != section || holdsLineBreak(section) || section.find(']') != npos)
        throw std::invalid_argument("not a profile section name: \"" + std::string(section) + "\"");
}

void checkKeyName(std::string_view key)
{
    if (key.empty() || trimmed(key) != key || holdsLineBreak(key) || key.find('=') != npos || key.front() == ';' ||
        key.front() == '[')
        throw std::invalid_argument("not a profile key name: \"" + std::string(key) + "\"");
}

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

[[noreturn]] void throwFileError(const char *action, const std::string &path, int error)
{
    throw ProfileError("cannot " + std::string(action) + " \"" + path + "\": " + systemReason(error));
}

} // namespace

ProfileText::ProfileText(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        if (newline == npos) {
            m_lines.push_back({std::string(text), ""});
            break;
        }
        const bool crlf = newline > 0 && text[newline - 1] == '\r';
        const std::size_t contentLength = crlf ? newline - 1 : newline;
        m_lines.push_back({std::string(text.substr(0, contentLength)), crlf ? "\r\n" : "\n"});
        text.remove_prefix(newline + 1);
    }
}

std::size_t ProfileText::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i].content);
        if (name && equalIgnoringCase(*name, section))
            return i;
    }
    return npos;
}

std::size_t ProfileText::findKey(std::size_t header, std::string_view key) const
{
    for (std::size_t i = header + 1; i < m_lines.size() && !sectionName(m_lines[i].content); ++i) {
        const auto line = keyLine(m_lines[i].content);
        if (line && equalIgnoringCase(line->key, key))
            return i;
    }
    return npos;
}

std::string ProfileText::newLineEnding() const
{
    for (const Line &line : m_lines) {
        if (!line.ending.empty())
            return line.ending;
    }
    return std::string(kPlatformLineEnding);
}

std::optional<std::string> ProfileText::value(std::string_view section, std::string_view key) const
{
    const std::size_t header = findSection(section);
    if (header == npos)
        return std::nullopt;
    const std::size_t index = findKey(header, key);
    if (index == npos)
        return std::nullopt;
    const std::string &content = m_lines[index].content;
    const KeyLine line = *keyLine(content);
    return content.substr(line.valueBegin, line.valueEnd - line.valueBegin);
}

void ProfileText::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    checkSectionName(section);
    checkKeyName(key);
    if (holdsLineBreak(value))
        throw ProfileError("the value of \"" + std::string(key) + "\" in [" + std::string(section) +
                           "] holds a line break, which a profile cannot store");

    const std::string ending = newLineEnding();
    const std::string keyText = std::string(key) + "=" + std::string(value);
    const std::size_t header = findSection(section);

    if (header == npos) {
        if (!m_lines.empty()) {
            if (m_lines.back().ending.empty())
                m_lines.back().ending = ending;
            // A blank line keeps the new section apart from the text above it.
            if (!trimmed(m_lines.back().content).empty())
                m_lines.push_back({"", ending});
        }
        m_lines.push_back({"[" + std::string(section) + "]", ending});
        m_lines.push_back({keyText, ending});
        return;
    }

    const std::size_t index = findKey(header, key);
    if (index != npos) {
        std::string &content = m_lines[index].content;
        const KeyLine line = *keyLine(content);
        content.replace(line.valueBegin, line.valueEnd - line.valueBegin, value);
        return;
    }

    // After the section's last key line, so that blank lines and comments that lead into the next
    // section stay with it.
    std::size_t after = header;
    for (std::size_t i = header + 1; i < m_lines.size() && !sectionName(m_lines[i].content); ++i) {
        if (keyLine(m_lines[i].content))
            after = i;
    }
    if (m_lines[after].ending.empty())
        m_lines[after].ending = ending;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after + 1), Line{keyText, ending});
}

std::string ProfileText::text() const
{
    std::string result;
    for (const Line &line : m_lines) {
        result += line.content;
        result += line.ending;
    }
    return result;
}

ProfileText readProfileFile(const std::string &path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    if (fd.get() < 0) {
        // ENOTDIR: a folder on the way is a plain file, so there is no such file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return ProfileText();
        throwFileError("read", path, errno);
    }
    std::string contents;
    char buffer[16384];
    for (;;) {
        const auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("read", path, errno);
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return ProfileText(contents);
}

void writeProfileFile(const std::string &path, const ProfileText &profile)
{
    try {
        OutputFile out(path, OutputFile::Mode::KeepTarget);
        const std::string text = profile.text();
        out.write(text.data(), text.size());
        out.commit();
    } catch (const FileError &error) {
        throw ProfileError(error.what());
    }
}

} // namespace harpwell
