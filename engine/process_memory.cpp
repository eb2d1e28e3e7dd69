#include "process_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "thread_pool.h"
#include "usable_threads.h"

// On Windows the readings come from process_memory_windows.cpp.
#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
double Limit(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MemoryReadings::kUnlimited;
    return static_cast<double>(limit.rlim_cur);
}

// A control group's file of one number of bytes; "max" (version 2) is no limit.
// False when the file is missing or holds neither.
bool ReadGroupBytes(const std::filesystem::path& file, double& bytes)
{
    std::ifstream stream(file);
    std::string word;
    if (!(stream >> word))
        return false;
    if (word == "max") {
        bytes = MemoryReadings::kUnlimited;
        return true;
    }
    if (word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Version 1 says "no limit" with the largest count of pages it can hold.
    bytes = std::stod(word);
    if (bytes >= 1.0e18)
        bytes = MemoryReadings::kUnlimited;
    return true;
}

// A field of /proc/self/mountinfo, whose spaces and backslashes are octal escapes.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           field.find_first_not_of("01234567", i + 1) >= i + 4;
        if (octal) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool ListHolds(const std::string& commaList, const std::string& name)
{
    std::stringstream list(commaList);
    for (std::string item; std::getline(list, item, ',');)
        if (item == name)
            return true;
    return false;
}

// A mount of a hierarchy that holds the memory controller: the group it shows
// (its root, as the process's cgroup namespace sees it) at its mount point.
struct GroupMount {
    bool version2;
    std::string root;
    std::string point;
};

std::vector<GroupMount> MemoryMounts(const std::filesystem::path& root)
{
    std::vector<GroupMount> mounts;
    std::ifstream stream(root / "proc/self/mountinfo");
    for (std::string line; std::getline(stream, line);) {
        // "id parent major:minor root point options [optional...] - type source super-options"
        const std::string::size_type separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream before(line.substr(0, separator)), after(line.substr(separator + 3));
        std::string id, parent, device, groupRoot, point, type, source, options;
        if (!(before >> id >> parent >> device >> groupRoot >> point) || !(after >> type >> source))
            continue;
        after >> options;
        if (type == "cgroup2")
            mounts.push_back({true, Unescaped(groupRoot), Unescaped(point)});
        else if (type == "cgroup" && ListHolds(options, "memory"))
            mounts.push_back({false, Unescaped(groupRoot), Unescaped(point)});
    }
    return mounts;
}

// The process's group in each hierarchy that may hold its memory controller:
// "0::path" for version 2, "id:...,memory,...:path" for version 1.
struct OwnGroup {
    bool version2;
    std::string path;
};

std::vector<OwnGroup> OwnGroups(const std::filesystem::path& root)
{
    std::vector<OwnGroup> groups;
    std::ifstream stream(root / "proc/self/cgroup");
    for (std::string line; std::getline(stream, line);) {
        const std::string::size_type first = line.find(':');
        const std::string::size_type second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty())
            groups.push_back({true, path});
        else if (ListHolds(controllers, "memory"))
            groups.push_back({false, path});
    }
    return groups;
}

// The path of `group` below the mount's root, as components; false when the mount
// shows another part of the hierarchy. A group outside the namespace's root
// ("/../...") is not reachable below it: the mount's own group stands for it.
bool PathBelowMount(const std::string& mountRoot, const std::string& group, std::vector<std::string>& components)
{
    components.clear();
    std::string rest;
    if (mountRoot == "/")
        rest = group;
    else if (group == mountRoot || group.starts_with(mountRoot + "/"))
        rest = group.substr(mountRoot.size());
    else
        return group.starts_with("/..");
    std::stringstream parts(rest);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part == "..") {
            components.clear();
            return true;
        }
        if (!part.empty() && part != ".")
            components.push_back(part);
    }
    return true;
}
}  // namespace

std::vector<MemoryGroup> OwnMemoryGroups(const std::string& rootFolder)
{
    const std::filesystem::path root(rootFolder);
    const std::vector<GroupMount> mounts = MemoryMounts(root);
    std::vector<MemoryGroup> groups;
    for (const OwnGroup& group : OwnGroups(root)) {
        for (const GroupMount& mount : mounts) {
            std::vector<std::string> components;
            if (mount.version2 != group.version2 || !PathBelowMount(mount.root, group.path, components))
                continue;
            MemoryGroup found{group.version2, {}};
            std::filesystem::path folder = root / std::filesystem::path(mount.point).relative_path();
            found.folders.push_back(folder.string());
            for (const std::string& component : components)
                found.folders.push_back((folder /= component).string());
            groups.push_back(std::move(found));
            break;  // one mount of a hierarchy shows all of it
        }
    }
    return groups;
}

ControlGroupMemory ReadControlGroupMemory(const std::string& root)
{
    ControlGroupMemory tightest;
    double leastRoom = MemoryReadings::kUnlimited;
    for (const MemoryGroup& group : OwnMemoryGroups(root)) {
        const char* limitFile = group.version2 ? "memory.max" : "memory.limit_in_bytes";
        const char* usedFile = group.version2 ? "memory.current" : "memory.usage_in_bytes";
        for (const std::string& folder : group.folders) {
            // A level without the files (a hierarchy's root) limits nothing.
            double limit = 0.0, used = 0.0;
            if (ReadGroupBytes(std::filesystem::path(folder) / limitFile, limit) &&
                ReadGroupBytes(std::filesystem::path(folder) / usedFile, used) && limit < MemoryReadings::kUnlimited &&
                limit - used < leastRoom) {
                leastRoom = limit - used;
                tightest = {limit, used};
            }
        }
    }
    return tightest;
}

namespace {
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

    const ControlGroupMemory group = ReadControlGroupMemory();
    readings.groupLimit = group.limit;
    readings.groupUsed = group.used;
    return readings;
}
#endif

// As many as the program's thread pool starts beside the calling thread.
std::size_t FormattingPoolThreads() { return SharedThreadPoolStarted() ? 0 : SharedThreadPoolThreads() - 1; }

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

#ifndef _WIN32
namespace {
constexpr std::size_t kLimitedMapThreshold = std::size_t{1} << 20;
constexpr std::size_t kLargestMapThreshold = std::size_t{32} << 20;  // glibc's default maximum
std::atomic<std::size_t> mapThreshold{kLargestMapThreshold};
}  // namespace

void ShareArenasUnderALimit(const MemoryReadings& readings)
{
    if (readings.addressSpaceLimit == MemoryReadings::kUnlimited && readings.dataLimit == MemoryReadings::kUnlimited)
        return;
#ifdef M_ARENA_MAX
    ::mallopt(M_ARENA_MAX, 1);
#endif
    if (mapThreshold.load() != kLimitedMapThreshold && ::mallopt(M_MMAP_THRESHOLD, kLimitedMapThreshold) == 1)
        mapThreshold.store(kLimitedMapThreshold);
}

double ReturnedWhenFreed(std::size_t bytes) { return bytes >= mapThreshold.load() ? static_cast<double>(bytes) : 0.0; }

void GiveBackFreeMemory() { ::malloc_trim(0); }
#endif
