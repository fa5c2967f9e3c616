// harpwell: the command-line front end of the builder. It dispatches to one subcommand, which
// parses its own options and calls the core.

#include "cli_support.h"
#include "commands.h"
#include "harpwell/platform_files.h"
#include "read_commands.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include "windows_system.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <vector>
#else
#include <unistd.h>
#endif

namespace harpwell::cli {
namespace {

struct Subcommand
{
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

// One line per subcommand.
constexpr Subcommand kSubcommands[] = {
    {"build", runBuild, "create a ROM from VGM tracks, folders and playlists"},
    {"list", runList, "list the tracks of a ROM"},
    {"verify", runVerify, "check a ROM's archive, and its tracks against their sources"},
    {"extract", runExtract, "write the tracks of a ROM back as .vgm files"},
};

void printUsage(std::FILE *out, bool full)
{
    std::fprintf(out, "Usage: %s COMMAND [OPTION]... [ARGUMENT]...\n", kProgramName);
    if (!full) {
        std::fprintf(out, "Try '%s --help' for more information.\n", kProgramName);
        return;
    }
    std::fprintf(out, "Puts VGM music on a Game Boy Advance ROM.\n\nCommands:\n");
    for (const Subcommand &command : kSubcommands)
        std::fprintf(out, "  %-9s%s\n", command.name, command.summary);
    std::fprintf(out,
                 "\nOptions:\n"
                 "  -h, --help     show this help and exit\n"
                 "      --version  show the version and exit\n"
                 "\nRun '%s COMMAND --help' for the options of a command.\n",
                 kProgramName);
}

} // namespace

void printError(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\n", kProgramName, message.c_str());
}

std::string programDirectory()
{
#ifdef _WIN32
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string program = harpwell::toUtf8(path);
    const std::size_t separator = program.find_last_of("\\/");
    return separator == std::string::npos ? "" : program.substr(0, separator + 1);
#else
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash + 1);
#endif
}

std::string versionLine()
{
    return std::string(kProgramName) + " " + HARPWELL_VERSION;
}

} // namespace harpwell::cli

int main(int argc, char **argv)
{
    using namespace harpwell::cli;
    harpwell::prepareProcess();
#ifdef _WIN32
    // The arguments as UTF-8, the builder's text for paths, from the system's UTF-16 command line:
    // the C runtime's argv holds only what the ANSI code page can show. Messages go out as the
    // same bytes as elsewhere, line ends included.
    std::vector<std::string> utf8Arguments;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 0; i < argc; ++i)
            utf8Arguments.push_back(harpwell::toUtf8(wide[i]));
        LocalFree(wide);
    }
    std::vector<char *> utf8Argv;
    for (std::string &argument : utf8Arguments)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(utf8Arguments.size());
    argv = utf8Argv.data();
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
#endif
    // The user's locale shows the ROM's size with their decimal separator; nothing here writes a
    // file format through the locale.
    std::setlocale(LC_ALL, "");

    if (argc < 2) {
        printError("missing command");
        printUsage(stderr, false);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help") {
        printUsage(stdout, true);
        return kExitSuccess;
    }
    if (first == "--version") {
        std::printf("%s\n", versionLine().c_str());
        return kExitSuccess;
    }
    for (const Subcommand &command : kSubcommands)
        if (first == command.name)
            return command.run(argc - 1, argv + 1);
    printError(first[0] == '-' ? "unrecognized option '" + first + "'" : "unknown command '" + first + "'");
    printUsage(stderr, false);
    return kExitUsage;
}
