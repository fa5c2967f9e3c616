// `harpwell verify ROM [SOURCE...]`: every fault of the archive, and each track against its source.

#include "console_output.h"
#include "harpwell/file_error.h"
#include "harpwell/gzip_reader.h"
#include "rom_session.h"
#include "subcommands.h"

#include <algorithm>
#include <cinttypes>
#include <string>

namespace harpwell::cli {
namespace {

constexpr std::size_t kCompareBlock = 64 * 1024;

const CommandSyntax kVerifySyntax = {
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
    "      --version       show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  everything holds\n"
    "  1  a fault was found, a file cannot be read, or standard output could not be written\n"
    "  2  usage error\n",
    {kPlayerOption},
};

// Compares a track with its source file (inflated when gzip), reading both in blocks so that a
// large track or source costs no more memory than two blocks. Returns "" when they are equal, the
// difference otherwise.
std::string compareWithSource(const ByteSource &track, const std::string &source)
{
    GzipReader reader;
    if (!reader.open(source))
        return "cannot open source " + source + ": " + reader.error();
    std::vector<std::uint8_t> block(kCompareBlock);
    std::vector<std::uint8_t> ours(kCompareBlock);
    const std::uint64_t trackSize = track.size();
    std::uint64_t position = 0;
    for (;;) {
        const int count = reader.read(block.data(), static_cast<unsigned>(block.size()));
        if (count < 0)
            return "cannot read source " + source + ": " + reader.error();
        if (count == 0)
            break;
        const auto got = std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(count));
        const auto common = static_cast<std::size_t>(std::min<std::uint64_t>(got.size(), trackSize - position));
        track.read(position, std::span(ours).first(common));
        const auto mismatch =
            std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common), ours.begin());
        if (mismatch.first != got.begin() + static_cast<std::ptrdiff_t>(common)) {
            return "differs from " + source + " at byte " +
                   std::to_string(position + static_cast<std::uint64_t>(mismatch.first - got.begin()));
        }
        if (common < got.size())
            return "is shorter than " + source + " (" + std::to_string(trackSize) + " bytes, the source more)";
        position += common;
    }
    if (position < trackSize) {
        return "is longer than " + source + " (" + std::to_string(trackSize) + " bytes, the source " +
               std::to_string(position) + ")";
    }
    return "";
}

} // namespace

int runVerify(int argc, char **argv)
{
    int status = kExitSuccess;
    std::optional<CommandLine> arguments = parseReadArguments(argc, argv, kVerifySyntax, true, status);
    if (!arguments)
        return status;
    const std::optional<RomSession> session = openRom(std::move(*arguments));
    if (!session)
        return kExitFailure;
    const RomArchive &archive = session->archive;
    const std::string name = terminalSafe(session->romPath);
    std::vector<std::string> faults;
    for (const auto &fault : archive.faults)
        faults.push_back(describeFault(fault));

    const auto &sources = session->operands;
    if (!sources.empty()) {
        if (sources.size() != archive.tracks.size()) {
            faults.push_back(std::to_string(sources.size()) + " source(s) given for " +
                             std::to_string(archive.tracks.size()) + " entries");
        }
        TrackBytes track;
        std::string reason;
        try {
            for (std::size_t i = 0; i < std::min(sources.size(), archive.tracks.size()); ++i) {
                const ArchiveTrack &item = archive.tracks[i];
                if (item.form == PayloadForm::Unreadable)
                    continue; // already reported
                decodeTrack(*session->rom, archive, item, track, reason);
                const std::string difference = compareWithSource(track, sources[i]);
                if (!difference.empty())
                    faults.push_back("entry " + std::to_string(i + 1) + ": " + difference);
            }
        } catch (const FileError &error) {
            printError(error.what());
            return kExitFailure;
        }
    }

    for (const auto &fault : faults)
        printOut("%s: %s\n", name.c_str(), terminalSafe(fault).c_str());
    if (faults.empty()) {
        printOut("%s: OK, %zu entries%s\n", name.c_str(), archive.tracks.size(),
                 sources.empty() ? "" : ", each equal to its source");
        return kExitSuccess;
    }
    printOut("%s: %zu fault(s)\n", name.c_str(), faults.size());
    return kExitFailure;
}

} // namespace harpwell::cli
