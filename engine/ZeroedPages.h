// Memory that starts at zero without being written: pages fresh from the system stay out of the
// process's resident set until they are first written, so effect objects and their lines kept
// as spares (or in slots that never run them) cost address space rather than memory, and take
// no time to clear. Thread that builds the objects, never the audio thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

// Straight from the system: the heap would hand back used memory that must be cleared first.
// std::bad_alloc when memory runs out.
inline void* allocateZeroedPages(std::size_t bytes) {
#ifdef _WIN32
    void* pages = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages) throw std::bad_alloc();
#else
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
#endif
    return pages;
}

inline void freeZeroedPages(void* pages, std::size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}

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
