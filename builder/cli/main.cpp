// harpwell: the command-line front end of the builder. It reads the program's own options,
// dispatches to one command, and checks at the end that standard output took everything.

#include "command_line.h"
#include "console_output.h"
#include "console_system.h"
#include "harpwell/platform_files.h"
#include "subcommands.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace harpwell::cli {
namespace {

struct Command
{
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

constexpr Command kCommands[] = {
    {"build", runBuild, "create a ROM from VGM tracks, folders and playlists"},
    {"list", runList, "list the tracks of a ROM"},
    {"verify", runVerify, "check a ROM's archive, and its tracks against their sources"},
    {"extract", runExtract, "write the tracks of a ROM back as .vgm files"},
};

std::string helpText()
{
    std::string text = "Puts VGM music on a Game Boy Advance ROM.\n\nCommands:\n";
    for (const Command &command : kCommands)
        text += std::string("  ") + command.name + std::string(9 - std::string(command.name).size(), ' ') +
                command.summary + "\n";
    text += "\n"
            "Options:\n"
            "  -h, --help     show this help and exit\n"
            "      --version  show the version and exit\n"
            "\n"
            "Run 'harpwell COMMAND --help' for the options of a command.\n"
            "\n"
            "Exit status:\n"
            "  0  success\n"
            "  1  failure; for build this includes a ROM that was created but holds a track that\n"
            "     could not be read completely; for list and extract, a fault that keeps a track\n"
            "     from being read; for verify, any fault\n"
            "  2  usage error\n";
    return text;
}

int run(int argc, char **argv)
{
    static const std::string help = helpText();
    const CommandSyntax syntax = {
        nullptr, "Usage: harpwell COMMAND [OPTION]... [ARGUMENT]...\n", help.c_str(), {}, true};
    int status = kExitSuccess;
    const std::optional<CommandLine> parsed = parseCommandLine(argc, argv, syntax, status);
    if (!parsed)
        return status;
    if (parsed->operands.empty())
        return usageError(syntax, "missing command");
    // The command's arguments start at its name.
    const int first = argc - static_cast<int>(parsed->operands.size());
    const std::string name = argv[first];
    for (const Command &command : kCommands)
        if (name == command.name)
            return command.run(argc - first, argv + first);
    return usageError(syntax, "unknown command '" + name + "'");
}

} // namespace
} // namespace harpwell::cli

int main(int argc, char **argv)
{
    harpwell::prepareProcess();
    harpwell::cli::prepareConsole();
    // The user's locale shows the ROM's size with their decimal separator; nothing here writes a
    // file format through the locale.
    std::setlocale(LC_ALL, "");
    int status = harpwell::cli::kExitFailure;
    // Whatever a command lets through (memory running out on a hostile input) ends the run with a
    // message and a failure, never with an abort.
    try {
        // The arguments as UTF-8, which getopt then takes (and reorders) as usual.
        std::vector<std::string> arguments = harpwell::programArguments(argc, argv);
        std::vector<char *> pointers;
        for (std::string &argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        status = harpwell::cli::run(static_cast<int>(arguments.size()), pointers.data());
    } catch (const std::bad_alloc &) {
        harpwell::cli::printError("out of memory");
    } catch (const std::exception &error) {
        harpwell::cli::printError(error.what());
    }
    return harpwell::cli::finishStandardOutput(status);
}
