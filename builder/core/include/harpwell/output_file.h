#pragma once

#include "harpwell/platform_files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace harpwell {

// A file written whole before it replaces its target: the bytes go to a new temporary file in the
// target's folder, and commit() moves that file over the target once it is complete. Until then
// the target is left as it was, and a file given up (destroyed without commit) is removed.
//
// The target must be a regular file or a name not taken yet. A symbolic link is followed and the
// file it leads to is replaced, so the link stays; anything else (a folder, a device, a pipe) is
// refused, and so is a file the user has made read-only. The replacement keeps the permissions,
// and where the system allows the owner, of the file it replaces.
//
// When the folder takes no new file but the target exists and may be written, the target is
// written in place instead: it is then cut short at the start, and a failure leaves it incomplete.
// Every failure throws FileError naming the target (or the folder) and the reason.
class OutputFile
{
public:
    explicit OutputFile(const std::string &target);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Moves the write position; a position past the end leaves a gap that reads as zero bytes
    // once something is written behind it.
    void seek(std::uint64_t position) { m_position = position; }
    std::uint64_t position() const { return m_position; }

    // The file's length: the end of the furthest write.
    std::uint64_t length() const { return m_length; }

    // Writes all `count` bytes at the position and moves past them.
    void write(const void *data, std::size_t count);

    // Flushes the file to the disk, closes it and moves it over the target.
    void commit();

    // The file being replaced: the given name, or the file its symbolic link leads to.
    const std::string &target() const { return m_target; }

    // True when the target is written in place rather than through a temporary file.
    bool writesInPlace() const { return m_tempPath.empty(); }

private:
    std::string m_target;
    std::string m_tempPath;
    WritableFile m_file;
    std::uint64_t m_position = 0;
    std::uint64_t m_length = 0;
};

} // namespace harpwell
