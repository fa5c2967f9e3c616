// Times the track list at the sizes a large VGM collection reaches: adding a folder of n tracks,
// deleting half of them as one selection (a contiguous half, as Shift-click makes, and every
// second track, as Ctrl-clicks make), and resetting; adding the same folder again through a
// symbolic link (every track then already listed under another spelling); an extended playlist of
// n tracks whose comment lines and upper-cased names each need a second look; playlists that name
// one another, level after level; and first of all, while the process's peak memory is still its
// start-up's, a playlist of the largest size read, nearly all empty lines. Prints one row per size
// so that the growth from one size to the next shows.

#include "harpwell/track_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using harpwell::Selection;
using harpwell::TrackList;

namespace {

// This process's peak resident memory in MiB (VmHWM), 0 where the system does not say.
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string trackName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "%05d - Track %d.vgm", i + 1, i + 1);
    return name;
}

// A folder of n small .vgm files named like a numbered set.
fs::path makeFolder(const fs::path &root, int n)
{
    const fs::path folder = root / ("set-" + std::to_string(n));
    fs::create_directories(folder);
    for (int i = 0; i < n; ++i)
        std::ofstream(folder / trackName(i)) << "Vgm ";
    return folder;
}

struct Timings
{
    double add = 0;
    double deleteContiguous = 0;
    double deleteAlternate = 0;
    double reset = 0;
    double addAgainLinked = 0;
    double playlist = 0;
    std::size_t playlistTracks = 0;
};

// An extended playlist beside the tracks: a header, then per track a comment line and its name,
// every fourth name upper-cased as a playlist written on Windows spells it.
fs::path makeExtendedPlaylist(const fs::path &folder, int n)
{
    const fs::path playlist = folder / "All.m3u";
    std::ofstream out(playlist, std::ios::binary);
    out << "#EXTM3U\r\n";
    for (int i = 0; i < n; ++i) {
        std::string name = trackName(i);
        if (i % 4 == 0)
            for (char &c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out << "#EXTINF:120,Track " << i + 1 << "\r\n" << name << "\r\n";
    }
    return playlist;
}

Timings run(const fs::path &folder, int n)
{
    Timings t;
    TrackList list;
    auto start = std::chrono::steady_clock::now();
    list.AddPath(nullptr, folder.string(), -1);
    t.add = secondsSince(start);

    const fs::path link = folder.parent_path() / (folder.filename().string() + "-link");
    fs::remove(link);
    fs::create_directory_symlink(folder, link);
    start = std::chrono::steady_clock::now();
    list.AddPath(nullptr, link.string(), -1);
    t.addAgainLinked = secondsSince(start);

    Selection half;
    for (std::size_t row = 0; row < list.topLevelCount() / 2; ++row)
        half.nodes.push_back(list.topLevel(row));
    start = std::chrono::steady_clock::now();
    list.DeleteSelection(half);
    t.deleteContiguous = secondsSince(start);

    start = std::chrono::steady_clock::now();
    list.Reset();
    t.reset = secondsSince(start);

    list.AddPath(nullptr, folder.string(), -1);
    Selection everySecond;
    for (std::size_t row = 0; row < list.topLevelCount(); row += 2)
        everySecond.nodes.push_back(list.topLevel(row));
    start = std::chrono::steady_clock::now();
    list.DeleteSelection(everySecond);
    t.deleteAlternate = secondsSince(start);

    list.Reset();
    const fs::path playlist = makeExtendedPlaylist(folder, n);
    start = std::chrono::steady_clock::now();
    list.AddPath(nullptr, playlist.string(), -1);
    t.playlist = secondsSince(start);
    t.playlistTracks = list.trackCount();
    fs::remove(playlist);
    return t;
}

// Levels 1..levels of playlists, each naming the next level `fanOut` times and a track of its own.
fs::path makeLevels(const fs::path &root, int levels, int fanOut)
{
    const fs::path folder = root / ("levels-" + std::to_string(levels));
    fs::create_directories(folder);
    for (int level = 1; level <= levels; ++level) {
        std::ofstream out(folder / ("L" + std::to_string(level) + ".m3u"), std::ios::binary);
        out << "t" << level << ".vgm\n";
        if (level < levels)
            for (int i = 0; i < fanOut; ++i)
                out << "L" << level + 1 << ".m3u\n";
        std::ofstream(folder / ("t" + std::to_string(level) + ".vgm")) << "Vgm ";
    }
    return folder / "L1.m3u";
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "harpwell-track-list-bench";
    {
        const fs::path folder = root / "largest";
        fs::create_directories(folder);
        std::ofstream(folder / "first.vgm") << "Vgm ";
        std::ofstream(folder / "last.vgm") << "Vgm ";
        const std::string head = "first.vgm\n";
        const std::string tail = "last.vgm";
        {
            // Written a block at a time, so that the peak before the addition is not the file's size.
            std::ofstream out(folder / "Largest.m3u", std::ios::binary);
            out << head;
            const std::string block(65536, '\n');
            for (std::uint64_t left = TrackList::kMaxPlaylistBytes - head.size() - tail.size(); left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
                out.write(block.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
            out << tail;
        }
        const double before = peakMiB();
        TrackList list;
        const auto start = std::chrono::steady_clock::now();
        list.AddPath(nullptr, (folder / "Largest.m3u").string(), -1);
        const double seconds = secondsSince(start);
        std::printf("playlist of %llu bytes, %zu tracks: %.4f s, peak memory %.1f MiB -> %.1f MiB\n\n",
                    static_cast<unsigned long long>(TrackList::kMaxPlaylistBytes), list.trackCount(), seconds, before,
                    peakMiB());
    }
    std::printf("%8s %10s %12s %14s %14s %10s %12s %8s\n", "tracks", "add s", "again link s", "delete half s",
                "delete alt s", "reset s", "playlist s", "listed");
    for (int n : {5000, 10000, 20000}) {
        const fs::path folder = makeFolder(root, n);
        const Timings t = run(folder, n);
        std::printf("%8d %10.4f %12.4f %14.4f %14.4f %10.4f %12.4f %8zu\n", n, t.add, t.addAgainLinked,
                    t.deleteContiguous, t.deleteAlternate, t.reset, t.playlist, t.playlistTracks);
    }

    // Playlists naming one another: the time should grow with the number of levels, not with the
    // number of ways through them (fanOut to the power of the levels). A series stops once one
    // addition takes longer than a few seconds.
    constexpr int kFanOut = 8;
    std::printf("\n%8s %10s %14s %8s   (each level names the next %d times)\n", "levels", "add s", "s per level",
                "tracks", kFanOut);
    for (int levels = 1; levels <= 64; levels = levels < 12 ? levels + 1 : levels * 2) {
        const fs::path top = makeLevels(root, levels, kFanOut);
        TrackList list;
        const auto start = std::chrono::steady_clock::now();
        list.AddPath(nullptr, top.string(), -1);
        const double seconds = secondsSince(start);
        std::printf("%8d %10.4f %14.6f %8zu\n", levels, seconds, seconds / levels, list.trackCount());
        std::fflush(stdout);
        if (seconds > 3)
            break;
    }
    fs::remove_all(root);
    return EXIT_SUCCESS;
}
