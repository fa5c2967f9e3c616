#include "harpwell/track_list.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_names.h"
#include "track_list_support.h"

#include <gtest/gtest.h>

#include <clocale>

namespace harpwell {
namespace {

using test::describe;

// A list of "a, b, P[01 - p1, 02 - p2, 03 - p3], c" on real files.
class TrackListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"a", "b", "p1", "p2", "p3", "c"})
            dir.write(std::string(name) + ".vgm", name);
        list.AddPath(nullptr, dir.file("a.vgm"), -1);
        list.AddPath(nullptr, dir.file("b.vgm"), -1);
        list.AddPath(nullptr, dir.write("P.m3u", "p1.vgm\np2.vgm\np3.vgm\n"), -1);
        list.AddPath(nullptr, dir.file("c.vgm"), -1);
        ASSERT_EQ(describe(list), "a, b, P[01 - p1, 02 - p2, 03 - p3], c");
        mirror.attach(list);
    }
    void TearDown() override
    {
        mirror.expectInSync();
        test::expectRegistryMatches(list);
    }

    Node *node(const std::string &text) { return test::nodeNamed(list, text); }
    Selection select(std::initializer_list<const char *> texts)
    {
        Selection selection;
        for (const char *text : texts)
            selection.nodes.push_back(node(text));
        if (!selection.nodes.empty())
            selection.primary = selection.nodes.back();
        return selection;
    }

    test::TempDir dir;
    TrackList list{PathCase::Sensitive};
    test::MirrorObserver mirror{list};
};

TEST_F(TrackListTest, PreOrderPutsPlaylistChildrenAfterThePlaylist)
{
    std::vector<std::string> texts;
    for (const Node *n : list.preOrder())
        texts.push_back(n->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "P", "01 - p1", "02 - p2", "03 - p3", "c"}));
    EXPECT_EQ(list.trackCount(), 6u);
    EXPECT_EQ(test::depthOf(node("02 - p2")), 1);
    EXPECT_EQ(node("P")->image(), 1);
    EXPECT_EQ(node("c")->image(), 0);
}

TEST_F(TrackListTest, DeletingAPlaylistUnregistersItsTracksSoTheyCanComeBack)
{
    list.DeleteSelection(select({"P"}));
    EXPECT_EQ(describe(list), "a, b, c");
    EXPECT_EQ(list.paths().find(dir.file("p2.vgm")), nullptr);
    list.AddPath(nullptr, dir.file("p2.vgm"), -1);
    EXPECT_EQ(describe(list), "a, b, c, p2");
}

TEST_F(TrackListTest, PlaylistSelectedWithOneOfItsTracksGoesWithAllItsTracksOnly)
{
    list.DeleteSelection(select({"P", "02 - p2"}));
    EXPECT_EQ(describe(list), "a, b, c");
    EXPECT_EQ(list.trackCount(), 3u);
    EXPECT_EQ(mirror.batchesEnded(), 1);
}

TEST_F(TrackListTest, TrackSelectedBeforeItsPlaylistGoesToo)
{
    list.DeleteSelection(select({"03 - p3", "a", "P", "c"}));
    EXPECT_EQ(describe(list), "b");
    EXPECT_EQ(list.trackCount(), 1u);
}

TEST_F(TrackListTest, ScatteredSelectionAcrossLevelsDeletesExactlyThoseNodes)
{
    list.DeleteSelection(select({"01 - p1", "c", "a", "03 - p3", "b"}));
    EXPECT_EQ(describe(list), "P[02 - p2]");
    list.DeleteSelection(Selection{});
    EXPECT_EQ(describe(list), "P[02 - p2]") << "nothing selected does nothing";
}

TEST_F(TrackListTest, MoveUpAndDownStayAmongSiblings)
{
    EXPECT_EQ(list.MoveSelectedUp(select({"01 - p1"})), nullptr) << "first child of a playlist";
    EXPECT_EQ(list.MoveSelectedDown(select({"03 - p3"})), nullptr) << "last child of a playlist";
    EXPECT_EQ(list.MoveSelectedUp(select({"a"})), nullptr);
    EXPECT_EQ(list.MoveSelectedDown(select({"c"})), nullptr);
    EXPECT_EQ(describe(list), "a, b, P[01 - p1, 02 - p2, 03 - p3], c");

    EXPECT_EQ(list.MoveSelectedUp(select({"03 - p3"})), node("03 - p3"));
    EXPECT_EQ(list.MoveSelectedDown(select({"01 - p1"})), node("01 - p1"));
    EXPECT_EQ(list.MoveSelectedUp(select({"c"})), node("c"));
    EXPECT_EQ(list.MoveSelectedDown(select({"a"})), node("a"));
    EXPECT_EQ(describe(list), "b, a, c, P[03 - p3, 01 - p1, 02 - p2]") << "numbers are not renumbered";
}

