/*
 * Keeps equally long buffers and an array of pointers to their samples in step. setup does all the
 * sizing; the accessors only look up, giving null for an index out of range.
 */
#include "engine/objects/BufferList.h"

#include <cstddef>

using std::size_t;

void BufferList::setup(int64_t count, int64_t length) {
    if (count < 0) count = 0;
    if (length < 0) length = 0;
    if (count != getCount()) {
        buffers_.clear();
        buffers_.resize(static_cast<size_t>(count));
        pointers_.assign(static_cast<size_t>(count), nullptr);
        length_ = 0;  // the new buffers are empty, whatever length the old ones had
    }
    // Going from 2 to 4 buffers of 256 samples passes this test because length_ was just zeroed,
    // so the new ones get their size.
    if (length != length_) {
        for (Buffer& buffer : buffers_) buffer.resize(length);
        length_ = length;
    }
    // Refetched on every setup, as a resize can move the samples.
    for (size_t i = 0; i < buffers_.size(); ++i) pointers_[i] = buffers_[i].data();
}

int64_t BufferList::getLength() const { return buffers_.empty() ? 0 : buffers_[0].size(); }

void BufferList::clearAll() {
    for (Buffer& buffer : buffers_) buffer.clear();
}

Buffer* BufferList::getBuffer(int64_t i) {
    return i >= 0 && i < getCount() ? &buffers_[static_cast<size_t>(i)] : nullptr;
}

float* BufferList::getSamples(int64_t i) {
    Buffer* buffer = getBuffer(i);
    return buffer != nullptr ? buffer->data() : nullptr;
}
