#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "command_texts.h"
#include "number_format.h"
#include "parallel_text.h"
#include "placed_numbers.h"
#include "step_log.h"
#include "thread_pool.h"

namespace {
// Values whose texts differ in length: signs, magnitudes from 1e-9 to 1e25,
// numbers just below a power of ten, infinities and NaN.
double Value(std::size_t i, double scale = 1.0)
{
    switch (i % 13) {
    case 3:
        return -std::numeric_limits<double>::infinity();
    case 7:
        return std::numeric_limits<double>::quiet_NaN();
    case 11:
        return 9.9999996 * scale;
    default:
        return std::sin(static_cast<double>(i)) * std::pow(10.0, static_cast<double>(i % 35) - 9) * scale;
    }
}

std::vector<double> Values(std::size_t count, double scale = 1.0)
{
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = Value(i, scale);
    return values;
}

std::string VectorText(const std::vector<double>& values, int decimals)
{
    std::string text;
    for (double value : values)
        text += FormatFixed(value, decimals) + " ";
    return text;
}

// Hears every publication and keeps the last text it was shown.
class SeenLog : public LogListener {
public:
    void LogChanged(const std::string& log, bool replaced) override
    {
        seen = log;
        replacedFirst = calls++ == 0 ? replaced : replacedFirst;
    }
    std::string seen;
    int calls = 0;
    bool replacedFirst = false;
};
}  // namespace

// Rows written in place are the text of one loop: heads and tails in order, short
// and long rows, into a text that holds something already, twice into the same
// string, with the caller busy meanwhile.
TEST(PlacedNumbers, WritesTheTextOfOneLoop)
{
    const std::vector<double> longRow = Values(150001), shortRow = Values(17), otherRow = Values(70000, 1e-3);
    PlacedNumbers placed;
    std::string text = "vorher|";
    std::string expected = text;
    for (int round = 0; round < 2; ++round) {
        text.reserve(text.size() + 40 * (longRow.size() + shortRow.size() + otherRow.size()));
        placed.Start(text,
                     {{[](std::string& t) { t += "A: "; }, [](std::string& t) { t += "\r\n"; }, longRow.data(),
                       longRow.size()},
                      {nullptr, [](std::string& t) { t += "|kurz|"; }, shortRow.data(), shortRow.size()},
                      {[](std::string& t) { t += "B: "; }, nullptr, otherRow.data(), otherRow.size()}},
                     5);
        double busy = 0.0;
        for (int i = 0; i < 100000; ++i)
            busy += std::sqrt(static_cast<double>(i));
        placed.Finish();
        EXPECT_FALSE(placed.Running());
        EXPECT_GT(busy, 0.0);
        expected += "A: " + VectorText(longRow, 5) + "\r\n" + VectorText(shortRow, 5) + "|kurz|" + "B: " +
                    VectorText(otherRow, 5);
        ASSERT_EQ(text, expected) << "round " << round;
    }
}

// The text is the pool's job beside the main one: while another text holds that
// slot, it is written on the calling thread; while a job holds the main slot (the
// numerics), on the pool beside it. Either way it is the same text.
TEST(PlacedNumbers, WithThePoolTakenWritesOnTheCallingThread)
{
    const std::vector<double> row = Values(100000);
    {
        const ThreadPool::Lease other(SharedThreadPool(), ThreadPool::Slot::Beside);
        PlacedNumbers placed;
        std::string text;
        text.reserve(40 * row.size());
        placed.Start(text, {{nullptr, nullptr, row.data(), row.size()}}, 12);
        EXPECT_FALSE(placed.Running());
        EXPECT_EQ(text, VectorText(row, 12));
    }
    if (SharedThreadPoolThreads() < 2)
        return;
    ThreadPool& pool = SharedThreadPool();
    const ThreadPool::Lease numerics(pool);
    ASSERT_TRUE(numerics.Held());
    // A main job that runs until the text beside it is complete: both jobs run at once.
    std::atomic<bool> textDone{false};
    PlacedNumbers placed;
    std::string text;
    text.reserve(40 * row.size());
    pool.Start(1, [&](std::size_t) {
        while (!textDone.load())
            std::this_thread::yield();
    });
    placed.Start(text, {{nullptr, nullptr, row.data(), row.size()}}, 12);
    EXPECT_TRUE(placed.Running());
    placed.Finish();
    textDone.store(true);
    pool.Wait();
    EXPECT_EQ(text, VectorText(row, 12));
}

