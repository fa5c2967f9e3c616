#include "tagged_timer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace harpwell {
namespace {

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

TEST(TaggedTimerTest, TicksAgainAfterBeingStoppedByAZeroInterval)
{
    TaggedTimer timer;
    QSignalSpy ticks(&timer, &TaggedTimer::timeout);
    timer.setInterval(1);
    EXPECT_TRUE(ticks.wait(1000));
    timer.setInterval(0);
    ticks.clear();
    EXPECT_FALSE(ticks.wait(50));
    timer.setInterval(1);
    EXPECT_TRUE(ticks.wait(1000));
}

} // namespace
} // namespace harpwell
