// Fortsetzung beside Berechne, in one run: Bratu's problem y'' = -lambda*exp(y),
// y(0) = y(1) = 0 at N = 10^4 interior points, a continuation from lambda = 0
// towards 3.6 followed for its 200 points (its largest number; it turns near 3.51
// and comes back along the upper branch) beside 200 plain Berechne of the same
// size through the engine. Both write their files and logs as the program does;
// each iteration times both, one after the other, and the figure is the median of
// the iterations' ratios. The continuation reuses each point as the start of the
// next, so it may cost at most 1.5 times the 200 Berechne. Real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "exercise_file.h"
#include "exercise_settings.h"
#include "run_engine.h"

namespace {
constexpr int kN = 10000;
constexpr long long kPoints = 200;
constexpr int kBerechneRuns = 200;
constexpr double kTarget = 1.5;
// Berechne solves Bratu's problem at this lambda from the straight line: a value
// inside the range the curve follows, where the lower solution takes Newton steps
// like a point of the curve's start.
constexpr const char* kBerechneParameter = "lambda = 1";

using Clock = std::chrono::steady_clock;

const std::string& Base()
{
    static const std::string base = (std::filesystem::temp_directory_path() / "continuation_benchmark").string();
    return base;
}

// The exercise's settings, as the runner reads its file: entry 6 with Bratu's
// equation, the parameter and the range.
std::optional<RunSettings> BratuSettings(const std::string& parameter)
{
    const std::string text = "Funktion = 6\nDGL = -lambda*exp(y)\nExakt =\nX0 = 0\nXn = 1\nY0 = 0\nYn = 0\nN = " +
                             std::to_string(kN) + "\nTOL = 1e-10\nITMAX = 20\nAusgabe = " + Base() +
                             "\nParameter = " + parameter + "\nFortsetzung = 0 bis 3.6\n";
    const ExerciseReading reading = ParseExercise(text);
    if (!reading.exercise)
        return std::nullopt;
    return ReadExerciseSettings(*reading.exercise).settings;
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

std::optional<double> ratioFigure;

void ContinuationBesideBerechne(benchmark::State& state)
{
    const std::optional<RunSettings> curve = BratuSettings("lambda = 0");
    const std::optional<RunSettings> single = BratuSettings(kBerechneParameter);
    if (!curve || !single) {
        state.SkipWithError("the exercise was refused");
        return;
    }
    BenchServices services;
    RunEngine engine(services, services);
    std::vector<double> continuations, berechnes, ratios;
    std::size_t points = 0, turningPoints = 0;
    CurvePoint last;
    long long curveSteps = 0, berechneSteps = 0;
    bool ran = true;
    for (auto _ : state) {
        auto start = Clock::now();
        const ContinuationOutcome& outcome = engine.Continue(engine.AdmitContinuation(*curve));
        const double continuation = Ms(Clock::now() - start);
        points = outcome.points.size();
        turningPoints = outcome.turningPoints.size();
        if (!outcome.points.empty())
            last = outcome.points.back();
        curveSteps = 0;
        for (const CurvePoint& point : outcome.points)
            curveSteps += point.steps;
        ran = ran && outcome.fileWritten && static_cast<long long>(points) == kPoints;

        start = Clock::now();
        for (int run = 0; run < kBerechneRuns; ++run) {
            const ComputeOutcome& computed = engine.Compute(engine.AdmitCompute(*single));
            ran = ran && computed.run.Converged() && computed.run.FileWritten();
            berechneSteps = computed.run.steps;
        }
        const double berechne = Ms(Clock::now() - start);
        continuations.push_back(continuation);
        berechnes.push_back(berechne);
        ratios.push_back(continuation / berechne);
    }
    if (!ran) {
        state.SkipWithError("the continuation did not follow 200 points, or a Berechne failed or wrote no file");
        return;
    }
    ratioFigure = Median(ratios);
    state.counters["continuation_ms"] = Median(continuations);
    state.counters["berechne200_ms"] = Median(berechnes);
    state.counters["ratio"] = *ratioFigure;
    state.counters["points"] = static_cast<double>(points);
    state.counters["turning_points"] = static_cast<double>(turningPoints);
    state.counters["last_lambda"] = last.parameter;
    state.counters["last_max_abs"] = last.maxAbs;
    state.counters["corrector_steps_per_point"] = static_cast<double>(curveSteps) / static_cast<double>(points);
    state.counters["berechne_steps"] = static_cast<double>(berechneSteps);
}
BENCHMARK(ContinuationBesideBerechne)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    const int status = RunBenchmarksAndRemoveFiles(argc, argv, Base(), {".txt", "_fortsetzung.txt"});
    if (ratioFigure)
        std::printf("\nFortsetzung of %lld points at N = %d / %d Berechne at N = %d: %.2f  %s (target <= %.1f)\n",
                    kPoints, kN, kBerechneRuns, kN, *ratioFigure, *ratioFigure <= kTarget ? "met" : "MISSED", kTarget);
    return status;
}
