#include "usable_threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

std::size_t UsableThreadCount()
{
    // The affinity mask is the one POSIX call of this library; hardware_concurrency
    // counts every online processor, also those the process may not use.
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&usable)));
    return std::max(1u, std::thread::hardware_concurrency());
}
