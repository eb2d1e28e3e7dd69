// The memory control group of the process, read from fake /proc and /sys trees:
// version 2 and version 1, nested groups, a cgroup namespace, no limit, missing
// and unreadable files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "process_memory.h"
#include "scratch_folder.h"

namespace {
// A double, so that a case's size times this compares directly with the bytes read. Whole MiB stay
// exact: 300 * 1048576 = 314572800.
constexpr double kMiB = 1 << 20;

// The text of a limit or usage file: a whole number of bytes and a newline. The cast keeps
// std::to_string from appending decimals, so Bytes(300) is "314572800\n".
std::string Bytes(double mib) { return std::to_string(static_cast<long long>(mib * kMiB)) + "\n"; }

// The fourth field, "/", is the part of the hierarchy that is mounted, the fifth the folder it
// appears in. With "/" a group's path is appended to the folder unchanged.
constexpr const char* kVersion2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Only the third line carries the memory controller of version 1; the tmpfs and cpu lines must be
// passed over. The last line mounts version 2 beside them, so one process can have a group in
// each.
constexpr const char* kVersion1Mounts =
    "36 27 0:32 / /sys/fs/cgroup ro - tmpfs tmpfs ro,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
// The version 1 limit that means none: the largest count of pages.
const std::string kVersion1None = "9223372036854771712\n";

// One fake system and the reading expected from it. An empty cgroup or mountinfo text means that
// the file does not exist, not that it is empty.
struct Case {
    const char* name;
    std::string cgroup;     // proc/self/cgroup
    std::string mountinfo;  // proc/self/mountinfo
    // Paths have no leading slash: joined to the root with operator/, an absolute path would
    // replace it.
    std::vector<std::pair<std::string, std::string>> files;  // below the root
    double limitMiB;        // < 0: unlimited
    // The use of the group whose limit decides; not compared when the limit is negative.
    double usedMiB;
};

// The tightest group is the one with the least room left, not the smallest limit. In the first
// case the parent has 1024 - 900 = 124 MiB left and the process's own group 600 - 400 = 200, so
// the parent's 1024 and 900 are expected although 600 is the lower limit.
TEST(ControlGroup, TheTightestGroupOfTheProcessDecides)
{
    // Where a mount shows only part of a hierarchy, that part is taken off the group's path:
    // /docker/abc mounted from /docker/abc is the mount folder itself. The \040 in a mountinfo
    // line is an escaped space, hence the folder "cpu memory".
    const std::vector<Case> cases = {
        {"version 2: the tighter parent of the process's group",
         "0::/user.slice/app.scope\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/user.slice/memory.max", Bytes(1024)},
          {"sys/fs/cgroup/user.slice/memory.current", Bytes(900)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(600)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(400)}},
         1024, 900},
        {"version 2: the tighter group of the process below an unlimited one",
         "0::/user.slice/app.scope\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/user.slice/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/memory.current", Bytes(900)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(300)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(20)}},
         300, 20},
        {"version 2 in a namespace: \"/\" is the mount's root",
         "0::/\n",
         "500 400 0:26 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n",
         {{"sys/fs/cgroup/memory.max", Bytes(300)}, {"sys/fs/cgroup/memory.current", Bytes(12)}},
         300, 12},
        {"version 2 outside the namespace's root: the mount's group",
         "0::/../sibling/job\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/memory.max", Bytes(512)}, {"sys/fs/cgroup/memory.current", Bytes(2)}},
         512, 2},
        {"version 2 without a limit anywhere",
         "0::/a\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/a/memory.max", "max\n"}, {"sys/fs/cgroup/a/memory.current", Bytes(50)}},
         -1, 0},
        {"version 1: the process's group, not the hierarchy's unlimited root",
         "9:pids:/\n4:memory:/process_api/0960\n0::/\n",
         kVersion1Mounts,
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", kVersion1None},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(14000)},
          {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", kVersion1None},
          {"sys/fs/cgroup/memory/process_api/memory.usage_in_bytes", Bytes(9000)},
          {"sys/fs/cgroup/memory/process_api/0960/memory.limit_in_bytes", Bytes(300)},
          {"sys/fs/cgroup/memory/process_api/0960/memory.usage_in_bytes", Bytes(5)}},
         300, 5},
        {"version 1: a container's group mounted as the hierarchy's top",
         "4:memory:/docker/abc\n",
         "600 500 0:36 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(300)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(7)}},
         300, 7},
        {"version 1 in a namespace, memory beside another controller",
         "3:cpu,memory:/\n",
         "600 500 0:36 / /sys/fs/cgroup/cpu\\040memory ro - cgroup cgroup rw,cpu,memory\n",
         {{"sys/fs/cgroup/cpu memory/memory.limit_in_bytes", Bytes(256)},
          {"sys/fs/cgroup/cpu memory/memory.usage_in_bytes", Bytes(3)}},
         256, 3},
        {"both versions: the version 1 limit where version 2 has no memory files",
         "4:memory:/job\n0::/job\n",
         kVersion1Mounts,
         {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", Bytes(400)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", Bytes(100)},
          {"sys/fs/cgroup/unified/job/cgroup.procs", "1\n"}},
         400, 100},
        {"a limit without its use, and an unreadable limit, limit nothing",
         "0::/a/b\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/a/memory.max", Bytes(100)},
          {"sys/fs/cgroup/a/b/memory.max", "viel\n"},
          {"sys/fs/cgroup/a/b/memory.current", Bytes(1)}},
         -1, 0},
        {"a group in a hierarchy that is not mounted",
         "4:memory:/job\n",
         kVersion2Mount,
         {{"sys/fs/cgroup/job/memory.max", Bytes(100)}, {"sys/fs/cgroup/job/memory.current", Bytes(1)}},
         -1, 0},
        {"no proc files", "", "", {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, because several use the same paths and a leftover
        // memory.max would change the next result.
        ScratchFolder root;
        // Made even when neither file follows, so the last case has the folder but no files in it.
        std::filesystem::create_directories(root.Path() / "proc/self");
        if (!c.cgroup.empty())
            ScratchFolder::Write(root.File("proc/self/cgroup"), c.cgroup);
        if (!c.mountinfo.empty())
            ScratchFolder::Write(root.File("proc/self/mountinfo"), c.mountinfo);
        for (const auto& [file, bytes] : c.files) {
            // Two files of one group share a folder; create_directories accepts one that already
            // exists.
            std::filesystem::create_directories((root.Path() / file).parent_path());
            ScratchFolder::Write(root.File(file), bytes);
        }
        // The scratch folder stands in for "/", so the absolute mount points in mountinfo are
        // looked up below it.
        const ControlGroupMemory group = ReadControlGroupMemory(root.Path().string());
        if (c.limitMiB < 0) {
            EXPECT_EQ(group.limit, MemoryReadings::kUnlimited);
        } else {
            EXPECT_EQ(group.limit, c.limitMiB * kMiB);
            // Limit and use must come from the same group; mixing them in the first case would
            // give 400 here.
            EXPECT_EQ(group.used, c.usedMiB * kMiB);
        }
    }
}

