/*
 * Setters turn mode, cutoff and sample rate into three coefficients straight away, so the
 * per-sample loop only runs the recursion on the last input and output, which carry over between
 * blocks.
 */
#include "engine/onepole.h"

#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831853071795864f;
}

onepole::onepole() { computeCoefficients(); }

void onepole::update() { x1_ = y1_ = 0.0f; }

void onepole::setSampleRate(float rate) {
    AudioObject::setSampleRate(rate);
    // A zero or negative rate keeps the previous factor.
    if (rate > 0.0f) rateFactor_ = 44100.0f / rate;
    computeCoefficients();
}

void onepole::processChannel(const float* input, float* output, int64_t count) {
    for (int64_t i = 0; i < count; ++i) output[i] = tick(input[i]);
}

void onepole::process(const float* const* inputs, float* const* outputs, int64_t count) {
    processChannel(inputs[0], outputs[0], count);
}

void onepole::setValue(int32_t index, float plain) {
    if (index == 0)
        setMode(plain >= 1.0f && plain < 2.0f ? kHighpass : kLowpass);  // truncated; modes other than 1 low-pass
    else
        setCutoff(plain);
}

void onepole::getDisplayTextInto(int32_t, float, char*, std::size_t) const {}

void onepole::setMode(int32_t mode) {
    // Folded before the comparison, so an unknown mode counts as lowpass and doesn't clear a
    // running lowpass.
    mode = mode == kHighpass ? kHighpass : kLowpass;
    if (mode == mode_) return;
    mode_ = mode;
    update();
    computeCoefficients();
}

void onepole::setCutoff(float x) {
    // NaN fails both comparisons and becomes 0.
    cutoff_ = x > 1.0f ? 1.0f : (x >= 0.0f ? x : 0.0f);
    computeCoefficients();
}

float onepole::cornerRetention() const {
    // Cutoff 0.5 at 44100 Hz gives 0.0625, hence exp(-0.393), about 0.675.
    const double c2 = static_cast<double>(cutoff_) * cutoff_;
    return std::exp(-kTwoPi * static_cast<float>(c2 * c2) * rateFactor_);
}

void onepole::computeCoefficients() {
    const float c = cornerRetention();
    if (mode_ == kHighpass) {
        // Opposite b0 and b1 cancel DC; the halving gives unity gain at Nyquist.
        b0_ = (1.0f + c) * 0.5f;
        b1_ = -(1.0f + c) * 0.5f;
    } else {
        // Unity gain at DC, since b0 equals 1 - a1.
        b0_ = 1.0f - c;
        b1_ = 0.0f;
    }
    a1_ = c;
}

void onepole::computeSteepLowpassCoefficients() {
    const float c = cornerRetention();
    b0_ = 1.0f - c * c * c * c;
    b1_ = 0.0f;
    a1_ = c;
}
