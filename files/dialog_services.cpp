/*
 * Reads the steady clock in nanoseconds, which fixes the frequency at 10^9 counts per second.
 */
#include "dialog_services.h"

#include <chrono>

std::int64_t SystemFilesAndClock::CounterFrequency() const { return 1000000000; }

std::int64_t SystemFilesAndClock::CounterValue() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