// The folders of the process's groups, from the mount's group down to its own.
TEST(ControlGroup, TheOwnGroupsFoldersFromTheMountDown)
{
    // No group folder is created under this root, so the expected lists follow from the two proc
    // texts alone.
    ScratchFolder root;
    std::filesystem::create_directories(root.Path() / "proc/self");
    ScratchFolder::Write(root.File("proc/self/cgroup"), "4:memory:/a/b\n0::/c\n");
    ScratchFolder::Write(root.File("proc/self/mountinfo"), kVersion1Mounts);
    const std::vector<MemoryGroup> groups = OwnMemoryGroups(root.Path().string());
    // The tmpfs and cpu mounts add no entry. An assertion, since the lines below index both
    // groups.
    ASSERT_EQ(groups.size(), 2u);
    const std::string base = root.Path().string();
    EXPECT_FALSE(groups[0].version2);
    // Each step of /a/b adds a folder, starting with the mount itself, because a limit on any of
    // them binds the process.
    EXPECT_EQ(groups[0].folders, (std::vector<std::string>{base + "/sys/fs/cgroup/memory",
                                                           base + "/sys/fs/cgroup/memory/a",
                                                           base + "/sys/fs/cgroup/memory/a/b"}));
    EXPECT_TRUE(groups[1].version2);
    EXPECT_EQ(groups[1].folders,
              (std::vector<std::string>{base + "/sys/fs/cgroup/unified", base + "/sys/fs/cgroup/unified/c"}));
}
}  // namespace
