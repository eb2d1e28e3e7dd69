/*
 * Serves both clock methods from the Windows performance counter, whose count differences become
 * seconds when divided by the frequency.
 */
#include "dialog_services.h"

#include <windows.h>

// The performance counter: its own frequency, read once.
std::int64_t SystemFilesAndClock::CounterFrequency() const
{
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        // A failed query gives 1, so a division by the frequency stays defined.
        return ::QueryPerformanceFrequency(&value) ? static_cast<std::int64_t>(value.QuadPart) : 1;
    }();
    return frequency;
}

std::int64_t SystemFilesAndClock::CounterValue() const
{
    LARGE_INTEGER value;
    ::QueryPerformanceCounter(&value);
    return static_cast<std::int64_t>(value.QuadPart);
}
