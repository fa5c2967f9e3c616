#include "percentage.h"

namespace harpwell {

int compressionPercentage(std::uint32_t len, std::uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    // Each step rounds to double on its own, so 4 of 5 gives 19.999... and truncates to 19, as intended.
    const double ratio = static_cast<double>(len) / static_cast<double>(n);
    const double saving = (1.0 - ratio) * 100.0;
    return static_cast<int>(saving);
}

} // namespace harpwell
