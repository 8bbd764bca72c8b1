/*
 * Turns type, gain, frequency, quality and sample rate into the coefficients of a recursion with
 * two poles and two zeros, and runs blocks of samples through it. The setters write the settings
 * and then call recompute(), which designs types 0 to 8 itself from a sine and hands the higher
 * ones to bilinearDesign(). The process functions and getResponse() work from the finished
 * coefficients. A redesign leaves the four history values alone, so the signal carries on across a
 * parameter change; reset() clears them.
 */
#include "engine/effects/CResonator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kSqrt2 = 1.4142135f;
// Bilinear designs are made no higher than this share of the sample rate: at half the rate
// the prewarped frequency is infinite, above it the poles leave the unit circle.
constexpr float kDesignLimit = 0.49f;

int32_t limitType(int32_t type) { return std::clamp(type, 0, CResonator::kTypeCount - 1); }

// Quality 0..1 to the bilinear designs' Q: 0.7071 at 0, about 39.9 at 127/128.
float designQ(float quality) { return 0.70710677f / (1.0f - 0.99f * quality); }

}  // namespace

// The member initialisers leave every coefficient at zero, which would give silence until the
// first setter ran; designing here makes a new object a working lowpass at 100 Hz.
CResonator::CResonator() { recompute(); }

void CResonator::setSampleRate(float rate) {
    // The negated comparison also catches a NaN rate, which rate < 100 would let through.
    if (!(rate >= 100.0f)) rate = 44100.0f;
    sampleRate_ = rate;
    // Half the angle a 1 Hz sine turns per sample, so frequency times this is pi f / rate, the
    // argument of both the sine and the tangent design. The frequency is kept in Hz, so a new rate
    // needs only a redesign.
    angularStep_ = static_cast<float>(kPi / rate);
    recompute();
}

void CResonator::reset() { x1_ = x2_ = y1_ = y2_ = 0.0f; }

void CResonator::setParameter(int32_t kind, float value) {
    if (store(kind, value)) recompute();
}

void CResonator::setParameters(const int32_t* kinds, const float* values, int32_t count) {
    bool changed = false;
    // store() stands left of the || so that it runs for each entry; the other way round, the first
    // change would stop all later values from being stored.
    for (int32_t i = 0; i < count; ++i) changed = store(kinds[i], values[i]) || changed;
    if (changed) recompute();
}

bool CResonator::store(int32_t kind, float value) {
    // A NaN let in here would reach the coefficients and then stay in the output history, because
    // each output feeds the next.
    if (kind < kType || kind > kQuality || std::isnan(value)) return false;
    if (getParameter(kind) == value) return false;
    switch (kind) {
        case kType: {
            // Rounds to the nearest type, 2.4 to 2 and 2.5 to 3. The limits are tested on the
            // float, since casting one outside the integer range is undefined.
            const float rounded = value + 0.5f;
            type_ = rounded >= kTypeCount - 1 ? kTypeCount - 1 : rounded <= 0.0f ? 0 : static_cast<int32_t>(rounded);
            break;
        }
        case kGain:
            gain_ = value;
            break;
        case kNormalisedFrequency:
            frequency_ = normalisedToHz(value);
            break;
        case kFrequency:
            frequency_ = value;
            break;
        case kQuality:
            quality_ = value;
            break;
        default:
            return false;
    }
    return true;
}

float CResonator::getParameter(int32_t kind) const {
    switch (kind) {
        case kType:
            return static_cast<float>(type_);
        case kGain:
            return gain_;
        case kNormalisedFrequency:
            return hzToNormalised(frequency_);
        case kFrequency:
            return frequency_;
        case kQuality:
            return quality_;
        default:
            return 0.0f;
    }
}

// kType and unknown kinds write nothing, so the caller's buffer keeps what it held.
void CResonator::getParameterText(int32_t kind, float value, char* text, size_t size) const {
    if (text == nullptr || size == 0) return;
    switch (kind) {
        case kGain:
            // 0 reads as -20 dB, 0.5 as 0 dB and 1 as +20 dB, the scale bilinearDesign() uses.
            // Types 0 to 8 take gain_ as a linear value instead.
            std::snprintf(text, size, "%5.2f dB", (value - 0.5f) * 40.0f);
            break;
        case kNormalisedFrequency:
            std::snprintf(text, size, "%5.2f Hz", normalisedToHz(value));
            break;
        case kFrequency:
            std::snprintf(text, size, "%5.2f Hz", value);
            break;
        case kQuality:
            if (type_ >= 6 && type_ <= 11)
                std::snprintf(text, size, "%3.2f%%", designQ(value));
            else
                std::snprintf(text, size, "%3.2f%%", value * 100.0f);
            break;
        default:
            break;
    }
}

