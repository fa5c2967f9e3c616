#pragma once

// The compression layer of the builder: two operations that compress one track into a raw LZO1X
// stream (no header, length or checksum), which any LZO1X decompressor reads. It uses LZO1X-999,
// the slow and thorough LZO1X compressor, because a cartridge holds at most 32 MiB.

#include <cstdint>

namespace harpwell {

// The output capacity that any input of n bytes needs: LZO1X's worst case, n + n/16 + 64 + 3.
std::uint32_t lzo_dll_max_compressed_size(std::uint32_t n);

// Compresses src_len bytes at src into dst, which holds dst_capacity bytes, and stores the
// compressed length in *dst_len. Returns 0 (LZO_E_OK) on success, a negative LZO error code
// otherwise (*dst_len is then 0); dst_capacity below lzo_dll_max_compressed_size(src_len) is
// refused with LZO_E_OUTPUT_OVERRUN before anything is written.
int lzo_dll_compress(const unsigned char *src, std::uint32_t src_len, unsigned char *dst, std::uint32_t dst_capacity,
                     std::uint32_t *dst_len);

} // namespace harpwell
