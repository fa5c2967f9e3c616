#pragma once

// Random access to bytes that need not all be in memory: a ROM file, which may be gigabytes long,
// or bytes already in memory. The reader reads ROMs, payloads and tracks through it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace harpwell {

class ByteSource
{
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Fills `out` with the bytes at `offset`; the range must lie inside size(). Throws FileError
    // when they cannot be read.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Bytes in memory, which must outlive the source.
class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::uint64_t size() const override { return m_bytes.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> m_bytes;
};

// A file's bytes, read a piece at a time as they are asked for. Only regular files are read: a
// pipe or device is refused when the source is made.
class FileSource final : public ByteSource
{
public:
    // Throws FileError naming the file and the reason when it cannot be opened.
    explicit FileSource(const std::string &path);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    std::uint64_t size() const override;
    // Throws FileError, naming the file, when the bytes cannot be read, also when the file has
    // become shorter since it was opened.
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

    const std::string &path() const { return m_path; }

private:
    struct Open;
    std::string m_path;
    std::unique_ptr<Open> m_open;
};

// `length` bytes at `offset` of a source, read in blocks of at most `blockSize` bytes: `visit` is
// called with each block in order and may stop the walk by returning false. Returns false when it
// was stopped.
template <typename Visit>
bool forEachBlock(const ByteSource &source, std::uint64_t offset, std::uint64_t length, std::size_t blockSize,
                  Visit &&visit)
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(length, blockSize)));
    while (length > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
        const std::span<std::uint8_t> part(block.data(), count);
        source.read(offset, part);
        if (!visit(std::span<const std::uint8_t>(part)))
            return false;
        offset += count;
        length -= count;
    }
    return true;
}

} // namespace harpwell
