#include "engine/objects/onepole.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831853071795864f;
constexpr double kPi = 3.141592653589793;

// Above 44.1 kHz, the lowpass whose gain matches that of the 44.1 kHz one with retention c
// (1 / (1 + K sin^2(pi f / 44100)), K = 4c / (1 - c)^2) at DC, 5.5 and 16.5 kHz: a pole a and a
// zero b, gain (1 + b z^-1) (1 - a) / ((1 + b) (1 - a z^-1)), whose squared gain is
// (1 - B u) / (1 + A u) with u = sin^2(pi f / rate), A = 4a / (1 - a)^2, B = 4b / (1 + b)^2.
// The pole alone, matched in time, would cut more and more towards 22 kHz, where the 44.1 kHz
// filter levels off (-1.4 dB at 16 kHz and 88.2 kHz for the reverb's usual damping). False where
// the filter is flat or closed, where the pole alone serves.
bool matchLowpass(double c, double rate, float& b0, float& b1, float& a1) {
    if (!(c > 1e-6 && c < 0.999)) return false;
    const double k = 4.0 * c / ((1.0 - c) * (1.0 - c));
    const double f[2] = {44100.0 / 8.0, 44100.0 * 3.0 / 8.0};
    double u[2], t[2];
    for (int i = 0; i < 2; ++i) {
        const double s44 = std::sin(kPi * f[i] / 44100.0), sr = std::sin(kPi * f[i] / rate);
        u[i] = sr * sr;
        t[i] = 1.0 / (1.0 + k * s44 * s44);
    }
    const double det = u[0] * u[1] * (t[0] - t[1]);
    if (!(std::fabs(det) > 1e-12)) return false;
    const double A = ((1.0 - t[0]) * u[1] - (1.0 - t[1]) * u[0]) / det;
    const double B = std::min(1.0, (t[0] * u[0] * (1.0 - t[1]) - t[1] * u[1] * (1.0 - t[0])) / det);
    if (!(A > 1e-9)) return false;
    const double a = (A + 2.0 - 2.0 * std::sqrt(A + 1.0)) / A;
    const double b = std::fabs(B) < 1e-9 ? B / 4.0 : (2.0 - B - 2.0 * std::sqrt(1.0 - B)) / B;
    const double g = (1.0 - a) / (1.0 + b);
    b0 = static_cast<float>(g);
    b1 = static_cast<float>(g * b);
    a1 = static_cast<float>(a);
    return true;
}
}  // namespace

bool onepole::matchLowpassAt44100(double retention, double rate, float& b0, float& b1, float& a1) {
    return rate > 44100.0 && matchLowpass(retention, rate, b0, b1, a1);
}

onepole::onepole() { computeCoefficients(); }

void onepole::update() { x1_ = y1_ = 0.0f; }

void onepole::setSampleRate(float rate) {
    AudioObject::setSampleRate(rate);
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
    mode = mode == kHighpass ? kHighpass : kLowpass;
    if (mode == mode_) return;
    mode_ = mode;
    update();
    computeCoefficients();
}

void onepole::setCutoff(float x) {
    const float cutoff = x > 1.0f ? 1.0f : (x >= 0.0f ? x : 0.0f);
    // The coefficients follow from the cutoff, mode and rate alone.
    if (cutoff == cutoff_) return;
    cutoff_ = cutoff;
    computeCoefficients();
}

void onepole::setCutoffLike(const onepole& other) {
    if (other.mode_ != mode_ || other.rateFactor_ != rateFactor_ || other.getSampleRate() != getSampleRate()) {
        setCutoff(other.cutoff_);
        return;
    }
    cutoff_ = other.cutoff_;
    b0_ = other.b0_;
    b1_ = other.b1_;
    a1_ = other.a1_;
}

float onepole::cornerRetention() const {
    const double c2 = static_cast<double>(cutoff_) * cutoff_;
    return std::exp(-kTwoPi * static_cast<float>(c2 * c2) * rateFactor_);
}

void onepole::computeCoefficients() {
    const float c = cornerRetention();
    if (mode_ == kHighpass) {
        b0_ = (1.0f + c) * 0.5f;
        b1_ = -(1.0f + c) * 0.5f;
        a1_ = c;
        return;
    }
    if (rateFactor_ < 1.0f) {
        const double c2 = static_cast<double>(cutoff_) * cutoff_;
        const double at44100 = std::exp(-kTwoPi * static_cast<float>(c2 * c2));
        if (matchLowpass(at44100, getSampleRate(), b0_, b1_, a1_)) return;
    }
    b0_ = 1.0f - c;
    b1_ = 0.0f;
    a1_ = c;
}

void onepole::computeSteepLowpassCoefficients() {
    const float c = cornerRetention();
    b0_ = 1.0f - c * c * c * c;
    b1_ = 0.0f;
    a1_ = c;
}
