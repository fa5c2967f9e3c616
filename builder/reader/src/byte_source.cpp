#include "harpwell/byte_source.h"

#include <algorithm>

namespace harpwell {

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
}

} // namespace harpwell
