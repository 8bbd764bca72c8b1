// The value arrays of parameter handlers. A program's array (2010 values) is carved from runs of
// whole pages shared by the process, so the hundreds of programs an instance builds cost a page
// fault per run rather than one or two each. Smaller arrays come from the heap. Any thread but
// the audio thread: a lock guards the runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

struct ValueArrayRelease {
    std::size_t count = 0;
    void operator()(std::atomic<float>* values) const;
};
using ValueArray = std::unique_ptr<std::atomic<float>[], ValueArrayRelease>;

// count values, all 0; std::bad_alloc when memory runs out.
ValueArray makeValueArray(std::size_t count);
