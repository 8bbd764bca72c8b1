/*
 * Gets zero-filled pages straight from the system, hands them back, and can fault them in ahead of
 * use.
 */
#include "engine/ZeroedPages.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

void* allocateZeroedPages(std::size_t bytes) {
#ifdef _WIN32
    void* pages = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages) throw std::bad_alloc();
#else
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    if (pages == MAP_FAILED) throw std::bad_alloc();
#endif
    return pages;
}

void populatePages(const void* start, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    if (!start || bytes == 0) return;
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise wants a page-aligned start: with 4096-byte pages 0x1234 becomes 0x1000, and the
    // length grows to match.
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(pageSize - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);  // a refusal leaves the pages for later
#else
    (void)start;
    (void)bytes;
#endif
}

void freeZeroedPages(void* pages, std::size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}
