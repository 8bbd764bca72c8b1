// Counts the allocations and releases made while a fuzzer plays the audio thread, through the
// sanitizer's hooks. Counted rather than aborted in the hook: the fuzzer's own reports allocate.
// Per thread: the hooks run on whichever thread allocates, and the engine's own threads (the
// sanitizer allocates as one starts) do not play the audio thread.
#pragma once

#include <sanitizer/allocator_interface.h>

namespace audio_allocations {

inline thread_local bool watching = false;
inline thread_local long count = 0;

inline void onMalloc(const volatile void*, size_t) {
    if (watching) ++count;
}
inline void onFree(const volatile void*) {
    if (watching) ++count;
}

// Once per process, before the first watch.
inline void install() {
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    (void)hooked;
}

}  // namespace audio_allocations
