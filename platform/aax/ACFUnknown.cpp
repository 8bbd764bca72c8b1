/*
 * Counts references per object and live objects per module, in atomics so that different threads
 * can call in.
 */
#include "platform/aax/ACFUnknown.h"

namespace {
std::atomic<int32_t> g_activeObjects{0};
}  // namespace

CACFUnknown::CACFUnknown() { g_activeObjects.fetch_add(1, std::memory_order_relaxed); }

CACFUnknown::~CACFUnknown() { g_activeObjects.fetch_sub(1, std::memory_order_relaxed); }

int32_t CACFUnknown::GetActiveObjectCount() { return g_activeObjects.load(std::memory_order_relaxed); }

uint32_t CACFUnknown::InternalAddRef() { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t CACFUnknown::InternalRelease() {
    // fetch_sub answers the old count, so 1 gives left 0 and deletes; acq_rel makes other threads'
    // earlier writes visible to the destructor.
    const uint32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}
