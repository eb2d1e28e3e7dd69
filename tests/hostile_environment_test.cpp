// The dialog against what lies outside it: a process limit of the address space
// that leaves less than the program's own budget (in forked children, at several
// N for Berechne and Start), allocations that fail although the readings promised
// room, and output bases that hold control characters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "address_space.h"
#include "process_memory.h"
#include "run_ledger.h"
#include "child_process.h"
#include "dialog_test_support.h"


namespace {
constexpr double kMiB = 1 << 20;

// The budget is the smallest room any reading leaves, less the reserve, at most
// the cap and never below 0.
TEST(ProcessMemory, TheBudgetIsTheSmallestRoomLessTheReserve)
{
    const RunBudgets cap;
    struct Row {
        const char* name;
        MemoryReadings readings;
        double released;
        std::size_t threads;
        double expected;
    };
    MemoryReadings address;
    address.addressSpaceLimit = 1024 * kMiB;
    address.addressSpaceUsed = 300 * kMiB;
    MemoryReadings data;
    data.dataLimit = 700 * kMiB;
    data.dataUsed = 100 * kMiB;
    data.threadStack = 2 * kMiB;
    MemoryReadings system;
    system.systemAvailable = 500 * kMiB;
    MemoryReadings group;
    group.groupLimit = 4096 * kMiB;
    group.groupUsed = 3900 * kMiB;
    MemoryReadings full;
    full.addressSpaceLimit = 100 * kMiB;
    full.addressSpaceUsed = 90 * kMiB;
    const std::vector<Row> rows = {
        {"no limit: the cap", MemoryReadings{}, 0.0, 14, cap.memoryBytes},
        {"address space", address, 0.0, 0, (1024 - 300) * kMiB - kMemoryReserve},
        {"address space with 14 thread stacks", address, 0.0, 14, (1024 - 300 - 14 * 8) * kMiB - kMemoryReserve},
        {"address space, 100 MiB freed first", address, 100 * kMiB, 0, (1024 - 200) * kMiB - kMemoryReserve},
        {"data with 2 MiB stacks", data, 0.0, 10, (700 - 100 - 20) * kMiB - kMemoryReserve},
        {"the system's free memory", system, 0.0, 14, 500 * kMiB - kMemoryReserve},
        {"the control group", group, 0.0, 0, 196 * kMiB - kMemoryReserve},
        {"less than the reserve", full, 0.0, 0, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(BudgetsWithin(cap, row.readings, row.released, row.threads).memoryBytes, row.expected)
            << row.name;
}

// The readings of this process: a use, and the limits as getrlimit gives them.
TEST(ProcessMemory, TheReadingsOfThisProcess)
{
    const MemoryReadings readings = ReadProcessMemory();
    EXPECT_GT(readings.addressSpaceUsed, 1 * kMiB);
    EXPECT_GT(readings.dataUsed, 0.0);
    EXPECT_GT(readings.systemAvailable, 0.0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY) {
        EXPECT_EQ(readings.addressSpaceLimit, MemoryReadings::kUnlimited);
    } else {
        EXPECT_EQ(readings.addressSpaceLimit, static_cast<double>(limit.rlim_cur));
    }
}


const std::string kOld = "frühere Datei\n";
const char* const kSuffixes[] = {".txt", "_1.txt", "_2.txt", "_3.txt"};


// The last `bytes` bytes of a file (all of a shorter one).
std::string Tail(const std::string& path, std::size_t bytes)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file.tellg();
    if (size <= 0)
        return std::string();
    const std::streamoff from = size > static_cast<std::streamoff>(bytes) ? size - static_cast<std::streamoff>(bytes) : 0;
    file.seekg(from);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The lines of a file, read in pieces.
long long LineCount(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char buffer[1 << 16];
    long long lines = 0;
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        lines += std::count(buffer, buffer + file.gcount(), '\n');
    return lines;
}

struct LimitedDialog : DialogFixture {
    LimitedDialog()
    {
        Type(IDC_OUTPUT, Base());
        window.showLogInPlace = true;  // as the real window: no copy of a long log
    }
    void WriteEarlierFiles() const
    {
        for (const char* suffix : kSuffixes)
            ScratchFolder::Write(Base() + suffix, kOld);
    }
    // Each of the four files is the earlier one or complete for a run with `n`:
    // the single-run file ends naming n, the extrapolation files have n + 1 rows,
    // and the three are all earlier or all new.
    void ExpectFilesWholeFor(int n, bool start) const
    {
        // Only the single-run file's end is read: under the lowered limit a file of
        // a run's millions of points may not fit beside the dialog's memory.
        const std::string single = Tail(Base() + ".txt", 64);
        if (single != kOld) {
            // Each of Start's runs writes it: a Start that ended short of memory
            // leaves the file of its last run that converged.
            bool whole = single.ends_with(" zu N=" + std::to_string(start ? 4 * n - 1 : n));
            if (start)
                whole = whole || single.ends_with(" zu N=" + std::to_string(n - 1)) ||
                        single.ends_with(" zu N=" + std::to_string(2 * n - 1));
            EXPECT_TRUE(whole) << single.size();
        }
        int earlier = 0;
        for (const char* suffix : {"_1.txt", "_2.txt", "_3.txt"}) {
            const std::string path = Base() + suffix;
            if (Tail(path, 64) == kOld) {
                ++earlier;
                continue;
            }
            EXPECT_TRUE(start) << suffix;
            EXPECT_EQ(LineCount(path), n + 1) << suffix;
        }
        EXPECT_TRUE(earlier == 0 || earlier == 3) << earlier << " earlier files";
        const auto entries = std::filesystem::directory_iterator(folder.Path());
        EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 4) << "no other file";
    }
};

// A thread can still be started: the message box's own needs one.
void ExpectRoomForAThread()
{
    bool ran = false;
    EXPECT_NO_THROW(std::thread([&] { ran = true; }).join());
    EXPECT_TRUE(ran);
}

// The largest N a refusal names, -1 when it names none.
long long NamedLargest(const std::string& message)
{
    const std::string::size_type at = message.find(" bis ");
    return at == std::string::npos ? -1 : std::stoll(message.substr(at + 5));
}

// Presses `button` with N = n; one of three things happens: a refusal before
// anything changes, a run that ends with its files, or a run that ends with the
// message that the memory was short. Returns the refusal's named largest N, or 0.
long long PressAndCheck(LimitedDialog& f, int button, int n)
{
    const bool start = button == IDC_START;
    SCOPED_TRACE(std::string(start ? "Start" : "Berechne") + " with N = " + std::to_string(n));
    f.WriteEarlierFiles();
    f.Type(IDC_N, std::to_string(n));
    f.Type(IDC_LOG, "vorher");
    f.window.messages.clear();
    f.window.Click(button);
    ExpectRoomForAThread();
    EXPECT_EQ(f.window.ItemText(IDC_N), std::to_string(n));
    EXPECT_EQ(f.window.ItemText(IDC_OUTPUT), f.Base());
    f.ExpectFilesWholeFor(n, start);
    EXPECT_LE(f.window.messages.size(), 1u);
    if (f.window.messages.empty()) {
        EXPECT_NE(f.Log().find(start ? "_3.txt enthält" : "Daten in Datei"), std::string::npos);
        return 0;
    }
    const std::string& message = f.window.messages[0];
    if (message.rfind("Der Speicher reicht für die Rechnung mit N=" + std::to_string(n) + " nicht", 0) == 0) {
        EXPECT_EQ(f.Log(), "");
        return 0;
    }
    EXPECT_EQ(message.rfind("Für N=" + std::to_string(n) + " reicht der Speicher nicht", 0), 0u) << message;
    EXPECT_EQ(f.Log(), "vorher") << "a refusal changes nothing";
    for (const char* suffix : kSuffixes)
        EXPECT_EQ(ScratchFolder::Read(f.Base() + suffix), kOld) << suffix;
    return std::max(0LL, NamedLargest(message));
}

// Under address spaces of 200 MiB, 600 MiB and 1.2 GiB beyond what the process
// uses, Berechne and Start at N from 10^5 to the largest the program allows: each
// is refused before it changes anything or runs to its files or to the message;
// a refusal names a range whose largest N then runs, twice in a row; the process
// goes on, and a small run after them all writes its file.
TEST(MemoryLimits, RunsUnderALoweredAddressSpace)
{
    SKIP_UNDER_ASAN();
    const int largest = static_cast<int>(MaximumInteriorPoints(10, 5));
    const int largestStart = static_cast<int>(MaximumExtrapolationSteps(10, 5));
    for (const double room : {200 * kMiB, 600 * kMiB, 1200 * kMiB}) {
        SCOPED_TRACE("room " + std::to_string(room / kMiB) + " MiB");
        Child child([&] {
            LimitedDialog f;
            LimitAddressSpace(room);
            // The named range holds for the run after it too.
            const auto runTwice = [&f](int button, long long named) {
                for (const char* time : {"once", "twice"}) {
                    SCOPED_TRACE(std::string("the named largest N, ") + time);
                    EXPECT_EQ(PressAndCheck(f, button, static_cast<int>(named)), 0);
                    EXPECT_TRUE(f.window.messages.empty()) << f.window.messages[0];
                }
            };
            for (const int n : {100000, 1000000, largest}) {
                const long long named = PressAndCheck(f, IDCANCEL, n);
                if (named >= 1) {
                    runTwice(IDCANCEL, named);
                }
            }
            for (const int n : {25000, 250000, largestStart}) {
                const long long named = PressAndCheck(f, IDC_START, n);
                if (named >= 2) {
                    runTwice(IDC_START, named);
                }
            }
            f.Type(IDC_N, "10");
            f.window.messages.clear();
            f.window.Click(IDCANCEL);
            EXPECT_TRUE(f.window.messages.empty());
            EXPECT_NE(f.Log().find("Daten in Datei " + f.Base() + ".txt geschrieben."), std::string::npos);
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait()));
    }
}

// In a fresh process under a lowered address space, the first run at the named
// largest N starts the formatting threads and leaves the room of its buffers kept;
// the same click again still fits (the threads' stacks are counted once, the kept
// room as room the run reuses).
TEST(MemoryLimits, TheNamedRangeHoldsForTheNextRun)
{
    SKIP_UNDER_ASAN();
    const int largest = static_cast<int>(MaximumInteriorPoints(10, 5));
    const int largestStart = static_cast<int>(MaximumExtrapolationSteps(10, 5));
    for (const auto& [button, n] : {std::pair{IDCANCEL, largest}, std::pair{IDC_START, largestStart}}) {
        SCOPED_TRACE(button == IDC_START ? "Start" : "Berechne");
        Child child([&, button = button, n = n] {
            LimitedDialog f;
            LimitAddressSpace(600 * kMiB);
            const long long named = PressAndCheck(f, button, n);
            ASSERT_GE(named, 2) << "refused with a range";
            for (const char* time : {"once", "twice", "three times"}) {
                SCOPED_TRACE(std::string("the named largest N, ") + time);
                EXPECT_EQ(PressAndCheck(f, button, static_cast<int>(named)), 0);
                EXPECT_TRUE(f.window.messages.empty()) << f.window.messages[0];
            }
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait()));
    }
}

// A memory control group made for a test below the process's own (or, where that
// cannot take one, below a group above it), removed when it is empty again.
class TestMemoryGroup {
public:
    explicit TestMemoryGroup(double limit)
    {
        for (const MemoryGroup& group : OwnMemoryGroups()) {
            for (auto parent = group.folders.rbegin(); parent != group.folders.rend(); ++parent) {
                const std::string folder = *parent + "/solver-test-" + std::to_string(::getpid());
                if (::mkdir(folder.c_str(), 0755) != 0)
                    continue;
                std::ofstream file(folder + (group.version2 ? "/memory.max" : "/memory.limit_in_bytes"));
                if (file << static_cast<long long>(limit) << std::flush) {
                    folder_ = folder;
                    return;
                }
                file.close();
                ::rmdir(folder.c_str());
            }
        }
    }
    ~TestMemoryGroup()
    {
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    bool Made() const { return !folder_.empty(); }
    // Moves the calling process into the group.
    bool Join() const { return static_cast<bool>(std::ofstream(folder_ + "/cgroup.procs") << ::getpid() << std::flush); }

private:
    std::string folder_;
};

// In a group of 300 MiB, Berechne and Start at the largest N the program allows are
// refused with a range that fits the group, and that range runs, where the kernel
// would otherwise end the process.
TEST(MemoryLimits, RunsInAMemoryControlGroup)
{
    SKIP_UNDER_ASAN();
    const TestMemoryGroup group(300 * kMiB);
    if (!group.Made())
        GTEST_SKIP() << "no memory control group can be made here";
    const int largest = static_cast<int>(MaximumInteriorPoints(10, 5));
    Child child([&] {
        ASSERT_TRUE(group.Join());
        const MemoryReadings readings = ReadProcessMemory();
        EXPECT_LE(readings.groupLimit, 300 * kMiB);
        EXPECT_GT(readings.groupUsed, 0.0);
        LimitedDialog f;
        for (const auto& [button, n] : {std::pair{IDCANCEL, largest}, std::pair{IDC_START, (largest + 1) / 4}}) {
            const long long named = PressAndCheck(f, button, n);
            EXPECT_GE(named, 1) << "refused";
            if (named >= 1) {
                SCOPED_TRACE("the named largest N");
                EXPECT_EQ(PressAndCheck(f, button, static_cast<int>(named)), 0);
                EXPECT_TRUE(f.window.messages.empty()) << f.window.messages[0];
            }
        }
    });
    const int status = child.Wait();
    EXPECT_TRUE(ExitedCleanly(status)) << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                                               : "exit " + std::to_string(WEXITSTATUS(status)));
}

// Readings that promise more than the process can have: the allocations of the run
// fail wherever they do, and the run ends with the message after its memory is
// freed. Fields and earlier files stay, and the next small run writes its file.
TEST(MemoryLimits, AnAllocationThatFailsEndsTheRunWithTheMessage)
{
    SKIP_UNDER_ASAN();
    const int largest = static_cast<int>(MaximumInteriorPoints(10, 5));
    struct Row {
        int button;
        int n;
    };
    for (const Row row : {Row{IDCANCEL, largest}, Row{IDCANCEL, 1000000}, Row{IDC_START, static_cast<int>(MaximumExtrapolationSteps(10, 5))},
                          Row{IDC_START, 250000}}) {
        Child child([&] {
            LimitedDialog f;
            f.dialog.Engine().readMemory = [] { return MemoryReadings{}; };
            LimitAddressSpace(150 * kMiB);
            PressAndCheck(f, row.button, row.n);
            ASSERT_EQ(f.window.messages.size(), 1u);
            EXPECT_EQ(f.window.messages[0], "Der Speicher reicht für die Rechnung mit N=" + std::to_string(row.n) +
                                                " nicht: Das Programm hat den Speicher, den sie braucht, jetzt nicht "
                                                "bekommen. Die Rechnung wurde abgebrochen.");
            EXPECT_FALSE(f.PictureShown());
            EXPECT_FALSE(f.DrawEnabled());
            f.Type(IDC_N, "10");
            f.window.messages.clear();
            f.window.Click(IDCANCEL);
            EXPECT_TRUE(f.window.messages.empty());
            EXPECT_TRUE(f.PictureShown());
        });
        EXPECT_TRUE(ExitedCleanly(child.Wait())) << (row.button == IDC_START ? "Start " : "Berechne ") << row.n;
    }
}
}  // namespace

// GnuPG refuses a base with a control character (a byte below 0x20, or 0x7F): a
// line break would end a gnuplot command and begin the next. Nothing is written and
// the log stays. Quotes, backslashes and other bytes go into the quoted names.
TEST(HostileBases, GnuPGRefusesAControlCharacter)
{
    const std::string refusal = "Die Ausgabe enthält ein Steuerzeichen (etwa einen Zeilenumbruch). GNUPlot würde es "
                                "als Ende eines Befehls lesen; es wurde kein Skript geschrieben. Bitte die Ausgabe "
                                "ohne Steuerzeichen eingeben.";
    for (const std::string& name : {std::string("j\nprint \"INJECTED\", 6*7\n#"), std::string("a\rb"),
                                   std::string("tab\tbase"), std::string("del\x7f"), std::string(1, '\x01'),
                                   std::string("nul") + '\0' + "x", std::string("ende\n")}) {
        SCOPED_TRACE(name);
        DialogFixture f;
        f.Type(IDC_OUTPUT, f.Base(name));
        f.Type(IDC_LOG, "vorher");
        f.window.Click(IDC_GNUPLOT);
        EXPECT_EQ(f.window.messages, std::vector<std::string>{refusal});
        EXPECT_EQ(f.Log(), "vorher");
        EXPECT_TRUE(f.folder.Contents().empty());
    }
    for (const std::string& name : {std::string("it's \"quoted\" \\ `x`"), std::string("ä ö € ²")}) {
        SCOPED_TRACE(name);
        DialogFixture f;
        f.Type(IDC_OUTPUT, f.Base(name));
        f.window.Click(IDC_GNUPLOT);
        EXPECT_TRUE(f.window.messages.empty());
        EXPECT_EQ(f.folder.Contents().count(name + "_skript.plt"), 1u);
    }
}

// Berechne and Start name their files by the base as typed: a line break in a
// file name is legal, and they write to it as to any other name.
TEST(HostileBases, BerechneAndStartWriteABaseWithALineBreak)
{
    DialogFixture f;
    const std::string name = "zeile\numbruch";
    f.Type(IDC_OUTPUT, f.Base(name));
    f.Type(IDC_N, "4");
    f.window.Click(IDCANCEL);
    f.window.Click(IDC_START);
    EXPECT_TRUE(f.window.messages.empty());
    const std::map<std::string, std::string> files = f.folder.Contents();
    for (const char* suffix : kSuffixes)
        EXPECT_EQ(files.count(name + suffix), 1u) << suffix;
}
