// Counts what a plug-in does inside its render calls that a real-time thread must not do:
// allocate or free memory, take a lock, or make a blocking system call. The validator
// replaces those functions process-wide; only calls made on a thread that is inside a
// RealtimeGuard::Scope are counted.
#pragma once

#include <cstdint>
#include <string>

namespace RealtimeGuard {

// A try-lock never waits, so it is counted apart and is no fault.
enum Kind { kAllocation = 0, kLock = 1, kSystemCall = 2, kTryLock = 3, kKindCount = 4 };

struct Counts {
    uint64_t calls[kKindCount] = {};
    // The first function of each kind that was called, and from where.
    std::string first[kKindCount];
};

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

void reset();
Counts read();
// False when this build cannot watch a kind (e.g. locks under ThreadSanitizer); says why.
bool canWatch(Kind kind, std::string& why);

}  // namespace RealtimeGuard
