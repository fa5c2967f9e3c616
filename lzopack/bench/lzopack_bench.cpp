// Whole-process time of lzopack on a generated 2 MiB VGM track against its floor: the twelve LZO1X-999
// compressions and the optimiser pass that the tool cannot avoid, run directly on the library in this process.
// Prints both wall times, their ratio against the goal of 1.05, the same for processor time (steadier on a busy
// machine) and whether the two streams are the same bytes.

#include "lzo1x_999_params.h"
#include "vgm_track.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lzo/lzo1x.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
constexpr double goal = 1.05;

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

BENCHMARK(BM_LibraryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_LzopackProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// Keeps the median wall time of each benchmark for the comparison printed at the end; the median, because a
// busy machine slows single repetitions by several percent.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    std::map<std::string, double> medianMilliseconds;    // wall time
    std::map<std::string, double> medianCpuMilliseconds; // processor time of the work

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string &name = run.run_name.function_name;
                medianMilliseconds[name] = run.GetAdjustedRealTime();
                const auto childCpu = run.counters.find("child_cpu_ms");
                medianCpuMilliseconds[name] =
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
    benchmark::Initialize(&argc, argv);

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

    const auto floorTime = reporter.medianMilliseconds.find("BM_LibraryFloor");
    const auto processTime = reporter.medianMilliseconds.find("BM_LzopackProcess");
    if (floorTime != reporter.medianMilliseconds.end() && processTime != reporter.medianMilliseconds.end()) {
        const Bytes written = readFile(workspace.stream);
        const double ratio = processTime->second / floorTime->second;
        std::printf("median: floor %.1f ms, lzopack %.1f ms: %.3f times the floor (goal: at most %.2f) %s\n",
                    floorTime->second, processTime->second, ratio, goal, ratio <= goal ? "met" : "NOT MET");
        const double cpuRatio =
            reporter.medianCpuMilliseconds["BM_LzopackProcess"] / reporter.medianCpuMilliseconds["BM_LibraryFloor"];
        std::printf("median processor time: floor %.1f ms, lzopack %.1f ms: %.3f times the floor\n",
                    reporter.medianCpuMilliseconds["BM_LibraryFloor"],
                    reporter.medianCpuMilliseconds["BM_LzopackProcess"], cpuRatio);
        std::printf("stream: %zu bytes from the floor, %zu bytes from lzopack: %s\n", workspace.floorStream.size(),
                    written.size(), written == workspace.floorStream ? "identical" : "DIFFERENT");
    }
    std::error_code ignored;
    fs::remove_all(workspace.folder, ignored);
    return 0;
}
