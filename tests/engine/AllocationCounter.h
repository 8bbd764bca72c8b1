// Counts the allocations made on one thread while a CountAllocations object lives. Include in
// exactly one file of a test program: it replaces the global operator new and delete.
#pragma once

// The replacements pair malloc and free themselves; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_counter {
inline thread_local bool counting = false;
inline thread_local long count = 0;
inline void* allocate(std::size_t size) {
    if (counting) { ++count; if (std::getenv("ZARVO_ABORT_ON_ALLOCATION")) std::abort(); }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace allocation_counter

struct CountAllocations {
    CountAllocations() {
        allocation_counter::count = 0;
        allocation_counter::counting = true;
    }
    ~CountAllocations() { allocation_counter::counting = false; }
    long count() const { return allocation_counter::count; }
};

void* operator new(std::size_t size) { return allocation_counter::allocate(size); }
void* operator new[](std::size_t size) { return allocation_counter::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (allocation_counter::counting) ++allocation_counter::count;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocation_counter::counting) ++allocation_counter::count;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    if (p && allocation_counter::counting) ++allocation_counter::count;
    std::free(p);
}
void operator delete[](void* p) noexcept {
    if (p && allocation_counter::counting) ++allocation_counter::count;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p && allocation_counter::counting) ++allocation_counter::count;
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (p && allocation_counter::counting) ++allocation_counter::count;
    std::free(p);
}