float CResonator::toDisplayValue(int32_t kind, float value) const {
    if (kind == kGain) return (value - 0.5f) * 40.0f;
    if (kind == kNormalisedFrequency) return normalisedToHz(value);
    return value;
}

float CResonator::fromDisplayValue(int32_t kind, float value) const {
    if (kind == kGain) return value / 40.0f + 0.5f;
    if (kind == kFrequency) return hzToNormalised(value);
    return value;
}

float CResonator::getMinimum(int32_t kind) const { return kind == kFrequency ? lowerFrequency_ : 0.0f; }

float CResonator::getMaximum(int32_t kind) const {
    if (kind == kFrequency) return upperFrequency_;
    if (kind == kType) return static_cast<float>(kTypeCount - 1);
    return 1.0f;
}

void CResonator::setType(int32_t type) {
    if (type == type_) return;
    type_ = limitType(type);
    recompute();
}

// Affects only the conversions between normalised values and Hz. frequency_ keeps its Hz, so after
// a change of range the same filter reads back as another normalised value.
void CResonator::setFrequencyRange(float lower, float upper) {
    // A range that cannot be scaled logarithmically is refused.
    if (!(lower > 0.0f) || !(upper > lower) || !std::isfinite(upper)) return;
    lowerFrequency_ = lower;
    upperFrequency_ = upper;
    rangeRatio_ = upper / lower;
}

void CResonator::setNormalisedFrequencyAndQuality(float n, float q) {
    frequency_ = normalisedToHz(n);
    quality_ = q;
    recompute();
}

// Designs once for both values and does so even when neither changed, as store() is not involved.
void CResonator::setFrequencyAndQuality(float f, float q) {
    frequency_ = f;
    quality_ = q;
    recompute();
}

// a1 and a2 carry the signs run() uses, where feedback is added; for a denominator written 1 + a1
// z^-1 + a2 z^-2 they must be negated.
void CResonator::getCoefficients(double& a1, double& a2, double& b0, double& b1, double& b2) const {
    a1 = a1_;
    a2 = a2_;
    b0 = b0_;
    b1 = b1_;
    b2 = b2_;
}

