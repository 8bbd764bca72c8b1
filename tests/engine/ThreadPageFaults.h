// Page faults the calling thread has taken so far: a block that touches memory for the first time
// on the audio thread shows here, however fast the machine hides it in time.
#pragma once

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
