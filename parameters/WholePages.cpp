#include "parameters/WholePages.h"

#include <cstdint>
#include <new>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#ifdef _WIN32

// Large pages need a privilege that hosts do not hold: plain committed pages.
void* allocateWholePages(std::size_t bytes) {
    void* pages = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages) throw std::bad_alloc();
    return pages;
}

void freeWholePages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

#else

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
std::size_t wholePages(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }
}  // namespace

void* allocateWholePages(std::size_t bytes) {
    // Mapped with a large page to spare, then trimmed to start on a large-page boundary.
    const std::size_t length = wholePages(bytes);
    void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<unsigned char*>(mapped);
    const std::size_t lead = (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
    if (lead > 0) munmap(start, lead);
    munmap(start + lead + length, kLargePage - lead);
    // Only the whole large pages, and only advice: a block's tail stays in 4 KB pages, so that
    // what the block never writes there costs no memory; without transparent large pages the
    // whole block comes in 4 KB pages.
    if (length >= kLargePage) madvise(start + lead, length & ~(kLargePage - 1), MADV_HUGEPAGE);
    return start + lead;
}

void freeWholePages(void* pages, std::size_t bytes) {
    if (pages) munmap(pages, wholePages(bytes));
}

#endif
