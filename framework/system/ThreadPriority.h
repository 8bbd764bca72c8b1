// The worker thread's priority (CThread's index: 0 idle, 1 below normal, 2 normal, 3 above
// normal). POSIX: nice values relative to the starting thread (raising needs privilege).
// Win32: the thread priorities idle (-15), below normal (-1), normal (0) and above normal (1).
#pragma once

#include <cstdint>

// Owner's thread, just before a worker starts: what the worker's priority is relative to.
int32_t currentThreadPriorityBase();
// Worker thread, before its work: applies the index relative to base (normal leaves the
// inherited priority). False when the system refused; the work then runs as it is.
bool applyThreadPriority(int32_t index, int32_t base);
