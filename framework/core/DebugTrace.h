// The trace hook: called at points of interest with a printf-style format; does nothing in
// this build. Any thread.
#pragma once

inline void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void debugTrace(const char*, ...) {}
