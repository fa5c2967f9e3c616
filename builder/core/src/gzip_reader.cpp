#include "harpwell/gzip_reader.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace harpwell {
namespace {

// zlib's input buffer; larger than its 8 KiB default so that a 1 MiB read costs few system calls.
constexpr unsigned kInputBuffer = 128 * 1024;

// Hints above these are not trusted: deflate inflates at most about 1032-fold, and a damaged
// trailer must not make the caller reserve gigabytes.
constexpr std::uint64_t kMaxInflation = 1032;
constexpr std::uint64_t kMaxHint = std::uint64_t{1} << 30;

} // namespace

GzipReader::~GzipReader()
{
    close();
}

bool GzipReader::open(const std::string &path)
{
    close();
    errno = 0;
    m_file = gzopen(path.c_str(), "rb");
    if (!m_file) {
        // gzopen leaves errno at 0 when it fails for want of memory.
        m_error = errno ? std::strerror(errno) : "out of memory";
        return false;
    }
    gzbuffer(m_file, kInputBuffer);
    m_path = path;
    m_error.clear();
    return true;
}

int GzipReader::read(void *buffer, unsigned length)
{
    if (!m_file)
        return -1;
    const int count = gzread(m_file, buffer, length);
    int code = Z_OK;
    const char *message = gzerror(m_file, &code);
    // gzread reports gzip data that ends early as a plain end (0) with Z_BUF_ERROR pending.
    if (count < 0 || (count == 0 && code != Z_OK)) {
        m_error = code == Z_ERRNO ? std::strerror(errno) : message;
        // zlib puts the path in front of its reason; the caller names the file itself.
        const std::string prefix = m_path + ": ";
        if (m_error.compare(0, prefix.size(), prefix) == 0)
            m_error.erase(0, prefix.size());
        return -1;
    }
    return count;
}

void GzipReader::close()
{
    if (m_file) {
        gzclose_r(m_file);
        m_file = nullptr;
    }
}

std::uint64_t GzipReader::expectedLength(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::uint64_t hint = 0;
    unsigned char magic[2] = {};
    const bool gzip = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        hint = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    unsigned char trailer[4] = {};
    if (gzip && std::fseek(file, -4, SEEK_END) == 0 && std::fread(trailer, 1, 4, file) == 4) {
        const std::uint64_t inflated =
            trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint64_t{trailer[3]} << 24;
        hint = inflated <= hint * kMaxInflation ? inflated : 0;
    }
    std::fclose(file);
    return hint <= kMaxHint ? hint : 0;
}

} // namespace harpwell
