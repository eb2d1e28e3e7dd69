// Newton steps of one unknown and of systems at N = 10^6, in one run: the
// one-unknown sweep through the difference rows beside the sweep as it was before
// them (the reference below, kept operation for operation), and typed systems of
// 2 and 4 unknowns beside the typed equation of one. The counter is real
// nanoseconds per point and step (per point: every unknown of it together).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "finite_difference_newton.h"
#include "problem_formulas.h"
#include "system_newton.h"
#include "typed_equation.h"
#include "typed_system.h"

namespace {
constexpr int kPoints = 1000000;
constexpr int kSteps = 4;

// The reference: problem 1's Newton step with the rows and the Crout sweep written
// out in one loop, as the solver had it before its rows came from one place.
double ReferenceStep(int n, double h, double x0, double xn, double* w, double* z, double* u)
{
    using P = problem_formulas::Problem1;
    const double x1 = h + x0, xLast = xn - h, h2 = h + h;
    {
        const double t = (w[2] - w[0]) / h2;
        const double fy = P::Fy(x1, w[1], t), fyp = P::Fyp(x1, w[1], t), f = P::F(x1, w[1], t);
        const double a = (fy * h) * h + 2.0;
        const double b = (fyp * h) * 0.5 - 1.0;
        const double d = -((f * h) * h + (((w[1] + w[1]) - w[2]) - w[0]));
        u[1] = b / a;
        z[1] = d / a;
    }
    double uPrevious = u[1], zPrevious = z[1];
    for (int i = 2; i <= n - 1; ++i) {
        const double x = static_cast<double>(i) * h + x0;
        const double t = (w[i + 1] - w[i - 1]) / h2;
        const double fy = P::Fy(x, w[i], t), fyp = P::Fyp(x, w[i], t), f = P::F(x, w[i], t);
        const double a = (fy * h) * h + 2.0;
        const double b = (fyp * h) * 0.5 - 1.0;
        const double c = -1.0 - (fyp * h) * 0.5;
        const double d = -((f * h) * h + (((w[i] + w[i]) - w[i + 1]) - w[i - 1]));
        const double l = a - c * uPrevious;
        uPrevious = b / l;
        zPrevious = (d - c * zPrevious) / l;
        u[i] = uPrevious;
        z[i] = zPrevious;
    }
    {
        const double t = (w[n + 1] - w[n - 1]) / h2;
        const double fy = P::Fy(xLast, w[n], t), fyp = P::Fyp(xLast, w[n], t), f = P::F(xLast, w[n], t);
        const double a = (fy * h) * h + 2.0;
        const double c = -1.0 - (fyp * h) * 0.5;
        const double d = -((f * h) * h + (((w[n] + w[n]) - w[n - 1]) - w[n + 1]));
        z[n] = (d - c * z[n - 1]) / (a - c * u[n - 1]);
    }
    double* const v = z;
    v[0] = v[n + 1] = 0.0;
    w[n] = v[n] + w[n];
    double largest = std::fabs(v[n]), next = v[n];
    for (int i = n - 1; i >= 2; --i) {
        next = z[i] - u[i] * next;
        v[i] = next;
        w[i] = next + w[i];
        largest = std::fabs(next) > largest ? std::fabs(next) : largest;
    }
    v[1] = z[1] - u[1] * next;
    w[1] = v[1] + w[1];
    return std::fabs(v[1]) > largest ? std::fabs(v[1]) : largest;
}

void PerPointAndStep(benchmark::State& state)
{
    state.counters["ns_per_point_step"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSteps * kPoints, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const BoundaryValueProblem kProblemOne{1, kPoints, 1, 17, 3, 14.333333333333334};

void OneUnknownReference(benchmark::State& state)
{
    FiniteDifferenceNewton start;
    start.Initialise(kProblemOne);
    const double h = start.StepWidth();
    std::vector<double> w, z(kPoints + 2), u(kPoints + 2);
    for (auto _ : state) {
        state.PauseTiming();
        w.assign(start.Approximation(), start.Approximation() + kPoints + 2);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            benchmark::DoNotOptimize(ReferenceStep(kPoints, h, 1.0, 3.0, w.data(), z.data(), u.data()));
    }
    PerPointAndStep(state);
}
BENCHMARK(OneUnknownReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneUnknown(benchmark::State& state)
{
    FiniteDifferenceNewton solver;
    for (auto _ : state) {
        state.PauseTiming();
        solver.Initialise(kProblemOne);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            benchmark::DoNotOptimize(solver.Iterate());
    }
    PerPointAndStep(state);
}
BENCHMARK(OneUnknown)->Unit(benchmark::kMillisecond)->UseRealTime();

// A typed equation of one unknown, with a condition at each end as the systems
// have them.
void TypedOneUnknown(benchmark::State& state)
{
    const auto typed = formulas::CompileTypedEquation(
        formulas::TypedEquationTexts("-y*y' + sin(x) + 1", "", "y = 0", "y' = 1"));
    BoundaryValueProblem problem{kOwnEquationProblem, kPoints, 0.0, 0.0, 1.0, 1.0, typed.formulas.get()};
    FiniteDifferenceNewton solver;
    for (auto _ : state) {
        state.PauseTiming();
        solver.Initialise(problem);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            benchmark::DoNotOptimize(solver.Iterate());
    }
    PerPointAndStep(state);
}
BENCHMARK(TypedOneUnknown)->Unit(benchmark::kMillisecond)->UseRealTime();

// Coupled pairs of the same kind: u_k'' = -u_k·u_{k+1}' + sin(x) + 1, cyclically.
void TypedSystem(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    const char* const names[] = {"a", "b", "c", "d"};
    formulas::TypedSystemTexts texts;
    for (int k = 0; k < m; ++k) {
        const std::string name = names[k], next = names[(k + 1) % m];
        if (k > 0) {
            texts.unknowns += ", ";
            for (std::string* part : {&texts.equation, &texts.left, &texts.right})
                *part += "; ";
        }
        texts.unknowns += name;
        texts.equation += "-" + name + "*" + next + "' + sin(x) + 1";
        texts.left += name + " = 0";
        texts.right += name + "' = 1";
    }
    const auto system = formulas::CompileTypedSystem(texts);
    if (!system.formulas) {
        state.SkipWithError("system refused");
        return;
    }
    SystemNewton solver;
    for (auto _ : state) {
        state.PauseTiming();
        solver.Initialise({kPoints, 0.0, 1.0, system.formulas.get()});
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            benchmark::DoNotOptimize(solver.Iterate());
    }
    PerPointAndStep(state);
}
BENCHMARK(TypedSystem)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
