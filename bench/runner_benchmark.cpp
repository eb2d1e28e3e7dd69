// kovrane-batch in fresh processes, as a user or a script starts it: Berechne of
// problem 1 at N = 10^6 with its log to /dev/null, to a file and to a pipe, each
// beside the fresh-process floor in the same loop (a new process of this program
// that runs numerics_floor.h once: the Newton steps and the result pass on fresh
// arrays, the result file's bytes into the page cache). Real time from the start
// of a process to its end; every figure the median of the rounds, with their
// spread. Further runners (another build) named with --runner NAME=PATH run in the
// same loop. Target: the runner within 1.3 times the floor.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "numerics_floor.h"
#include "usable_threads.h"

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kN = 1000000;
constexpr int kRounds = 7;
constexpr double kTargetOverFloor = 1.3;

enum class Out { Null, File, Pipe };
const char* Name(Out out) { return out == Out::Null ? "/dev/null" : out == Out::File ? "a file" : "a pipe"; }

// Starts argv with standard output to `out` and waits for its end: the real time
// in ms, or -1 when it failed.
double TimedProcess(const std::vector<std::string>& arguments, Out out, const std::string& outFile)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    if (out == Out::Pipe) {
        if (::pipe(pipeEnds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out == Out::Null ? "/dev/null" : outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    std::thread reader;
    if (out == Out::Pipe) {
        ::close(pipeEnds[1]);
        // The pipe's reader, as a shell's next command would be.
        reader = std::thread([fd = pipeEnds[0]] {
            static char buffer[1 << 16];
            while (::read(fd, buffer, sizeof(buffer)) > 0) {
            }
            ::close(fd);
        });
    }
    int status = 0;
    const bool waited = spawned == 0 && ::waitpid(child, &status, 0) == child;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (reader.joinable())
        reader.join();
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::string SelfPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--floor") {
        NumericsFloor floor;
        const bool ok = floor.Run(std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10), argv[4]);
        return ok && floor.LargestError() >= 0 ? 0 : 1;
    }
    std::vector<std::pair<std::string, std::string>> runners{{"this build", KOVRANE_BATCH}};
    int rounds = kRounds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runner" && i + 1 < argc) {
            const std::string named = argv[++i];
            const std::size_t equals = named.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "--runner NAME=PATH\n");
                return 2;
            }
            runners.emplace_back(named.substr(0, equals), named.substr(equals + 1));
        } else if (argument == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: runner_benchmark [--rounds R] [--runner NAME=PATH ...]\n");
            return 2;
        }
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("runner_benchmark_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string exercise = (folder / "aufgabe.kovrane").string(), base = (folder / "lauf").string();
    std::ofstream(exercise) << "Funktion = 1\nN = " << kN << "\nAusgabe = " << base << "\n";
    const std::string outFile = (folder / "log.txt").string();

    // The file's size, for the floor: from a first run of this build (untimed).
    if (TimedProcess({runners[0].second, exercise, "Berechne"}, Out::Null, outFile) < 0) {
        std::fprintf(stderr, "%s did not write %s.txt\n", runners[0].second.c_str(), base.c_str());
        return 1;
    }
    const std::size_t fileBytes = std::filesystem::file_size(base + ".txt");
    const std::vector<std::string> floorCommand = {SelfPath(), "--floor", std::to_string(kN),
                                                   std::to_string(fileBytes), (folder / "floor.txt").string()};

    // Every round runs each side once, in turn: the floor, then each runner with
    // each standard output.
    std::map<std::string, std::vector<double>> times;
    const Out outs[] = {Out::Null, Out::File, Out::Pipe};
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        const double floor = TimedProcess(floorCommand, Out::Null, outFile);
        failed = failed || floor < 0;
        times["floor"].push_back(floor);
        for (const auto& [name, path] : runners)
            for (const Out out : outs) {
                const double ms = TimedProcess({path, exercise, "Berechne"}, out, outFile);
                failed = failed || ms < 0;
                times[name + " " + Name(out)].push_back(ms);
                times[name + " " + Name(out) + " / floor"].push_back(ms / floor);
            }
    }
    std::filesystem::remove_all(folder);
    if (failed) {
        std::fprintf(stderr, "a process failed\n");
        return 1;
    }

    const auto spread = [&](const std::string& key) {
        const std::vector<double>& v = times[key];
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    };
    double load[3] = {-1, -1, -1};
    getloadavg(load, 3);
    std::printf("kovrane-batch Berechne at N = %d in fresh processes (%zu processors usable, %ld online; median of "
                "%d rounds, [lowest, highest]; load average %.2f %.2f %.2f)\n",
                kN, UsableThreadCount(), sysconf(_SC_NPROCESSORS_ONLN), rounds, load[0], load[1], load[2]);
    const auto [floorLow, floorHigh] = spread("floor");
    std::printf("  %-44s %9.1f ms  [%.1f, %.1f]\n", "fresh-process floor", Median(times["floor"]), floorLow,
                floorHigh);
    bool missed = false;
    for (const auto& [name, path] : runners)
        for (const Out out : outs) {
            const std::string key = name + " " + Name(out);
            const auto [low, high] = spread(key);
            std::printf("  %-44s %9.1f ms  [%.1f, %.1f]\n", ("runner, " + key).c_str(), Median(times[key]), low, high);
            const std::string ratioKey = key + " / floor";
            const double ratio = Median(times[ratioKey]);
            const auto [ratioLow, ratioHigh] = spread(ratioKey);
            const bool holds = ratio <= kTargetOverFloor;
            missed = missed || (!holds && name == runners[0].first);
            std::printf("  %-44s %9.2f     [%.2f, %.2f]  %s (target <= %.1f)\n", ("  / floor (" + key + ")").c_str(),
                        ratio, ratioLow, ratioHigh, holds ? "met   " : "MISSED", kTargetOverFloor);
        }
    return missed ? 1 : 0;
}
