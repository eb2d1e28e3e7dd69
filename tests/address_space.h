// A child process's address space lowered to what it uses now and some room,
// where that can hold: AddressSanitizer's shadow takes terabytes of it.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "process_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define SOLVER_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOLVER_UNDER_ASAN 1
#endif
#endif

#ifdef SOLVER_UNDER_ASAN
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can hold"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

// Lowers this (child) process's address space to what it uses now plus `room`.
inline void LimitAddressSpace(double room)
{
    const double used = ReadProcessMemory().addressSpaceUsed;
    const rlimit limit{static_cast<rlim_t>(used + room), static_cast<rlim_t>(used + room)};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
}
