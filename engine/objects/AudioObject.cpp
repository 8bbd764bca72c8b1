/*
 * Links processing objects into a chain through source_ and consumer_. A new rate or block size is
 * stored, passed down the consumers and only then acted on by this object's own update.
 */
#include "engine/objects/AudioObject.h"

// A virtual call during construction stays in this class, so a derived update does not run here.
AudioObject::AudioObject() { update(); }

AudioObject::~AudioObject() {
    // Clears a neighbour's link only if it still points here, as it may have been relinked since.
    if (source_ != nullptr && source_->consumer_ == this) source_->consumer_ = nullptr;
    if (consumer_ != nullptr && consumer_->source_ == this) consumer_->source_ = nullptr;
}

void AudioObject::setName(const std::string& name) { objectName_ = name; }

const std::string& AudioObject::getName() const { return objectName_; }

void AudioObject::setSampleRate(float rate) {
    sampleRate_ = rate;
    if (consumer_ != nullptr) consumer_->setSampleRate(rate);
    update();
}

void AudioObject::setBlockSize(int64_t size) {
    blockSize_ = size;
    if (consumer_ != nullptr) consumer_->setBlockSize(size);
    update();
}

bool AudioObject::setInput(AudioObject* source) {
    source_ = source;
    if (source != nullptr) {
        source->consumer_ = this;
        sampleRate_ = source->sampleRate_;
        blockSize_ = source->blockSize_;
    }
    return true;
}

void AudioObject::processChain(const float* const* inputs, float* const* outputs, int64_t count) {
    // Each consumer receives these same buffer pointers, and the end of the chain runs first.
    if (consumer_ != nullptr) consumer_->processChain(inputs, outputs, count);
    process(inputs, outputs, count);
}

void AudioObject::processChannel(const float*, float*, int64_t) {}

void AudioObject::process(const float* const* inputs, float* const* outputs, int64_t count) {
    for (int64_t i = 0; i < channels_; ++i) processChannel(inputs[i], outputs[i], count);
}
