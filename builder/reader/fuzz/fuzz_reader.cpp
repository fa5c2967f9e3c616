// libFuzzer entry point for the ROM reader: every input is a ROM file, read as `list`, `verify`
// and `extract` would read it.

#include "harpwell/archive_reader.h"
#include "harpwell/extract_names.h"
#include "harpwell/gd3_tag.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

// Touches everything a front end uses of the result, so that a bad field shows up here.
std::size_t consume(std::span<const std::uint8_t> rom, const harpwell::RomArchive &archive)
{
    std::size_t total = archive.tracksReadable() ? 1 : 0;
    for (const auto &fault : archive.faults)
        total += harpwell::describeFault(fault).size();
    const harpwell::MemorySource source(rom);
    std::vector<std::uint8_t> track;
    harpwell::TrackBytes streamed;
    std::vector<std::uint8_t> streamedBytes;
    std::string reason;
    for (std::size_t i = 0; i < archive.tracks.size(); ++i) {
        const auto &item = archive.tracks[i];
        total += harpwell::extractFileName(i, item.title).size() + item.game.size();
        if (!item.inFile)
            continue;
        const auto payload = harpwell::payloadBytes(rom, archive, item);
        const auto form = harpwell::decodePayload(payload, track, reason);
        // The reader's first decoding and this one must agree.
        if (form != item.form || (form != harpwell::PayloadForm::Unreadable && track.size() != item.trackSize))
            __builtin_trap();
        // And so must the decoding a piece at a time, byte for byte.
        if (harpwell::decodeTrack(source, archive, item, streamed, reason) != form || streamed.size() != track.size())
            __builtin_trap();
        streamedBytes.resize(static_cast<std::size_t>(streamed.size()));
        streamed.read(0, streamedBytes);
        if (streamedBytes != track)
            __builtin_trap();
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> rom(data, size);
    volatile std::size_t sink = consume(rom, harpwell::readArchive(rom));
    // The first byte picks where a --player image would end.
    if (size > 0) {
        const std::size_t playerSize = std::size_t{data[0]} * size / 256;
        sink = sink + consume(rom, harpwell::readArchive(rom, rom.first(playerSize)));
    }
    harpwell::Gd3Names names;
    if (harpwell::readGd3Names(rom, names))
        sink = sink + harpwell::extractFileName(0, names.title).size();
    (void)sink;
    return 0;
}
