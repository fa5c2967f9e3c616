// `harpwell verify ROM [SOURCE...]`: every fault of the archive, and each track against its source.

#include "harpwell/gzip_reader.h"
#include "read_commands.h"
#include "rom_input.h"

#include <algorithm>
#include <cinttypes>
#include <string>

namespace harpwell::cli {
namespace {

const ReadSyntax kVerifySyntax = {
    "verify",
    "Usage: harpwell verify [--player FILE] ROM [SOURCE...]\n",
    "Checks a ROM's archive: its header and directory, every payload decoded, the padding and\n"
    "reserved bytes zero, and the ROM no larger than a 32 MiB cartridge. With SOURCE files, one per\n"
    "track in order, compares each track byte for byte with its source (inflated when gzip).\n"
    "Each fault is printed on standard output.\n"
    "\n"
    "Options:\n"
    "  -p, --player=FILE   the player image the ROM starts with: the archive follows it\n"
    "                      (default: the archive is found by its signature)\n"
    "  -h, --help          show this help and exit\n"
    "\n"
    "Exit status: 0 when everything holds, 1 otherwise, 2 on a usage error.\n",
    false,
    true,
    false,
};

// Compares a track with its source file (inflated when gzip), reading the source in blocks so
// that a large source costs no more memory than one block. Returns "" when they are equal, the
// difference otherwise.
std::string compareWithSource(std::span<const std::uint8_t> track, const std::string &source)
{
    GzipReader reader;
    if (!reader.open(source))
        return "cannot open source " + source + ": " + reader.error();
    std::vector<std::uint8_t> block(64 * 1024);
    std::size_t position = 0;
    for (;;) {
        const int count = reader.read(block.data(), static_cast<unsigned>(block.size()));
        if (count < 0)
            return "cannot read source " + source + ": " + reader.error();
        if (count == 0)
            break;
        const auto got = std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(count));
        const std::size_t common = std::min(got.size(), track.size() - position);
        const auto mismatch = std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common),
                                            track.begin() + static_cast<std::ptrdiff_t>(position));
        if (mismatch.first != got.begin() + static_cast<std::ptrdiff_t>(common)) {
            return "differs from " + source + " at byte " +
                   std::to_string(position + static_cast<std::size_t>(mismatch.first - got.begin()));
        }
        if (common < got.size())
            return "is shorter than " + source + " (" + std::to_string(track.size()) + " bytes, the source more)";
        position += common;
    }
    if (position < track.size()) {
        return "is longer than " + source + " (" + std::to_string(track.size()) + " bytes, the source " +
               std::to_string(position) + ")";
    }
    return "";
}

} // namespace

int runVerify(int argc, char **argv)
{
    int status = kExitSuccess;
    std::optional<ReadSession> session = startReading(argc, argv, kVerifySyntax, status);
    if (!session)
        return status;
    const ReadArguments &args = session->args;
    const LoadedRom &rom = session->rom;
    const RomArchive &archive = rom.archive;
    const std::string &name = session->romName;
    std::vector<std::string> faults;
    for (const auto &fault : archive.faults)
        faults.push_back(describeFault(fault));

    const auto &sources = args.operands;
    if (!sources.empty()) {
        if (sources.size() != archive.tracks.size()) {
            faults.push_back(std::to_string(sources.size()) + " source(s) given for " +
                             std::to_string(archive.tracks.size()) + " entries");
        }
        std::vector<std::uint8_t> track;
        std::string reason;
        for (std::size_t i = 0; i < std::min(sources.size(), archive.tracks.size()); ++i) {
            const ArchiveTrack &item = archive.tracks[i];
            if (item.form == PayloadForm::Unreadable)
                continue; // already reported
            decodePayload(payloadBytes(rom.bytes, archive, item), track, reason);
            const std::string difference = compareWithSource(track, sources[i]);
            if (!difference.empty())
                faults.push_back("entry " + std::to_string(i + 1) + ": " + difference);
        }
    }

    for (const auto &fault : faults)
        std::printf("%s: %s\n", name.c_str(), printable(fault).c_str());
    if (faults.empty()) {
        std::printf("%s: OK, %zu entries%s\n", name.c_str(), archive.tracks.size(),
                    sources.empty() ? "" : ", each equal to its source");
        return kExitSuccess;
    }
    std::printf("%s: %zu fault(s)\n", name.c_str(), faults.size());
    return kExitFailure;
}

} // namespace harpwell::cli
