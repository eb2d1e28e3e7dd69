// Genauigkeit 1e-10 on problem 1 from N = 10 beside a single Start on the N it
// chooses, in one run: the whole study (every Start it makes, its file) against
// the one Start a student who knew that N would have made. Real time.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_support.h"
#include "entry_texts.h"
#include "run_engine.h"

namespace {
const std::string& Base()
{
    static const std::string base = (std::filesystem::temp_directory_path() / "accuracy_benchmark").string();
    return base;
}

// Problem 1's default fields with N = n, as the dialog reads them.
RunSettings ProblemOne(int n)
{
    const EntryTexts entry = DefaultEntryTexts(1);
    return ReadRunSettings(1, {std::to_string(n), entry.tol, entry.x0, entry.xn, entry.y0, entry.yn, entry.itmax,
                               kDefaultKomma, Base()})
        .settings;
}

// The N the study chooses (and checks that it reaches the request).
int ChosenSteps()
{
    BenchServices services;
    RunEngine engine(services, services);
    const AccuracyOutcome& outcome = engine.Accuracy(engine.AdmitAccuracy(ProblemOne(10), 1e-10));
    return outcome.end == AccuracyOutcome::End::Reached ? outcome.chosenSteps : 0;
}

void AccuracyStudy(benchmark::State& state)
{
    const RunSettings settings = ProblemOne(10);
    for (auto _ : state) {
        BenchServices services;
        RunEngine engine(services, services);
        if (engine.Accuracy(engine.AdmitAccuracy(settings, 1e-10)).end != AccuracyOutcome::End::Reached)
            state.SkipWithError("the study did not reach 1e-10");
    }
    state.counters["chosen_N"] = ChosenSteps();
}
BENCHMARK(AccuracyStudy)->Unit(benchmark::kMicrosecond)->UseRealTime();

void StartAtTheChosenN(benchmark::State& state)
{
    const int chosen = ChosenSteps();
    if (chosen == 0) {
        state.SkipWithError("the study did not reach 1e-10");
        return;
    }
    const RunSettings settings = ProblemOne(chosen);
    for (auto _ : state) {
        BenchServices services;
        RunEngine engine(services, services);
        if (engine.Extrapolate(engine.AdmitExtrapolation(settings)).end != ExtrapolationOutcome::End::FilesWritten)
            state.SkipWithError("Start wrote no files");
    }
    state.counters["N"] = chosen;
}
BENCHMARK(StartAtTheChosenN)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksAndRemoveFiles(argc, argv, Base(), {".txt", "_1.txt", "_2.txt", "_3.txt", "_genau.txt"});
}
