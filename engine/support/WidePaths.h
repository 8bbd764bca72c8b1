// Wider vector paths, chosen at run time: the engine is built for the x86-64 baseline (SSE2)
// that every host machine has, and where the processor has AVX or AVX2 some loops run eight
// samples or lanes a step (the wavetable kernel sixteen taps a step with AVX-512). A wide path
// gives what its SSE path gives, bit for bit: the same operations in the same order, and no FMA
// (fused operations round differently).
//
// Not on Windows, where GCC cannot keep 32-byte vectors aligned on the stack.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define ZARVO_WIDE_PATHS 1

namespace wide_paths {

// Any thread: what the processor has, looked up once per process (before any static object of
// a file that includes this one).
inline const bool hasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
inline const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// AVX-512 with its 256-bit halves (DQ) and its 256-bit forms over all 32 registers (VL), which
// the OS saves: the wavetable kernel's step and the filter lanes' sixteen-lane passes. The
// kernel's step shifts by register (BMI2, which every such processor has). Only where
// VBMI2 comes with it (Ice Lake and AMD's Zen 4 on, which all have VL): the first Intel processors
// with AVX-512 lower the whole core's clock while 512-bit multiplies run, which would cost the
// host more than the wide steps save.
inline const bool hasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
           __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0 &&
           __builtin_cpu_supports("bmi2") != 0;
}();

}  // namespace wide_paths
#endif

// Forces a helper inline into its caller. Sanitizers instrument every forced copy, which took
// minutes per build of the voice's files; there the compiler chooses (the results are the same).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARVO_INLINE inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ZARVO_INLINE inline
#endif
#endif
#ifndef ZARVO_INLINE
#define ZARVO_INLINE [[gnu::always_inline]] inline
#endif
