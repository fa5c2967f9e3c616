#include "rom_input.h"

namespace harpwell::cli {

std::optional<ReadArguments> parseReadArguments(int argc, char **argv, const ReadSyntax &syntax, int &status)
{
    ReadArguments parsed;
    std::vector<std::string> positional;
    const auto usageError = [&](const std::string &message) -> std::optional<ReadArguments> {
        printError(message);
        std::fprintf(stderr, "%sTry 'harpwell %s --help' for more information.\n", syntax.synopsis, syntax.name);
        status = kExitUsage;
        return std::nullopt;
    };
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option's value: "--player=FILE", or the next argument.
        const auto value = [&](const std::string &option) -> std::optional<std::string> {
            if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0)
                return arg.substr(option.size() + 1);
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        const auto is = [&](const std::string &option) {
            return arg == option || arg.compare(0, option.size() + 1, option + "=") == 0;
        };
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(syntax.synopsis, stdout);
            std::fputs(syntax.help, stdout);
            status = kExitSuccess;
            return std::nullopt;
        } else if (arg == "-p" || is("--player")) {
            const auto file = value(arg == "-p" ? "-p" : "--player");
            if (!file)
                return usageError("option '" + arg + "' requires an argument");
            parsed.player = *file;
        } else if (syntax.json && arg == "--json") {
            parsed.json = true;
        } else if (syntax.extract && (arg == "-d" || is("--directory"))) {
            const auto dir = value(arg == "-d" ? "-d" : "--directory");
            if (!dir)
                return usageError("option '" + arg + "' requires an argument");
            parsed.directory = *dir;
        } else if (syntax.extract && arg == "--force") {
            parsed.force = true;
        } else {
            return usageError("unrecognized option '" + arg + "'");
        }
    }
    if (positional.empty())
        return usageError("missing the ROM to read");
    if (!syntax.sources && positional.size() > 1)
        return usageError("unexpected argument '" + positional[1] + "'");
    if (syntax.extract && !parsed.directory)
        return usageError("missing the folder to write to (-d DIR)");
    parsed.rom = positional[0];
    parsed.operands.assign(positional.begin() + 1, positional.end());
    return parsed;
}

namespace {

bool loadRom(const ReadArguments &args, LoadedRom &rom)
{
    std::string error;
    if (!readRomFile(args.rom, rom.bytes, error)) {
        printError(printable(error));
        return false;
    }
    if (args.player) {
        std::vector<std::uint8_t> player;
        if (!readRomFile(*args.player, player, error)) {
            printError(printable(error));
            return false;
        }
        rom.archive = readArchive(rom.bytes, player);
    } else {
        rom.archive = readArchive(rom.bytes);
    }
    return true;
}

} // namespace

std::optional<ReadSession> startReading(int argc, char **argv, const ReadSyntax &syntax, int &status)
{
    status = kExitSuccess;
    std::optional<ReadArguments> parsed = parseReadArguments(argc, argv, syntax, status);
    if (!parsed)
        return std::nullopt;
    std::optional<ReadSession> session(ReadSession{std::move(*parsed), {}, {}});
    if (!loadRom(session->args, session->rom)) {
        status = kExitFailure;
        return std::nullopt;
    }
    session->romName = printable(session->args.rom);
    return session;
}

bool blocksReading(const ArchiveFault &fault)
{
    return fault.kind == FaultKind::Layout || fault.kind == FaultKind::Undecodable || fault.kind == FaultKind::Player;
}

std::string printable(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            out += '?';
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080..U+009F, the C1 controls, which some terminals obey as well.
            out += '?';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string titleAndGame(const ArchiveTrack &track)
{
    if (!track.title.empty() && !track.game.empty())
        return track.title + " (" + track.game + ")";
    if (!track.game.empty())
        return "(" + track.game + ")";
    return track.title;
}

double megabits(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 131072.0;
}

} // namespace harpwell::cli
