// Times the track list at the sizes a large VGM collection reaches: adding a folder of n tracks,
// deleting half of them as one selection (a contiguous half, as Shift-click makes, and every
// second track, as Ctrl-clicks make), and resetting. Prints one row per size so that the growth
// from one size to the next shows.

#include "harpwell/track_list.h"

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

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A folder of n small .vgm files named like a numbered set.
fs::path makeFolder(const fs::path &root, int n)
{
    const fs::path folder = root / ("set-" + std::to_string(n));
    fs::create_directories(folder);
    for (int i = 0; i < n; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%05d - Track %d.vgm", i + 1, i + 1);
        std::ofstream(folder / name) << "Vgm ";
    }
    return folder;
}

struct Timings
{
    double add = 0;
    double deleteContiguous = 0;
    double deleteAlternate = 0;
    double reset = 0;
};

Timings run(const fs::path &folder)
{
    Timings t;
    TrackList list;
    auto start = std::chrono::steady_clock::now();
    list.AddPath(nullptr, folder.string(), -1);
    t.add = secondsSince(start);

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
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "harpwell-track-list-bench";
    std::printf("%8s %10s %14s %14s %10s\n", "tracks", "add s", "delete half s", "delete alt s", "reset s");
    for (int n : {5000, 10000, 20000}) {
        const fs::path folder = makeFolder(root, n);
        const Timings t = run(folder);
        std::printf("%8d %10.4f %14.4f %14.4f %10.4f\n", n, t.add, t.deleteContiguous, t.deleteAlternate, t.reset);
    }
    fs::remove_all(root);
    return EXIT_SUCCESS;
}
