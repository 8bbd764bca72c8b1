#include "engine/effects/cp1flanger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/SlotValue.h"
#include "engine/effects/SweepPhase.h"
#include "engine/support/DenormalGuard.h"
#include "engine/support/FractionalRead.h"
#include "engine/voice/DspContext.h"

namespace {

// The flanger's meaning of the slot values ("Delay", value 5, has no effect).
constexpr int kSpeed = 2;
constexpr int kDepth = 3;
constexpr int kFeedback = 6;
constexpr int kPolarity = 10;  // byte

}  // namespace

void cp1flanger::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    std::memset(leftLine_, 0, sizeof leftLine_);
    std::memset(rightLine_, 0, sizeof rightLine_);
    writeIndex_ = 0;
    phase_ = 0.0f;
    feedback_ = 0.0f;
    rate_ = 0.1f;
    depth_ = 0.0f;
    parameterChanged(-1);
}

bool cp1flanger::parameterChanged(int32_t) {
    // A step per sample at 44.1 kHz; process scales it to the engine's rate.
    const double speed = unitValue(value(kSpeed));
    rate_ = static_cast<float>((speed * speed + 0.0062) * (1.0 / 4096.0));
    const float depth = unitValue(value(kDepth));
    depth_ = 100.0f * depth * depth;
    const float feedback = unitValue(value(kFeedback));
    feedback_ = byteValue(kPolarity) != 0 ? -feedback : feedback;
    return !(isActive() && byteValue(EffectValue::Type) == kEffectFlanger);
}

void cp1flanger::process(const float* left, const float* right, int32_t count) {
    const float rateScale =
        dsp_ != nullptr ? std::min(dsp_->sampleRate / 44100.0f, kLongestRateScale) : 1.0f;
    // At 48 kHz the grid is hardly finer than at 44.1 kHz: reading between its samples damps
    // about as much as there, where six points would lose more than that at 16 kHz.
    if (rateScale >= 1.5f) runOnAFinerGrid(left, right, count, rateScale);
    else run(left, right, count, rateScale);
}

// The sweep steps as in both runs.
void cp1flanger::skip(int32_t count) {
    phase_ = sweepPhaseAfter(phase_, rate_ * (dsp_ != nullptr ? dsp_->rateRatio : 1.0f), count);
    writeIndex_ = (writeIndex_ + count) & (kLineLength - 1);
}

void cp1flanger::run(const float* left, const float* right, int32_t count, float rateScale) {
    const ScopedFlushDenormals flush;
    // Times in samples at 44.1 kHz, scaled so that the sweep and its comb keep their hertz.
    const float ratio = dsp_ != nullptr ? dsp_->rateRatio : 1.0f;
    const float rate = rate_ * ratio, depth = depth_ * rateScale, feedback = feedback_;
    const float centre = 128.0f * rateScale;
    const auto centreWhole = static_cast<int32_t>(centre);
    const float centreFraction = centre - static_cast<float>(centreWhole);
    constexpr int32_t kMask = kLineLength - 1;
    float phase = phase_;
    int32_t w = writeIndex_;
    for (int32_t i = 0; i < count; ++i) {
        phase += rate;
        if (phase >= 1.0f) phase -= 2.0f;
        // The delay is centre - b samples.
        const float b = depth * phase * (1.0f - std::fabs(phase)) - centreFraction;
        const float e = std::floor(b);
        const float f = b - e;
        const int32_t at = (w - centreWhole + static_cast<int32_t>(e)) & kMask;
        const int32_t next = (at + 1) & kMask;
        const float tapLeft = leftLine_[at] + (leftLine_[next] - leftLine_[at]) * f;
        const float tapRight = rightLine_[at] + (rightLine_[next] - rightLine_[at]) * f;
        const float inLeft = left[i], inRight = right[i];
        leftWork_[i] = tapLeft;
        rightWork_[i] = tapRight;
        leftLine_[w] = tapLeft * feedback + inLeft;
        rightLine_[w] = tapRight * feedback + inRight;
        w = (w + 1) & kMask;
    }
    phase_ = phase;
    writeIndex_ = w;
}

// At 44.1 kHz the tap lies between two samples, and reading between them damps the upper
// octave on the way out and on every pass through the feedback (3 dB at 16 kHz on average over
// a sweep). On a grid at least 1.5 times finer the same two taps are read at their times in
// seconds and weighted as there, so the flanger is as bright as at 44.1 kHz.
void cp1flanger::runOnAFinerGrid(const float* left, const float* right, int32_t count, float rateScale) {
    const ScopedFlushDenormals flush;
    const float rate = rate_ * (dsp_ != nullptr ? dsp_->rateRatio : 1.0f), depth = depth_, feedback = feedback_;
    constexpr int32_t kMask = kLineLength - 1;
    float phase = phase_;
    int32_t w = writeIndex_;
    for (int32_t i = 0; i < count; ++i) {
        phase += rate;
        if (phase >= 1.0f) phase -= 2.0f;
        // The 44.1 kHz taps: 128 - e and 127 - e samples there, the newer weighted f.
        const float b = depth * phase * (1.0f - std::fabs(phase));
        const float e = std::floor(b);
        const float f = b - e;
        const float older = (128.0f - e) * rateScale, newer = (127.0f - e) * rateScale;
        const auto olderWhole = static_cast<int32_t>(older), newerWhole = static_cast<int32_t>(newer);
        const float olderFraction = older - static_cast<float>(olderWhole);
        const float newerFraction = newer - static_cast<float>(newerWhole);
        const float olderLeft = readSixPoint(leftLine_, kMask, w, olderWhole, olderFraction);
        const float newerLeft = readSixPoint(leftLine_, kMask, w, newerWhole, newerFraction);
        const float olderRight = readSixPoint(rightLine_, kMask, w, olderWhole, olderFraction);
        const float newerRight = readSixPoint(rightLine_, kMask, w, newerWhole, newerFraction);
        const float tapLeft = olderLeft + (newerLeft - olderLeft) * f;
        const float tapRight = olderRight + (newerRight - olderRight) * f;
        const float inLeft = left[i], inRight = right[i];
        leftWork_[i] = tapLeft;
        rightWork_[i] = tapRight;
        leftLine_[w] = tapLeft * feedback + inLeft;
        rightLine_[w] = tapRight * feedback + inRight;
        w = (w + 1) & kMask;
    }
    phase_ = phase;
    writeIndex_ = w;
}