TEST_F(TrackListTest, MovesActOnlyOnASingleSelectedNode)
{
    EXPECT_EQ(list.MoveSelectedUp(select({"b", "c"})), nullptr);
    EXPECT_EQ(list.MoveSelectedDown(select({"a", "b"})), nullptr);
    EXPECT_EQ(list.MoveSelectedDown(Selection{}), nullptr);
    EXPECT_EQ(describe(list), "a, b, P[01 - p1, 02 - p2, 03 - p3], c");
}

TEST_F(TrackListTest, SortRootSortsTopLevelOnlyAndKeepsChildren)
{
    std::setlocale(LC_COLLATE, "C");
    list.AddPath(nullptr, dir.write("B.vgm", "B"), -1);
    list.AddPath(nullptr, dir.write("Z.vgm", "Z"), -1);
    list.MoveSelectedDown(select({"02 - p2"}));
    list.SortRoot();
#ifdef _WIN32
    // Names ignore letter case there: B.vgm is b.vgm, listed already.
    EXPECT_EQ(describe(list), "P[01 - p1, 03 - p3, 02 - p2], Z, a, b, c") << "case-sensitive byte order in C";
#else
    EXPECT_EQ(describe(list), "B, P[01 - p1, 03 - p3, 02 - p2], Z, a, b, c") << "case-sensitive byte order in C";
#endif
}

TEST_F(TrackListTest, ResetEmptiesListAndRegistry)
{
    list.Reset();
    EXPECT_EQ(describe(list), "");
    EXPECT_TRUE(list.paths().empty());
    EXPECT_EQ(mirror.resets(), 1);
    list.AddPath(nullptr, dir.file("P.m3u"), -1);
    EXPECT_EQ(describe(list), "P[01 - p1, 02 - p2, 03 - p3]");
}

struct StatesCase
{
    const char *node;
    std::size_t selected;
    CommandStates states;
};

class CommandStatesTest : public TrackListTest, public ::testing::WithParamInterface<StatesCase>
{
};

TEST_P(CommandStatesTest, FollowTheSelectionAndTheNamedNode)
{
    const StatesCase &c = GetParam();
    const Node *named = c.node ? node(c.node) : nullptr;
    const CommandStates states = commandStates(c.selected, named);
    EXPECT_EQ(states, c.states) << (c.node ? c.node : "no node") << " with " << c.selected << " selected: up "
                                << states.moveUp << " down " << states.moveDown << " delete " << states.remove;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandStatesTest,
                         ::testing::ValuesIn(std::vector<StatesCase>{
                             {nullptr, 0, {false, false, false}},
                             {nullptr, 1, {false, false, true}},
                             {"a", 0, {false, false, false}},
                             {"a", 1, {false, true, true}},
                             {"b", 1, {true, true, true}},
                             {"c", 1, {true, false, true}},
                             {"b", 2, {false, false, true}},
                             {"01 - p1", 1, {false, true, true}},
                             {"03 - p3", 1, {true, false, true}},
                             {"P", 3, {false, false, true}},
                         }),
                         [](const auto &info) {
                             const std::string node = info.param.node ? info.param.node : "no node";
                             return test::testName(node + " " + std::to_string(info.param.selected) + " selected");
                         });

// Many changes in a row keep the rows a view reads right.
TEST_F(TrackListTest, RowsStayRightThroughMixedChanges)
{
    for (int i = 0; i < 40; ++i)
        list.AddPath(nullptr, dir.write("n" + std::to_string(i) + ".vgm", "x"), -1);
    Selection every;
    for (std::size_t row = 0; row < list.topLevelCount(); row += 3)
        every.nodes.push_back(list.topLevel(row));
    list.DeleteSelection(every);
    mirror.expectInSync();
    list.MoveSelectedUp(Selection{{list.topLevel(10)}, list.topLevel(10)});
    list.MoveSelectedDown(Selection{{list.topLevel(0)}, list.topLevel(0)});
    list.SortRoot();
    for (std::size_t row = 0; row < list.topLevelCount(); ++row)
        EXPECT_EQ(list.topLevel(row)->row(), row);
}

} // namespace
} // namespace harpwell
