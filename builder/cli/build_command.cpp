// harpwell build: a ROM from the tracks, folders and playlists named on the command line, made by
// the same build as the window's "Create ROM".

#include "cli_support.h"
#include "commands.h"
#include "console_host.h"
#include "harpwell/archive_reader.h"
#include "harpwell/platform_files.h"
#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include "windows_system.h"

#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace harpwell::cli {
namespace {

// True when the stream is a terminal, where a progress bar can redraw itself.
bool isTerminal(int fd)
{
#ifdef _WIN32
    // The C runtime takes every character device for a terminal, the null device too; a console
    // answers the console's own question.
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
#else
    return ::isatty(fd) == 1;
#endif
}

constexpr const char *kSynopsis = "Usage: harpwell build -o OUT.gba [--player FILE] INPUT...\n";

void printBuildUsage(std::FILE *out, bool full)
{
    std::fputs(kSynopsis, out);
    if (!full) {
        std::fputs("Try 'harpwell build --help' for more information.\n", out);
        return;
    }
    std::fputs("Creates a Game Boy Advance ROM: the player image followed by every track of the inputs.\n"
               "Each INPUT is a .vgm or .vgz track, an .m3u playlist or a folder (its tracks and\n"
               "playlists, with its subfolders); they are added in the order given.\n"
               "\n"
               "Options:\n"
               "  -o, --output=FILE   the ROM to write; an existing file is replaced\n"
               "  -p, --player=FILE   the player image (default: harpwell.gba beside this program)\n"
               "  -h, --help          show this help and exit\n"
               "      --version       show the version and exit\n"
               "\n"
               "Status goes to standard error, the final \"ROM created\" line to standard output.\n"
               "Exit status: 0 when the ROM was created, 1 on failure, 2 on a usage error.\n",
               out);
}

int usageError(const std::string &message)
{
    if (!message.empty())
        printError(message);
    printBuildUsage(stderr, false);
    return kExitUsage;
}

struct BuildArguments
{
    std::string output;
    std::string player;
    std::vector<std::string> inputs;
};

#ifdef _WIN32
// What the GNU getopt says about `argument`, the one it stopped at; `option` is the option character
// whose argument is missing, or 0.
std::string optionComplaint(const std::string &argument, int option)
{
    if (argument.rfind("--", 0) == 0) {
        const std::string name = argument.substr(0, argument.find('='));
        return option != 0 ? "option '" + name + "' requires an argument" : "unrecognized option '" + argument + "'";
    }
    if (option == 'o' || option == 'p')
        return std::string("option requires an argument -- '") + static_cast<char>(option) + "'";
    return option != 0 ? std::string("invalid option -- '") + static_cast<char>(option) + "'"
                       : "unrecognized option '" + argument + "'";
}
#endif

// True for the extensions that AddPath takes as tracks or playlists.
bool isListableFile(const std::string &path)
{
    const std::string extension = lowerExtension(path);
    return extension == ".vgm" || extension == ".vgz" || extension == ".m3u";
}

} // namespace

int runBuild(int argc, char **argv)
{
    enum
    {
        kVersionOption = 1000
    };
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"player", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };

    // getopt names the program from argv[0] in its messages.
    std::string programName = kProgramName;
    argv[0] = programName.data();
    optind = 0;
#ifdef _WIN32
    // MinGW's getopt names the program by the runtime's own argv[0] and words its complaints in its
    // own way; they are said here instead, as the GNU one says them.
    opterr = 0;
#else
    opterr = 1;
#endif
    BuildArguments arguments;
    for (int c; (c = getopt_long(argc, argv, "o:p:h", kOptions, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            arguments.output = optarg;
            break;
        case 'p':
            arguments.player = optarg;
            break;
        case 'h':
            printBuildUsage(stdout, true);
            return kExitSuccess;
        case kVersionOption:
            std::printf("%s\n", versionLine().c_str());
            return kExitSuccess;
        default:
#ifdef _WIN32
            return usageError(optionComplaint(argv[optind - 1], optopt));
#else
            return usageError("");
#endif
        }
    }
    arguments.inputs.assign(argv + optind, argv + argc);
    if (arguments.output.empty())
        return usageError("missing the ROM to write (-o OUT.gba)");
    if (arguments.inputs.empty())
        return usageError("missing the tracks, folders or playlists to put in the ROM");

    // A name that leads nowhere is a mistake on the command line, not a file that vanished.
    for (const std::string &input : arguments.inputs) {
#ifdef _WIN32
        struct _stat64 info = {};
        if (::_wstat64(toWide(input).c_str(), &info) != 0) {
#else
        struct stat info = {};
        if (::stat(input.c_str(), &info) != 0) {
#endif
            printError("cannot find " + input + ": " + std::strerror(errno));
            return kExitFailure;
        }
    }

    TrackList list;
    for (const std::string &input : arguments.inputs) {
        if (isExistingFile(input) && !isListableFile(input))
            printError("warning: " + input + " is not a .vgm, .vgz or .m3u file; ignored");
        list.AddPath(nullptr, absoluteNormalPath(input), -1);
    }

    RomBuildOptions options;
    if (arguments.player.empty()) {
        options.playerPath = playerPathIn(programDirectory());
    } else {
        options.playerPath = absoluteNormalPath(arguments.player);
        options.playerBesideProgram = false;
    }

    ConsoleHost host(absoluteNormalPath(arguments.output), isTerminal(STDERR_FILENO));
    try {
        const RomBuildResult result = createRom(list, host, options);
        host.finish();
        // The ROM is kept: an emulator or a larger flash cart may still take it.
        if (result.created && result.exceedsCartridge())
            printError("warning: " + cartridgeWarningText(arguments.output, result.romBytes));
        return result.complete() ? kExitSuccess : kExitFailure;
    } catch (const std::exception &error) {
        host.finish();
        printError(error.what());
        return kExitFailure;
    }
}

} // namespace harpwell::cli
