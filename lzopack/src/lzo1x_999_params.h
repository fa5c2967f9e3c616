#pragma once

#include <lzo/lzo1x.h>

// The LZO1X-999 compressor with every search parameter explicit. liblzo2 exports it (its level-based entry
// points call it with fixed tables) but declares it in no header, so this is its one declaration here. The
// argument order and types are those of liblzo2 2.10:
//   in, in_len, out, out_len   the data and the stream; out_len is only written, to the stream's length
//   wrkmem                     LZO1X_999_MEM_COMPRESS bytes of work memory
//   dict, dict_len             a preset dictionary, or null and 0
//   cb                         a progress callback, or null
//   try_lazy                   lazy-match look-ahead: how many following positions may offer a better match
//                              (0: none; a negative value means 1)
//   good_length                a match this long cuts the chain limit to a quarter during the look-ahead
//                              (0 means 32)
//   max_lazy                   a match this long is coded without look-ahead (0 means 32)
//   nice_length                a match this long ends the search (0: the longest match LZO1X can code)
//   max_chain                  the most candidates examined at one position (0 means 2048)
//   flags                      bit 0: prefer the shorter offsets that code in fewer bytes
// Returns LZO_E_OK or a negative LZO error code.
LZO_EXTERN(int)
lzo1x_999_compress_internal(const lzo_bytep in, lzo_uint in_len, lzo_bytep out, lzo_uintp out_len, lzo_voidp wrkmem,
                            const lzo_bytep dict, lzo_uint dict_len, lzo_callback_p cb, int try_lazy,
                            lzo_uint good_length, lzo_uint max_lazy, lzo_uint nice_length, lzo_uint max_chain,
                            lzo_uint32_t flags);
