// A typed equation gives the same bytes in every program start and on every number
// of threads: the runner started again and again, with address randomisation on
// and on 1, 2, 3 and 15 processors, writes the same log and the same files.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/personality.h>

#include <fstream>
#include <regex>
#include <set>

#include "child_process.h"

namespace {
// What one start of the runner printed and wrote.
struct Output {
    int status = -1;
    std::string log;                            // standard output, the times as T
    std::map<std::string, std::string> files;  // what it wrote into its working folder
};

// The processors this process may use, in order.
std::vector<int> UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                processors.push_back(cpu);
    return processors;
}

// kovrane-batch on a copy of `exercise` in a fresh folder, where its files go,
// with `commands`, as a fresh program (address randomisation on) on the first
// `processors` usable processors.
Output RunBatchOn(const std::string& original, const std::vector<std::string>& commands, std::size_t processors)
{
    const ScratchFolder work, capture;
    const std::string exercise = work.File("aufgabe.kovrane");
    std::filesystem::copy_file(original, exercise);
    const std::string outFile = capture.File("out");
    const std::vector<int> usable = UsableProcessors();
    Child child([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t k = 0; k < processors && k < usable.size(); ++k)
            CPU_SET(usable[k], &set);
        const int persona = ::personality(0xffffffff);
        if (::sched_setaffinity(0, sizeof set, &set) != 0 || persona == -1 ||
            ::personality(static_cast<unsigned long>(persona) & ~static_cast<unsigned long>(ADDR_NO_RANDOMIZE)) == -1 ||
            ::chdir(work.Path().c_str()) != 0 || !std::freopen(outFile.c_str(), "w", stdout))
            ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(KOVRANE_BATCH), const_cast<char*>(exercise.c_str())};
        for (const std::string& command : commands)
            argv.push_back(const_cast<char*>(command.c_str()));
        argv.push_back(nullptr);
        ::execv(KOVRANE_BATCH, argv.data());
        ::_exit(127);
    });
    const int status = child.Wait();
    Output output;
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output.log = std::regex_replace(ScratchFolder::Read(outFile), std::regex("Zeit: [0-9.]+ ms"), "Zeit: T ms");
    output.files = work.Contents();
    output.files.erase("aufgabe.kovrane");
    return output;
}

bool AddressesAreRandomised()
{
    std::ifstream setting("/proc/sys/kernel/randomize_va_space");
    int value = 0;
    return setting >> value && value != 0;
}

void ExpectSame(const Output& first, const Output& other, const std::string& what)
{
    EXPECT_EQ(other.status, 0) << what;
    EXPECT_TRUE(other.log == first.log) << what << ": the logs differ";
    ASSERT_EQ(other.files.size(), first.files.size()) << what;
    for (const auto& [name, text] : first.files)
        EXPECT_TRUE(other.files.at(name) == text) << what << ": " << name << " differs";
}
}  // namespace

// Sums and products of many terms, and a sum inside a product whose sign the
// algebra library chooses by its own order, at Komma 17 over Berechne and Start:
// five starts give the same bytes.
TEST(TypedDeterminism, EveryProgramStartWritesTheSameBytes)
{
    if (!AddressesAreRandomised())
        GTEST_SKIP() << "address randomisation is off on this machine";
    const ScratchFolder folder;
    const std::string exercise = folder.File("aufgabe.kovrane");
    ScratchFolder::Write(exercise, "Funktion = 6\n"
                                   "DGL = (32 + 2x³ - y*y') / 8 + sin(x y)/7 - y'/11 + 0.3*y - 0.3*x + exp(-x)*y/13"
                                   " + (x - y)(y' - 1)/50\n"
                                   "Exakt = x² + 16/x\nX0 = 1\nXn = 3\nY0 = 17\nYn = 43/3\nN = 40\nKomma = 17\n"
                                   "Ausgabe = lauf\n");
    const Output first = RunBatchOn(exercise, {"Berechne", "Start"}, UsableProcessors().size());
    ASSERT_EQ(first.status, 0) << first.log;
    ASSERT_EQ(first.files.size(), 4u);
    for (int start = 2; start <= 5; ++start)
        ExpectSame(first, RunBatchOn(exercise, {"Berechne", "Start"}, UsableProcessors().size()),
                   "start " + std::to_string(start));
}

// Problem 1 typed, at N = 10^6 (the rows evaluated in parts on the threads): the
// same log and file on 1, 2, 3 and 15 processors (as many as there are).
TEST(TypedDeterminism, EveryThreadCountWritesTheSameBytes)
{
    const ScratchFolder folder;
    const std::string exercise = folder.File("aufgabe.kovrane");
    ScratchFolder::Write(exercise, "Funktion = 6\nDGL = (32 + 2x³ - y*y') / 8\nExakt = x² + 16/x\nX0 = 1\nXn = 3\n"
                                   "Y0 = 17\nYn = 43/3\nN = 1000000\nKomma = 0\nAusgabe = lauf\n");
    const std::size_t usable = UsableProcessors().size();
    const Output first = RunBatchOn(exercise, {"Berechne"}, 1);
    ASSERT_EQ(first.status, 0);
    ASSERT_TRUE(first.files.count("lauf.txt"));
    EXPECT_TRUE(first.files.at("lauf.txt").ends_with("Maximaler Fehler: 0.000000000064 zu N=1000000"));
    std::set<std::size_t> counts;
    for (const std::size_t threads : {2, 3, 15, 15, 15})
        counts.insert(std::min(threads, usable));
    for (const std::size_t threads : counts)
        if (threads > 1)
            ExpectSame(first, RunBatchOn(exercise, {"Berechne"}, threads), std::to_string(threads) + " processors");
}
