// Memory that starts at zero without being written: pages fresh from the system stay out of the
// process's resident set until they are first written, so effect objects and their lines kept
// as spares (or in slots that never run them) cost address space rather than memory, and take
// no time to clear. Thread that builds the objects, never the audio thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

// Straight from the system: the heap would hand back used memory that must be cleared first.
// std::bad_alloc when memory runs out.
void* allocateZeroedPages(std::size_t bytes);
void freeZeroedPages(void* pages, std::size_t bytes);
// Any thread but the audio thread, also while that one uses the memory: the system maps the pages
// under [start, start + bytes) now, leaving what they hold as it is, so that their first use
// takes no page fault (a few tens of microseconds each). Where the system offers no such call
// (before Linux 5.14, Windows), nothing happens and the pages come in as they are first used.
void populatePages(const void* start, std::size_t bytes);

// A float array on such pages.
class ZeroedFloats {
public:
    explicit ZeroedFloats(std::size_t count)
        : bytes_(count * sizeof(float)), data_(static_cast<float*>(allocateZeroedPages(bytes_))) {}
    ~ZeroedFloats() { freeZeroedPages(data_, bytes_); }
    ZeroedFloats(const ZeroedFloats&) = delete;
    ZeroedFloats& operator=(const ZeroedFloats&) = delete;

    float* data() const { return data_; }
    void clear() { std::memset(data_, 0, bytes_); }
    // See populatePages: the first `count` floats (at most all of them).
    void populate(std::size_t count) const { populatePages(data_, std::min(count * sizeof(float), bytes_)); }

private:
    std::size_t bytes_;
    float* data_;
};
