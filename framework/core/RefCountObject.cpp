/*
 * Keeps an atomic count of an object's users and destroys the object when the count reaches zero.
 */
#include "framework/core/RefCountObject.h"

void RefCountObject::retain() { refCount_.fetch_add(1, std::memory_order_relaxed); }

void RefCountObject::release() {
    // fetch_sub returns the old count, so 1 marks the last reference; the ordering makes other
    // threads' earlier writes visible before deletion.
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int RefCountObject::getRefCount() const { return refCount_.load(std::memory_order_relaxed); }
