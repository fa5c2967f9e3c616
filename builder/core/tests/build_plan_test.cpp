// The build works from a copy of the list: whatever a front end does to the list while the build
// lets its events run (the save dialog, the repaints between tracks, the waits for the workers)
// cannot reach the writer. The list is deleted outright from those callbacks here, so that under
// AddressSanitizer any use of a node the build kept would be reported.

#include "harpwell/rom_builder.h"
#include "harpwell/track_list.h"
#include "recording_host.h"
#include "rom_image.h"
#include "testsupport/file_contents.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

#include <memory>

namespace harpwell {
namespace {

using test::noiseData;
using test::patternData;
using test::readFile;
using test::RecordingHost;
using test::TempDir;

// Random bytes of two values: the best-effort compressor follows its longest match chains in them,
// some tenths of a second for a few dozen kilobytes, so that the writer waits for the worker.
std::string slowToCompress(std::size_t length)
{
    std::string data(length, 'a');
    std::uint32_t state = 12345;
    for (char &c : data) {
        state = state * 1103515245u + 12345u;
        if ((state >> 16) & 1)
            c = 'b';
    }
    return data;
}

// Where the list goes while the build runs.
enum class Moment
{
    // While the output file is chosen.
    Choosing,
    // At the first repaint, once the ROM is begun.
    FirstEvents,
    // At the repaint before the second track.
    LaterEvents,
    // Whenever the writer waits for a worker (with several workers and long tracks).
    Waiting,
};

// A host that empties the list and then deletes it at the chosen moment, as a careless handler
// could.
class ListDeletingHost : public RecordingHost
{
public:
    ListDeletingHost(std::unique_ptr<TrackList> &list, Moment moment) : m_list(list), m_moment(moment) {}

    std::optional<std::string> chooseOutputFile() override
    {
        if (m_moment == Moment::Choosing)
            deleteList();
        return RecordingHost::chooseOutputFile();
    }
    void processEvents() override
    {
        ++m_events;
        if ((m_moment == Moment::FirstEvents && m_events == 1) || (m_moment == Moment::LaterEvents && m_events == 3))
            deleteList();
        RecordingHost::processEvents();
    }
    void whileWaiting() override
    {
        if (m_moment == Moment::Waiting)
            deleteList();
    }

private:
    void deleteList()
    {
        if (m_list) {
            m_list->Reset();
            m_list.reset();
        }
    }

    std::unique_ptr<TrackList> &m_list;
    Moment m_moment;
    int m_events = 0;
};

struct DeletionCase
{
    const char *name;
    Moment moment;
    unsigned jobs;
};

class ListDeletedDuringBuild : public ::testing::TestWithParam<DeletionCase>
{
};

TEST_P(ListDeletedDuringBuild, TheRomIsTheOneOfTheListAsTheBuildFoundIt)
{
    TempDir dir;
    const std::string player = "PLAYER " + noiseData(500, 1);
    dir.write("app/harpwell.gba", player);
    RomBuildOptions options;
    options.playerPath = playerPathIn(dir.file("app"));
    options.jobs = GetParam().jobs;
    dir.write("one.vgm", patternData(3000, 2));
    dir.write("two.vgm", patternData(5000, 3));
    dir.write("long.vgm", noiseData(6 << 20, 4));
    dir.write("mix.m3u", "two.vgm\nlong.vgm\n");
    std::vector<std::string> names = {"one.vgm", "mix.m3u", "long.vgm"};
    if (GetParam().moment == Moment::Waiting) {
        dir.write("slow.vgm", slowToCompress(24000));
        names.insert(names.begin(), "slow.vgm");
    }
    const auto makeList = [&] {
        auto list = std::make_unique<TrackList>();
        for (const std::string &name : names)
            list->AddPath(nullptr, dir.file(name), -1);
        return list;
    };

    std::unique_ptr<TrackList> kept = makeList();
    RecordingHost undisturbed;
    undisturbed.output = dir.file("kept.gba");
    ASSERT_TRUE(createRom(*kept, undisturbed, options).complete());

    std::unique_ptr<TrackList> list = makeList();
    ListDeletingHost host(list, GetParam().moment);
    host.output = dir.file("deleted.gba");
    const RomBuildResult result = createRom(*list, host, options);
    EXPECT_TRUE(result.complete());
    if (GetParam().moment == Moment::Waiting && list) {
        GTEST_SKIP() << "the workers were always ahead of the writer on this machine: nothing waited";
    }
    EXPECT_EQ(list, nullptr) << "the list was deleted during the build";
    EXPECT_TRUE(readFile(*host.output) == readFile(*undisturbed.output)) << "the ROMs differ";
    // The same statuses and progress, the ROM's name apart.
    ASSERT_EQ(host.log.size(), undisturbed.log.size());
    for (std::size_t i = 0; i + 1 < host.log.size(); ++i) {
        if (host.log[i].rfind("status: ROM created", 0) != 0) {
            EXPECT_EQ(host.log[i], undisturbed.log[i]);
        }
    }
}

const DeletionCase kDeletionCases[] = {
    {"WhileChoosingOnOneWorker", Moment::Choosing, 1}, {"WhileChoosingOnFourWorkers", Moment::Choosing, 4},
    {"AtTheFirstRepaint", Moment::FirstEvents, 4},     {"BetweenTracks", Moment::LaterEvents, 1},
    {"WhileWaitingForAWorker", Moment::Waiting, 2},
};

INSTANTIATE_TEST_SUITE_P(Moments, ListDeletedDuringBuild, ::testing::ValuesIn(kDeletionCases), test::CaseName());

// The plan copies the list and asks for the output only when the list is fit to build.
TEST(BuildPlan, OwnsTheListsTracksAndAsksForTheOutputLast)
{
    TempDir dir;
    dir.write("app/harpwell.gba", "PLAYER");
    RomBuildOptions options;
    options.playerPath = playerPathIn(dir.file("app"));
    auto list = std::make_unique<TrackList>();
    list->AddPath(nullptr, dir.write("a.vgm", "a"), -1);
    dir.write("b.vgm", "b");
    list->AddPath(nullptr, dir.write("mix.m3u", "b.vgm\n"), -1);

    int asked = 0;
    const PlanOutcome outcome = planRom(*list, options, [&]() -> std::optional<std::string> {
        ++asked;
        list.reset();
        return dir.file("out.gba");
    });
    ASSERT_EQ(asked, 1);
    const BuildPlan *plan = std::get_if<BuildPlan>(&outcome);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->outputPath, dir.file("out.gba"));
    EXPECT_EQ(plan->listLength, 3u);
    ASSERT_EQ(plan->tracks.size(), 2u);
    EXPECT_EQ(plan->tracks[0].path, dir.file("a.vgm"));
    EXPECT_EQ(plan->tracks[0].text, "a");
    EXPECT_EQ(plan->tracks[0].listPosition, 0u);
    EXPECT_EQ(plan->tracks[1].path, dir.file("b.vgm"));
    EXPECT_EQ(plan->tracks[1].text, "01 - b");
    EXPECT_EQ(plan->tracks[1].listPosition, 2u);

    // Refused before the question: nothing to ask about.
    TrackList empty;
    const PlanOutcome refused = planRom(empty, options, [&]() -> std::optional<std::string> {
        ++asked;
        return dir.file("out.gba");
    });
    ASSERT_TRUE(std::holds_alternative<PlanRefusal>(refused));
    EXPECT_EQ(std::get<PlanRefusal>(refused).reason, PlanRefusal::Reason::NoTracks);
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace harpwell
