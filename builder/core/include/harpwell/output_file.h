#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace harpwell {

// A file that cannot be created, written or put in place; the message names the file and the
// system's reason ("cannot write /x/y.gba: No space left on device").
class FileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file written whole before it replaces its target: the bytes go to a new temporary file in the
// target's folder, and commit() moves that file over the target once it is complete. Until then
// the target is left as it was, and a file given up (destroyed without commit) is removed.
// Every failure throws FileError naming the target and the system's reason.
class OutputFile
{
public:
    // What the replacement's permissions are.
    enum class Mode
    {
        // Those of a newly created file (0666 less the umask), as for a ROM a build makes anew.
        Created,
        // Those the target has, when it exists, as for a file the user may have set up by hand.
        KeepTarget,
    };

    // Creates the temporary file. A target that is a symbolic link is replaced by writing to the
    // file it names.
    explicit OutputFile(const std::string &target, Mode mode = Mode::Created);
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
