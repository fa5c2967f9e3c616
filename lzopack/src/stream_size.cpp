#include "stream_size.h"

#include <sys/types.h>

namespace harpwell {

namespace {

// The C runtimes of Windows (Microsoft's and MinGW's) have no fseeko/ftello; _fseeki64 and _ftelli64 are
// in both, and take 64-bit positions where long is 32 bits.
int seek(std::FILE *stream, std::int64_t offset, int origin)
{
#ifdef _WIN32
    return _fseeki64(stream, offset, origin);
#else
    static_assert(sizeof(off_t) >= 8, "build with _FILE_OFFSET_BITS=64");
    return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t tell(std::FILE *stream)
{
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return ftello(stream);
#endif
}

} // namespace

std::int64_t streamSize(std::FILE *stream)
{
    if (seek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const std::int64_t size = tell(stream);
    if (size < 0 || seek(stream, 0, SEEK_SET) != 0) {
        return -1;
    }
    return size;
}

} // namespace harpwell
