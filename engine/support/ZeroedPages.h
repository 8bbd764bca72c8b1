// Float arrays on zeroed pages from the system (see parameters/Pages.h). Thread that builds the
// objects, never the audio thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "parameters/Pages.h"

// A float array on such pages.
class ZeroedFloats {
public:
    explicit ZeroedFloats(std::size_t count)
        : bytes_(count * sizeof(float)), data_(static_cast<float*>(allocateZeroedPages(bytes_))) {}
    ~ZeroedFloats() { freeZeroedPages(data_, bytes_); }
    ZeroedFloats(const ZeroedFloats&) = delete;
    ZeroedFloats& operator=(const ZeroedFloats&) = delete;

    float* data() const { return data_; }
    void clear() { std::memset(data_, 0, bytes_); }
    // See populatePages: the first `count` floats (at most all of them).
    void populate(std::size_t count) const { populatePages(data_, std::min(count * sizeof(float), bytes_)); }

private:
    std::size_t bytes_;
    float* data_;
};
