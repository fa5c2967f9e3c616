#include "track_pipeline.h"

#include "harpwell/archive_format.h"
#include "harpwell/lzo_dll.h"
#include "harpwell/platform_files.h"

#include <lzo/lzoconf.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

namespace harpwell {
namespace {

// How much a worker reads at a time; small enough that a stop is seen promptly.
constexpr std::size_t kReadChunk = 256 * 1024;

// How much of a raw track a worker holds before it leaves the rest for the writer to copy.
constexpr std::size_t kRawInMemoryMax = std::size_t{4} << 20;

// How often a writer waiting for a track lets the front end run.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

// The LZO1X stream of a track shorter than RAW_LIMIT.
Bytes compressTrack(const Bytes &track, const std::string &path)
{
    const auto length = static_cast<std::uint32_t>(track.size());
    Bytes packed(lzo_dll_max_compressed_size(length));
    std::uint32_t stored = 0;
    const int result =
        lzo_dll_compress(track.data(), length, packed.data(), static_cast<std::uint32_t>(packed.size()), &stored);
    if (result == LZO_E_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (result != 0)
        throw FileError("compress", path, "LZO error " + std::to_string(result));
    packed.resize(stored);
    packed.shrink_to_fit();
    return packed;
}

} // namespace

bool changedSinceOpened(const PreparedTrack &track, const std::string &path)
{
    return fileStatus(path) != track.opened;
}

TrackPipeline::TrackPipeline(std::vector<std::string> paths, unsigned workers, PipelineLimits limits)
    : m_paths(std::move(paths)), m_limits(limits), m_ready(m_paths.size()), m_discarded(m_paths.size())
{
    workers = std::max(1u, workers);
    // Raw tracks held by the workers share the waiting bytes with everything else.
    m_rawInMemory = std::clamp<std::size_t>(static_cast<std::size_t>(m_limits.waitingBytes / (2 * workers)), RAW_LIMIT,
                                            kRawInMemoryMax);
    if (workers == 1 || m_limits.openFiles == 0)
        return;
    workers = static_cast<unsigned>(std::min({std::size_t{workers}, m_paths.size(), m_limits.openFiles}));
    m_workers.reserve(workers);
    // A process short of memory or threads builds on the workers it could start; with none, the
    // writer prepares each track itself.
    try {
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
    }
}

TrackPipeline::~TrackPipeline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
}

void TrackPipeline::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A worker starts a track only while a file may be opened and the waiting payloads leave
        // room, except the track the writer needs next, which waits for a file alone. Files free
        // up in every case: those held are for tracks being read or waiting for the writer.
        m_changed.wait(lock, [this] {
            return m_stopping || m_nextToStart >= m_paths.size() ||
                   (m_filesHeld < m_limits.openFiles &&
                    (m_nextToStart <= m_nextToTake || m_waitingBytes < m_limits.waitingBytes));
        });
        if (m_stopping || m_nextToStart >= m_paths.size())
            return;
        const std::size_t index = m_nextToStart++;
        if (m_discarded[index])
            continue;
        ++m_filesHeld;
        lock.unlock();
        PreparedTrack track = prepare(index);
        lock.lock();
        // A track keeps its file only while the writer has the rest of it to copy.
        if (!track.rest || m_stopping || m_discarded[index]) {
            --m_filesHeld;
            m_changed.notify_all();
        }
        // A stop may have cut the track short: what was read is not the track.
        if (m_stopping)
            return;
        if (m_discarded[index])
            continue;
        m_waitingBytes += track.payload.size();
        m_ready[index] = std::move(track);
        m_changed.notify_all();
    }
}

