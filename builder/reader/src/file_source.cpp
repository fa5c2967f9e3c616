#include "harpwell/byte_source.h"
#include "harpwell/file_error.h"
#include "harpwell/platform_files.h"

namespace harpwell {

struct FileSource::Open
{
    explicit Open(const std::string &path) : file(path) {}
    InputFile file;
};

FileSource::FileSource(const std::string &path) : m_path(path), m_open(std::make_unique<Open>(path)) {}

FileSource::~FileSource() = default;

std::uint64_t FileSource::size() const
{
    return m_open->file.size();
}

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The size is the one the file had when it was opened; a file cut short since then ends early.
    if (m_open->file.readAt(offset, out.data(), out.size()) != out.size())
        throw FileError("read", m_path, "the file became shorter while it was read");
}

} // namespace harpwell
