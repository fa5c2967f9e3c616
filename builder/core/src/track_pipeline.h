#pragma once

// The work of a ROM build that no user sees: reading, inflating and compressing the tracks. Workers
// do it ahead of the writer, which takes the results strictly in list order and does everything a
// user can see itself, so that a build on any number of workers shows and writes exactly what a
// build on one does. With one worker nothing runs on another thread: each track is prepared when
// the writer takes it. Nor may workers make a build fail that one would finish: they hold no more
// files at once than the limits allow, and when a worker finds no file left to open, the workers
// stop and the writer prepares the rest of the tracks itself.

#include "harpwell/file_error.h"
#include "harpwell/gzip_reader.h"
#include "harpwell/platform_files.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harpwell {

using Bytes = std::vector<unsigned char>;

// What became of a track's preparation. The writer decides what each does to the build.
enum class TrackOutcome
{
    // Read whole.
    Done,
    // Its data ends early (a damaged .vgz, a read error, a change while it was read): `reason` says
    // why, and the payload holds what could be read.
    Incomplete,
    // The track alone is longer than the archive can hold; nothing more was read.
    TooLarge,
    // Memory ran out while it was prepared.
    OutOfMemory,
    // It could not be prepared (it could not be compressed): `error` holds the failure as it was
    // thrown.
    Failed,
};

// One track made ready for the archive.
struct PreparedTrack
{
    TrackOutcome outcome = TrackOutcome::Done;
    // Why the data ends early, for an Incomplete track.
    std::string reason;
    // The failure of a Failed track.
    std::exception_ptr error;
    // The payload: the LZO1X stream of a track shorter than RAW_LIMIT, or the first bytes of a
    // longer one, stored as it is.
    Bytes payload;
    bool raw = false;
    // For a raw track not held whole: the reader positioned after `payload`, for the writer to copy
    // the rest from. Empty when the payload is the whole track.
    std::unique_ptr<GzipReader> rest;
    // The pipeline's own: an Incomplete track that a worker could not open for want of a file
    // left to open; the writer prepares it again before it sees it.
    bool outOfFiles = false;
    // What the track's path named just before the track was opened.
    FileStatus opened;

    // Marks the track Incomplete for `why`, unless it already is.
    void endsEarly(std::string why)
    {
        if (outcome == TrackOutcome::Done) {
            outcome = TrackOutcome::Incomplete;
            reason = std::move(why);
        }
    }
};

// True when the file at `path` is no longer what it was when `track` was opened: another file, or
// its size or modification time changed. Asked once the track is read to its end, it tells a track
// that may mix bytes from before and after a change.
bool changedSinceOpened(const PreparedTrack &track, const std::string &path);

struct PipelineLimits
{
    // The longest track the archive could take; reading stops once a track passes it.
    std::uint64_t trackLimit = 0xFFFFFFFFu;
    // How many bytes of prepared payloads may wait for the writer in all.
    std::uint64_t waitingBytes = std::uint64_t{48} << 20;
    // How many files the workers may hold open at once, the writer's own not counted; with none,
    // the writer reads every track itself.
    std::size_t openFiles = SIZE_MAX;
};

class TrackPipeline
{
public:
    // Prepares the tracks at `paths`, in order, on `workers` threads (1: on the caller's thread).
    TrackPipeline(std::vector<std::string> paths, unsigned workers, PipelineLimits limits);
    // Stops the workers at their next step and waits for them.
    ~TrackPipeline();
    TrackPipeline(const TrackPipeline &) = delete;
    TrackPipeline &operator=(const TrackPipeline &) = delete;

    // The track at `index`, which is one past the index taken before. While it is not ready yet,
    // `whileWaiting` is called now and then.
    PreparedTrack take(std::size_t index, const std::function<void()> &whileWaiting);

    // The writer will not take the track at `index` (its file has vanished): what a worker made
    // of it is dropped, and a worker that has not started it leaves it.
    void discard(std::size_t index);

private:
    void work();
    PreparedTrack prepare(std::size_t index) const;
    // Stops the workers and drops what they made for the tracks after `index` that still holds a
    // file open, so that from now on only the writer's own files are open.
    void leaveTheRestToTheWriter(std::size_t index);

    std::vector<std::string> m_paths;
    PipelineLimits m_limits;
    std::size_t m_rawInMemory;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<PreparedTrack>> m_ready;
    std::vector<bool> m_discarded;
    std::size_t m_nextToStart = 0;
    std::size_t m_nextToTake = 0;
    std::uint64_t m_waitingBytes = 0;
    std::size_t m_filesHeld = 0;
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace harpwell