// The assignment copies the other filter's history too, so this one's is set aside first and put
// back afterwards. Otherwise this channel would continue from the other channel's last samples and
// could click.
void CResonator::takeSettings(const CResonator& other) {
    const float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    *this = other;
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

// Equal steps of n are equal frequency ratios: 0 gives the lower limit, 1 the upper, and 0.5 their
// geometric mean, 100 Hz for a range of 10 to 1000 Hz.
float CResonator::normalisedToHz(float n) const { return lowerFrequency_ * std::pow(rangeRatio_, n); }

float CResonator::hzToNormalised(float f) const { return std::log(f / lowerFrequency_) / std::log(rangeRatio_); }

void CResonator::recompute() {
    if (type_ >= kLowShelf) {
        bilinearDesign();
        return;
    }
    // 1.57 is just under pi / 2, which stands for half the sample rate. Past it the sine would
    // fall again and a higher setting would tune the filter lower.
    const float c = std::min(frequency_ * angularStep_, 1.57f);
    const float f = 2.0f * std::sin(c);
    const float g = f * 0.5f;
    const float h = gain_;
    // Damping: at quality 1 it is zero, so a2_ becomes -1 and the poles lie on the unit circle.
    // There a1_ = 2 - 4 sin^2(c) = 2 cos(2c), which puts the resonance exactly at the set
    // frequency.
    const float d = 1.0f - quality_;
    twoSine_ = f;
    halfTwoSine_ = g;
    // The factor 2 - f takes the damping back as f nears 2. With d from 0 to 1, l peaks at 1 (f =
    // 1, d = 1), so a2_ stays between -1 and 0.
    const float l = (2.0f - f) * d * f;
    a1_ = 2.0f - f * f - l;
    a2_ = l - 1.0f;
    b0_ = g * h;
    switch (type_) {
        case 1:  // lowpass
            // The numerator sums to h g^2 and the denominator at 0 Hz is f^2 = 4 g^2, so the gain
            // there is h / 4 whatever the frequency and quality.
            b0_ = h * g * g * 0.25f;
            b1_ = h * g * g * 0.5f;
            b2_ = h * g * g * 0.25f;
            break;
        case 2:  // bandpass
            b0_ = (1.0f - g) * g * h;
            b1_ = 0.0f;
            b2_ = -b0_;
            break;
        case 3:  // highpass, inverted
            b0_ = -(1.0f - g * g) * h;
            b1_ = 2.0f * (1.0f - g * g) * h;
            b2_ = -(1.0f - g * g) * h;
            break;
        case 4:  // notch
            b0_ = h;
            b1_ = (g * g - 1.0f) * h;
            b2_ = h;
            break;
        case 5:  // allpass
            // The numerator is the denominator's coefficients reversed and negated, which makes
            // the magnitude h at every frequency and changes only the phase.
            b0_ = a2_ * h;
            b1_ = a1_ * h;
            b2_ = -h;
            break;
        case 6: {  // 1 + k x allpass
            // Gain 0.5 gives k = 0: the numerator then equals the denominator and the signal
            // passes unchanged.
            const float k = 2.0f * h - 1.0f;
            b0_ = 1.0f + a2_ * k;
            b1_ = a1_ * (k - 1.0f);
            b2_ = -k - a2_;
            break;
        }
        case 7:  // 1 + lowpass
            // The lowpass numerator of type 1 plus the denominator 1, -a1_, -a2_: adding the
            // denominator is what adds the dry signal.
            b0_ = 1.0f + h * g * g * 0.25f;
            b1_ = h * g * g * 0.5f - a1_;
            b2_ = h * g * g * 0.25f - a2_;
            break;
        default:  // 0 and 8: resonant two-pole
            // b0_ stands as set before the switch; these two must be cleared, or they would keep
            // the previous type's values.
            b1_ = 0.0f;
            b2_ = 0.0f;
            break;
    }
}

void CResonator::bilinearDesign() {
    float q = quality_;
    // At gain 0.5 this brings Q back to 0.7071, so k / q equals sqrt(2) k, the numerator and
    // denominator match, and a shelf at 0 dB is flat whatever the quality.
    if (type_ == kLowShelf || type_ == kHighShelf) q *= std::fabs(2.0f * gain_ - 1.0f);
    bilinearDesign(type_, frequency_, designQ(q), (gain_ - 0.5f) * 40.0f);
}

// Writes coefficients only, not settings, so the next recompute() replaces a design made by
// calling this directly. A type outside the cases leaves the coefficients as they were.
void CResonator::bilinearDesign(int32_t type, float frequency, float q, float decibels) {
    frequency = std::min(frequency, kDesignLimit * sampleRate_);
    const double k = std::tan(static_cast<double>(frequency) * angularStep_);
    const double kk = k * k;
    // From the absolute value, so v is at least 1: both +20 and -20 dB give 10. A cut swaps the
    // boost's numerator and denominator, which makes it the exact inverse of the boost by the same
    // amount.
    const double v = std::pow(10.0, std::fabs(decibels) / 20.0);
    const bool cut = decibels < 0.0f;
    const double kq = k / q;
    const double sqrt2v = std::sqrt(2.0 * v) * k;
    double b0, b1, b2, A1, A2;
    switch (type) {
        case kLowShelf:
            if (!cut) {
                const double n = 1.0 / (1.0 + kq + kk);
                b0 = (1.0 + sqrt2v + v * kk) * n;
                b1 = 2.0 * (v * kk - 1.0) * n;
                b2 = (1.0 - sqrt2v + v * kk) * n;
                A1 = 2.0 * (kk - 1.0) * n;
                A2 = (1.0 - kq + kk) * n;
            } else {
                const double n = 1.0 / (1.0 + sqrt2v + v * kk);
                b0 = (1.0 + kq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - kq + kk) * n;
                A1 = 2.0 * (v * kk - 1.0) * n;
                A2 = (1.0 - sqrt2v + v * kk) * n;
            }
            break;
        case kHighShelf:
            if (!cut) {
                const double n = 1.0 / (1.0 + kq + kk);
                b0 = (v + sqrt2v + kk) * n;
                b1 = 2.0 * (kk - v) * n;
                b2 = (v - sqrt2v + kk) * n;
                A1 = 2.0 * (kk - 1.0) * n;
                A2 = (1.0 - kq + kk) * n;
            } else {
                const double nb = 1.0 / (v + sqrt2v + kk);
                b0 = (1.0 + kq + kk) * nb;
                b1 = 2.0 * (kk - 1.0) * nb;
                b2 = (1.0 - kq + kk) * nb;
                // The denominator v + sqrt2v + kk divided through by v. na is therefore v times
                // nb, and A1 comes to 2 (kk - v) nb, the mirror of the boost's b1.
                const double sqrt2overV = std::sqrt(2.0 / v) * k;
                const double na = 1.0 / (1.0 + sqrt2overV + kk / v);
                A1 = 2.0 * (kk / v - 1.0) * na;
                A2 = (1.0 - sqrt2overV + kk / v) * na;
            }
            break;
        case kPeak:
        case kPeakAlt:
            if (!cut) {
                const double n = 1.0 / (1.0 + kq + kk);
                b0 = (1.0 + v * kq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - v * kq + kk) * n;
                A1 = b1;
                A2 = (1.0 - kq + kk) * n;
            } else {
                const double n = 1.0 / (1.0 + v * kq + kk);
                b0 = (1.0 + kq + kk) * n;
                b1 = 2.0 * (kk - 1.0) * n;
                b2 = (1.0 - kq + kk) * n;
                A1 = b1;
                A2 = (1.0 - v * kq + kk) * n;
            }
            break;
        case kLowPass: {
            // Q and gain play no part here or in the high-pass: the fixed sqrt(2) gives the
            // Butterworth response, with unity gain in the passband.
            const double n = 1.0 / (1.0 + kSqrt2 * k + kk);
            b0 = kk * n;
            b1 = 2.0 * kk * n;
            b2 = kk * n;
            A1 = 2.0 * (kk - 1.0) * n;
            A2 = (1.0 - kSqrt2 * k + kk) * n;
            break;
        }
        case kHighPass: {
            const double n = 1.0 / (1.0 + kSqrt2 * k + kk);
            b0 = n;
            b1 = -2.0 * n;
            b2 = n;
            A1 = 2.0 * (kk - 1.0) * n;
            A2 = (1.0 - kSqrt2 * k + kk) * n;
            break;
        }
        default:
            return;
    }
    b0_ = static_cast<float>(b0);
    b1_ = static_cast<float>(b1);
    b2_ = static_cast<float>(b2);
    // The design's denominator is 1 + A1 z^-1 + A2 z^-2, while run() adds its feedback terms,
    // hence the signs.
    a1_ = static_cast<float>(-A1);
    a2_ = static_cast<float>(-A2);
}

template <bool Add, bool Saturate>
void CResonator::run(const float* input, float* output, int32_t count) {
    // Local copies, because output could alias the float members as far as the compiler knows, and
    // it would have to reload them after each write.
    const float b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (int32_t i = 0; i < count; ++i) {
        const float x = input[i];
        const float y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        output[i] = Add ? x + y : y;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // Only the feedback is clamped; the output keeps the full y. At quality 1 the resonator
        // types have a1 within -2 to 2 and a2 = -1, so the feedback adds at most 3 and the
        // undamped oscillation cannot grow without end.
        y1 = Saturate ? std::clamp(y, -1.0f, 1.0f) : y;
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

void CResonator::process(const float* input, float* output, int32_t count) {
    // Quality alone decides, so the bilinear types are clamped from 1 on as well, although their Q
    // is still finite there (about 70.7).
    if (quality_ < 1.0f)
        processPlain(input, output, count);
    else
        processSaturating(input, output, count);
}

void CResonator::processAdd(const float* input, float* output, int32_t count) {
    if (quality_ < 1.0f)
        processAddPlain(input, output, count);
    else
        processAddSaturating(input, output, count);
}

void CResonator::processPlain(const float* input, float* output, int32_t count) { run<false, false>(input, output, count); }
void CResonator::processSaturating(const float* input, float* output, int32_t count) {
    run<false, true>(input, output, count);
}
void CResonator::processAddPlain(const float* input, float* output, int32_t count) {
    run<true, false>(input, output, count);
}
void CResonator::processAddSaturating(const float* input, float* output, int32_t count) {
    run<true, true>(input, output, count);
}

// Ignores b2_ and a2_ and leaves x2_ and y2_ untouched, so a later process() starts from their old
// values unless reset() comes between.
void CResonator::processFirstOrder(const float* input, float* output, int32_t count) {
    const float b0 = b0_, b1 = b1_, a1 = a1_;
    float x1 = x1_, y1 = y1_;
    for (int32_t i = 0; i < count; ++i) {
        const float x = input[i];
        const float y = b0 * x + b1 * x1 + a1 * y1;
        output[i] = y;
        x1 = x;
        y1 = y;
    }
    x1_ = x1;
    y1_ = y1;
}

// The response of the linear recursion: neither the clamp nor the input that processAdd() mixes in
// is part of it.
ComplexPair CResonator::getResponse(float frequency) const {
    const double w = 2.0 * kPi * frequency / sampleRate_;
    const ComplexPair z1 = std::polar(1.0, -w);
    const ComplexPair z2 = z1 * z1;
    const ComplexPair numerator = static_cast<double>(b0_) + static_cast<double>(b1_) * z1 + static_cast<double>(b2_) * z2;
    // Minus signs because run() adds the feedback terms.
    const ComplexPair denominator = 1.0 - static_cast<double>(a1_) * z1 - static_cast<double>(a2_) * z2;
    return complexDivide(numerator, denominator);
}
