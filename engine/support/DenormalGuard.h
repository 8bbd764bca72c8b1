// Flush-to-zero for the recursive effects: while one is alive, results and inputs below the
// normal float range count as zero, so decaying feedback never slows into denormal arithmetic.
// Restores the caller's mode when it ends, so guards nest.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
        // Writing the register stalls the pipeline, and under the engine the mode is set for
        // the whole block already: only a change writes it.
        saved_ = _mm_getcsr();
        const unsigned wanted = static_cast<unsigned>(saved_) | kFlushToZero | kDenormalsAreZero;
        changed_ = wanted != saved_;
        if (changed_) _mm_setcsr(wanted);
#elif defined(__aarch64__)
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr |= kFlushToZeroArm;
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
    }
    ~ScopedFlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
        if (changed_) _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    static constexpr uint64_t kFlushToZeroArm = uint64_t{1} << 24;
    uint64_t saved_ = 0;
    bool changed_ = true;
};
