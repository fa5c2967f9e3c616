// The ROM writer. How each failure travels, decided here and nowhere else:
//
// - A track's preparation ends in one outcome (track_pipeline.h), and RomWriter::settle alone
//   says what the outcome does to the build:
//     Done         the track is stored whole.
//     Incomplete   the track is stored with what could be read, and the ROM is still made: the
//                  result names it as "path (reason)", an error box after "ROM created" lists it,
//                  and the command line ends with status 1. Copying the rest of a raw track and
//                  finding the file changed since it was opened make a track Incomplete too.
//     TooLarge     the build refuses: the result's refusal says the tracks do not fit in one ROM
//                  (the same when the archive passes its limit on the way), no ROM is made and
//                  every file is as it was. The front end shows the refusal.
//     OutOfMemory  the build fails with the FileError "cannot read PATH: " and the system's text
//                  for ENOMEM.
//     Failed       the build fails with the track's own error, rethrown as it was made.
// - A track whose file has gone since it was listed is skipped without a word; its slot stays zero.
// - The ROM file and the player image fail by the FileErrors OutputFile and readWholeFile throw.
// Every failure that is thrown leaves the output as it was; the front end shows what() (the window
// in an error box, the command line as "harpwell: ..." with status 1).

#include "harpwell/rom_writer.h"

#include "harpwell/build_texts.h"
#include "harpwell/output_file.h"
#include "harpwell/platform_files.h"
#include "track_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>

