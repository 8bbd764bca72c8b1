// A gain audio object: parameter 0 is the gain, set from a normalised value as -60 dB to 0 dB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/AudioObject.h"

class Amp : public AudioObject {
public:
    Amp() = default;

    void setValue(int32_t index, float plain) override;
    float normalisedToPlain(int32_t index, float normalised) const override;
    void setNormalised(int32_t index, float normalised) override;
    void getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const override;
    void processChannel(const float* input, float* output, int64_t count) override;
    void setChannels(int64_t channels) { channels_ = channels; }

    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
};
