#include "process_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "usable_threads.h"

namespace {
double Limit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MemoryReadings::kUnlimited;
    return static_cast<double>(limit.rlim_cur);
}

// A number of bytes from a file that holds one (a control group's "max" is none).
bool ReadBytes(const char* file, double& bytes)
{
    std::ifstream stream(file);
    unsigned long long value = 0;
    if (!(stream >> value))
        return false;
    bytes = static_cast<double>(value);
    return true;
}

// "Name:   value kB" lines of /proc files.
bool ReadKilobytes(const char* file, const char* name, double& bytes)
{
    std::ifstream stream(file);
    const std::size_t length = std::strlen(name);
    for (std::string line; std::getline(stream, line);) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
            bytes = std::stod(line.substr(length + 1)) * 1024.0;
            return true;
        }
    }
    return false;
}
}  // namespace

MemoryReadings ReadProcessMemory()
{
    MemoryReadings readings;
    readings.addressSpaceLimit = Limit(RLIMIT_AS);
    readings.dataLimit = Limit(RLIMIT_DATA);
    // A new thread's stack is as large as the stack limit, 8 MB where there is none.
    const double stack = Limit(RLIMIT_STACK);
    if (stack < MemoryReadings::kUnlimited && stack > 0.0)
        readings.threadStack = stack;

    // The process's pages: size and data are the first and the sixth number.
    std::ifstream statm("/proc/self/statm");
    double size = 0.0, resident = 0.0, shared = 0.0, text = 0.0, library = 0.0, data = 0.0;
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    if (statm >> size >> resident >> shared >> text >> library >> data) {
        readings.addressSpaceUsed = size * page;
        readings.dataUsed = data * page;
    }

    double available = 0.0;
    if (ReadKilobytes("/proc/meminfo", "MemAvailable", available))
        readings.systemAvailable = available;
    else if (const long pages = ::sysconf(_SC_AVPHYS_PAGES); pages > 0)
        readings.systemAvailable = static_cast<double>(pages) * page;

    // The control group of the process as it sees it: version 2 or version 1.
    double limit = 0.0, used = 0.0;
    if (ReadBytes("/sys/fs/cgroup/memory.max", limit) && ReadBytes("/sys/fs/cgroup/memory.current", used)) {
        readings.groupLimit = limit;
        readings.groupUsed = used;
    } else if (ReadBytes("/sys/fs/cgroup/memory/memory.limit_in_bytes", limit) &&
               ReadBytes("/sys/fs/cgroup/memory/memory.usage_in_bytes", used) && limit < 9.0e18) {
        readings.groupLimit = limit;
        readings.groupUsed = used;
    }
    return readings;
}

// As many as the pool of output/parallel_text starts: one per usable processor
// (at most 64), the calling thread among them.
std::size_t FormattingPoolThreads() { return std::min<std::size_t>(UsableThreadCount(), 64) - 1; }

RunBudgets BudgetsWithin(const RunBudgets& cap, const MemoryReadings& readings, double released,
                         std::size_t threadsToStart)
{
    // Thread stacks are address space and private writable mappings, but no memory
    // until they are used.
    const double stacks = static_cast<double>(threadsToStart) * readings.threadStack;
    const double rooms[] = {
        readings.addressSpaceLimit - std::max(0.0, readings.addressSpaceUsed - released) - stacks,
        readings.dataLimit - std::max(0.0, readings.dataUsed - released) - stacks,
        readings.systemAvailable + released,
        readings.groupLimit - std::max(0.0, readings.groupUsed - released),
    };
    double room = *std::min_element(std::begin(rooms), std::end(rooms)) - kMemoryReserve;
    RunBudgets budgets = cap;
    budgets.memoryBytes = std::max(0.0, std::min(cap.memoryBytes, room));
    return budgets;
}

void ShareArenasUnderALimit(const MemoryReadings& readings)
{
#ifdef M_ARENA_MAX
    if (readings.addressSpaceLimit < MemoryReadings::kUnlimited || readings.dataLimit < MemoryReadings::kUnlimited)
        ::mallopt(M_ARENA_MAX, 1);
#else
    (void)readings;
#endif
}
