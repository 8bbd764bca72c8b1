// A list of sample buffers of one length with an array of their sample pointers, for objects
// that work on several channels. Setting up allocates (never on the audio thread).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Buffer.h"

class BufferList {
public:
    BufferList() = default;
    BufferList(const BufferList&) = delete;
    BufferList& operator=(const BufferList&) = delete;
    virtual ~BufferList() = default;

    // count buffers of length samples each; a new count replaces the buffers, a new length
    // resizes them; the pointers follow.
    virtual void setup(int64_t count, int64_t length);
    virtual int64_t getCount() const { return static_cast<int64_t>(buffers_.size()); }
    // The length of buffer 0; 0 without buffers.
    virtual int64_t getLength() const;
    virtual void clearAll();
    virtual Buffer* getBuffer(int64_t i);
    virtual float* getSamples(int64_t i);
    virtual float* const* getPointers() { return pointers_.data(); }

private:
    std::vector<Buffer> buffers_;
    std::vector<float*> pointers_;
    int64_t length_ = 0;
};
