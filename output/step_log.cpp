#include "step_log.h"

#include <algorithm>
#include <cmath>

#include "command_texts.h"
#include "number_format.h"
#include "parallel_text.h"
#include "thread_pool.h"

namespace {
// Room beside a vector for the lines of its step: headings, the norm, the length.
constexpr double kStepLinesBytes = 200.0;

// The largest finite magnitude of values[0, count) and, with `copy`, the values
// copied there: for a long vector in slices on the program's pool, which is idle
// between the texts of two vectors, else on this thread. The largest of the
// slices' largest is the same number whatever the slices.
double MeasureAndCopy(const double* values, std::size_t count, double* copy)
{
    return LargestOverSlices(count, [values, copy](std::size_t begin, std::size_t end) {
        if (copy)
            std::copy(values + begin, values + end, copy + begin);
        return LargestMagnitude(values + begin, end - begin);
    });
}
}  // namespace

LogListener& NoLogListener()
{
    static LogListener none;
    return none;
}

double StepLogNumberBytes(int decimals, double largestValue)
{
    const double effectiveDecimals = decimals < 0 ? 6.0 : static_cast<double>(decimals);
    const double bound = static_cast<double>(FixedTextBound(std::isfinite(largestValue) ? largestValue : 0.0, decimals));
    return std::max(effectiveDecimals + 8.0, bound + 1.0);
}

double LargestMagnitude(const double* values, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        if (std::isfinite(values[i]) && std::fabs(values[i]) > largest)
            largest = std::fabs(values[i]);
    return largest;
}

StepLog::StepLog(std::string& text, int decimals, double room, double limit, LogListener& listener)
    : text_(text), decimals_(decimals), room_(room), limit_(limit), listener_(listener)
{
}

std::string& StepLog::Room()
{
    if (fresh_ && !cleared_) {
        cleared_ = true;
        if (static_cast<double>(text_.capacity()) < room_) {
            std::string().swap(text_);
            text_.reserve(static_cast<std::size_t>(room_));
        }
        text_.clear();
    }
    return text_;
}

std::string& StepLog::Text()
{
    Finish();
    return Room();
}

void StepLog::Finish()
{
    WriteHeldCorrection();
    placed_.Finish();
    if (toleranceStep_ != 0) {
        AppendToleranceReached(Room(), toleranceStep_);
        toleranceStep_ = 0;
        unpublished_ = true;
    }
    if (unpublished_)
        Publish();
}

void StepLog::Publish()
{
    placed_.Finish();
    Room();
    unpublished_ = false;
    listener_.LogChanged(text_, fresh_);
    fresh_ = false;
}

// Whether vectors of `length` entries are written alongside the numerics: the
// copies fit the pool's room, beside its chunk buffers or else in their place
// (the step log needs none of them).
bool StepLog::Alongside(int length)
{
    if (!pool_ || static_cast<std::size_t>(length) < kParallelTextThreshold || SharedThreadPoolThreads() < 2)
        return false;
    const double copies = std::max(2.0 * static_cast<double>(length) * sizeof(double),
                                   static_cast<double>(pool_->CopyBytes()));
    if (copies > poolRoom_)
        return false;
    if (static_cast<double>(pool_->KeptBytes() - pool_->CopyBytes()) + copies > poolRoom_)
        pool_->ReleaseChunkBuffers();
    return true;
}

void StepLog::WriteSegments(std::vector<PlacedNumbers::Segment> segments, bool alongside)
{
    placed_.Start(Room(), std::move(segments), decimals_);
    if (!alongside)
        placed_.Finish();
    unpublished_ = true;
}

PlacedNumbers::Segment StepLog::CorrectionSegment(const double* correction, int length, double norm) const
{
    const int decimals = decimals_;
    return {[](std::string& text) { AppendCorrectionHeading(text); },
            [norm, decimals, length](std::string& text) { AppendStepEnd(text, norm, decimals, length); }, correction,
            static_cast<std::size_t>(length)};
}

void StepLog::WriteHeldCorrection()
{
    if (!correctionHeld_)
        return;
    correctionHeld_ = false;
    heldBytes_ = 0.0;
    WriteSegments({CorrectionSegment(correctionCopy_, heldLength_, heldNorm_)}, false);
}

