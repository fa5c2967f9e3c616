#include "harpwell/archive_format.h"

#include <algorithm>

namespace harpwell {
namespace {

void putLe16(std::uint8_t *out, std::uint16_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

void putLe32(std::uint8_t *out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t getLe16(const std::uint8_t *in)
{
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

std::uint32_t getLe32(const std::uint8_t *in)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

} // namespace

HeaderBytes encodeHeader(const ArchiveHeader &header)
{
    HeaderBytes bytes{};
    std::copy(kArchiveSignature.begin(), kArchiveSignature.end(), bytes.begin());
    putLe32(&bytes[16], header.archive_size);
    putLe16(&bytes[20], header.directory_offset);
    putLe16(&bytes[22], header.entry_count);
    return bytes;
}

EntryBytes encodeEntry(const ArchiveEntry &entry)
{
    EntryBytes bytes{};
    putLe32(&bytes[24], entry.stored_size);
    putLe32(&bytes[28], entry.payload_offset);
    return bytes;
}

ArchiveHeader decodeHeader(std::span<const std::uint8_t, kArchiveHeaderSize> bytes)
{
    return {getLe32(&bytes[16]), getLe16(&bytes[20]), getLe16(&bytes[22])};
}

ArchiveEntry decodeEntry(std::span<const std::uint8_t, kArchiveEntrySize> bytes)
{
    return {getLe32(&bytes[24]), getLe32(&bytes[28])};
}

} // namespace harpwell
