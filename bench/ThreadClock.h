// The calling thread's CPU time, as a host's meter on its audio thread counts it.
#pragma once

#include <time.h>

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
