// Memory straight from the system, in whole pages that start at zero. Any thread but the audio
// thread (populatePages: see there).
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// Pages that stay out of the process's resident set until they are first written, so objects
// and lines kept as spares cost address space rather than memory, and take no time to clear
// (the heap would hand back used memory that must be cleared first). std::bad_alloc when memory
// runs out.
void* allocateZeroedPages(std::size_t bytes);
void freeZeroedPages(void* pages, std::size_t bytes);
// Any thread but the audio thread, also while that one uses the memory: the system maps the pages
// under [start, start + bytes) now, leaving what they hold as it is, so that their first use
// takes no page fault (a few tens of microseconds each). Where the system offers no such call
// (before Linux 5.14, Windows), nothing happens and the pages come in as they are first used.
void populatePages(const void* start, std::size_t bytes);
// Any thread but the audio thread: the pages under [start, start + bytes) that nothing has written
// yet are mapped to the system's one page of zeros, so that reading them takes no page fault and
// costs no memory (the first write to one still does). Pages written before stay as they are.
// Where the system offers no such call, nothing happens.
void mapForReading(const void* start, std::size_t bytes);

// For large blocks that are written whole as they are made (the value arrays of the programs):
// 2 MB pages where the system offers them for the asking, so filling a block takes one page fault
// per 2 MB rather than one per 4 KB. A fault costs microseconds and a bank fills megabytes. A
// block under 2 MB (an instance) comes in 4 KB pages as it is first written. Never for memory
// meant to stay untouched until it plays: one touch there would bring in 2 MB at once.
// std::bad_alloc when memory runs out.
void* allocateWholePages(std::size_t bytes);
// bytes as given to allocateWholePages.
void freeWholePages(void* pages, std::size_t bytes);

// Slots of one size carved from shared runs of whole pages, for objects made by the hundred
// that would otherwise take a page fault or two each. A run goes back to the system with its
// last slot, except one, kept for the next object. Any thread but the audio thread:
// a lock guards the runs.
class WholePageSlots {
public:
    static constexpr std::size_t kRunBytes = std::size_t(2) << 20;

    // slotBytes a multiple of 64, at most runBytes (a run's tail shorter than a slot stays
    // unused). Runs shorter than 2 MB come in 4 KB pages, so that only the pages slots were taken
    // from cost memory.
    explicit WholePageSlots(std::size_t slotBytes, std::size_t runBytes = kRunBytes)
        : slotBytes_(slotBytes), runBytes_(runBytes) {}
    // Runs still holding slots stay: their holders may be released after this (at exit).
    ~WholePageSlots();
    WholePageSlots(const WholePageSlots&) = delete;
    WholePageSlots& operator=(const WholePageSlots&) = delete;

    // A slot at zero; std::bad_alloc when memory runs out.
    void* take();
    void give(void* slot);

private:
    struct Run {
        unsigned char* pages = nullptr;
        std::size_t fresh = 0;  // slots handed out at least once, from the start of the run
        std::size_t used = 0;
        std::vector<void*> freed;
    };

    const std::size_t slotBytes_;
    const std::size_t runBytes_;
    std::mutex mutex_;
    std::vector<Run> runs_;
};
