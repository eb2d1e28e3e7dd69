// The numerical core, the formatting and the file, and a whole Compute without a
// window beside its floor (floor_compute.h), for the sizes a user may type. Where
// threads work the times and the rates are real (wall-clock) time, not the CPU
// time of the main thread; the context names the processors the process may use.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine_command.h"
#include "file_writer.h"
#include "finite_difference_newton.h"
#include "floor_compute.h"
#include "number_format.h"
#include "result_files.h"
#include "typed_equation.h"
#include "usable_threads.h"

namespace {
const BoundaryValueProblem kProblemOne{1, 0, 1, 17, 3, 14.333333333333334};

// One Newton step of problem 1; the counter is nanoseconds per point and step.
void SolverCore(benchmark::State& state)
{
    BoundaryValueProblem problem = kProblemOne;
    problem.n = static_cast<int>(state.range(0));
    FiniteDifferenceNewton solver;
    solver.Initialise(problem);
    for (auto _ : state) {
        state.PauseTiming();
        solver.Initialise(problem);
        state.ResumeTiming();
        for (int step = 0; step < 4; ++step)
            benchmark::DoNotOptimize(solver.Iterate());
    }
    state.counters["ns_per_point_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 4 * problem.n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SolverCore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same Newton steps with problem 1's equation and exact solution typed into the
// sixth entry: f, f_y and f_y' evaluated in bulk, on the processors the process may
// use, before each sweep. Compare with SolverCore of the same run.
void TypedSolverCore(benchmark::State& state)
{
    const auto typed = formulas::CompileTypedEquation("(32 + 2x³ - y*y') / 8", "x² + 16/x");
    if (!typed.formulas) {
        state.SkipWithError("equation refused");
        return;
    }
    BoundaryValueProblem problem = kProblemOne;
    problem.problem = kOwnEquationProblem;
    problem.formulas = typed.formulas.get();
    problem.n = static_cast<int>(state.range(0));
    FiniteDifferenceNewton solver;
    solver.Initialise(problem);
    for (auto _ : state) {
        state.PauseTiming();
        solver.Initialise(problem);
        state.ResumeTiming();
        for (int step = 0; step < 4; ++step)
            benchmark::DoNotOptimize(solver.Iterate());
    }
    state.counters["ns_per_point_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 4 * problem.n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["processors"] = formulas::AvailableProcessors();
}
BENCHMARK(TypedSolverCore)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The result pass of a converged run (x, value, exact value and error at every
// point) for built-in problem 1 and its equation typed, alternating in one loop:
// real ms of each and the ratio typed / built-in.
void TypedResultPassOverBuiltIn(benchmark::State& state)
{
    const auto typed = formulas::CompileTypedEquation("(32 + 2x³ - y*y') / 8", "x² + 16/x");
    BoundaryValueProblem builtIn = kProblemOne, own = kProblemOne;
    builtIn.n = own.n = static_cast<int>(state.range(0));
    own.problem = kOwnEquationProblem;
    own.formulas = typed.formulas.get();
    FiniteDifferenceNewton solvers[2];
    std::vector<ResultPoint> points[2];
    for (int k = 0; k < 2; ++k) {
        solvers[k].Initialise(k == 0 ? builtIn : own);
        for (int step = 0; step < 4; ++step)
            solvers[k].Iterate();
        ComputeResultPass(solvers[k], points[k]);  // the points' pages are in place
    }
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ComputeResultPass(solvers[k], points[k]));
            seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["builtin_ms"] = seconds[0] / runs * 1e3;
    state.counters["typed_ms"] = seconds[1] / runs * 1e3;
    state.counters["ratio"] = seconds[1] / seconds[0];
    state.counters["processors"] = formulas::AvailableProcessors();
}
BENCHMARK(TypedResultPassOverBuiltIn)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void FormatVectorPerNumber(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> values(static_cast<std::size_t>(n) + 2);
    for (int i = 0; i < n + 2; ++i)
        values[static_cast<std::size_t>(i)] = 17.0 - i * 2.6666e-6;
    std::string text;
    for (auto _ : state) {
        text.clear();
        AppendVector(text, values.data(), n, 5);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["ns_per_number"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (n + 2), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FormatVectorPerNumber)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One number's text on one thread: the program's exact digits beside std::to_chars
// with the fixed format (the bytes are the same), in one loop, for the step log's
// 5 decimals and the result files' 12, on values of a solution near 1.
void DigitsBesideToChars(benchmark::State& state)
{
    const int decimals = static_cast<int>(state.range(0));
    std::vector<double> values(1 << 16);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(0.001 * static_cast<double>(i)) * (1.0 + 1e-7 * static_cast<double>(i));
    std::vector<char> text(values.size() * 48);
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const auto begin = std::chrono::steady_clock::now();
            char* at = text.data();
            for (const double value : values) {
                at = side == 0 ? WriteFixedUpTo(at, at + 48, value, decimals)
                               : std::to_chars(at, at + 48, value, std::chars_format::fixed, decimals).ptr;
                *at++ = ' ';
            }
            benchmark::DoNotOptimize(text.data());
            seconds[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        }
    }
    const double numbers = static_cast<double>(state.iterations()) * static_cast<double>(values.size());
    state.counters["exact_ns"] = 1e9 * seconds[0] / numbers;
    state.counters["to_chars_ns"] = 1e9 * seconds[1] / numbers;
    state.counters["ratio"] = seconds[0] / seconds[1];
}
BENCHMARK(DigitsBesideToChars)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building and writing the single-run file of a converged run with a million points.
void SingleRunFile(benchmark::State& state)
{
    BoundaryValueProblem problem = kProblemOne;
    problem.n = static_cast<int>(state.range(0));
    FiniteDifferenceNewton solver;
    solver.Initialise(problem);
    for (int step = 0; step < 4; ++step)
        solver.Iterate();
    std::vector<ResultPoint> points;
    const std::string path = (std::filesystem::temp_directory_path() / "core_benchmark_lauf.txt").string();
    FileWriter writer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const double maxError = ComputeResultPass(solver, points);
        const std::string text = SingleRunFileText(points, maxError, problem.n);
        writer.ReplaceFiles({{path, text}});
        bytes = text.size();
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(SingleRunFile)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Berechne" without a window: a fresh run engine, the numerics, the step log and
// the file.
void ComputeWithoutWindow(benchmark::State& state)
{
    const std::string base = (std::filesystem::temp_directory_path() / "core_benchmark_compute").string();
    for (auto _ : state)
        if (!RunEngineCommand(EngineCommand::Compute, static_cast<int>(state.range(0)), base))
            state.SkipWithError("the Compute wrote no file");
    std::filesystem::remove(base + ".txt");
}
BENCHMARK(ComputeWithoutWindow)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work as ComputeWithoutWindow at its floor, on every usable processor.
void FloorOfCompute(benchmark::State& state)
{
    static FloorCompute floor(UsableThreadCount());
    const std::string path = (std::filesystem::temp_directory_path() / "core_benchmark_floor.txt").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.Run(static_cast<int>(state.range(0)), path));
    std::filesystem::remove(path);
    state.counters["threads"] = static_cast<double>(floor.Threads());
}
BENCHMARK(FloorOfCompute)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("usable_processors", std::to_string(UsableThreadCount()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
