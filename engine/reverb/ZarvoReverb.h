// Effect type 5: the slot wrapper around GardnerReverb. The engine owns eight of them, one per
// part and slot, built with it, so that choosing the reverb never allocates.
#pragma once

#include <cstdint>

#include "engine/effects/cp1fx.h"
#include "engine/reverb/GardnerReverb.h"

class ZarvoReverb : public cp1fx {
public:
    ZarvoReverb() = default;

    void attachParameters(const uint8_t* bytes, const float* values) override;
    // -1 applies every slot value, 0..15 the one named; other indices only ask.
    bool parameterChanged(int32_t index) override;
    void process(const float* left, const float* right, int32_t count) override;
    void followSampleRate() override { followRate(); }
    void populate(float rate) const override;
    bool awaitsMemory(float rate) const override { return !reverb_.linesWrittenAt(rate); }
    void prepareMemory(float rate) override;

    const GardnerReverb& reverb() const { return reverb_; }

    // The reverb parameter a slot value sets, or -1.
    static int32_t reverbParameter(int32_t slotIndex);

private:
    // The engine's rate: taken by followSampleRate when the engine prepares a new rate (every
    // slot's reverb), else on the audio thread at the first block after a change.
    void followRate();

    GardnerReverb reverb_;
};
