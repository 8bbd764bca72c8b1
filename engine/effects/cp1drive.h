// Effect type 3: overdrive, a soft clipper followed by a 24 dB low-pass voice filter per channel.
#pragma once

#include <cstdint>

#include "engine/effects/OverdriveClip.h"
#include "engine/effects/cp1fx.h"
#include "engine/voice/VoiceFilter.h"

class cp1drive : public cp1fx {
public:
    cp1drive();

    void attachParameters(const uint8_t* bytes, const float* values) override;
    bool parameterChanged(int32_t index) override;
    void process(const float* left, const float* right, int32_t count) override;
    // Audio thread.
    void mixWet(float* left, float* right, int32_t count) const override;

    const VoiceFilter& filter(int channel) const { return channel == 0 ? leftFilter_ : rightFilter_; }
    float gain() const { return gain_; }

private:
    // Always a low-pass, which never reads or writes a comb line: the filters have none.
    VoiceFilter leftFilter_{nullptr};
    VoiceFilter rightFilter_{nullptr};
    float filterControl_[4] = {};  // cutoff, resonance, modulation amount, unused
    float gain_ = 1.0f;
    mutable OverdriveClip clip_;  // both channels; mixWet turns the dry through its filters
};