namespace {
// A Newton run played to a step log: the "numerics" overwrite each vector as soon
// as the log has had it, as the solver's next step does. The values grow by
// `growth` per step, so that a small limit stops the run at some step.
struct PlayedRun {
    std::string text, seen;
    long long oversizedStep = 0;
    bool replacedFirst = false;
};

PlayedRun Play(bool alongside, std::size_t length, long long steps, bool converges, double growth, double room,
               double limit)
{
    std::string text = "der Text von vorher";
    SeenLog listener;
    PlayedRun played;
    {
        StepLog log(text, 6, room, limit, listener);
        TextPool pool(1);  // only its copies serve; the texts are written on the program's pool
        if (alongside)
            log.WriteAlongside(pool, 1e12);
        std::vector<double> approximation(length), correction(length);
        NewtonEnd end = converges ? NewtonEnd::ToleranceReached : NewtonEnd::StepsExhausted;
        long long step = 1;
        for (; step <= steps; ++step) {
            const double scale = std::pow(growth, static_cast<double>(step));
            approximation = Values(length, scale);
            if (!log.BeforeStep(step, approximation.data(), static_cast<int>(length))) {
                end = NewtonEnd::Stopped;
                --step;
                break;
            }
            approximation.assign(length, -1.0);
            correction = Values(length, 1e-3 * scale);
            if (!log.AfterStep(step, correction.data(), static_cast<int>(length), 1e-3 * scale)) {
                end = NewtonEnd::Stopped;
                break;
            }
            correction.assign(length, 7.0);
        }
        log.End(end, std::min(step, steps));
        log.Finish();
        played.oversizedStep = log.OversizedStep();
    }
    played.text = text;
    played.seen = listener.seen;
    played.replacedFirst = listener.replacedFirst;
    return played;
}
}  // namespace

// The log written alongside the numerics is the one written step by step: when
// the run converges, when it runs out of steps, and when its values outgrow the
// limit before a step or after one; the listener hears the whole text, the first
// time as a new one.
TEST(StepLog, WrittenAlongsideIsTheLogWrittenStepByStep)
{
    constexpr std::size_t kLength = 40000;
    const double perStep = 2.0 * kLength * StepLogNumberBytes(6, 1e3) + 400.0;
    struct Case {
        const char* name;
        long long steps;
        bool converges;
        double growth, limit;
        bool oversized;
    } cases[] = {
        {"converges", 3, true, 1.0, 1e12, false},
        {"runs out of steps", 4, false, 1.0, 1e12, false},
        {"outgrows the limit", 6, false, 1e6, 4.0 * perStep, true},
        {"outgrows a larger limit", 6, false, 1e6, 9.0 * perStep, true},
        {"outgrows it after a step", 6, false, 1e6, 6.2 * perStep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayedRun stepByStep = Play(false, kLength, c.steps, c.converges, c.growth, perStep, c.limit);
        const PlayedRun alongside = Play(true, kLength, c.steps, c.converges, c.growth, perStep, c.limit);
        EXPECT_EQ(alongside.text == stepByStep.text, true);
        EXPECT_EQ(alongside.oversizedStep, stepByStep.oversizedStep);
        EXPECT_EQ(alongside.oversizedStep > 0, c.oversized);
        EXPECT_EQ(alongside.seen == alongside.text, true);
        EXPECT_TRUE(alongside.replacedFirst);
    }
    // The text itself, for the run that converges.
    std::string expected;
    for (long long step = 1; step <= 3; ++step) {
        AppendStepHeading(expected, step);
        expected += VectorText(Values(kLength), 6) + "\r\n";
        AppendCorrectionHeading(expected);
        expected += VectorText(Values(kLength, 1e-3), 6);
        AppendStepEnd(expected, 1e-3, 6, static_cast<int>(kLength));
    }
    AppendToleranceReached(expected, 3);
    EXPECT_EQ(Play(true, kLength, 3, true, 1.0, perStep, 1e12).text == expected, true);
}
