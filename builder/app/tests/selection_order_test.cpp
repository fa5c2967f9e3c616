#include "selection_order.h"

#include <gtest/gtest.h>

#include <array>

namespace harpwell {
namespace {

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

} // namespace
} // namespace harpwell