PreparedTrack TrackPipeline::take(std::size_t index, const std::function<void()> &whileWaiting)
{
    std::unique_lock lock(m_mutex);
    m_nextToTake = index;
    m_changed.notify_all();
    // Without workers (from the start, or since they stopped) a track they have not made is the
    // writer's to prepare.
    while (!m_ready[index] && !m_workers.empty()) {
        if (!m_changed.wait_for(lock, kWaitSlice, [&] { return m_ready[index].has_value(); })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
    if (!m_ready[index]) {
        lock.unlock();
        return prepare(index);
    }
    PreparedTrack track = std::move(*m_ready[index]);
    m_ready[index].reset();
    m_waitingBytes -= track.payload.size();
    // The file of the rest is the writer's from now on.
    if (track.rest)
        --m_filesHeld;
    m_nextToTake = index + 1;
    m_changed.notify_all();
    lock.unlock();
    // Memory a worker could not get may be there for one track alone: the writer tries once more
    // itself before the build fails for it.
    if (track.outcome == TrackOutcome::OutOfMemory)
        track = prepare(index);
    // The files the workers hold may be what the track lacked: with only the writer's own open,
    // the build reads what a build on one worker would.
    if (track.outOfFiles) {
        leaveTheRestToTheWriter(index);
        track = prepare(index);
    }
    return track;
}

void TrackPipeline::leaveTheRestToTheWriter(std::size_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
    for (std::size_t later = index + 1; later < m_ready.size(); ++later) {
        if (m_ready[later] && m_ready[later]->rest) {
            m_waitingBytes -= m_ready[later]->payload.size();
            m_ready[later].reset();
            --m_filesHeld;
        }
    }
}

void TrackPipeline::discard(std::size_t index)
{
    const std::lock_guard lock(m_mutex);
    m_discarded[index] = true;
    if (m_ready[index]) {
        m_waitingBytes -= m_ready[index]->payload.size();
        if (m_ready[index]->rest)
            --m_filesHeld;
        m_ready[index].reset();
    }
    m_changed.notify_all();
}

PreparedTrack TrackPipeline::prepare(std::size_t index) const
{
    const std::string &path = m_paths[index];
    PreparedTrack track;
    try {
        auto reader = std::make_unique<GzipReader>();
        Bytes data;
        // Looked at before the track is opened, so that one file at a time is open for it.
        track.opened = fileStatus(path);
        const std::uint64_t expected = GzipReader::expectedLength(path);
        if (reader->open(path)) {
            // A file stored as it is tells its length before a byte is read.
            if (reader->isDirect() && track.opened.size > m_limits.trackLimit) {
                track.outcome = TrackOutcome::TooLarge;
                return track;
            }
            data.reserve(std::min<std::uint64_t>(expected, m_rawInMemory));
            for (;;) {
                if (m_stopping)
                    return track;
                // Past RAW_LIMIT the track is stored as it is: the rest need not be held here.
                if (data.size() >= m_rawInMemory) {
                    track.rest = std::move(reader);
                    break;
                }
                const std::size_t held = data.size();
                data.resize(held + kReadChunk);
                const int got = reader->read(data.data() + held, static_cast<unsigned>(kReadChunk));
                data.resize(held + static_cast<std::size_t>(std::max(got, 0)));
                if (got < 0)
                    track.endsEarly(reader->error());
                if (got <= 0)
                    break;
                if (data.size() > m_limits.trackLimit) {
                    track.outcome = TrackOutcome::TooLarge;
                    return track;
                }
            }
        } else {
            track.endsEarly(reader->error());
            track.outOfFiles = reader->ranOutOfFiles();
        }
        if (data.size() >= RAW_LIMIT) {
            track.raw = true;
            track.payload = std::move(data);
        } else {
            track.payload = compressTrack(data, path);
        }
    } catch (const std::bad_alloc &) {
        track = PreparedTrack();
        track.outcome = TrackOutcome::OutOfMemory;
    } catch (...) {
        // Kept as it was thrown: where memory ran out, a new error might not be made here.
        track = PreparedTrack();
        track.outcome = TrackOutcome::Failed;
        track.error = std::current_exception();
    }
    return track;
}

} // namespace harpwell
