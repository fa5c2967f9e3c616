#include "compress_best.h"

#include "lzo1x_999_params.h"

#include <lzo/lzo1x.h>

#include <memory>
#include <new>

namespace harpwell {

static_assert(LZO1X_999_MEM_COMPRESS == compressBestWorkMemory, "liblzo2's LZO1X-999 work memory changed size");

namespace {

// One LZO1X-999 compression of in[0, n) into out at the given look-ahead; len receives the stream's length.
int compressWithLookAhead(const unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity,
                          std::uint32_t &len, unsigned char *workMemory, int lookAhead)
{
    len = capacity;
    lzo_uint streamLength = capacity;
    const int result = lzo1x_999_compress_internal(in, n, out, &streamLength, workMemory, nullptr, 0, nullptr,
                                                   lookAhead, compressBestSearchLimit, compressBestSearchLimit,
                                                   compressBestSearchLimit, compressBestSearchLimit, compressBestFlags);
    if (result == LZO_E_OK) {
        // Never above capacity: LZO1X's worst case is what requiredOutputCapacity allows for.
        len = static_cast<std::uint32_t>(streamLength);
    }
    return result;
}

} // namespace

int compress_best(unsigned char *in, std::uint32_t n, unsigned char *out, std::uint32_t capacity, std::uint32_t &len)
{
    // Compared in 64 bits so that a huge n cannot wrap the requirement below a small capacity.
    if (capacity < requiredOutputCapacity(n)) {
        return compressBestOutputTooSmall;
    }
    if (lzo_init() != LZO_E_OK) {
        return compressBestInitFailed;
    }
    const std::unique_ptr<unsigned char[]> workMemory(new (std::nothrow) unsigned char[compressBestWorkMemory]);
    if (!workMemory) {
        return compressBestNoWorkMemory;
    }

    std::uint32_t bestLength = capacity;
    int bestLookAhead = -1;
    for (int lookAhead = compressBestFirstLookAhead; lookAhead <= compressBestLastLookAhead; ++lookAhead) {
        if (compressWithLookAhead(in, n, out, capacity, len, workMemory.get(), lookAhead) != LZO_E_OK) {
            return compressBestTrialFailed;
        }
        // Strictly shorter only: an equal length keeps the lower look-ahead.
        if (len < bestLength) {
            bestLength = len;
            bestLookAhead = lookAhead;
        }
    }

    if (compressWithLookAhead(in, n, out, capacity, len, workMemory.get(), bestLookAhead) != LZO_E_OK ||
        len != bestLength) {
        return compressBestFinalFailed;
    }

    // The optimiser decompresses the stream into `in` while it rewrites it, which confirms the stream's length.
    lzo_uint restored = n;
    if (lzo1x_optimize(out, len, in, &restored, nullptr) != LZO_E_OK || restored != n) {
        return compressBestVerifyFailed;
    }
    return 0;
}

} // namespace harpwell
