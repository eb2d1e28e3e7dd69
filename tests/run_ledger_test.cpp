// The ledger against what a run really takes: every allocation of this program is
// counted, and the peak of the live bytes while the engine runs a command must stay
// within the ledger's total for that run. A buffer that a run keeps without a row
// in the ledger makes the peak outgrow it.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "run_engine.h"
#include "typed_equation.h"

namespace {
std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

void* Counted(void* block)
{
    if (!block)
        throw std::bad_alloc();
    const std::size_t live = liveBytes += malloc_usable_size(block);
    for (std::size_t peak = peakBytes.load(); live > peak && !peakBytes.compare_exchange_weak(peak, live);)
        ;
    return block;
}

void Uncounted(void* block) noexcept
{
    if (!block)
        return;
    liveBytes -= malloc_usable_size(block);
    std::free(block);
}
}  // namespace

void* operator new(std::size_t bytes) { return Counted(std::malloc(bytes ? bytes : 1)); }
void* operator new[](std::size_t bytes) { return Counted(std::malloc(bytes ? bytes : 1)); }
void* operator new(std::size_t bytes, std::align_val_t align)
{
    const std::size_t alignment = static_cast<std::size_t>(align);
    return Counted(std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t align) { return operator new(bytes, align); }
// The nothrow forms too (std::stable_sort's buffer takes one): a block that came
// from the library's own new would otherwise reach the counted delete.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    void* block = std::malloc(bytes ? bytes : 1);
    return block ? Counted(block) : nullptr;
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void* operator new(std::size_t bytes, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return operator new(bytes, align);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t align, const std::nothrow_t& tag) noexcept
{
    return operator new(bytes, align, tag);
}
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Uncounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Uncounted(block); }

namespace {
// Files are not kept: the writer takes them and forgets them.
struct Services : Clock, FileSetWriter {
    std::int64_t CounterFrequency() const override { return 1000; }
    std::int64_t CounterValue() const override { return 0; }
    FileWriteResult ReplaceFiles(const std::vector<FileContent>&) override { return {}; }
};

// Problem 1, or its equation typed into the sixth entry.
RunSettings Settings(bool typed, int n)
{
    RunSettings settings = ReadRunSettings(typed ? kOwnEquationProblem : 1,
                                           {std::to_string(n), "1e-8", "1", "3", "17", "14.333333333333334", "10",
                                            "5", "lauf"})
                               .settings;
    if (typed)
        settings.formulas = formulas::CompileTypedEquation("(32 + 2x³ - y*y') / 8", "x² + 16/x").formulas;
    return settings;
}

struct Case {
    const char* name;
    bool typed, extrapolation;
    int n;
    bool continuation = false;
};

// Fortsetzung of Bratu's problem from 0 towards 3.6, through its turning point.
RunSettings ContinuationSettings(int n)
{
    RunSettings settings =
        ReadRunSettings(kOwnEquationProblem, {std::to_string(n), "1e-8", "0", "1", "0", "0", "10", "5", "lauf"})
            .settings;
    formulas::TypedEquationTexts texts("-lambda*exp(y)", "");
    texts.parameterName = "lambda";
    texts.parameterValue = 1.0;
    settings.formulas = formulas::CompileTypedEquation(texts).formulas;
    settings.parameterName = "lambda";
    settings.continuation = ContinuationRange{0.0, 3.6};
    return settings;
}

// Bytes beside the ledger's buffers: the outcome's norms and messages, the file
// names, a typed equation's part spaces, the pool's bookkeeping.
constexpr double kSmallAllocations = 256 * 1024;

}  // namespace

// Runs the command of `c` on a fresh engine and returns the peak of the bytes it
// took beyond those live before it.
double Taken(const Case& c, const RunSettings& settings)
{
    Services services;
    RunEngine engine(services, services);
    // The run admitted, then the bytes counted from its start.
    const auto taken = [](const auto& admission, auto run) {
        EXPECT_FALSE(admission.refusal);
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        EXPECT_TRUE(run(admission));
        return static_cast<double>(peakBytes.load() - before);
    };
    if (c.continuation)
        return taken(engine.AdmitContinuation(settings),
                     [&](const ContinuationAdmission& a) { return engine.Continue(a).fileWritten; });
    if (c.extrapolation)
        return taken(engine.AdmitExtrapolation(settings), [&](const ExtrapolationAdmission& a) {
            return engine.Extrapolate(a).end == ExtrapolationOutcome::End::FilesWritten;
        });
    return taken(engine.AdmitCompute(settings),
                 [&](const ComputeAdmission& a) { return engine.Compute(a).run.FileWritten(); });
}

TEST(RunLedger, NoRunTakesMoreThanItsLedger)
{
    const Case cases[] = {
        {"Berechne, N = 10^3", false, false, 1000},
        {"Berechne, N = 5*10^4 (formatted on the threads)", false, false, 50000},
        {"Berechne, N = 3*10^5", false, false, 300000},
        {"Berechne of a typed equation, N = 2*10^5", true, false, 200000},
        {"Start, N = 5*10^4", false, true, 50000},
        {"Fortsetzung, N = 5*10^4", true, false, 50000, true},
    };
    double poolKept = 0.0;  // what the formatting pool keeps after the runs so far
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunSettings settings = c.continuation ? ContinuationSettings(c.n) : Settings(c.typed, c.n);
        ASSERT_TRUE(!c.typed || settings.formulas);
        const RunLedger ledger(c.continuation ? ContinuationShapeOf(settings) : ShapeOf(settings, c.extrapolation));
        const double points = c.extrapolation ? 4.0 * c.n + 1 : c.n + 2.0;

        // A first run lets the pool's chunk buffers grow to what this run needs;
        // they are all that stays of it, and their row counts them.
        const std::size_t idle = liveBytes.load();
        Taken(c, settings);
        poolKept += static_cast<double>(liveBytes.load() - idle);
        EXPECT_LE(poolKept, ledger.Bytes(KeptBuffer::PoolBuffers, points) + kSmallAllocations);

        // The second run takes every other buffer afresh: within its rows, and
        // close to them, so that a buffer kept without a row shows.
        const double taken = Taken(c, settings);
        const double counted = ledger.Total(points) - ledger.Bytes(KeptBuffer::PoolBuffers, points);
        EXPECT_LE(taken, counted + kSmallAllocations) << "taken " << taken << " of " << counted << " counted";
        EXPECT_GE(taken, 0.95 * counted) << "taken " << taken << " of " << counted << " counted";
    }
}
