#include "parameters/Pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/core/Sanitizers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

void* allocateZeroedPages(std::size_t bytes) {
#ifdef _WIN32
    void* pages = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!pages) throw std::bad_alloc();
#else
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
#endif
    return pages;
}

void freeZeroedPages(void* pages, std::size_t bytes) {
#ifdef _WIN32
    (void)bytes;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes);
#endif
}

#if defined(MADV_POPULATE_WRITE) && defined(MADV_POPULATE_READ)
namespace {
// The whole pages under [start, start + bytes); a refusal leaves them for later.
void advisePages(const void* start, std::size_t bytes, int advice) {
    if (!start || bytes == 0) return;
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(pageSize - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    madvise(reinterpret_cast<void*>(from), to - from, advice);
}
}  // namespace

void populatePages(const void* start, std::size_t bytes) { advisePages(start, bytes, MADV_POPULATE_WRITE); }

void mapForReading(const void* start, std::size_t bytes) { advisePages(start, bytes, MADV_POPULATE_READ); }
#else
void populatePages(const void*, std::size_t) {}

void mapForReading(const void*, std::size_t) {}
#endif

// Sanitized builds keep these blocks on the heap: the leak checker looks for the pointers an
// instance holds there but not in mapped pages, so an instance kept alive would read as leaked.
#if defined(ZARVO_ADDRESS_SANITIZED)

namespace {
constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kPage = 4096;
std::size_t wholePages(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }
}  // namespace

// From calloc, which maps blocks this large afresh, so they start at zero without being written,
// and on 2 MB pages where the system gives them on advice, as the plain build's are: clearing
// them here and faulting them in 4 KB at a time took a fifth of a sanitized suite that builds
// instances by the hundred. The block a pointer came from is kept just below it.
void* allocateWholePages(std::size_t bytes) {
    const std::size_t length = wholePages(bytes);
    auto* block = static_cast<unsigned char*>(std::calloc(1, length + kLargePage));
    if (!block) throw std::bad_alloc();
    unsigned char* pages = block + kLargePage - reinterpret_cast<std::uintptr_t>(block) % kLargePage;
    std::memcpy(pages - sizeof block, &block, sizeof block);
#if defined(MADV_HUGEPAGE)
    if (length >= kLargePage) madvise(pages, length & ~(kLargePage - 1), MADV_HUGEPAGE);
#endif
    return pages;
}

void freeWholePages(void* pages, std::size_t) {
    if (!pages) return;
    void* block = nullptr;
    std::memcpy(&block, static_cast<unsigned char*>(pages) - sizeof block, sizeof block);
    std::free(block);
}

#elif defined(_WIN32)

// Large pages need a privilege that hosts do not hold: plain zeroed pages.
void* allocateWholePages(std::size_t bytes) { return allocateZeroedPages(bytes); }

void freeWholePages(void* pages, std::size_t bytes) { freeZeroedPages(pages, bytes); }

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

WholePageSlots::~WholePageSlots() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Run& run : runs_)
        if (run.used == 0) freeWholePages(run.pages, runBytes_);
}

void* WholePageSlots::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t perRun = runBytes_ / slotBytes_;
    for (Run& run : runs_) {
        if (!run.freed.empty()) {
            void* slot = run.freed.back();
            run.freed.pop_back();
            ++run.used;
            std::memset(slot, 0, slotBytes_);
            return slot;
        }
        if (run.fresh < perRun) {
            ++run.used;
            return run.pages + slotBytes_ * run.fresh++;
        }
    }
    Run made;
    made.pages = static_cast<unsigned char*>(allocateWholePages(runBytes_));
    try {
        made.freed.reserve(perRun);
        runs_.push_back(std::move(made));
    } catch (...) {
        freeWholePages(made.pages, runBytes_);
        throw;
    }
    Run& run = runs_.back();
    run.used = run.fresh = 1;
    return run.pages;
}

void WholePageSlots::give(void* slot) {
    if (!slot) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto* address = static_cast<unsigned char*>(slot);
    for (auto run = runs_.begin(); run != runs_.end(); ++run) {
        if (address < run->pages || address >= run->pages + runBytes_) continue;
        run->freed.push_back(slot);
        // One empty run stays, so that an object made and dropped again and again (a scratch
        // copy) does not map and fill 2 MB each time.
        if (--run->used == 0 && runs_.size() > 1) {
            freeWholePages(run->pages, runBytes_);
            runs_.erase(run);
        }
        return;
    }
}
