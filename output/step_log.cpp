#include "step_log.h"

#include <algorithm>
#include <cmath>

#include "command_texts.h"
#include "number_format.h"

namespace {
// Room beside a vector for the lines of its step: headings, the norm, the length.
constexpr double kStepLinesBytes = 200.0;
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

std::string& StepLog::Text()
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

void StepLog::Publish()
{
    Text();
    listener_.LogChanged(text_, fresh_);
    fresh_ = false;
}

// The limits checked before the run count the numbers as wide as the boundary
// values make them; Newton's method can reach far larger values (with huge
// abscissae, say). Each vector is measured before it is written: beyond the room,
// the log grows while the old and the new room fit the limit together.
bool StepLog::Fits(const double* values, int length)
{
    std::string& text = Text();
    const double vectorBytes = static_cast<double>(length) *
                               StepLogNumberBytes(decimals_, LargestMagnitude(values, static_cast<std::size_t>(length)));
    const double needed = static_cast<double>(text.size()) + vectorBytes + kStepLinesBytes;
    const double capacity = static_cast<double>(text.capacity());
    if (needed <= capacity)
        return true;
    // A string grows to at least twice its room; room for the rest of the step too.
    const double grown = std::max(needed + vectorBytes + kStepLinesBytes, 2.0 * capacity);
    if (capacity + grown > limit_)
        return false;
    text.reserve(static_cast<std::size_t>(grown));
    return true;
}

bool StepLog::EndOversized(long long step)
{
    AppendOversizedRun(Text(), step);
    Publish();
    oversizedStep_ = step;
    return false;
}

bool StepLog::BeforeStep(long long step, const double* approximation, int length)
{
    if (!Fits(approximation, length))
        return EndOversized(step);
    AppendStepHeading(text_, step);
    AppendVector(text_, approximation, length - 2, decimals_);
    text_ += "\r\n";
    Publish();
    return true;
}

bool StepLog::AfterStep(long long step, const double* correction, int length, double norm)
{
    if (!Fits(correction, length))
        return EndOversized(step);
    AppendCorrectionHeading(text_);
    AppendVector(text_, correction, length - 2, decimals_);
    AppendStepEnd(text_, norm, decimals_, length);
    Publish();
    return true;
}

void StepLog::End(NewtonEnd end, long long steps)
{
    if (end != NewtonEnd::ToleranceReached)
        return;
    AppendToleranceReached(Text(), steps);
    Publish();
}
