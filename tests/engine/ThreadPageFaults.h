// Page faults the calling thread has taken so far: a block that touches memory for the first time
// on the audio thread shows here, however fast the machine hides it in time.
#pragma once

#include "framework/core/Sanitizers.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

inline long threadPageFaults() {
#ifdef __linux__
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
#else
    return 0;
#endif
}

// Under a sanitizer every first touch of memory also touches its shadow, which no preparation of
// the engine's own pages reaches: the count says nothing about the engine there.
#ifdef ZARVO_SANITIZED
#define SKIP_PAGE_FAULT_COUNT() GTEST_SKIP() << "a sanitizer's shadow memory faults on first touch"
#else
#define SKIP_PAGE_FAULT_COUNT() static_cast<void>(0)
#endif
