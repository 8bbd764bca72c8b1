// A voice envelope: attack, decay to a sustain, an optional second decay, release, loops and a
// fast fade. It advances once per 16-sample block and yields one level 0..1. The amplifier
// envelope's stage is also its voice's life: stage 0 ends the voice.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
inline constexpr int32_t FadeOut = 7;  // a straight line to 0 (see fadeOut)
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
static_assert(offsetof(EnvelopeInputs, sustain) == offsetof(EnvelopeInputs, decay) + sizeof(float),
              "the decay compares its decay and sustain inputs side by side");

class Envelope {
public:
    // Values of the envelope's parameters after "Mode" (relative to it).
    static constexpr int kAttackLevel = 4;
    static constexpr int kDecay2 = 7;
    static constexpr int kSustain2 = 8;

    Envelope();

    // An attack input's power, the step before the rate's scale: the same for every note of a part,
    // so the part's terms work it out once for all of them rather than each note at its start.
    struct AttackPower {
        float input = -1.0f;  // after clamping; at most 0 holds no power
        double power = 0.0;
    };
    // Any thread: the power for a block's attack input; known is kept when it is already for it.
    static AttackPower attackPower(float input, AttackPower known);
    // Audio thread: the power the attack takes when its input matches, else it works its own out.
    void setAttackPower(const AttackPower& known) { knownAttack_ = known; }

    // Engine constructor thread.
    void setDspContext(const DspContext* dsp) { dsp_ = dsp; }
    // Audio thread, note start: binds the part's "Mode" byte and the values from "Mode" on.
    void init(const uint8_t* modeByte, const float* paramBlock);
    // Audio thread: one block; the new level.
    float process(const EnvelopeInputs& inputs) {
        if (stage == EnvelopeStage::Decay) [[likely]]
            return decay(decaySustain(inputs));
        return step(inputs);
    }
    // Audio thread: the same from the four inputs side by side in an array (attack, decay,
    // sustain, release), which a resting decay reads without gathering them.
    float process(const float* inputs) {
        if (stage == EnvelopeStage::Decay) [[likely]]
            return decay(inputs + 1);
        return step({inputs[0], inputs[1], inputs[2], inputs[3]});
    }
    // Audio thread: note-off (ignored by a one-shot envelope).
    void release();
    // Audio thread: from the current level straight down to 0 in `steps` blocks, whatever the
    // mode, then off.
    void fadeOut(int32_t steps) {
        stage = EnvelopeStage::FadeOut;
        fadeStep_ = level / static_cast<float>(steps > 0 ? steps : 1);
    }
    // A steady decay: an ADSR envelope in its decay that has taken its decay and sustain inputs
    // steps on them from this state alone, by decay()'s operations. The voices' batch runs such
    // steps for several voices side by side.
    struct SteadyDecay {
        float level;
        uint32_t rest;  // the level's bits it rests at, or kRestless
        float target;
        float fraction;
    };
    // Audio thread: true, with the state, when the next blocks on these inputs (the decay's and the
    // sustain's side by side) are such steps.
    bool steadyDecay(const float* inputs, SteadyDecay& state) const {
        uint64_t inputBits;
        std::memcpy(&inputBits, inputs, sizeof inputBits);
        if (stage != EnvelopeStage::Decay || *mode_ != EnvelopeMode::Adsr || rest_.mode != EnvelopeMode::Adsr ||
            inputBits != rest_.inputs)
            return false;
        state = {level, rest_.level, decayTarget_, decayFraction_};
        return true;
    }
    // Audio thread: where such steps left the level and its rest.
    void endSteadyDecay(float steppedLevel, uint32_t rest) {
        level = steppedLevel;
        rest_.level = rest;
    }
    // A bit pattern no level takes (a NaN): no rest recorded.
    static constexpr uint32_t kRestless = 0xFFFFFFFFu;

    // Audio thread: the voice-stealing priority; lower is taken first.
    float getPriority() const { return stage == EnvelopeStage::Attack ? (1.0f - level) + 5.0f : static_cast<float>(stage) + level; }

