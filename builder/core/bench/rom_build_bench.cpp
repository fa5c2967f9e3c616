// Builds a ROM from a generated corpus of VGM tracks and sets the build's cost beside the library
// work it cannot avoid: inflating the .vgz tracks and the LZO1X-999 compressions. Each phase runs
// in a fresh process so that its peak memory is its own.
//
// The build runs on 1, 2, 4 and all workers; every ROM must be the one-worker ROM byte for byte.
//
//   rom_build_bench [--tracks N] [--megabytes M] [--keep DIR]

#include "harpwell/archive_format.h"
#include "harpwell/gzip_reader.h"
#include "harpwell/lzo_dll.h"
#include "harpwell/platform_files.h"
#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"
#include "recording_host.h"
#include "tune.h"

#include <fcntl.h>
#include <lzo1x.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPlayerSize = 256 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// This process's peak resident memory in MiB (VmHWM: the peak of this program's own address space,
// which a rusage of the child would mix with the parent's).
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::string fileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The corpus: track lengths spread evenly on a log scale from 10 KB to 1 MB, scaled to the
// asked total, every third track gzip-compressed.
void generateCorpus(const fs::path &folder, int tracks, double megabytes)
{
    fs::create_directories(folder / "tracks");
    std::vector<double> weights(tracks);
    for (int i = 0; i < tracks; ++i)
        weights[i] = std::exp(std::log(10e3) + (std::log(1e6) - std::log(10e3)) * ((i * 37) % tracks) / (tracks - 1.0));
    double sum = 0;
    for (double w : weights)
        sum += w;
    const double scale = megabytes * 1e6 / sum;
    for (int i = 0; i < tracks; ++i) {
        harpwell::vgm::TuneParameters parameters;
        parameters.seed = static_cast<std::uint32_t>(i + 1);
        parameters.targetBytes = static_cast<std::size_t>(std::clamp(weights[i] * scale, 10e3, 1e6));
        parameters.tag.trackName = "Track " + std::to_string(i + 1);
        parameters.tag.gameName = "Benchmark Corpus";
        const std::string vgm = harpwell::vgm::composeTune(parameters);
        char name[32];
        std::snprintf(name, sizeof name, "%03d.%s", i + 1, i % 3 == 2 ? "vgz" : "vgm");
        const std::string path = (folder / "tracks" / name).string();
        if (i % 3 == 2) {
            gzFile file = gzopen(path.c_str(), "wb6");
            gzwrite(file, vgm.data(), static_cast<unsigned>(vgm.size()));
            gzclose(file);
        } else {
            std::ofstream(path, std::ios::binary).write(vgm.data(), static_cast<std::streamsize>(vgm.size()));
        }
    }
    std::string player(kPlayerSize, '\0');
    std::ofstream(folder / "harpwell.gba", std::ios::binary).write(player.data(), kPlayerSize);
}

