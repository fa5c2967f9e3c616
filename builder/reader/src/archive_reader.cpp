#include "harpwell/archive_reader.h"

#include "file_descriptor.h"
#include "harpwell/gd3_tag.h"

#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include "windows_system.h"

#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

namespace harpwell {
namespace {

// Directory entries the signature scan may examine in all before it settles for the closest
// candidate; a real ROM needs a handful, a hostile one could otherwise make the scan quadratic.
constexpr std::uint64_t kScanEntryBudget = std::uint64_t{1} << 24;

// Faults kept in a report; the rest are counted.
constexpr std::size_t kMaxFaults = 50;

// Checked by the rules of the vsnprintf below: on MinGW its own C99 one, not the Microsoft runtime's.
#if defined(__MINGW_PRINTF_FORMAT)
std::string format(const char *fmt, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
#endif

std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Opens the ROM for reading only; -1 with errno set when it cannot.
int openForReading(const std::string &path)
{
#ifdef _WIN32
    return ::_wopen(systemPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

#ifdef _WIN32
// Sizes in 64 bits on 32-bit Windows too.
using FileInfo = struct _stat64;
int fileInfo(int fd, FileInfo &info)
{
    return ::_fstat64(fd, &info);
}
#else
using FileInfo = struct stat;
int fileInfo(int fd, FileInfo &info)
{
    return ::fstat(fd, &info);
}
#endif

bool allZero(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

const char *lzoErrorText(int code)
{
    switch (code) {
    case LZO_E_INPUT_OVERRUN:
        return "the stream runs past the payload's end";
    case LZO_E_OUTPUT_OVERRUN:
        return "the stream decodes to more than 261119 bytes";
    case LZO_E_LOOKBEHIND_OVERRUN:
        return "the stream refers back before its start";
    case LZO_E_EOF_NOT_FOUND:
        return "the stream has no end marker";
    case LZO_E_INPUT_NOT_CONSUMED:
        return "the stream ends before the payload does";
    default:
        return "the stream is not valid LZO1X data";
    }
}

// Examines the archive that would start at `origin` and fills `out`. In scan mode (`full` false)
// only layout is checked, the first entry fault ends the look, and each entry examined costs one
// unit of `budget`; in full mode every fault is collected and every payload in the file decoded.
// Returns how many of the layout checks passed, to pick the closest candidate when none passes all.
int examineArchive(std::span<const std::uint8_t> rom, std::uint64_t origin, bool full, std::uint64_t &budget,
                   RomArchive &out)
{
    out.found = true;
    out.origin = origin;
    const auto fault = [&](FaultKind kind, std::optional<std::size_t> entry, std::string message) {
        out.faults.push_back({kind, entry, std::move(message)});
    };
    const std::uint64_t available = rom.size() - origin;
    if (available < kArchiveHeaderSize) {
        fault(
            FaultKind::Layout, std::nullopt,
            format("the file ends %" PRIu64 " bytes into the archive header at offset 0x%" PRIX64, available, origin));
        return 0;
    }
    const auto archive = rom.subspan(static_cast<std::size_t>(origin));
    if (!std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), archive.begin())) {
        fault(FaultKind::Layout, std::nullopt, format("no archive signature at offset 0x%" PRIX64, origin));
        return 0;
    }
    out.header = decodeHeader(archive.first<kArchiveHeaderSize>());
    const ArchiveHeader &header = out.header;
    int score = 0;
    if (header.archive_size == available) {
        ++score;
    } else {
        fault(FaultKind::Layout, std::nullopt,
              format("archive_size is %" PRIu32 ", but %" PRIu64 " bytes run from the archive at offset 0x%" PRIX64
                     " to the end of the file",
                     header.archive_size, available, origin));
    }
    if (header.directory_offset == kDirectoryOffset) {
        ++score;
    } else {
        fault(FaultKind::Layout, std::nullopt,
              format("directory_offset is %" PRIu16 ", not 32", header.directory_offset));
    }
    if (full && !allZero(archive.subspan(24, 8)))
        fault(FaultKind::NonZero, std::nullopt, "the header's reserved bytes are not zero");

    const std::size_t count = header.entry_count;
    if (count == 0) {
        // With no payload stored the writer leaves the header alone, directory area included.
        if (available == kArchiveHeaderSize) {
            ++score;
        } else if (header.archive_size == available) {
            fault(FaultKind::Layout, std::nullopt,
                  format("the archive has no entries, so it should be its 32-byte header alone, but it is %" PRIu64
                         " bytes",
                         available));
        }
        return score;
    }

    const std::uint64_t directoryEnd = kArchiveHeaderSize + std::uint64_t{count} * kArchiveEntrySize;
    std::size_t entriesInFile = count;
    if (directoryEnd <= available) {
        ++score;
    } else {
        entriesInFile = static_cast<std::size_t>((available - kArchiveHeaderSize) / kArchiveEntrySize);
        fault(FaultKind::Layout, std::nullopt,
              format("the directory of %zu entries runs past the end of the file; only %zu fit", count, entriesInFile));
        if (!full)
            return score;
    }

    std::vector<std::uint8_t> track;
    std::uint64_t nextOffset = 0; // where the writer put the payload of the entry being examined
    bool entriesFollowLayout = true;
    bool lastEndKnown = false;
    for (std::size_t i = 0; i < entriesInFile; ++i) {
        if (!full) {
            if (budget == 0) {
                fault(FaultKind::Layout, i, "not examined: the scan's budget is spent");
                return score;
            }
            --budget;
        }
        const auto bytes = archive.subspan(kArchiveHeaderSize + i * kArchiveEntrySize).first<kArchiveEntrySize>();
        ArchiveTrack item;
        item.entry = decodeEntry(bytes);
        const std::uint64_t offset = item.entry.payload_offset;
        const std::uint64_t end = offset + item.entry.stored_size;
        bool entryOk = true;
        const auto entryFault = [&](std::string message) {
            fault(FaultKind::Layout, i, std::move(message));
            entryOk = false;
        };
        if (i == 0) {
            if (offset >= directoryEnd && (offset - kArchiveHeaderSize) % kArchiveEntrySize == 0) {
                out.slotCount = (offset - kArchiveHeaderSize) / kArchiveEntrySize;
            } else {
                out.slotCount = count;
                entryFault(format("payload_offset 0x%" PRIX64 " is not the end of a directory of at least %zu "
                                  "slots (0x%" PRIX64 " or a later multiple of 32)",
                                  offset, count, directoryEnd));
            }
        } else if (offset % kPayloadAlignment != 0) {
            entryFault(format("payload_offset 0x%" PRIX64 " is not a multiple of 16", offset));
        } else if (offset != nextOffset) {
            entryFault(format("payload_offset 0x%" PRIX64 " does not follow entry %zu's payload, which ends at "
                              "0x%" PRIX64,
                              offset, i, nextOffset));
        }
        if (end > available) {
            entryFault(format("the payload of %" PRIu32 " bytes at archive offset 0x%" PRIX64 " runs %" PRIu64
                              " bytes past the end of the file",
                              item.entry.stored_size, offset, end - available));
        } else if (end > header.archive_size) {
            entryFault(format("the payload of %" PRIu32 " bytes at archive offset 0x%" PRIX64
                              " ends past archive_size (%" PRIu32 ")",
                              item.entry.stored_size, offset, header.archive_size));
        }
        if (!entryOk) {
            entriesFollowLayout = false;
            if (!full)
                return score;
        }
        if (full && !allZero(bytes.first(24)))
            fault(FaultKind::NonZero, i, "the entry's name bytes are not zero");
        item.inFile = end <= available;
        if (full && item.inFile) {
            const auto payload = archive.subspan(static_cast<std::size_t>(offset), item.entry.stored_size);
            std::string reason;
            item.form = decodePayload(payload, track, reason);
            if (item.form == PayloadForm::Unreadable) {
                fault(FaultKind::Undecodable, i, reason);
            } else {
                item.trackSize = track.size();
                Gd3Names names;
                item.hasGd3 = readGd3Names(track, names);
                item.title = std::move(names.title);
                item.game = std::move(names.game);
            }
            const std::uint64_t padEnd = std::min<std::uint64_t>(end + alignmentPadding(end), available);
            if (!allZero(archive.subspan(static_cast<std::size_t>(end), static_cast<std::size_t>(padEnd - end))))
                fault(FaultKind::NonZero, i, "the alignment bytes after the payload are not zero");
        }
        nextOffset = end + alignmentPadding(end);
        lastEndKnown = item.inFile;
        if (full)
            out.tracks.push_back(std::move(item));
    }
    if (entriesInFile == count && lastEndKnown) {
        if (nextOffset == available) {
            if (entriesFollowLayout)
                ++score;
        } else if (nextOffset > available) {
            fault(FaultKind::Layout, count - 1, "the file ends inside the alignment bytes after the payload");
        } else {
            fault(FaultKind::Layout, count - 1,
                  format("%" PRIu64 " bytes follow the last payload and its alignment bytes", available - nextOffset));
        }
    }
    if (full) {
        // Slots past entry_count belong to tracks that had vanished by build time and stay zero.
        const std::uint64_t slotsEnd =
            std::min<std::uint64_t>(kArchiveHeaderSize + out.slotCount * kArchiveEntrySize, available);
        std::uint64_t dirty = 0;
        std::uint64_t first = 0;
        for (std::uint64_t at = directoryEnd; at + kArchiveEntrySize <= slotsEnd; at += kArchiveEntrySize) {
            if (!allZero(archive.subspan(static_cast<std::size_t>(at), kArchiveEntrySize)) && dirty++ == 0)
                first = (at - kArchiveHeaderSize) / kArchiveEntrySize;
        }
        if (dirty != 0) {
            fault(FaultKind::NonZero, std::nullopt,
                  format("%" PRIu64 " unused directory slot(s) are not zero, the first is slot %" PRIu64, dirty,
                         first + 1));
        }
    }
    return score;
}

} // namespace

bool readRomFile(const std::string &path, std::vector<std::uint8_t> &rom, std::string &error)
{
    rom.clear();
#ifdef _WIN32
    // Windows will not open a folder as a file at all; say what it is, as other systems do on reading it.
    const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return false;
    }
#endif
    const FileDescriptor fd(openForReading(path));
    if (fd.get() < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    FileInfo info = {};
    if (fileInfo(fd.get(), info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return false;
    }
    const auto tooLarge = [&] {
        error = path + " is larger than 1 GiB, which no ROM is; not read";
        return false;
    };
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxRomFileSize)
        return tooLarge();
    rom.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0);
    std::size_t filled = 0;
    for (;;) {
        // The file may grow while it is read; one byte past the limit is enough to know.
        if (filled == rom.size())
            rom.resize(std::min<std::size_t>(std::max<std::size_t>(rom.size() * 2, 65536), kMaxRomFileSize + 1));
        const ssize_t got = ::read(fd.get(), rom.data() + filled, rom.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            rom.clear();
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
        if (filled > kMaxRomFileSize) {
            rom.clear();
            return tooLarge();
        }
    }
    rom.resize(filled);
    rom.shrink_to_fit();
    return true;
}

const char *payloadFormName(PayloadForm form)
{
    switch (form) {
    case PayloadForm::Lzo1x:
        return "LZO1X";
    case PayloadForm::Raw:
        return "raw";
    case PayloadForm::Unreadable:
        break;
    }
    return "unreadable";
}

PayloadForm decodePayload(std::span<const std::uint8_t> payload, std::vector<std::uint8_t> &track, std::string &reason)
{
    static const int lzoReady = lzo_init();
    reason.clear();
    const char *lzoFailure = "the payload is empty";
    // The writer compresses exactly the tracks shorter than RAW_LIMIT, and their streams can be
    // longer than RAW_LIMIT when the data does not compress (up to kMaxLzoPayload). So a stream
    // that ends exactly at the payload's end and decodes to a short track is taken as LZO1X even
    // when the payload is RAW_LIMIT bytes or more; a raw track of that size that happens to be
    // such a stream is the one case read wrongly, and only data built to be an LZO1X stream is.
    // Past kMaxLzoPayload the writer cannot have compressed, so the payload is raw whatever it
    // holds.
    if (!payload.empty() && payload.size() <= kMaxLzoPayload && lzoReady == LZO_E_OK) {
        track.resize(RAW_LIMIT - 1);
        lzo_uint length = track.size();
        const int result = lzo1x_decompress_safe(payload.data(), payload.size(), track.data(), &length, nullptr);
        if (result == LZO_E_OK) {
            track.resize(length);
            return PayloadForm::Lzo1x;
        }
        lzoFailure = lzoErrorText(result);
    } else if (lzoReady != LZO_E_OK) {
        lzoFailure = "the LZO library failed to initialise";
    }
    if (payload.size() >= RAW_LIMIT) {
        track.assign(payload.begin(), payload.end());
        return PayloadForm::Raw;
    }
    track.clear();
    reason = format("undecodable payload of %zu bytes: not an LZO1X stream (%s), and too short for a raw track "
                    "(261120 bytes or more)",
                    payload.size(), lzoFailure);
    return PayloadForm::Unreadable;
}

std::string describeFault(const ArchiveFault &fault)
{
    if (!fault.entry)
        return fault.message;
    return "entry " + std::to_string(*fault.entry + 1) + ": " + fault.message;
}

bool RomArchive::tracksReadable() const
{
    return std::none_of(faults.begin(), faults.end(), [](const ArchiveFault &fault) {
        return fault.kind == FaultKind::Layout || fault.kind == FaultKind::Undecodable ||
               fault.kind == FaultKind::Player;
    });
}

RomArchive readArchive(std::span<const std::uint8_t> rom, std::optional<std::span<const std::uint8_t>> player)
{
    RomArchive result;
    std::uint64_t budget = kScanEntryBudget;
    if (player) {
        if (player->size() > rom.size() || !std::equal(player->begin(), player->end(), rom.begin())) {
            result.faults.push_back({FaultKind::Player, std::nullopt,
                                     player->size() > rom.size() ? "the ROM is shorter than the player image"
                                                                 : "the ROM does not begin with the player image"});
        }
        if (player->size() <= rom.size())
            examineArchive(rom, player->size(), true, budget, result);
    } else {
        std::optional<std::uint64_t> chosen;
        int bestScore = -1;
        bool budgetSpent = false;
        const auto searcher = std::boyer_moore_horspool_searcher(kArchiveSignature.begin(), kArchiveSignature.end());
        for (auto at = rom.begin();; ++at) {
            at = std::search(at, rom.end(), searcher);
            if (at == rom.end())
                break;
            RomArchive candidate;
            const auto origin = static_cast<std::uint64_t>(at - rom.begin());
            const int score = examineArchive(rom, origin, false, budget, candidate);
            if (candidate.faults.empty()) {
                chosen = origin;
                break;
            }
            // Among faulty candidates the closest wins, the later on a tie: the player image, which
            // may carry the signature, comes before the archive.
            if (score >= bestScore) {
                bestScore = score;
                chosen = origin;
            }
            if (budget == 0) {
                budgetSpent = true;
                break;
            }
        }
        if (chosen) {
            examineArchive(rom, *chosen, true, budget, result);
            if (budgetSpent && !result.faults.empty()) {
                result.faults.insert(result.faults.begin(),
                                     {FaultKind::Layout, std::nullopt,
                                      "too many archive signatures to examine them all; the closest so far is read"});
            }
        } else {
            result.faults.push_back({FaultKind::Layout, std::nullopt, "no track archive in the file (no signature)"});
        }
    }
    // A directory of garbage yields a few faults per entry; the first ones tell the story.
    if (result.faults.size() > kMaxFaults) {
        const std::size_t more = result.faults.size() - kMaxFaults;
        const auto dropped = [&](FaultKind kind) {
            return std::any_of(result.faults.begin() + kMaxFaults, result.faults.end(),
                               [&](const ArchiveFault &fault) { return fault.kind == kind; });
        };
        const FaultKind kind = dropped(FaultKind::Layout)        ? FaultKind::Layout
                               : dropped(FaultKind::Undecodable) ? FaultKind::Undecodable
                                                                 : FaultKind::NonZero;
        result.faults.resize(kMaxFaults);
        result.faults.push_back({kind, std::nullopt, format("and %zu more faults", more)});
    }
    result.romSize = rom.size();
    result.consistent = result.found && std::none_of(result.faults.begin(), result.faults.end(),
                                                     [](auto &fault) { return fault.kind == FaultKind::Layout; });
    if (rom.size() > kCartridgeSize) {
        result.faults.push_back(
            {FaultKind::Oversized, std::nullopt,
             format("the ROM is %zu bytes, more than the 33554432 (32 MiB) a cartridge holds", rom.size())});
    }
    return result;
}

std::span<const std::uint8_t> payloadBytes(std::span<const std::uint8_t> rom, const RomArchive &archive,
                                           const ArchiveTrack &track)
{
    if (!track.inFile)
        return {};
    return rom.subspan(static_cast<std::size_t>(archive.origin + track.entry.payload_offset), track.entry.stored_size);
}

} // namespace harpwell
