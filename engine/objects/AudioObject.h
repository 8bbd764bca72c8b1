// Chainable audio-processing objects that carry their settings as parameters: a parameter
// handler with a name, a sample rate, a block size, a channel count, a source and a consumer.
//
// Settings change on the thread that sets parameters; processing runs on the audio thread
// and never allocates. Construction and destruction allocate and free (not on the audio thread).
#pragma once

#include <cstdint>
#include <string>

#include "parameters/ParameterHandler.h"

class AudioObject : public ParameterHandler {
public:
    AudioObject();
    ~AudioObject() override;
    AudioObject(const AudioObject&) = delete;
    AudioObject& operator=(const AudioObject&) = delete;

    // The object's own name.
    void setName(const std::string& name) override;
    const std::string& getName() const override;

    virtual void initialize() {}
    // Recomputes after a change.
    virtual void update() {}
    // Stores the rate, passes it on to the consumer, then update.
    virtual void setSampleRate(float rate);
    virtual float getSampleRate() const { return sampleRate_; }
    virtual void setBlockSize(int64_t size);
    virtual int64_t getBlockSize() const { return blockSize_; }
    virtual int64_t getChannels() const { return channels_; }
    virtual void setNext(AudioObject* consumer) { consumer_ = consumer; }
    virtual AudioObject* getNext() const { return consumer_; }
    // Makes this object the source's consumer and takes the source's rate and block size.
    virtual bool setInput(AudioObject* source);
    virtual AudioObject* getInput() const { return source_; }
    // Audio thread: the consumer's chain first, then this object.
    virtual void processChain(const float* const* inputs, float* const* outputs, int64_t count);
    virtual void processChannel(const float* input, float* output, int64_t count);
    // Audio thread: processChannel for every channel.
    virtual void process(const float* const* inputs, float* const* outputs, int64_t count);

protected:
    std::string objectName_;
    AudioObject* consumer_ = nullptr;
    AudioObject* source_ = nullptr;
    float sampleRate_ = 44100.0f;
    int64_t blockSize_ = 256;
    int64_t channels_ = 1;
};
