#pragma once

// What the reading subcommands share: their arguments and the ROM they read.

#include "cli_support.h"
#include "harpwell/archive_reader.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace harpwell::cli {

// The parsed arguments of one reading subcommand.
struct ReadArguments
{
    std::string rom;
    std::optional<std::string> player;
    std::vector<std::string> operands; // what follows the ROM (verify's sources)
    std::optional<std::string> directory;
    bool json = false;
    bool force = false;
};

// Which options a subcommand takes besides --player.
struct ReadSyntax
{
    const char *name;     // "list"
    const char *synopsis; // "Usage: harpwell list [--json] [--player FILE] ROM\n"
    const char *help;     // what follows the synopsis in --help
    bool json = false;    // --json
    bool sources = false; // operands after the ROM
    bool extract = false; // -d DIR and --force
};

// Parses the arguments after the subcommand's name. Returns nothing when the run ends here:
// after --help (`status` 0, the help on standard output) or a usage error (`status` 2, the error
// and the synopsis on standard error). "--" ends the options.
std::optional<ReadArguments> parseReadArguments(int argc, char **argv, const ReadSyntax &syntax, int &status);

// A ROM file in memory and its archive as read.
struct LoadedRom
{
    std::vector<std::uint8_t> bytes;
    RomArchive archive;
};

// A reading subcommand's arguments and the ROM they name, read with its archive.
struct ReadSession
{
    ReadArguments args;
    LoadedRom rom;
    // The ROM's name fit for a terminal.
    std::string romName;
};

// Parses the arguments after the subcommand's name and reads the ROM (and the player image, when
// given) and its archive. Returns nothing when the run ends here, with `status` set: 0 after
// --help, 2 after a usage error, 1 after printing why a file cannot be read.
std::optional<ReadSession> startReading(int argc, char **argv, const ReadSyntax &syntax, int &status);

// True for the faults that keep a track from being read, which every reading subcommand reports.
bool blocksReading(const ArchiveFault &fault);

// Text fit for a terminal: control characters become "?", so that a hostile title cannot send
// escape sequences.
std::string printable(const std::string &text);

// "Title (Game)", "Title", "(Game)" or "".
std::string titleAndGame(const ArchiveTrack &track);

// The ROM's size in megabits, as the builder reports it.
double megabits(std::uint64_t bytes);

} // namespace harpwell::cli
