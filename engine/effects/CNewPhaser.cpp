/*
 * Drives two mono phaser cores, one per channel, from one set of slot values. The cores put out
 * only the wet signal, into the work buffers, where the base class mixes it with the dry. Their
 * sweeps differ by half a period.
 */
#include "engine/effects/CNewPhaser.h"

#include "engine/effects/SlotValue.h"
#include "engine/voice/DspContext.h"

namespace {

// The phaser's meaning of the slot values.
constexpr int kSpeed = 2;
constexpr int kDepth = 3;
constexpr int kFeedback = 6;
constexpr int kCenter = 7;
constexpr int kSpacing = 8;
constexpr int kPolarity = 10;  // byte

}  // namespace

CNewPhaser::CNewPhaser() {
    left_.setPhaseOffset(0.0f);
    right_.setPhaseOffset(0.5f);
    left_.setMix(1.0f);
    right_.setMix(1.0f);
}

void CNewPhaser::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    // A reset's silence: nothing the filters rang with before sounds after.
    left_.clearFilters();
    right_.clearFilters();
    // Must follow the base call, which sets the pointers read here; -1 applies every setting.
    parameterChanged(-1);
}

bool CNewPhaser::parameterChanged(int32_t index) {
    const bool wantsOther = !(isActive() && byteValue(EffectValue::Type) == kEffectPhaser);
    if (index < -1 || index >= EffectValue::Count) return wantsOther;  // it only asks
    const float feedback = unitValue(value(kFeedback));
    // Squared below for finer control of slow sweeps: 0 gives about 0.017 Hz, 1 about 2.7 Hz.
    const float speed = unitValue(value(kSpeed));
    for (CPhaser* core : {&left_, &right_}) {
        if (dsp_ != nullptr) core->setSampleRate(dsp_->sampleRate);
        core->setFeedback(byteValue(kPolarity) != 0 ? -feedback : feedback);
        core->setCenter(unitValue(value(kCenter)));
        core->setSpacing(unitValue(value(kSpacing)));
        core->setDepth(unitValue(value(kDepth)));
    }
    // (speed^2 + 0.0062) / 16384 of a period per sample at 44.1 kHz: the same hertz at any rate.
    left_.setRate((speed * speed + 0.0062f) * (1.0f / 4096.0f) * 0.25f * 44100.0f);
    // Both cores have the same sample rate by now, so the steps are copied instead of computed
    // again.
    right_.setRateLike(left_);
    return wantsOther;
}

void CNewPhaser::followSampleRate() {
    if (dsp_ == nullptr) return;
    // A changed rate silences the filters and rebuilds the table and sweep steps; an unchanged one
    // returns at once.
    left_.setSampleRate(dsp_->sampleRate);
    right_.setSampleRate(dsp_->sampleRate);
}

void CNewPhaser::process(const float* left, const float* right, int32_t count) {
    float* sweep = scratch_ ? scratch_ : modulation_.data();
    // Each core renders its own sweep into the buffer before filtering, so one buffer serves both
    // in turn.
    left_.process(left, leftWork_, sweep, count);
    right_.process(right, rightWork_, sweep, count);
}

void CNewPhaser::skip(int32_t count) {
    float* sweep = scratch_ ? scratch_ : modulation_.data();
    left_.skip(sweep, count);
    right_.skip(sweep, count);
}