// The limits checked before the run count the numbers as wide as the boundary
// values make them; Newton's method can reach far larger values (with huge
// abscissae, say). Each vector is measured before it is written: beyond the room,
// the log grows while the old and the new room fit the limit together. A
// correction held for the next step's text counts with the most it can take; when
// that does not fit, it is written and the text measured as it is.
bool StepLog::Fits(double largest, int length, double* vectorBytesOut)
{
    placed_.Finish();
    std::string& text = Room();
    lastNumberBytes_ = StepLogNumberBytes(decimals_, largest);
    if (firstNumberBytes_ == 0.0)
        firstNumberBytes_ = lastNumberBytes_;
    const double vectorBytes = static_cast<double>(length) * lastNumberBytes_;
    if (vectorBytesOut)
        *vectorBytesOut = vectorBytes;
    const double needed = static_cast<double>(text.size()) + heldBytes_ + vectorBytes + kStepLinesBytes;
    const double capacity = static_cast<double>(text.capacity());
    if (needed <= capacity)
        return true;
    if (correctionHeld_) {
        WriteHeldCorrection();
        return Fits(largest, length, vectorBytesOut);
    }
    // A string grows to at least twice its room; room for the rest of the step too.
    const double grown = std::max(needed + vectorBytes + kStepLinesBytes, 2.0 * capacity);
    if (capacity + grown > limit_)
        return false;
    text.reserve(static_cast<std::size_t>(grown));
    return true;
}

bool StepLog::EndOversized(long long step)
{
    WriteHeldCorrection();
    // The first vector's width is the boundary values' (or the start's), which
    // the room was counted for.
    oversizedByValues_ = lastNumberBytes_ > firstNumberBytes_ || text_.size() == 0;
    if (oversizedByValues_)
        AppendOversizedRun(Room(), step);
    else
        AppendLogOutgrownRun(Room(), step);
    Publish();
    oversizedStep_ = step;
    return false;
}

bool StepLog::BeforeStep(long long step, const double* approximation, int length)
{
    // The pool is idle from here until the text of this step starts.
    placed_.Finish();
    const bool alongside = Alongside(length);
    double* copy = alongside ? pool_->CopyRoom(0, static_cast<std::size_t>(length)) : nullptr;
    if (!Fits(MeasureAndCopy(approximation, static_cast<std::size_t>(length), copy), length))
        return EndOversized(step);
    std::vector<PlacedNumbers::Segment> segments;
    if (correctionHeld_) {
        correctionHeld_ = false;
        heldBytes_ = 0.0;
        segments.push_back(CorrectionSegment(correctionCopy_, heldLength_, heldNorm_));
    }
    const double* values = alongside ? copy : approximation;
    segments.push_back({[step](std::string& text) { AppendStepHeading(text, step); },
                        [](std::string& text) { text += "\r\n"; }, values, static_cast<std::size_t>(length)});
    WriteSegments(std::move(segments), alongside);
    if (!alongside)
        Publish();
    return true;
}

bool StepLog::AfterStep(long long step, const double* correction, int length, double norm)
{
    // The text of the step's start (and of the last correction) is complete now.
    placed_.Finish();
    if (unpublished_)
        Publish();
    const bool alongside = Alongside(length);
    double* copy = alongside ? pool_->CopyRoom(1, static_cast<std::size_t>(length)) : nullptr;
    double vectorBytes = 0.0;
    if (!Fits(MeasureAndCopy(correction, static_cast<std::size_t>(length), copy), length, &vectorBytes))
        return EndOversized(step);
    if (alongside) {
        correctionCopy_ = copy;
        correctionHeld_ = true;
        heldNorm_ = norm;
        heldLength_ = length;
        heldBytes_ = vectorBytes + kStepLinesBytes + static_cast<double>(FixedTextBound(norm, decimals_));
        return true;
    }
    WriteSegments({CorrectionSegment(correction, length, norm)}, false);
    Publish();
    return true;
}

void StepLog::End(NewtonEnd end, long long steps)
{
    // The last correction is written while the result pass runs (Finish waits).
    const bool alongside = correctionHeld_ && end == NewtonEnd::ToleranceReached;
    if (correctionHeld_) {
        correctionHeld_ = false;
        heldBytes_ = 0.0;
        WriteSegments({CorrectionSegment(correctionCopy_, heldLength_, heldNorm_)}, alongside);
    }
    if (end == NewtonEnd::ToleranceReached)
        toleranceStep_ = steps;
    if (!alongside)
        Finish();
}
