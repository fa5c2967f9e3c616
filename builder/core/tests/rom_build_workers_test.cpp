// The ROM build on many workers against the build on one: the same bytes, the same messages in the
// same order, whatever the list holds.

#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"
#include "recording_host.h"
#include "rom_image.h"
#include "testsupport/file_contents.h"
#include "testsupport/sanitizers.h"
#include "testsupport/temp_dir.h"
#include "track_pipeline.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>

namespace harpwell {
namespace {

using test::gzipMember;
using test::noiseData;
using test::patternData;
using test::readFile;
using test::RecordingHost;
using test::TempDir;

// What one build gave: the ROM's bytes (or "" when none was made), every host call, the result.
struct Outcome
{
    std::string rom;
    std::vector<std::string> log;
    bool created = false;
    std::vector<std::string> incomplete;
    std::string error;
};

struct WorkersCase
{
    const char *name;
    // Writes the tracks into the folder and lists them; may delete some afterwards.
    std::function<void(const TempDir &, TrackList &)> setUp;
    std::uint64_t maxArchiveSize;
    bool created;
    std::size_t incomplete;
};

std::string gzipOf(const std::string &data)
{
    return gzipMember(data);
}

void addFile(const TempDir &dir, TrackList &list, const std::string &name, const std::string &contents)
{
    list.AddPath(nullptr, dir.write(name, contents), -1);
}

// Short tracks, raw ones (one long enough that the writer copies most of it from the reader), .vgz
// and a playlist.
void mixedList(const TempDir &dir, TrackList &list)
{
    for (int i = 0; i < 24; ++i)
        addFile(dir, list, "short" + std::to_string(i) + ".vgm", patternData(1000 + 3000 * i, i));
    addFile(dir, list, "raw.vgm", noiseData(RAW_LIMIT + 17, 7));
    addFile(dir, list, "long.vgz", gzipOf(patternData(9 << 20, 8)));
    addFile(dir, list, "just-short.vgz", gzipOf(patternData(RAW_LIMIT - 1, 9)));
    dir.write("set/one.vgm", patternData(5000, 10));
    dir.write("set/two.vgz", gzipOf(patternData(7000, 11)));
    addFile(dir, list, "set/list.m3u", "one.vgm\ntwo.vgz\n");
}

void vanishedAndDamaged(const TempDir &dir, TrackList &list)
{
    mixedList(dir, list);
    const std::string member = gzipMember(patternData(400000, 12));
    addFile(dir, list, "cut.vgz", member.substr(0, member.size() / 2));
    std::string corrupt = gzipMember(patternData(100000, 13));
    for (std::size_t i = 100; i < 200; ++i)
        corrupt[i] = static_cast<char>(~corrupt[i]);
    addFile(dir, list, "bad.vgz", corrupt);
    std::filesystem::remove(dir.file("short3.vgm"));
    std::filesystem::remove(dir.file("raw.vgm"));
    std::filesystem::remove(dir.file("set/one.vgm"));
}

const WorkersCase kCases[] = {
    {"mixed", mixedList, 0xFFFFFFFFu, true, 0},
    {"vanished_and_damaged", vanishedAndDamaged, 0xFFFFFFFFu, true, 2},
    // The limit falls inside the long .vgz, which the writer copies from its reader.
    {"limit_inside_a_copied_track", mixedList, 6 << 20, false, 0},
    // The limit falls inside the part of a raw track that a worker holds.
    {"limit_inside_a_held_track", mixedList, 400000, false, 0},
    // One track alone is longer than the archive may be.
    {"track_longer_than_the_archive",
     [](const TempDir &dir, TrackList &list) {
         addFile(dir, list, "a.vgm", "a");
         addFile(dir, list, "huge.vgm", noiseData(3 << 20, 14));
         addFile(dir, list, "b.vgm", "b");
     },
     1 << 20, false, 0},
};

class RomBuildWorkers : public testing::TestWithParam<WorkersCase>
{
protected:
    Outcome build(unsigned jobs)
    {
        TempDir dir;
        const std::string player = "PLAYER" + noiseData(1000, 1);
        dir.write("app/harpwell.gba", player);
        TrackList list;
        GetParam().setUp(dir, list);
        RecordingHost host;
        host.output = dir.file("out.gba");
        RomBuildOptions options;
        options.playerPath = playerPathIn(dir.file("app"));
        options.maxArchiveSize = GetParam().maxArchiveSize;
        options.jobs = jobs;
        Outcome outcome;
        try {
            const RomBuildResult result = createRom(list, host, options);
            outcome.created = result.created;
            outcome.incomplete = result.incompleteTracks;
        } catch (const std::exception &error) {
            outcome.error = error.what();
        }
        if (std::filesystem::exists(*host.output))
            outcome.rom = readFile(*host.output);
        // Names differ only in the temporary folder's name.
        for (std::string line : host.log) {
            for (std::size_t at; (at = line.find(dir.path().string())) != std::string::npos;)
                line.replace(at, dir.path().string().size(), "DIR");
            outcome.log.push_back(line);
        }
        for (std::string &track : outcome.incomplete)
            track.replace(0, dir.path().string().size(), "DIR");
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().extension() == ".tmp") << "left behind: " << entry.path();
        return outcome;
    }
};

TEST_P(RomBuildWorkers, GiveTheOneWorkerBuildByteForByte)
{
    const Outcome one = build(1);
    EXPECT_EQ(one.created, GetParam().created);
    EXPECT_EQ(one.incomplete.size(), GetParam().incomplete);
    EXPECT_EQ(one.error, "");
    if (!one.created) {
        EXPECT_NE(one.log.back().find("The tracks do not fit in one ROM"), std::string::npos) << one.log.back();
    }
    for (const unsigned jobs : {2u, 3u, 8u, 32u}) {
        const Outcome many = build(jobs);
        EXPECT_EQ(many.created, one.created) << jobs << " workers";
        EXPECT_EQ(many.error, one.error) << jobs << " workers";
        EXPECT_EQ(many.incomplete, one.incomplete) << jobs << " workers";
        EXPECT_EQ(many.log, one.log) << jobs << " workers";
        EXPECT_TRUE(many.rom == one.rom) << jobs << " workers: the ROMs differ (" << many.rom.size() << " and "
                                         << one.rom.size() << " bytes)";
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, RomBuildWorkers, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A track that changes once it has been opened is told from one that did not, whether it grew or
// another file took its name.
TEST(TrackPipelineChanges, ATrackChangedSinceItWasOpenedIsTold)
{
    TempDir dir;
    const std::string kept = dir.write("kept.vgm", patternData(5000, 1));
    const std::string grown = dir.write("grown.vgm", noiseData(5 << 20, 2));
    const std::string replaced = dir.write("replaced.vgm", patternData(7000, 3));
    for (const unsigned workers : {1u, 3u}) {
        TrackPipeline pipeline({kept, grown, replaced}, workers, PipelineLimits{});
        const PreparedTrack first = pipeline.take(0, [] {});
        EXPECT_FALSE(changedSinceOpened(first, kept)) << workers << " workers";
        const PreparedTrack second = pipeline.take(1, [] {});
        ASSERT_TRUE(second.rest) << "the writer copies the rest of a long track";
        std::ofstream(grown, std::ios::binary | std::ios::app) << "more";
        EXPECT_TRUE(changedSinceOpened(second, grown)) << workers << " workers";
        const PreparedTrack third = pipeline.take(2, [] {});
        const std::string other = dir.write("other.vgm", patternData(7000, 3));
        std::filesystem::rename(other, replaced);
        EXPECT_TRUE(changedSinceOpened(third, replaced)) << workers << " workers";
    }
}

#ifndef _WIN32
// What the pipeline hands the writer for each track, the rest of a raw one read to its end.
std::vector<std::string> takeAll(const std::vector<std::string> &paths, unsigned workers, std::size_t openFiles)
{
    PipelineLimits limits;
    limits.openFiles = openFiles;
    TrackPipeline pipeline(paths, workers, limits);
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        PreparedTrack track = pipeline.take(i, [] {});
        std::string bytes(track.payload.begin(), track.payload.end());
        char buffer[65536];
        for (int got; track.rest && (got = track.rest->read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        taken.push_back(bytes + "|" + track.reason);
    }
    return taken;
}

// Workers that are told nothing of the limit run into it; the writer then reads what they could not
// open, with the files only it holds, as one worker would.
TEST(TrackPipelineFiles, TracksWorkersCouldNotOpenAreReadByTheWriter)
{
    // The sanitizers check an object's type through a pipe of their own, which a process without a
    // descriptor left cannot make: they would report their own check.
    if (test::kAddressSanitizer)
        GTEST_SKIP() << "the sanitizers' run-time needs descriptors of its own";
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(dir.write("t" + std::to_string(i) + ".vgm", patternData(1000 + 700 * i, i)));
    for (int i = 0; i < 4; ++i)
        paths.push_back(dir.write("long" + std::to_string(i) + ".vgm", noiseData(3 << 20, 40 + i)));
    const std::vector<std::string> one = takeAll(paths, 1, SIZE_MAX);

    rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::optional<std::size_t> room = openFileRoom();
    ASSERT_TRUE(room.has_value());
    rlimit lowered = saved;
    lowered.rlim_cur = saved.rlim_cur - *room + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::vector<std::string> many = takeAll(paths, 16, SIZE_MAX);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_TRUE(many[i] == one[i]) << paths[i] << ": " << many[i].substr(many[i].rfind('|'));
}
#endif

} // namespace
} // namespace harpwell
