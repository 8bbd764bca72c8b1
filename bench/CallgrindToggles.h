// Callgrind's switches for counting only part of a run (with --instr-atstart=no); without
// valgrind's headers they do nothing and the run never counts as under valgrind.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define RUNNING_ON_VALGRIND 0
#endif
