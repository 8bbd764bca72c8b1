// A voice envelope: attack, decay to a sustain, an optional second decay, release, loops and a
// fast fade. It advances once per 16-sample block and yields one level 0..1. The amplifier
// envelope's stage is also its voice's life: stage 0 ends the voice.
#pragma once

#include <bit>
#include <cstdint>

struct DspContext;

// The stages, as the engine reads and sets them.
namespace EnvelopeStage {
inline constexpr int32_t Off = 0;
inline constexpr int32_t Release = 1;
inline constexpr int32_t LoopRelease = 2;
inline constexpr int32_t Decay2 = 3;
inline constexpr int32_t Decay = 4;  // and sustain
inline constexpr int32_t Attack = 5;
inline constexpr int32_t Start = 6;
inline constexpr int32_t FastFade = 8;
}  // namespace EnvelopeStage

// The "Mode" choices.
namespace EnvelopeMode {
inline constexpr uint8_t Adsr = 0;
inline constexpr uint8_t Ads1Ds2r = 1;
inline constexpr uint8_t OneShot = 2;
inline constexpr uint8_t LoopS1S2 = 3;
inline constexpr uint8_t LoopAll = 4;
}  // namespace EnvelopeMode

// The modulated inputs of one block, each nominally 0..1.
struct EnvelopeInputs {
    float attack;
    float decay;
    float sustain;
    float release;
};

class Envelope {
public:
    // Values of the envelope's parameters after "Mode" (relative to it).
    static constexpr int kAttackLevel = 4;
    static constexpr int kDecay2 = 7;
    static constexpr int kSustain2 = 8;

    Envelope();

    // Engine constructor thread.
    void setDspContext(const DspContext* dsp) { dsp_ = dsp; }
    // Audio thread, note start: binds the part's "Mode" byte and the values from "Mode" on.
    void init(const uint8_t* modeByte, const float* paramBlock);
    // Audio thread: one block; the new level.
    float process(const EnvelopeInputs& inputs) {
        if (stage == EnvelopeStage::Decay && resting(inputs)) return level;
        return step(inputs);
    }
    // Audio thread: note-off (ignored by a one-shot envelope).
    void release();
    // Audio thread: the voice-stealing priority; lower is taken first.
    float getPriority() const { return stage == EnvelopeStage::Attack ? (1.0f - level) + 5.0f : static_cast<float>(stage) + level; }

    // Read and set directly by the voice and the voice allocation (5 restarts the attack from
    // the current level, 8 starts the fast fade).
    int32_t stage = EnvelopeStage::Off;
    float level = 0.0f;

private:
    float step(const EnvelopeInputs& inputs);
    // A decay step that changed nothing changes nothing again from the same level, inputs and
    // mode (a held note's sustain), so it is skipped until one of them moves.
    bool resting(const EnvelopeInputs& inputs) const {
        return rest_.level == std::bit_cast<uint32_t>(level) && rest_.decay == std::bit_cast<uint32_t>(inputs.decay) &&
               rest_.sustain == std::bit_cast<uint32_t>(inputs.sustain) && rest_.mode == *mode_ && rest_.valid;
    }
    float attack(const EnvelopeInputs& inputs, uint8_t mode);
    float decay(const EnvelopeInputs& inputs, uint8_t mode);
    float decay2(uint8_t mode);
    float releaseStep(const EnvelopeInputs& inputs, int32_t nextStage);

    const uint8_t* mode_ = nullptr;
    const float* paramBlock_ = nullptr;
    const DspContext* dsp_ = nullptr;
    float attackInput_ = -1.0f;
    float attackStep_ = 0.0f;
    float decayInput_ = -1.0f;
    float decayFraction_ = 0.0f;
    float decay2Input_ = -1.0f;
    float decay2Fraction_ = 0.0f;
    float releaseInput_ = -1.0f;
    float releaseMultiplier_ = 0.0f;
    struct Rest {
        uint32_t level, decay, sustain;  // bit patterns, so -0 and NaN compare as they compute
        uint8_t mode;
        bool valid;
    };
    Rest rest_ = {};
};
