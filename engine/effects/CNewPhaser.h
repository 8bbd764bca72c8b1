// Effect type 2: a stereo phaser, one allpass cascade per channel; the right sweep runs half
// an LFO period behind the left. The notches appear in the slot's dry/wet mix.
#pragma once

#include <cstdint>

#include "engine/effects/CPhaser.h"
#include "engine/effects/cp1fx.h"
#include "engine/support/ZeroedPages.h"

class CNewPhaser : public cp1fx {
public:
    CNewPhaser();

    // Keeps the cores' filter states: only the settings are applied again.
    void attachParameters(const uint8_t* bytes, const float* values) override;
    bool parameterChanged(int32_t index) override;
    void followSampleRate() override;
    void process(const float* left, const float* right, int32_t count) override;
    void skip(int32_t count) override;

    const CPhaser& core(int channel) const { return channel == 0 ? left_ : right_; }

private:
    CPhaser left_;
    CPhaser right_;
    // The sweep of a block, which both channels read, where no slot lends its scratch; on zeroed
    // pages, untouched until it plays. Each block writes it before the channels read it.
    ZeroedFloats modulation_{kEffectBlockLimit};
};
