// Memory that starts at zero without being written: pages fresh from the system stay out of the
// process's resident set until they are first written, so effect objects and their lines kept
// as spares (or in slots that never run them) cost address space rather than memory, and take
// no time to clear. Thread that builds the objects, never the audio thread.
#pragma once

#include <cstddef>
#include <cstring>

// Straight from the system: the heap would hand back used memory that must be cleared first.
// std::bad_alloc when memory runs out.
void* allocateZeroedPages(std::size_t bytes);
void freeZeroedPages(void* pages, std::size_t bytes);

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

private:
    std::size_t bytes_;
    float* data_;
};
