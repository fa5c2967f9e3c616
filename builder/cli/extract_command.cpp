// `harpwell extract ROM -d DIR`: every track back as a .vgm file.

#include "harpwell/extract_directory.h"
#include "harpwell/extract_names.h"
#include "read_commands.h"
#include "rom_input.h"

#include <string>

namespace harpwell::cli {
namespace {

const ReadSyntax kExtractSyntax = {
    "extract",
    "Usage: harpwell extract [--force] [--player FILE] ROM -d DIR\n",
    "Writes each track of a ROM's archive to DIR as a .vgm file named by its position and its GD3\n"
    "title (\"01 - Title.vgm\"), made safe for the file system. DIR is created when missing.\n"
    "\n"
    "Options:\n"
    "  -d, --directory=DIR the folder to write to\n"
    "      --force         replace files of the same names (never through a symbolic link)\n"
    "  -p, --player=FILE   the player image the ROM starts with: the archive follows it\n"
    "                      (default: the archive is found by its signature)\n"
    "  -h, --help          show this help and exit\n"
    "\n"
    "The files written are listed on standard output. Without --force nothing is written when\n"
    "any of the names exists.\n"
    "Exit status: 0 when every track was written, 1 otherwise, 2 on a usage error.\n",
    false,
    false,
    true,
};

} // namespace

int runExtract(int argc, char **argv)
{
    int status = kExitSuccess;
    std::optional<ReadSession> session = startReading(argc, argv, kExtractSyntax, status);
    if (!session)
        return status;
    const ReadArguments &args = session->args;
    const LoadedRom &rom = session->rom;
    const RomArchive &archive = rom.archive;
    const std::string &romName = session->romName;
    for (const auto &fault : archive.faults) {
        if (blocksReading(fault)) {
            printError(romName + ": " + describeFault(fault));
            status = kExitFailure;
        }
    }
    if (!archive.found)
        return kExitFailure;

    ExtractDirectory directory;
    std::string error;
    if (!directory.open(*args.directory, error)) {
        printError(printable(error));
        return kExitFailure;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < archive.tracks.size(); ++i)
        names.push_back(extractFileName(i, archive.tracks[i].title));
    // Refuse before anything is written, so that a refused run leaves the folder as it was.
    if (!args.force) {
        bool clash = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (archive.tracks[i].form != PayloadForm::Unreadable && directory.exists(names[i])) {
                printError(printable(directory.pathOf(names[i])) + " exists; not overwritten (--force replaces it)");
                clash = true;
            }
        }
        if (clash)
            return kExitFailure;
    }
    std::vector<std::uint8_t> track;
    std::string reason;
    for (std::size_t i = 0; i < archive.tracks.size(); ++i) {
        const ArchiveTrack &item = archive.tracks[i];
        if (item.form == PayloadForm::Unreadable)
            continue; // reported above
        decodePayload(payloadBytes(rom.bytes, archive, item), track, reason);
        if (!directory.write(names[i], track, args.force, error)) {
            printError(printable(error));
            status = kExitFailure;
            continue;
        }
        std::printf("%s (%zu bytes)\n", printable(directory.pathOf(names[i])).c_str(), track.size());
    }
    return status;
}

} // namespace harpwell::cli
