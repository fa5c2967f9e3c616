#include "machine_resources.h"

#if defined(__linux__)
#include <sched.h>
#include <unistd.h>
#endif

#include <thread>

namespace harpwell {

unsigned usableProcessors()
{
#if defined(__linux__)
    // The affinity mask is what taskset or a container leaves this process; more than CPU_SETSIZE processors make
    // the call fail, and then the processor count is all there is to go on.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

std::uint64_t physicalMemoryBytes()
{
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
#endif
    return 0;
}

} // namespace harpwell