    // Read and set directly by the voice and the voice allocation (5 restarts the attack from
    // the current level, 8 starts the fast fade).
    int32_t stage = EnvelopeStage::Off;
    float level = 0.0f;

private:
    float fadeStep_ = 0.0f;
    // Every stage but the decay, which a held note spends most of its blocks in.
    float step(const EnvelopeInputs& inputs);
    // The decay towards the sustain level. A step that changed nothing changes nothing again from
    // the same level, inputs and mode (a held note's sustain), so it is skipped until one of them
    // moves. The target and step fraction are worked out again only when the inputs or the mode
    // move. Inputs are clamped so that a NaN takes the safe end instead of reaching the level.
    // The decay input's bytes, the sustain input's right after them.
    static const void* decaySustain(const EnvelopeInputs& inputs) {
        return reinterpret_cast<const char*>(&inputs) + offsetof(EnvelopeInputs, decay);
    }
    float decay(const void* inputs) {
        const uint32_t before = std::bit_cast<uint32_t>(level);
        const uint32_t mode = *mode_;
        uint64_t inputBits;  // the decay and sustain side by side, compared in one go
        std::memcpy(&inputBits, inputs, sizeof inputBits);
        if (inputBits != rest_.inputs || mode != rest_.mode) [[unlikely]] {
            float in[2];
            std::memcpy(in, inputs, sizeof in);
            decayInputs(in[0], in[1]);
            rest_ = {kRestless, mode, inputBits};
        } else if (before == rest_.level) {
            return level;
        }
        const float target = decayTarget_;
        level += (target - level) * decayFraction_;
        if (mode != EnvelopeMode::Adsr && level - target < kArrived && target - level < kArrived) {
            stage = EnvelopeStage::Decay2;
            rest_.level = kRestless;
            return level;
        }
        // A rest recorded earlier may stay: on the same inputs and mode its level still steps to
        // itself, so it is left rather than cleared on every moving step.
        if (std::bit_cast<uint32_t>(level) == before) rest_.level = before;
        return level;
    }
    void decayInputs(float decayInput, float sustainInput) {
        const float a = decayInput >= 0.0f ? atMostOne(decayInput) : 0.0f;
        if (a != decayInput_) setDecayInput(a);
        float target = atMostOne(sustainInput);
        if (!(target > 0.0f)) target = 1e-9f;
        decayTarget_ = target;
    }
    static float atMostOne(float x) { return x <= 1.0f ? x : 1.0f; }
    void setDecayInput(float a);
    float attack(const EnvelopeInputs& inputs, uint8_t mode);
    float decay2(uint8_t mode);
    float releaseStep(const EnvelopeInputs& inputs, int32_t nextStage);

    // First, after the stage and the level: what a held note's resting decay reads.
    const uint8_t* mode_ = nullptr;
    // The decay's last inputs (known: decayTarget_ and decayFraction_ follow them) and the level
    // it rests at.
    struct Rest {
        uint32_t level;   // a bit pattern, so -0 and NaN compare as they compute
        uint32_t mode;    // the mode byte; kNoMode, which no byte matches, while nothing is known
        uint64_t inputs;  // the decay's and sustain's bit patterns
    };
    static constexpr uint32_t kNoMode = 0x100;
    Rest rest_ = {kRestless, kNoMode, 0};
    float decayFraction_ = 0.0f;
    float decayTarget_ = 0.0f;
    const float* paramBlock_ = nullptr;
    const DspContext* dsp_ = nullptr;
    float attackInput_ = -1.0f;
    AttackPower knownAttack_;
    float attackStep_ = 0.0f;
    float decayInput_ = -1.0f;
    float decay2Input_ = -1.0f;
    float decay2Fraction_ = 0.0f;
    float releaseInput_ = -1.0f;
    float releaseMultiplier_ = 0.0f;
    // The level is within kArrived of a sustain level.
    static constexpr float kArrived = 0.005f;
};
