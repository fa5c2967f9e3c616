#include "reader_test_support.h"

#include "harpwell/build_host.h"
#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"
#include "recording_host.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace harpwell::test {
namespace {

void putLe32(Bytes &out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

Bytes noise(std::size_t length, std::uint32_t seed)
{
    Bytes out(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto &byte : out) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

Bytes pattern(std::size_t length)
{
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>("\x52\x2b\x80\x61\x10\x00"[i % 6]);
    return out;
}

Bytes utf16le(const std::u32string &text)
{
    Bytes out;
    const auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (char32_t c : text) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

Bytes vgmWithTag(const std::vector<std::u32string> &strings, std::size_t length, bool withTag)
{
    Bytes out = pattern(std::max<std::size_t>(length, 0x40));
    std::copy_n("Vgm ", 4, out.begin());
    std::fill(out.begin() + 4, out.begin() + 0x40, 0);
    putLe32(out, 8, 0x151);
    if (withTag) {
        Bytes block;
        for (const auto &s : strings) {
            const Bytes text = utf16le(s);
            block.insert(block.end(), text.begin(), text.end());
            block.push_back(0);
            block.push_back(0);
        }
        const std::size_t tag = out.size();
        putLe32(out, 0x14, static_cast<std::uint32_t>(tag - 0x14));
        out.resize(tag + 12);
        std::copy_n("Gd3 ", 4, out.begin() + static_cast<std::ptrdiff_t>(tag));
        putLe32(out, tag + 4, 0x100);
        putLe32(out, tag + 8, static_cast<std::uint32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    putLe32(out, 4, static_cast<std::uint32_t>(out.size() - 4));
    return out;
}

Bytes lzoStream(const Bytes &data)
{
    if (lzo_init() != LZO_E_OK)
        throw std::runtime_error("lzo_init failed");
    Bytes out(data.size() + data.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint length = out.size();
    if (lzo1x_1_compress(data.data(), data.size(), out.data(), &length, work.data()) != LZO_E_OK)
        throw std::runtime_error("lzo1x_1_compress failed");
    out.resize(length);
    return out;
}

bool buildRom(const std::string &playerPath, const std::vector<std::string> &trackPaths, const std::string &romPath,
              const std::vector<std::string> &vanishBeforeBuild)
{
    TrackList list;
    for (const auto &path : trackPaths)
        list.AddPath(nullptr, path, -1);
    for (const auto &path : vanishBeforeBuild)
        std::filesystem::remove(path);
    test::RecordingHost host;
    host.output = romPath;
    RomBuildOptions options;
    options.playerPath = playerPath;
    options.playerBesideProgram = false;
    return createRom(list, host, options).created;
}

Bytes toBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

std::string toString(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace harpwell::test
