#include "file_dialog.h"
#include "selection_order.h"
#include "tagged_timer.h"
#include "testsupport/test_names.h"

#include <gtest/gtest.h>

#include <array>

namespace harpwell {
namespace {

struct FilterCase
{
    const char *filter;
    QStringList expected;
};

class NameFiltersTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(NameFiltersTest, ConvertsEachPairToQtsForm)
{
    EXPECT_EQ(nameFilters(QString::fromLatin1(GetParam().filter)), GetParam().expected) << GetParam().filter;
}

const FilterCase kFilterCases[] = {
    {"All supported files (*.m3u;*.vgm;*.vgz)|*.m3u;*.vgm;*.vgz|VGM files (*.vgm;*.vgz)|*.vgm;*.vgz|Playlists "
     "(*.m3u)|*.m3u|All files (*.*)|*.*",
     {"All supported files (*.m3u *.vgm *.vgz)", "VGM files (*.vgm *.vgz)", "Playlists (*.m3u)", "All files (*.*)"}},
    {"GBA roms (*.gba)|*.gba|All files (*.*)|*.*", {"GBA roms (*.gba)", "All files (*.*)"}},
    // A description that does not name its patterns gets them appended.
    {"Tracks|*.vgm;*.vgz", {"Tracks (*.vgm *.vgz)"}},
    // An unpaired trailing description is dropped, as the native dialog drops it.
    {"Tracks|*.vgm|Orphan", {"Tracks (*.vgm)"}},
    {"", {}},
};

INSTANTIATE_TEST_SUITE_P(Filters, NameFiltersTest, ::testing::ValuesIn(kFilterCases), [](const auto &info) {
    // The start of the filter text tells the cases apart; all of it would make a very long name.
    return test::testName(std::string_view(info.param.filter).substr(0, 40));
});

TEST(SelectionOrderTest, KeepsJoinOrderThroughRemovalsAndCompaction)
{
    // Only the addresses are used: the order never looks into a node.
    std::array<char, 100> storage{};
    auto node = [&](int i) { return reinterpret_cast<Node *>(&storage[std::size_t(i)]); };

    SelectionOrder order;
    EXPECT_EQ(order.last(), nullptr);
    for (int i : {5, 3, 9, 3})
        order.add(node(i));
    EXPECT_EQ(order.nodes(), (std::vector<Node *>{node(5), node(3), node(9)}));
    order.remove(node(9));
    order.remove(node(42));
    EXPECT_EQ(order.last(), node(3));
    EXPECT_FALSE(order.contains(node(9)));

    for (int i = 10; i < 100; ++i)
        order.add(node(i));
    for (int i = 10; i < 95; ++i)
        order.remove(node(i));
    EXPECT_EQ(order.nodes(), (std::vector<Node *>{node(5), node(3), node(95), node(96), node(97), node(98), node(99)}));
    order.add(node(9));
    EXPECT_EQ(order.last(), node(9));
    EXPECT_EQ(order.size(), 8u);
    order.clear();
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(order.nodes().empty());
}

TEST(TaggedTimerTest, TicksOnlyWhileItsIntervalIsNotZero)
{
    TaggedTimer timer;
    EXPECT_EQ(timer.interval(), 0);
    EXPECT_FALSE(timer.isActive());
    timer.setInterval(10);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 10);
    timer.setInterval(0);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.interval(), 0);
    timer.setTag(-10);
    EXPECT_EQ(timer.tag(), -10);
}

} // namespace
} // namespace harpwell
