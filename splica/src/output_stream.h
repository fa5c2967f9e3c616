#pragma once

#include "file_identity.h"
#include "stream_handle.h"

#include <stdio.h>

#include <cstddef>

namespace harpwell {

// Size of the output stream's buffer; larger than a chunk so that most chunks cost no system call.
inline constexpr std::size_t kOutputBufferSize = 128 * 1024;

// The output file as a fully buffered stream that takes each chunk whole or not at all. One per run:
// its buffer is static, so that it outlives the stream on every path.
//
// A buffered stream may report a chunk as written and lose it at the next flush. Flushing before a
// chunk that would not fit keeps every flush on a chunk boundary, so the count a failed write
// reports covers only bytes of that chunk, never bytes the stream already discarded.
class OutputStream
{
public:
    // Opens `name` with mode "wb"; false with errno set when it cannot be opened.
    bool open(const char *name);

    // The file behind the stream, for telling an input that is this same file.
    const FileIdentity &identity() const { return m_identity; }

    // Writes `size` bytes (at most a chunk) and returns how many the stream accepted; fewer than
    // `size` means failure, with errno set.
    std::size_t write(const char *data, std::size_t size);

    // Flushes and closes; false with errno set when buffered bytes could not be written.
    bool close();

private:
    StreamHandle m_stream;
    FileIdentity m_identity;
    std::size_t m_capacity = 0; // size of our buffer in the stream; 0 while the stream uses its own
    std::size_t m_pending = 0;  // bytes in the stream's buffer since its last flush
};

} // namespace harpwell
