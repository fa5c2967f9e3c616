#pragma once

// INI profile text with the reading and writing rules of the Windows profile functions, so that
// files written by the Windows builder keep working and hand edits survive a save.
//
//   [Section name]        a section header; blanks around the name are ignored
//   key=value             a key line of the section above; blanks around key and value are ignored
//   ; comment             any other line (comments, blank lines, junk) is kept but never matched
//
// Section and key names match without regard to ASCII letter case; the first matching section and,
// inside it, the first matching key win. Key lines before the first section belong to no section.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace harpwell {

// A profile file that could not be read or written, or a value that cannot be stored in one.
// what() names the file (when there is one) and the reason.
class ProfileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of one profile, held in memory line by line with each line's own ending.
class ProfileText
{
public:
    ProfileText() = default;
    explicit ProfileText(std::string_view text);

    // The value of `key` in `section`, trimmed of blanks; empty when the section or key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Stores `value` for `key` in `section`. An existing key keeps its spelling, the blanks around
    // "=" and its line ending: only the value's text is replaced. A new key goes after the last key
    // line of its section, a new section at the end of the text. New lines take the text's line
    // ending (that of its first line), or the platform's when the text has none. Every other line
    // stays as it was. Throws ProfileError when the value holds a line break, which would change
    // the file's structure; throws std::invalid_argument for a section or key name the format
    // cannot hold.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // The whole text, byte for byte as read apart from the values set.
    std::string text() const;

private:
    struct Line
    {
        std::string content; // without the line ending
        std::string ending;  // "\r\n", "\n" or "" (the last line without one)
    };

    // Index of the first header of `section`, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the first key line of `key` in the section whose header is at `header`, or npos.
    std::size_t findKey(std::size_t header, std::string_view key) const;
    std::string newLineEnding() const;

    std::vector<Line> m_lines;
};

// Reads the profile file at `path`. A file that does not exist reads as an empty profile. Throws
// ProfileError naming the path and the system's reason when the file exists but cannot be read.
ProfileText readProfileFile(const std::string &path);

// Replaces the file at `path` with the profile's text, creating it when missing. The text goes to a
// temporary file in the same folder, which is flushed to disk and then renamed over the old file,
// so the file is never left truncated or half written. A symbolic link is followed and its target
// replaced. Throws ProfileError naming the path and the system's reason on failure, with the old
// file untouched and no temporary file left behind.
void writeProfileFile(const std::string &path, const ProfileText &profile);

} // namespace harpwell
