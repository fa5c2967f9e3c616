// Whole-process time of lzopack on a generated 2 MiB VGM track against the one-thread floor: the twelve LZO1X-999
// compressions and the optimiser pass of the one-thread procedure, one after the other, run directly on the library
// in this process. Prints both wall times, their ratio against the goal of 0.25 (the trials run at once, so on a
// machine of eleven processors or more the run takes about as long as its slowest trial), the same for processor
// time, whether the two streams are the same bytes, and the time of compress_best in this process on fewer threads,
// as on a smaller machine.

#include "compress_best.h"
#include "lzo1x_999_params.h"
#include "vgm_track.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t trackSize = 2 * 1024 * 1024;
constexpr double goal = 0.25;

struct Workspace
{
    fs::path folder;
    fs::path track;
    fs::path stream;
    Bytes input;
    Bytes floorStream;
};

Workspace workspace;

// The floor: lzopack's eleven trials, its final compression and the optimiser, with nothing around them.
Bytes floorCompression(const Bytes &input)
{
    if (lzo_init() != LZO_E_OK) {
        throw std::runtime_error("lzo_init failed");
    }
    Bytes work(LZO1X_999_MEM_COMPRESS);
    Bytes out(input.size() + input.size() / 16 + 67);
    Bytes target(input.size());
    auto compress = [&](int lookAhead) {
        lzo_uint length = out.size();
        if (lzo1x_999_compress_internal(input.data(), input.size(), out.data(), &length, work.data(), nullptr, 0,
                                        nullptr, lookAhead, 65536, 65536, 65536, 65536, 1) != LZO_E_OK) {
            throw std::runtime_error("compression failed");
        }
        return length;
    };
    lzo_uint bestLength = out.size();
    int bestLookAhead = -1;
    for (int lookAhead = 0; lookAhead <= 10; ++lookAhead) {
        const lzo_uint length = compress(lookAhead);
        if (length < bestLength) {
            bestLength = length;
            bestLookAhead = lookAhead;
        }
    }
    const lzo_uint length = compress(bestLookAhead);
    lzo_uint targetLength = target.size();
    if (lzo1x_optimize(out.data(), length, target.data(), &targetLength, nullptr) != LZO_E_OK ||
        targetLength != input.size()) {
        throw std::runtime_error("optimiser failed");
    }
    out.resize(length);
    return out;
}

struct ChildRun
{
    int exitStatus = -1;
    double cpuMilliseconds = 0; // user and system time of the child
};

// Runs lzopack on the track with its messages sent to /dev/null.
ChildRun runLzopack()
{
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
            _exit(127);
        }
        execl(LZOPACK_BINARY, "lzopack", workspace.track.c_str(), workspace.stream.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        throw std::runtime_error("wait4 failed");
    }
    ChildRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuMilliseconds =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return run;
}

void BM_LibraryFloor(benchmark::State &state)
{
    for (auto _ : state) {
        workspace.floorStream = floorCompression(workspace.input);
        benchmark::DoNotOptimize(workspace.floorStream.data());
    }
    state.counters["stream_bytes"] = static_cast<double>(workspace.floorStream.size());
}

void BM_LzopackProcess(benchmark::State &state)
{
    double cpuMilliseconds = 0;
    for (auto _ : state) {
        const ChildRun run = runLzopack();
        if (run.exitStatus != 0) {
            state.SkipWithError("lzopack failed");
            return;
        }
        cpuMilliseconds += run.cpuMilliseconds;
    }
    state.counters["stream_bytes"] = static_cast<double>(fs::file_size(workspace.stream));
    // The process's own processor time, which the benchmark's CPU column (this process's) does not show.
    state.counters["child_cpu_ms"] = cpuMilliseconds / static_cast<double>(state.iterations());
}

// compress_best itself with a given number of trials at once.
void BM_CompressBestThreads(benchmark::State &state)
{
    const auto threads = static_cast<unsigned>(state.range(0));
    const auto n = static_cast<std::uint32_t>(workspace.input.size());
    Bytes out(harpwell::requiredOutputCapacity(n));
    std::uint32_t len = 0;
    for (auto _ : state) {
        Bytes in = workspace.input; // the check decompresses over it
        if (harpwell::compress_best(in.data(), n, out.data(), static_cast<std::uint32_t>(out.size()), len, threads) !=
            0) {
            state.SkipWithError("compress_best failed");
            return;
        }
    }
    state.counters["stream_bytes"] = len;
}

