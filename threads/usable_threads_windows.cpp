#include "usable_threads.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

std::size_t UsableThreadCount()
{
    // The processors of the process's affinity mask (what a job or "start
    // /affinity" grants); hardware_concurrency counts every processor.
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<std::size_t>(std::popcount(static_cast<unsigned long long>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}
