#include "rom_session.h"

#include "console_output.h"
#include "harpwell/file_error.h"

namespace harpwell::cli {

std::optional<CommandLine> parseReadArguments(int argc, char **argv, const CommandSyntax &syntax, bool takesSources,
                                              int &status)
{
    std::optional<CommandLine> parsed = parseCommandLine(argc, argv, syntax, status);
    if (!parsed)
        return std::nullopt;
    if (parsed->operands.empty()) {
        status = usageError(syntax, "missing the ROM to read");
        return std::nullopt;
    }
    if (!takesSources && parsed->operands.size() > 1) {
        status = usageError(syntax, "unexpected argument '" + parsed->operands[1] + "'");
        return std::nullopt;
    }
    return parsed;
}

std::optional<RomSession> openRom(CommandLine arguments)
{
    RomSession session;
    session.romPath = arguments.operands.at(0);
    session.operands.assign(arguments.operands.begin() + 1, arguments.operands.end());
    try {
        session.rom = std::make_unique<FileSource>(session.romPath);
        if (const auto playerPath = arguments.value('p')) {
            const FileSource player(*playerPath);
            session.archive = readArchive(*session.rom, &player);
        } else {
            session.archive = readArchive(*session.rom);
        }
    } catch (const FileError &error) {
        printError(error.what());
        return std::nullopt;
    }
    session.arguments = std::move(arguments);
    return session;
}

bool reportBlockingFaults(const RomSession &session)
{
    bool any = false;
    for (const ArchiveFault &fault : session.archive.faults) {
        if (blocksReading(fault)) {
            printError(session.romPath + ": " + describeFault(fault));
            any = true;
        }
    }
    return any;
}

} // namespace harpwell::cli
