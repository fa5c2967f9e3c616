#include "machine_resources.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <fstream>
#include <string>
#include <thread>

namespace harpwell {
namespace {

TEST(UsableProcessors, IsAtLeastOneAndNoMoreThanTheMachineHas)
{
    const unsigned processors = usableProcessors();
    EXPECT_GE(processors, 1u);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(processors, std::thread::hardware_concurrency());
    }
}

#if defined(__linux__)
// The affinity is a thread's own, so a thread of the test narrows its own and asks from there.
TEST(UsableProcessors, FollowsTheProcessorAffinity)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    int first = 0;
    while (!CPU_ISSET(first, &original)) {
        ++first;
    }
    unsigned seenWithOne = 0;
    unsigned seenWithTwo = 0;
    bool narrowed = true;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        narrowed = sched_setaffinity(0, sizeof one, &one) == 0;
        seenWithOne = usableProcessors();
        if (CPU_COUNT(&original) >= 2) {
            cpu_set_t two = one;
            int second = first + 1;
            while (!CPU_ISSET(second, &original)) {
                ++second;
            }
            CPU_SET(second, &two);
            narrowed = narrowed && sched_setaffinity(0, sizeof two, &two) == 0;
            seenWithTwo = usableProcessors();
        }
    }).join();
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(seenWithOne, 1u);
    if (CPU_COUNT(&original) >= 2) {
        EXPECT_EQ(seenWithTwo, 2u);
    }
}

TEST(PhysicalMemoryBytes, IsWhatTheKernelCallsTotalMemory)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (meminfo >> key && key != "MemTotal:") {
        meminfo.ignore(1 << 10, '\n');
    }
    ASSERT_TRUE(meminfo >> kib) << "no MemTotal in /proc/meminfo";
    EXPECT_EQ(physicalMemoryBytes(), kib * 1024);
}
#endif

} // namespace
} // namespace harpwell
