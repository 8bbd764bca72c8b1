// A block of float samples that owns its memory: the sample store of the audio objects, the
// scope view and the shape table. resize allocates, so it never runs on the audio thread;
// the other operations do not allocate.
#pragma once

#include <cstdint>

class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    virtual ~Buffer();

    // Address of sample i; null past the end.
    virtual float* at(int64_t i);
    // A new length reallocates and clears; the same length keeps the samples.
    virtual void resize(int64_t n);
    virtual int64_t size() const;
    virtual void clear();
    virtual float* data();

private:
    float* samples_ = nullptr;
    int64_t length_ = 0;
};