double fastest(const std::vector<double> &values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_LibraryFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_LzopackProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_CompressBestThreads)
    ->ArgName("threads")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->ComputeStatistics("min", fastest);

struct Figures
{
    double wallMilliseconds = 0;
    double cpuMilliseconds = 0; // processor time of the work, the child's for the process
};

// Keeps the median and the fastest repetition of each benchmark for the comparison printed at the end: on a busy
// machine single repetitions run slower by up to a third, and the two say how much of a difference is noise.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    // By aggregate ("median", "min"), then by benchmark and its argument ("BM_CompressBestThreads/threads:2").
    std::map<std::string, std::map<std::string, Figures>> figures;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "median" || run.aggregate_name == "min")) {
                const std::string &arguments = run.run_name.args;
                Figures &entry = figures[run.aggregate_name]
                                        [run.run_name.function_name + (arguments.empty() ? "" : "/" + arguments)];
                entry.wallMilliseconds = run.GetAdjustedRealTime();
                const auto childCpu = run.counters.find("child_cpu_ms");
                entry.cpuMilliseconds =
                    childCpu != run.counters.end() ? childCpu->second.value : run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

Bytes readFile(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv)
{
    // Repetitions of the two benchmarks alternate, so that a change in the machine's load falls on both alike.
    // Six of each by default; flags given on the command line come later and win.
    std::vector<char *> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=6";
    arguments.insert(arguments.begin() + 1, {interleave.data(), repetitions.data()});
    int argumentCount = static_cast<int>(arguments.size());
    benchmark::Initialize(&argumentCount, arguments.data());

    std::string pattern = (fs::temp_directory_path() / "lzopack-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    workspace.folder = pattern;
    workspace.track = workspace.folder / "track.vgm";
    workspace.stream = workspace.folder / "track.lzo";
    workspace.input = harpwell::bench::generateVgmTrack(trackSize, 1);
    std::ofstream(workspace.track, std::ios::binary)
        .write(reinterpret_cast<const char *>(workspace.input.data()),
               static_cast<std::streamsize>(workspace.input.size()));
    std::printf("track: %zu bytes of generated VGM\n", workspace.input.size());

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const Bytes written = fs::exists(workspace.stream) ? readFile(workspace.stream) : Bytes{};
    for (const char *aggregate : {"median", "min"}) {
        auto &byBenchmark = reporter.figures[aggregate];
        if (byBenchmark.count("BM_LibraryFloor") == 0 || byBenchmark.count("BM_LzopackProcess") == 0) {
            continue;
        }
        const Figures floor = byBenchmark["BM_LibraryFloor"];
        const Figures process = byBenchmark["BM_LzopackProcess"];
        const double ratio = process.wallMilliseconds / floor.wallMilliseconds;
        std::printf("%-6s wall: floor %.1f ms, lzopack %.1f ms: %.3f times the floor (goal: at most %.2f) %s\n",
                    aggregate, floor.wallMilliseconds, process.wallMilliseconds, ratio, goal,
                    ratio <= goal ? "met" : "NOT MET");
        std::printf("%-6s processor: floor %.1f ms, lzopack %.1f ms: %.3f times the floor\n", aggregate,
                    floor.cpuMilliseconds, process.cpuMilliseconds, process.cpuMilliseconds / floor.cpuMilliseconds);
        for (const auto &[name, figures] : byBenchmark) {
            const std::string prefix = "BM_CompressBestThreads/threads:";
            if (name.rfind(prefix, 0) == 0) {
                std::printf("%-6s wall: compress_best on %s threads %.1f ms: %.3f times the floor\n", aggregate,
                            name.substr(prefix.size()).c_str(), figures.wallMilliseconds,
                            figures.wallMilliseconds / floor.wallMilliseconds);
            }
        }
    }
    if (!workspace.floorStream.empty() && fs::exists(workspace.stream)) {
        std::printf("stream: %zu bytes from the floor, %zu bytes from lzopack: %s\n", workspace.floorStream.size(),
                    written.size(), written == workspace.floorStream ? "identical" : "DIFFERENT");
    }
    std::error_code ignored;
    fs::remove_all(workspace.folder, ignored);
    return 0;
}
