// How much of a stretch of memory the system holds in memory (mincore): pages first written
// count, pages never touched do not.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// How many of the whole pages under [data, data + bytes) are in memory; -1 when the system cannot
// tell.
inline int residentPages(const void* data, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end <= first) return 0;
    std::vector<unsigned char> resident((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return -1;
    int n = 0;
    for (unsigned char r : resident) n += r & 1;
    return n;
}
