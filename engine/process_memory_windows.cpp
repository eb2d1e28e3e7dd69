// The memory readings on Windows: the process's commit charge against a job
// object's limits, and the physical memory the system has available.
#include "process_memory.h"

#include <windows.h>
#include <psapi.h>

MemoryReadings ReadProcessMemory()
{
    MemoryReadings readings;
    // A thread's stack reserves the executable's default of 2 MB.
    readings.threadStack = 2.0 * (1 << 20);

    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
        readings.addressSpaceUsed = static_cast<double>(counters.PrivateUsage);
        readings.dataUsed = readings.addressSpaceUsed;
    }

    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (::GlobalMemoryStatusEx(&status))
        readings.systemAvailable = static_cast<double>(status.ullAvailPhys);

    // A job's limit of this process's commit is its address-space limit; a limit
    // of the whole job's commit is the group's, which counts at least this process.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr)) {
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
            readings.addressSpaceLimit = static_cast<double>(job.ProcessMemoryLimit);
        if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
            readings.groupLimit = static_cast<double>(job.JobMemoryLimit);
            readings.groupUsed = readings.addressSpaceUsed;
        }
    }
    return readings;
}

// Windows' heap has no arenas that a limit would make costly.
void ShareArenasUnderALimit(const MemoryReadings&) {}

// The heap takes blocks of about half a megabyte and more straight from the
// system and releases them when they are freed; smaller ones stay in the heap.
double ReturnedWhenFreed(std::size_t bytes) { return bytes >= (std::size_t{1} << 20) ? static_cast<double>(bytes) : 0.0; }

// Releases what the process's heap holds free.
void GiveBackFreeMemory() { ::HeapCompact(::GetProcessHeap(), 0); }
