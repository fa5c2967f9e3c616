// The ROM build on many workers against the build on one: the same bytes, the same messages in the
// same order, whatever the list holds.

#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"
#include "recording_host.h"
#include "rom_image.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
} // namespace harpwell