namespace harpwell {
namespace {

constexpr std::size_t kReadBufferSize = 1024 * 1024;

// Files the writer may open while the workers run: the track it copies or reads itself, and a few
// for what the system opens on the way.
constexpr std::size_t kWriterFiles = 4;

// The zero bytes that pad a payload; the entry's name bytes, which are never filled, would do too.
constexpr unsigned char kZeros[kPayloadAlignment] = {};

// The player image, read whole; no player comes near this size.
constexpr std::uint64_t kMaxPlayerImage = std::uint64_t{1} << 30;

// The refusal when the archive would pass `maxArchiveSize`.
std::string archiveFullText(std::uint64_t maxArchiveSize)
{
    return "The tracks do not fit in one ROM: its track archive would pass " + std::to_string(maxArchiveSize) +
           " bytes, the most its 32-bit sizes and offsets can describe. ROM creation aborted.";
}

int progressValue(std::size_t value)
{
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

std::vector<std::string> plannedPaths(const BuildPlan &plan)
{
    std::vector<std::string> paths;
    paths.reserve(plan.tracks.size());
    for (const PlannedTrack &track : plan.tracks)
        paths.push_back(track.path);
    return paths;
}

// One build's ROM, written whole elsewhere and only then put over the output, so that a failed
// build leaves the user's earlier file (which may be a listed track, read while the build runs) as
// it was.
class RomWriter
{
public:
    RomWriter(const BuildPlan &plan, BuildProgress &progress)
        : m_plan(plan), m_progress(progress), m_out(plan.outputPath)
    {
    }

    RomBuildResult write()
    {
        const std::string image = readWholeFile(m_plan.options.playerPath, kMaxPlayerImage);
        m_out.write(image.data(), image.size());
        m_base = m_out.position();
        const HeaderBytes provisional = encodeHeader(ArchiveHeader{});
        m_out.write(provisional.data(), provisional.size());

        m_dataPosition = kArchiveHeaderSize + kArchiveEntrySize * m_plan.tracks.size();
        if (m_dataPosition > m_plan.options.maxArchiveSize)
            return refused();

        PipelineLimits limits;
        limits.trackLimit = m_plan.options.maxArchiveSize - m_dataPosition;
        if (const std::optional<std::size_t> room = openFileRoom())
            limits.openFiles = *room > kWriterFiles ? *room - kWriterFiles : 0;
        const unsigned jobs = m_plan.options.jobs;
        TrackPipeline pipeline(plannedPaths(m_plan), jobs > 0 ? jobs : availableProcessors(), limits);
        const auto whileWaiting = [this] { m_progress.whileWaiting(); };

        for (std::size_t index = 0; index < m_plan.tracks.size(); ++index) {
            const PlannedTrack &planned = m_plan.tracks[index];
            m_out.seek(m_base + m_dataPosition);
            if (!isExistingFile(planned.path)) {
                pipeline.discard(index);
                continue;
            }
            m_progress.setStatusText("Adding " + planned.text + "...");
            m_progress.setProgressPosition(progressValue(planned.listPosition));
            m_progress.processEvents();

            PreparedTrack track = pipeline.take(index, whileWaiting);
            const std::uint64_t offset = m_dataPosition;
            const std::uint64_t length = store(track, planned.path);
            if (!settle(track, planned.path))
                return refused();
            addEntry(offset, length);
        }
        Bytes().swap(m_readBuffer);

        ArchiveHeader header;
        header.entry_count = static_cast<std::uint16_t>(m_stored);
        header.archive_size = static_cast<std::uint32_t>(m_out.length() - m_base);
        const HeaderBytes final = encodeHeader(header);
        m_out.seek(m_base);
        m_out.write(final.data(), final.size());
        // The ROM replaces the output before it is announced, so that "ROM created" is never shown
        // for a file that could not be put in place.
        m_out.commit();

        m_result.created = true;
        m_result.romBytes = m_out.length();
        m_progress.setStatusText(
            romCreatedText(fileNamePart(m_plan.outputPath), m_result.romBytes, std::localeconv()->decimal_point));
        m_progress.setProgressPosition(0);
        m_progress.processEvents();
        m_progress.reportSuccess(m_plan.outputPath);
        return m_result;
    }

private:
    // Stores the payload of a Done or Incomplete track at the archive's end, with the rest of a raw
    // one and the padding after it, and returns its stored length. A track that does not fit
    // becomes TooLarge, one whose rest cannot be read or whose file changed Incomplete.
    std::uint64_t store(PreparedTrack &track, const std::string &path)
    {
        if (track.outcome != TrackOutcome::Done && track.outcome != TrackOutcome::Incomplete)
            return 0;
        std::uint64_t length = track.payload.size();
        if (!fits(length, track))
            return 0;
        m_out.write(track.payload.data(), track.payload.size());
        Bytes().swap(track.payload);
        // The rest of a long raw track goes straight from the reader to the ROM.
        if (track.rest) {
            m_readBuffer.resize(kReadBufferSize);
            for (;;) {
                const int got = track.rest->read(m_readBuffer.data(), static_cast<unsigned>(m_readBuffer.size()));
                if (got < 0)
                    track.endsEarly(track.rest->error());
                if (got <= 0)
                    break;
                if (!fits(length + static_cast<std::uint64_t>(got), track))
                    return 0;
                m_out.write(m_readBuffer.data(), static_cast<std::size_t>(got));
                length += static_cast<std::uint64_t>(got);
            }
            track.rest.reset();
        }
        // Bytes read across a change may be neither the old track nor the new one.
        if (track.outcome == TrackOutcome::Done && changedSinceOpened(track, path))
            track.endsEarly("changed while it was read");

        const std::size_t padding = alignmentPadding(length);
        if (!fits(length + padding, track))
            return 0;
        m_out.write(kZeros, padding);
        m_dataPosition += length + padding;
        return length;
    }

    // True when `length` more bytes of data keep the archive within its limit; else the track is
    // TooLarge.
    bool fits(std::uint64_t length, PreparedTrack &track) const
    {
        if (m_dataPosition + length <= m_plan.options.maxArchiveSize)
            return true;
        track.outcome = TrackOutcome::TooLarge;
        return false;
    }

    // What the track's outcome does to the build: false when the build is refused; throws when it
    // fails.
    bool settle(const PreparedTrack &track, const std::string &path)
    {
        switch (track.outcome) {
        case TrackOutcome::Done:
            return true;
        case TrackOutcome::Incomplete:
            m_result.incompleteTracks.push_back(path + " (" + track.reason + ")");
            return true;
        case TrackOutcome::TooLarge:
            return false;
        case TrackOutcome::OutOfMemory:
            throw FileError::fromErrno("read", path, ENOMEM);
        case TrackOutcome::Failed:
            std::rethrow_exception(track.error);
        }
        return false;
    }

    // The directory entry of the track just stored at `offset` in the archive, `length` bytes long.
    void addEntry(std::uint64_t offset, std::uint64_t length)
    {
        ArchiveEntry entry;
        entry.payload_offset = static_cast<std::uint32_t>(offset);
        entry.stored_size = static_cast<std::uint32_t>(length);
        m_out.seek(m_base + kArchiveHeaderSize + kArchiveEntrySize * m_stored);
        const EntryBytes record = encodeEntry(entry);
        m_out.write(record.data(), record.size());
        ++m_stored;
    }

    RomBuildResult refused()
    {
        RomBuildResult result;
        result.refusal = archiveFullText(m_plan.options.maxArchiveSize);
        return result;
    }

    const BuildPlan &m_plan;
    BuildProgress &m_progress;
    OutputFile m_out;
    RomBuildResult m_result;
    // Where the archive starts in the ROM, and where its next payload goes within it.
    std::uint64_t m_base = 0;
    std::uint64_t m_dataPosition = 0;
    std::uint64_t m_stored = 0;
    Bytes m_readBuffer;
};

} // namespace

RomBuildResult writeRom(const BuildPlan &plan, BuildProgress &progress)
{
    progress.setStatusText("Creating ROM...");
    progress.setProgressMax(progressValue(plan.listLength - 1));
    progress.processEvents();
    return RomWriter(plan, progress).write();
}

std::optional<std::string> resultMessage(const RomBuildResult &result)
{
    if (!result.refusal.empty())
        return result.refusal;
    if (!result.incompleteTracks.empty())
        return incompleteTracksText(result.incompleteTracks);
    return std::nullopt;
}

} // namespace harpwell
