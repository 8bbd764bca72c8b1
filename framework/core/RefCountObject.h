// Base of the reference-counted objects (parameter types, type sets, display converters,
// codecs, node attachments): the count starts at 1 and the object deletes itself at zero.
#pragma once

#include <atomic>

class RefCountObject {
public:
    RefCountObject() = default;
    // A copy is a new object with a reference count of its own.
    RefCountObject(const RefCountObject&) {}
    RefCountObject& operator=(const RefCountObject&) = delete;
    virtual ~RefCountObject() = default;

    // Any thread; never on the audio thread while building or tearing down programs.
    virtual void retain();
    // Deletes the object when the last reference goes.
    virtual void release();
    virtual int getRefCount() const;

private:
    // Instances in one process may build programs on different threads at once.
    std::atomic<int> refCount_{1};
};