std::vector<std::string> trackPaths(const fs::path &folder)
{
    std::vector<std::string> paths;
    for (const auto &entry : fs::directory_iterator(folder / "tracks"))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<unsigned char> readTrack(const std::string &path)
{
    std::vector<unsigned char> data;
    harpwell::GzipReader reader;
    reader.open(path);
    std::vector<unsigned char> block(1 << 20);
    for (int got; (got = reader.read(block.data(), static_cast<unsigned>(block.size()))) > 0;)
        data.insert(data.end(), block.data(), block.data() + got);
    return data;
}

// Phase "library": what no build can do without, timed: inflating every .vgz and compressing
// every short track with LZO1X-999. Then, untimed, the payloads LZO1X-1 would have given.
void libraryPhase(const fs::path &folder)
{
    double seconds = 0, fastSeconds = 0;
    std::uint64_t tracksBytes = 0, largest = 0, payload999 = 0, payload1 = 0, shortBytes = 0, short999 = 0, short1 = 0;
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    for (const std::string &path : trackPaths(folder)) {
        const bool gzip = path.ends_with(".vgz");
        std::vector<unsigned char> data;
        auto start = Clock::now();
        if (gzip)
            data = readTrack(path);
        seconds += gzip ? secondsSince(start) : 0;
        if (!gzip)
            data = readTrack(path);
        tracksBytes += data.size();
        largest = std::max<std::uint64_t>(largest, data.size());
        if (data.size() >= harpwell::RAW_LIMIT) {
            payload999 += data.size() + harpwell::alignmentPadding(data.size());
            payload1 += data.size() + harpwell::alignmentPadding(data.size());
            continue;
        }
        const auto length = static_cast<std::uint32_t>(data.size());
        std::vector<unsigned char> out(harpwell::lzo_dll_max_compressed_size(length));
        std::uint32_t stored = 0;
        start = Clock::now();
        harpwell::lzo_dll_compress(data.data(), length, out.data(), static_cast<std::uint32_t>(out.size()), &stored);
        seconds += secondsSince(start);
        payload999 += stored + harpwell::alignmentPadding(stored);
        shortBytes += length;
        short999 += stored;
        lzo_uint fast = 0;
        start = Clock::now();
        lzo1x_1_compress(data.data(), data.size(), out.data(), &fast, work.data());
        fastSeconds += secondsSince(start);
        payload1 += fast + harpwell::alignmentPadding(fast);
        short1 += fast;
    }
    const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf("seconds=%.6f fast_seconds=%.6f track_bytes=%llu largest=%llu payload999=%llu payload1=%llu "
                "short_bytes=%llu short999=%llu short1=%llu peak=%.3f\n",
                seconds, fastSeconds, u(tracksBytes), u(largest), u(payload999), u(payload1), u(shortBytes),
                u(short999), u(short1), peakMiB());
}

fs::path romPath(const fs::path &folder, unsigned jobs)
{
    return folder / ("bench-j" + std::to_string(jobs) + ".gba");
}

// Phase "build": the whole ROM build on `jobs` workers, from adding the folder to the replaced
// output.
void buildPhase(const fs::path &folder, unsigned jobs)
{
    const std::string rom = romPath(folder, jobs).string();
    const auto start = Clock::now();
    harpwell::TrackList list;
    list.AddPath(nullptr, (folder / "tracks").string(), -1);
    harpwell::test::RecordingHost host;
    host.output = rom;
    harpwell::RomBuildOptions options;
    options.playerPath = (folder / "harpwell.gba").string();
    options.jobs = jobs;
    const bool created = harpwell::createRom(list, host, options).created;
    const double seconds = secondsSince(start);
    std::printf("seconds=%.6f created=%d rom_bytes=%llu peak=%.3f\n", seconds, created ? 1 : 0,
                static_cast<unsigned long long>(fs::file_size(rom)), peakMiB());
}

struct PhaseRun
{
    std::map<std::string, double> values;
};

// Runs this program again for one phase and reads its "key=value" line and its peak memory.
PhaseRun runPhase(const char *self, const char *phase, const fs::path &folder, unsigned jobs = 1)
{
    const std::string output = (folder / (std::string(phase) + std::to_string(jobs) + ".txt")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string folderText = folder.string();
    std::string jobsText = std::to_string(jobs);
    std::vector<char *> argv = {const_cast<char *>(self),  const_cast<char *>("--phase"),
                                const_cast<char *>(phase), folderText.data(),
                                jobsText.data(),           nullptr};
    pid_t pid = 0;
    PhaseRun run;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(output);
    std::string word;
    while (in >> word) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            run.values[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--phase") == 0) {
        const std::string phase = argv[2];
        if (phase == "library")
            libraryPhase(argv[3]);
        else if (phase == "build")
            buildPhase(argv[3], static_cast<unsigned>(std::atoi(argv[4])));
        else
            std::printf("peak=%.3f\n", peakMiB());
        return 0;
    }

    int tracks = 300;
    double megabytes = 60;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tracks") == 0)
            tracks = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = argv[i + 1];
    }
    std::string pattern = (fs::temp_directory_path() / "harpwell-bench-XXXXXX").string();
    const fs::path folder = keep.empty() ? fs::path(mkdtemp(pattern.data())) : fs::path(keep);

    auto start = Clock::now();
    generateCorpus(folder, tracks, megabytes);
    std::printf("corpus: %d tracks in %s, generated in %.1f s\n", tracks, folder.c_str(), secondsSince(start));

    // The idle phase shows what a process costs before it does anything.
    PhaseRun idle = runPhase(argv[0], "idle", folder);
    PhaseRun library = runPhase(argv[0], "library", folder);
    const unsigned all = harpwell::availableProcessors();
    std::vector<unsigned> jobCounts = {1, 2, 4};
    if (all > 4)
        jobCounts.push_back(all);
    std::map<unsigned, PhaseRun> builds;
    for (const unsigned jobs : jobCounts)
        builds[jobs] = runPhase(argv[0], "build", folder, jobs);
    PhaseRun &build = builds[1];

    const double trackMB = library.values["track_bytes"] / 1e6;
    const double buildSeconds = build.values["seconds"];
    const double librarySeconds = library.values["seconds"];
    const double largestMiB = library.values["largest"] / kMiB;
    std::printf("track data:        %.1f MB uncompressed, largest track %.2f MiB\n", trackMB, largestMiB);
    std::printf("build, 1 worker:   %.3f s, %.1f MB/s of track data (ROM %s)\n", buildSeconds, trackMB / buildSeconds,
                build.values["created"] == 1 ? "created" : "NOT created");
    bool identical = true;
    const std::string reference = fileBytes(romPath(folder, 1));
    std::printf("workers:           time       speedup   peak memory   ROM\n");
    for (const unsigned jobs : jobCounts) {
        PhaseRun &run = builds[jobs];
        const bool same = run.values["created"] == 1 && fileBytes(romPath(folder, jobs)) == reference;
        identical = identical && same;
        std::printf("  %3u              %7.3f s  %6.2fx   %7.1f MiB   %s\n", jobs, run.values["seconds"],
                    buildSeconds / run.values["seconds"], run.values["peak"],
                    same ? "identical to 1 worker" : "DIFFERS from 1 worker");
    }
    std::printf("goals:             all workers >= 6x, 2 workers >= 1.7x, peak memory < 100 MiB\n");
    std::printf("library work:      %.3f s (inflating .vgz + LZO1X-999), build / library = %.3f (goal <= 1.2)\n",
                librarySeconds, buildSeconds / librarySeconds);
    std::printf("peak memory:       build %.1f MiB; idle process %.1f MiB; largest track %.2f MiB + 1 MiB read "
                "buffer + %.2f MiB player\n",
                build.values["peak"], idle.values["peak"], largestMiB, kPlayerSize / kMiB);
    std::printf("ROM size:          %.2f MB (%.0f bytes)\n", build.values["rom_bytes"] / 1e6,
                build.values["rom_bytes"]);
    std::printf("payloads:          LZO1X-999 %.2f MB in all; LZO1X-1 would give %.2f MB\n",
                library.values["payload999"] / 1e6, library.values["payload1"] / 1e6);
    const double shortBytes = library.values["short_bytes"];
    std::printf("short tracks:      %.1f MB compressed to %.3f of their size by LZO1X-999, %.3f by LZO1X-1 "
                "(which takes %.3f s)\n",
                shortBytes / 1e6, library.values["short999"] / shortBytes, library.values["short1"] / shortBytes,
                library.values["fast_seconds"]);
    if (keep.empty())
        fs::remove_all(folder);
    return build.values["created"] == 1 && identical ? 0 : 1;
}
