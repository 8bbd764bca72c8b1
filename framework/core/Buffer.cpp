/*
 * Manages one heap array of floats together with its length, where a length of 0 goes with a null
 * pointer.
 */
#include "framework/core/Buffer.h"

#include <algorithm>
#include <utility>

// The source is left null and empty, so its destructor frees nothing.
Buffer::Buffer(Buffer&& other) noexcept
    : samples_(std::exchange(other.samples_, nullptr)), length_(std::exchange(other.length_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        delete[] samples_;
        samples_ = std::exchange(other.samples_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

Buffer::~Buffer() { delete[] samples_; }

float* Buffer::at(int64_t i) { return i >= 0 && i < length_ ? samples_ + i : nullptr; }

void Buffer::resize(int64_t n) {
    if (n < 0) n = 0;
    if (n == length_) return;
    delete[] samples_;
    // The trailing parentheses zero the new samples; without them the values would be
    // indeterminate.
    samples_ = n ? new float[static_cast<std::size_t>(n)]() : nullptr;
    length_ = n;
}

int64_t Buffer::size() const { return length_; }

void Buffer::clear() {
    if (samples_) std::fill(samples_, samples_ + length_, 0.0f);
}

float* Buffer::data() { return samples_; }
