// harpwell build: a ROM from the tracks, folders and playlists named on the command line, made by
// the same build as the window's "Create ROM".

#include "command_line.h"
#include "console_host.h"
#include "console_output.h"
#include "console_system.h"
#include "harpwell/build_plan.h"
#include "harpwell/build_texts.h"
#include "harpwell/platform_files.h"
#include "harpwell/rom_writer.h"
#include "harpwell/track_list.h"
#include "subcommands.h"

#include <charconv>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harpwell::cli {
namespace {

const CommandSyntax kBuildSyntax = {
    "build",
    "Usage: harpwell build -o OUT.gba [--player FILE] [-j N] INPUT...\n",
    "Creates a Game Boy Advance ROM: the player image followed by every track of the inputs.\n"
    "Each INPUT is a .vgm or .vgz track, an .m3u playlist or a folder (its tracks and\n"
    "playlists, with its subfolders); they are added in the order given.\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE   the ROM to write; an existing file is replaced\n"
    "  -p, --player=FILE   the player image (default: harpwell.gba beside this program,\n"
    "                      else the installed one in ../share/harpwell/ from there)\n"
    "  -j, --jobs=N        read and compress on N threads (default: one for each\n"
    "                      processor this program may use); the ROM is the same\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Status goes to standard error, the final \"ROM created\" line to standard output.\n"
    "A ROM larger than a 32 MiB cartridge is written all the same, with a warning.\n"
    "\n"
    "Exit status:\n"
    "  0  the ROM was created and holds every track whole\n"
    "  1  the ROM was created, but a track could not be read completely (the ROM holds\n"
    "     what could be read of it); or no ROM was created; or standard output or\n"
    "     standard error could not be written\n"
    "  2  usage error\n",
    {
        {"output", 'o', true, 'o'},
        {"player", 'p', true, 'p'},
        {"jobs", 'j', true, 'j'},
    },
};

// The number of workers -j names: a whole number from 1 to 1024, or nothing when it is none.
std::optional<unsigned> parseJobs(const std::string &text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 1024)
        return std::nullopt;
    return jobs;
}

// True for the extensions that AddPath takes as tracks or playlists.
bool isListableFile(const std::string &path)
{
    const std::string extension = lowerExtension(path);
    return extension == ".vgm" || extension == ".vgz" || extension == ".m3u";
}

} // namespace

int runBuild(int argc, char **argv)
{
    int status = kExitSuccess;
    const std::optional<CommandLine> parsed = parseCommandLine(argc, argv, kBuildSyntax, status);
    if (!parsed)
        return status;
    const std::string output = parsed->value('o').value_or("");
    const std::string player = parsed->value('p').value_or("");
    const std::vector<std::string> &inputs = parsed->operands;
    if (output.empty())
        return usageError(kBuildSyntax, "missing the ROM to write (-o OUT.gba)");
    if (inputs.empty())
        return usageError(kBuildSyntax, "missing the tracks, folders or playlists to put in the ROM");
    std::optional<unsigned> jobs = 0u;
    if (const std::optional<std::string> text = parsed->value('j')) {
        jobs = parseJobs(*text);
        if (!jobs)
            return usageError(kBuildSyntax, "invalid number of jobs '" + *text + "' (1 to 1024)");
    }

    // A name that leads nowhere is a mistake on the command line, not a file that vanished.
    for (const std::string &input : inputs) {
        if (fileStatus(input).kind == FileKind::Missing) {
            printError("cannot find " + input + ": no such file or folder, or it cannot be reached");
            return kExitFailure;
        }
    }

    TrackList list;
    for (const std::string &input : inputs) {
        // Judged by the name the system takes ("x.vgm." is "x.vgm" on Windows), as AddPath does.
        const std::string path = absoluteNormalPath(input);
        const FileKind kind = fileStatus(path).kind;
        if (kind == FileKind::Other)
            printWarning(input + " is " + describeFileKind(path) + ", not a file or folder; ignored");
        else if (kind == FileKind::Regular && !isListableFile(path))
            printWarning(input + " is not a .vgm, .vgz or .m3u file; ignored");
        list.AddPath(nullptr, path, -1);
    }

    RomBuildOptions options;
    options.jobs = *jobs;
    if (player.empty()) {
        options.playerPath = findPlayerImage(directoryPart(programPath()));
    } else {
        options.playerPath = absoluteNormalPath(player);
        options.playerBesideProgram = false;
    }

    ConsoleHost host(standardErrorIsTerminal());
    try {
        const PlanOutcome outcome =
            planRom(list, options, [&output]() -> std::optional<std::string> { return absoluteNormalPath(output); });
        if (const PlanRefusal *refusal = std::get_if<PlanRefusal>(&outcome)) {
            host.showError(refusal->message);
            // Nothing is asked here: the address is given for a user who wants music to build from.
            if (refusal->reason == PlanRefusal::Reason::NoTracks)
                host.showError(std::string("VGM music to download: ") + kVgmDownloadUrl);
            host.finish();
            return kExitFailure;
        }
        const RomBuildResult result = writeRom(std::get<BuildPlan>(outcome), host);
        if (const std::optional<std::string> message = resultMessage(result))
            host.showError(*message);
        host.finish();
        // The ROM is kept: an emulator or a larger flash cart may still take it.
        if (result.created && result.exceedsCartridge())
            printWarning(cartridgeWarningText(output, result.romBytes));
        return result.complete() ? kExitSuccess : kExitFailure;
    } catch (const std::exception &error) {
        host.finish();
        printError(error.what());
        return kExitFailure;
    }
}

} // namespace harpwell::cli
