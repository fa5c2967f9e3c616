#include "rom_image.h"

#include <gtest/gtest.h>
#include <lzo1x.h>
#include <zlib.h>

#include <stdexcept>

namespace harpwell::test {
namespace {

std::span<const std::uint8_t, 32> record(const std::string &bytes, std::size_t offset)
{
    return std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t *>(bytes.data() + offset), 32);
}

std::uint32_t nextRandom(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

std::string RomImage::payload(std::size_t i) const
{
    return archive.substr(slots.at(i).payload_offset, slots.at(i).stored_size);
}

std::string RomImage::padding(std::size_t i) const
{
    const std::size_t end = std::size_t{slots.at(i).payload_offset} + slots.at(i).stored_size;
    return archive.substr(end, alignmentPadding(slots.at(i).stored_size));
}

RomImage parseRom(const std::string &rom, std::size_t playerSize, std::size_t slotCount)
{
    RomImage image;
    if (rom.size() < playerSize + kArchiveHeaderSize) {
        ADD_FAILURE() << "ROM of " << rom.size() << " bytes has no archive header behind " << playerSize << " bytes";
        return image;
    }
    image.player = rom.substr(0, playerSize);
    image.archive = rom.substr(playerSize);
    image.signature = image.archive.substr(0, kArchiveSignature.size());
    image.header = decodeHeader(record(image.archive, 0));
    if (image.archive.size() == kArchiveHeaderSize)
        return image;
    if (image.archive.size() < kArchiveHeaderSize + kArchiveEntrySize * slotCount) {
        ADD_FAILURE() << "archive of " << image.archive.size() << " bytes is too short for " << slotCount << " slots";
        return image;
    }
    for (std::size_t i = 0; i < slotCount; ++i) {
        const std::size_t offset = kArchiveHeaderSize + kArchiveEntrySize * i;
        image.slotBytes.push_back(image.archive.substr(offset, kArchiveEntrySize));
        image.slots.push_back(decodeEntry(record(image.archive, offset)));
    }
    return image;
}

std::string lzoDecompress(std::string_view stream, std::size_t limit)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    EXPECT_TRUE(ready);
    std::string out(limit, '\0');
    lzo_uint produced = limit;
    const int result = lzo1x_decompress_safe(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(),
                                             reinterpret_cast<unsigned char *>(out.data()), &produced, nullptr);
    EXPECT_EQ(result, LZO_E_OK) << "LZO1X stream of " << stream.size() << " bytes does not decode";
    out.resize(result == LZO_E_OK ? produced : 0);
    return out;
}

std::string patternData(std::size_t length, std::uint32_t seed)
{
    std::uint32_t state = seed * 2654435761u + 1;
    std::string data;
    data.reserve(length);
    std::string phrase;
    while (data.size() < length) {
        if (phrase.empty() || nextRandom(state) % 8 == 0) {
            phrase.clear();
            for (std::uint32_t n = 4 + nextRandom(state) % 28; n > 0; --n)
                phrase.push_back(static_cast<char>(nextRandom(state)));
        }
        data += phrase;
        data.push_back(static_cast<char>(nextRandom(state)));
    }
    data.resize(length);
    return data;
}

std::string noiseData(std::size_t length, std::uint32_t seed)
{
    std::uint32_t state = seed ^ 0x9E3779B9u;
    std::string data(length, '\0');
    for (char &c : data)
        c = static_cast<char>(nextRandom(state));
    return data;
}

std::string gzipMember(std::string_view data)
{
    z_stream stream{};
    // 15 + 16: a gzip wrapper rather than zlib's own.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

} // namespace harpwell::test
