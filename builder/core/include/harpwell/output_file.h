#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harpwell {

// A file written whole before it replaces its target: the bytes go to a new temporary file in the
// target's folder, and commit() moves that file over the target once it is complete. Until then
// the target is left as it was, and a file given up (destroyed without commit) is removed.
// Every failure throws BuildError naming the target and the system's reason.
class OutputFile
{
public:
    // Creates the temporary file, with the mode of a newly created file (0666 less the umask).
    // A target that is a symbolic link is replaced by writing to the file it names.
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

    const std::string &target() const { return m_target; }

private:
    [[noreturn]] void fail(const char *what, int error) const;

    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    std::uint64_t m_position = 0;
    std::uint64_t m_length = 0;
};

} // namespace harpwell
