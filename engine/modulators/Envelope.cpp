/*
 * Steps one envelope level per block through a stage machine, where each stage handler moves the
 * level and picks the stage the next block runs. init() must bind the mode byte and parameter
 * values, and the DSP context must be set, before any step. Each handler keeps the last input it
 * saw beside the coefficient derived from it, so tables and powers are consulted again only when
 * that input changes.
 */
#include "engine/modulators/Envelope.h"

#include <cmath>

#include "engine/voice/DspContext.h"

namespace {

// Inputs are clamped so that a NaN takes the safe end instead of reaching the level.
float atMostOne(float x) { return x <= 1.0f ? x : 1.0f; }
float unitClamp(float x) { return x >= 0.0f ? atMostOne(x) : 0.0f; }
// Expects 0..1 and truncates: 0.5 gives 63 and 1.0 gives 127, so the index stays within 0..127.
int timeIndex(float unit) { return static_cast<int>(unit * 127.9f); }

// The level counts as arrived within Envelope::kArrived of a sustain level.
bool near(float level, float target, float arrived) { return level - target < arrived && target - level < arrived; }

}  // namespace

Envelope::Envelope() = default;

void Envelope::init(const uint8_t* modeByte, const float* paramBlock) {
    mode_ = modeByte;
    paramBlock_ = paramBlock;
    stage = EnvelopeStage::Start;
    level = 0.0f;
    rest_.level = kRestless;
    rest_.mode = kNoMode;
    // -1 lies outside the nominal inputs, so a new note derives its coefficients afresh even when
    // its settings equal the last note's.
    attackInput_ = decayInput_ = decay2Input_ = releaseInput_ = -1.0f;
}

void Envelope::release() {
    if (*mode_ != EnvelopeMode::OneShot) stage = EnvelopeStage::Release;
}

float Envelope::step(const EnvelopeInputs& inputs) {
    switch (stage) {
    case EnvelopeStage::Start:
        // Set before the call, since attack() may already move on to Decay within this block.
        stage = EnvelopeStage::Attack;
        return attack(inputs, *mode_);
    case EnvelopeStage::Attack: return attack(inputs, *mode_);
    case EnvelopeStage::Decay: return decay(decaySustain(inputs));
    case EnvelopeStage::Decay2: return decay2(*mode_);
    case EnvelopeStage::Release: return releaseStep(inputs, EnvelopeStage::Off);
    case EnvelopeStage::LoopRelease: return releaseStep(inputs, EnvelopeStage::Attack);
    case EnvelopeStage::FadeOut:
        level -= fadeStep_;
        // The negated test also ends the fade when the level is NaN.
        if (!(level > 0.0f)) {
            level = 0.0f;
            stage = EnvelopeStage::Off;
        }
        return level;
    case EnvelopeStage::FastFade:
        // From level 1 this takes ten blocks, as 1/1024 is the first value below 0.001.
        level *= 0.5f;
        if (level < 0.001f) {
            level = 0.0f;
            stage = EnvelopeStage::Off;
        }
        return level;
    default: return 0.0f;
    }
}

float Envelope::attack(const EnvelopeInputs& inputs, uint8_t mode) {
    const float peak = mode == EnvelopeMode::Ads1Ds2r ? paramBlock_[kAttackLevel] : 1.0f;
    const float a = atMostOne(inputs.attack);
    if (a <= 0.0f) {
        level = peak;
        stage = EnvelopeStage::Decay;
        return level;
    }
    if (a != attackInput_) {
        attackInput_ = a;
        const double power = a == knownAttack_.input ? knownAttack_.power : attackPower(a, {}).power;
        attackStep_ = static_cast<float>(power * dsp_->attackScale);
    }
    level += attackStep_;
    // An attack restarted from above the peak, say 0.9 with a peak of 0.5, drops to the peak at
    // once.
    if (level >= peak) {
        level = peak;
        stage = EnvelopeStage::Decay;
    }
    return level;
}

Envelope::AttackPower Envelope::attackPower(float input, AttackPower known) {
    const float a = atMostOne(input);
    if (a == known.input || !(a > 0.0f)) return known;
    // An input of 1 gives about 7.6e-6 and 0.5 about 0.00275: larger inputs mean slower attacks.
    return {a, std::pow(7.585775620100321e-6, static_cast<double>(a))};
}

void Envelope::setDecayInput(float a) {
    decayInput_ = a;
    decayFraction_ = dsp_->envelopeCoefficient[timeIndex(a)];
}

float Envelope::decay2(uint8_t mode) {
    const float a = paramBlock_[kDecay2];
    if (a != decay2Input_) {
        decay2Input_ = a;
        decay2Fraction_ = dsp_->envelopeCoefficient[timeIndex(unitClamp(a))];
    }
    const float target = paramBlock_[kSustain2];
    level += (target - level) * decay2Fraction_;
    if (near(level, target, kArrived)) {
        // Modes not named here stay in this stage, holding near the target.
        if (mode == EnvelopeMode::OneShot) stage = EnvelopeStage::Release;
        else if (mode == EnvelopeMode::LoopS1S2) stage = EnvelopeStage::Decay;
        else if (mode == EnvelopeMode::LoopAll) stage = EnvelopeStage::LoopRelease;
    }
    if (level < 1e-10f) {
        level = 0.0f;
        return 0.0f;
    }
    return level;
}

float Envelope::releaseStep(const EnvelopeInputs& inputs, int32_t nextStage) {
    const float a = unitClamp(inputs.release);
    if (a != releaseInput_) {
        releaseInput_ = a;
        releaseMultiplier_ = dsp_->envelopeRetention[timeIndex(a)];
    }
    level *= releaseMultiplier_;
    // The remaining level is kept, so a looping attack climbs from there; once Off, step() returns
    // 0.
    if (level < 0.001f) stage = nextStage;
    return level;
}
