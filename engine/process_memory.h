// The memory this process can still have now: its address-space and data limits,
// what it already uses, the memory the system has free, and a memory-control
// group's limit. A run is refused before it starts when it cannot fit, and it
// leaves room for what follows it (a message box, a thread of Qt's).
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "run_ledger.h"

struct MemoryReadings {
    static constexpr double kUnlimited = std::numeric_limits<double>::infinity();
    double addressSpaceLimit = kUnlimited;  // RLIMIT_AS
    double addressSpaceUsed = 0.0;          // the process's mappings (VmSize)
    double dataLimit = kUnlimited;          // RLIMIT_DATA
    double dataUsed = 0.0;                  // its private writable mappings (VmData)
    double systemAvailable = kUnlimited;    // MemAvailable (or the free pages)
    double groupLimit = kUnlimited;         // memory.max of the process's control group
    double groupUsed = 0.0;
    double threadStack = 8.0 * (1 << 20);   // the address space a new thread's stack takes
};

// What the process reads now from its limits, /proc and the control group.
MemoryReadings ReadProcessMemory();

// The memory control groups the process belongs to, as /proc/self/cgroup names
// them and /proc/self/mountinfo says where their hierarchy is mounted: version 2
// and version 1, also inside a cgroup namespace. `root` is the folder that holds
// proc/ and the mount points ("/" for the real system).
struct MemoryGroup {
    bool version2 = true;
    // The folders of the mount's group and of each group below it, down to the
    // process's own, which is last.
    std::vector<std::string> folders;
};
std::vector<MemoryGroup> OwnMemoryGroups(const std::string& root = "/");

// Of those groups and each group above them up to the mount, the one with the
// least room (limit less use) decides; without a limit anywhere, the limit is
// unlimited.
struct ControlGroupMemory {
    double limit = MemoryReadings::kUnlimited;
    double used = 0.0;
};
ControlGroupMemory ReadControlGroupMemory(const std::string& root = "/");

// Kept free beside every run: the message box that may follow it, the thread Qt
// starts for it, and the allocations of the window in between.
inline constexpr double kMemoryReserve = 64.0 * (1 << 20);

// Threads the program's pool still starts beside the calling thread, for a run
// long enough to use it: none once it runs, whose stacks the readings then hold.
std::size_t FormattingPoolThreads();

// The memory a run may take: at most the cap, and no more than the readings leave
// after the reserve. `released`: bytes the command frees before it allocates (the
// last run's log and points); `threadsToStart`: threads the run may start, whose
// stacks take address space.
RunBudgets BudgetsWithin(const RunBudgets& cap, const MemoryReadings& readings, double released,
                         std::size_t threadsToStart);

// Under a limit of the address space or the data, lets the threads share malloc's
// arenas: glibc reserves 64 MB of address space for each new arena, which a run's
// formatting threads would otherwise take from the run. And every block of a MiB
// or more is mapped on its own, so that freeing it gives its address space back
// (by default malloc raises that size up to 32 MiB as blocks are freed, and the
// heap then keeps what a run freed). Nothing without a limit.
void ShareArenasUnderALimit(const MemoryReadings& readings);

// The bytes a block of `bytes` gives back to the system when it is freed: malloc
// maps large blocks on their own and unmaps them; smaller ones may stay in its
// heap.
double ReturnedWhenFreed(std::size_t bytes);

// After a run: gives the free memory at the top of malloc's heap back to the
// system, and the free pages within it, so that the next run finds the room this
// one had.
void GiveBackFreeMemory();
// Gives it back when it goes: at the end of a run, whichever way the run ends.
struct FreeMemoryGivenBackAtTheEnd {
    FreeMemoryGivenBackAtTheEnd() = default;
    FreeMemoryGivenBackAtTheEnd(const FreeMemoryGivenBackAtTheEnd&) = delete;
    FreeMemoryGivenBackAtTheEnd& operator=(const FreeMemoryGivenBackAtTheEnd&) = delete;
    ~FreeMemoryGivenBackAtTheEnd() { GiveBackFreeMemory(); }
};
