// The calling thread's CPU time, as a host's meter on its audio thread counts it.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What reading the clock twice costs when nothing runs between: a system call each on some
// machines, over a microsecond on some virtual ones. Timings of single blocks take it off, so
// that a block's time is the plug-in's and not the clock's. The median of many tries.
inline double threadClockCost() {
    static const double cost = [] {
        std::vector<double> tries;
        for (int i = 0; i < 2001; ++i) {
            const double start = threadSeconds();
            tries.push_back(threadSeconds() - start);
        }
        std::sort(tries.begin(), tries.end());
        return tries[tries.size() / 2];
    }();
    return cost;
}

// The thread's CPU time since start (a threadSeconds reading), less the clock's own cost; never
// below zero. The clock is read before its cost is first measured.
inline double threadSecondsSince(double start) {
    const double now = threadSeconds();
    return std::max(0.0, now - start - threadClockCost());
}
