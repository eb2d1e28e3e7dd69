// A turning point located on N, 2N and 4N steps beside Start of the same sizes,
// and Eigenwert beside Berechne, in one run each. Real time, the median of the
// iterations' ratios.
//
// Turning point: Bratu's y'' = -lambda*exp(y) on [0, 1], its turning point found
// by a Fortsetzung at N = 1000; the extended system then on 1000, 2000 and 4000
// steps (ExtrapolateTurningPoint, as Fortsetzung does at each turning point) beside
// one Start of Bratu at lambda = 3 with N = 1000 (its runs on the same sizes, with
// their step logs and files). Target: at most 3 Starts.
// Eigenwert: y'' = -lambda*(1 + x)*y, y(0) = y(1) = 0, its second eigenvalue at
// N = 10^4 (grids of 10^4, 2·10^4 and 4·10^4 steps, its log and file) beside one
// Berechne of y'' = -lambda*(1 + x)*y + 1 at lambda = 1 with N = 10^4 (its step
// log and file). Target: at most 2 Berechne.
#include <benchmark/benchmark.h>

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
#include "solution_curve.h"

namespace {
using Clock = std::chrono::steady_clock;
double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

constexpr int kTurnN = 1000;
constexpr int kEigenN = 10000;
constexpr double kTurnTarget = 3.0;
constexpr double kEigenTarget = 2.0;

const std::string& Base()
{
    static const std::string base = (std::filesystem::temp_directory_path() / "event_benchmark").string();
    return base;
}

std::optional<RunSettings> Settings(const std::string& lines)
{
    const ExerciseReading reading = ParseExercise("Funktion = 6\nX0 = 0\nXn = 1\nY0 = 0\nYn = 0\nTOL = 1e-10\n"
                                                  "ITMAX = 30\nAusgabe = " + Base() + "\n" + lines);
    if (!reading.exercise)
        return std::nullopt;
    return ReadExerciseSettings(*reading.exercise).settings;
}

// Times ExtrapolateTurningPoint at the curve's turning point, then stops the curve.
class TimeTheLimit final : public CurveObserver {
public:
    void TurningPoint(double, double, const TurningPointSystem* located) override
    {
        if (!located)
            return;
        const auto start = Clock::now();
        limit = ExtrapolateTurningPoint(*located, kTurnN, 1e-10, kTurningPointNewtonSteps);
        milliseconds = Ms(Clock::now() - start);
        done = true;
    }
    bool Point(const CurvePoint&, const double*, int) override { return !done; }
    TurningPointLimit limit;
    double milliseconds = 0.0;
    bool done = false;
};

std::optional<double> turnRatio, eigenRatio;

void TurningPointBesideStart(benchmark::State& state)
{
    const std::optional<RunSettings> curve =
        Settings("DGL = -lambda*exp(y)\nN = " + std::to_string(kTurnN) + "\nParameter = lambda = 0\n");
    const std::optional<RunSettings> start =
        Settings("DGL = -lambda*exp(y)\nN = " + std::to_string(kTurnN) + "\nParameter = lambda = 3\n");
    if (!curve || !start) {
        state.SkipWithError("the exercise was refused");
        return;
    }
    BenchServices services;
    RunEngine engine(services, services);
    // The curve's start at 0 is y = 0.
    const std::vector<double> zero(static_cast<std::size_t>(kTurnN) + 2, 0.0);
    std::vector<double> limits, starts, ratios;
    double value = 0.0, estimate = 0.0;
    bool ran = true;
    for (auto _ : state) {
        CurveProblem problem = OnTheGrid<CurveProblem>(*curve);
        problem.formulas = curve->formulas->Parametrised();
        problem.from = 0.0;
        problem.to = 3.6;
        problem.tol = 1e-10;
        SolutionCurve solution;
        TimeTheLimit observer;
        ran = ran && solution.Initialise(problem, zero.data(), 0.0, 0.0, 1);
        solution.Follow(observer);
        ran = ran && observer.done && observer.limit.located;
        value = observer.limit.limit;
        estimate = observer.limit.estimate;

        const auto begin = Clock::now();
        const ExtrapolationOutcome& extrapolated = engine.Extrapolate(engine.AdmitExtrapolation(*start));
        const double startMs = Ms(Clock::now() - begin);
        ran = ran && extrapolated.end == ExtrapolationOutcome::End::FilesWritten;
        limits.push_back(observer.milliseconds);
        starts.push_back(startMs);
        ratios.push_back(observer.milliseconds / startMs);
    }
    if (!ran) {
        state.SkipWithError("no turning point extrapolated, or Start failed");
        return;
    }
    turnRatio = Median(ratios);
    state.counters["limit_ms"] = Median(limits);
    state.counters["start_ms"] = Median(starts);
    state.counters["ratio"] = *turnRatio;
    state.counters["lambda_star"] = value;
    state.counters["estimate"] = estimate;
}
BENCHMARK(TurningPointBesideStart)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void EigenvalueBesideBerechne(benchmark::State& state)
{
    const std::string n = "N = " + std::to_string(kEigenN) + "\n";
    const std::optional<RunSettings> eigen =
        Settings("DGL = -lambda*(1 + x)*y\n" + n + "Parameter = lambda = 1\nEigenwert = 2\n");
    const std::optional<RunSettings> single = Settings("DGL = -lambda*(1 + x)*y + 1\n" + n + "Parameter = lambda = 1\n");
    if (!eigen || !single) {
        state.SkipWithError("the exercise was refused");
        return;
    }
    BenchServices services;
    RunEngine engine(services, services);
    std::vector<double> eigens, berechnes, ratios;
    double value = 0.0;
    bool ran = true;
    for (auto _ : state) {
        auto start = Clock::now();
        const EigenvalueOutcome& found = engine.Eigenvalue(engine.AdmitEigenvalue(*eigen));
        const double eigenMs = Ms(Clock::now() - start);
        ran = ran && found.end == EigenvalueOutcome::End::Found && found.fileWritten;
        value = found.limit;
        start = Clock::now();
        const ComputeOutcome& computed = engine.Compute(engine.AdmitCompute(*single));
        const double berechneMs = Ms(Clock::now() - start);
        ran = ran && computed.run.Converged() && computed.run.FileWritten();
        eigens.push_back(eigenMs);
        berechnes.push_back(berechneMs);
        ratios.push_back(eigenMs / berechneMs);
    }
    if (!ran) {
        state.SkipWithError("the eigenvalue was not found, or Berechne failed");
        return;
    }
    eigenRatio = Median(ratios);
    state.counters["eigenwert_ms"] = Median(eigens);
    state.counters["berechne_ms"] = Median(berechnes);
    state.counters["ratio"] = *eigenRatio;
    state.counters["lambda2"] = value;
}
BENCHMARK(EigenvalueBesideBerechne)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    const int status =
        RunBenchmarksAndRemoveFiles(argc, argv, Base(), {".txt", "_1.txt", "_2.txt", "_3.txt", "_eigen.txt"});
    if (turnRatio)
        std::printf("\nTurning point on N, 2N, 4N (N = %d) / Start at N = %d: %.2f  %s (target <= %.0f)\n", kTurnN,
                    kTurnN, *turnRatio, *turnRatio <= kTurnTarget ? "met" : "MISSED", kTurnTarget);
    if (eigenRatio)
        std::printf("Eigenwert at N = %d / Berechne at N = %d: %.2f  %s (target <= %.0f)\n", kEigenN, kEigenN,
                    *eigenRatio, *eigenRatio <= kEigenTarget ? "met" : "MISSED", kEigenTarget);
    return status;
}
