// Arrays on zeroed pages from the system (see parameters/Pages.h). Thread that builds the
// objects, never the audio thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "parameters/Pages.h"

// An array of plain values on such pages, all zero at first.
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>, "pages start as zero bytes, not as constructed objects");

public:
    explicit ZeroedArray(std::size_t count)
        : bytes_(count * sizeof(T)), data_(static_cast<T*>(allocateZeroedPages(bytes_))) {}
    ~ZeroedArray() { freeZeroedPages(data_, bytes_); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    T* data() const { return data_; }
    void clear() { std::memset(data_, 0, bytes_); }
    // See populatePages: the first `count` values (at most all of them).
    void populate(std::size_t count) const { populatePages(data_, std::min(count * sizeof(T), bytes_)); }

private:
    std::size_t bytes_;
    T* data_;
};

using ZeroedFloats = ZeroedArray<float>;

// One object made on such pages: what its constructor leaves unwritten costs no memory.
template <class T>
class ZeroedObject {
public:
    ZeroedObject() : object_(new (allocateZeroedPages(sizeof(T))) T) {}
    ~ZeroedObject() {
        object_->~T();
        freeZeroedPages(object_, sizeof(T));
    }
    ZeroedObject(const ZeroedObject&) = delete;
    ZeroedObject& operator=(const ZeroedObject&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    T* object_;
};
