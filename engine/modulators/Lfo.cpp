#include "engine/modulators/Lfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"

namespace {

struct FadeCurveTable {
    float values[128];
    FadeCurveTable() {
        for (int i = 0; i < 64; ++i) {
            const float v = static_cast<float>(std::pow(131.82566833496094, i / 64.0 - 1.0));
            values[63 - i] = v;
            if (i >= 1) values[128 - i] = -v;
        }
        values[64] = 0.0f;
    }
};

// Speed inputs are clamped so that a NaN takes the slow end.
float unitClamp(float x) { return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

namespace lfo_tables {
const float* fadeCurve() {
    static const FadeCurveTable table;
    return table.values;
}
}  // namespace lfo_tables

Lfo::Lfo() {
    // Built here, off the audio thread, so the first block finds it ready.
    lfo_tables::fadeCurve();
}

float Lfo::lookupRate(float speed) {
    const float s = unitClamp(speed);
    if (s != lastSpeed_) {
        lastSpeed_ = s;
        const float c = 128.0f * s;
        const int i = static_cast<int>(std::floor(c));
        const double f = c - static_cast<float>(i);
        const double* r = dsp_->lfoRates;
        freeRate_ = r[i] + (r[i + 1] - r[i]) * f;
        const double* t = dsp_->lfoTempoRates;
        const int i0 = std::min(i, 127);
        const int i1 = std::min(i + 1, 127);
        tempoRate_ = t[i0] + (t[i1] - t[i0]) * f;
    }
    return static_cast<float>(gates_.clockSync != 0 ? tempoRate_ : freeRate_);
}

void Lfo::start(const uint8_t* bytes, const float* values, float speed, int slot) {
    slot_ = slot;
    speedKey_ = kNoSpeed;
    bytes_ = bytes;
    values_ = values;
    kind_.shape = bytes[kShape];
    gates_.clockSync = bytes[kClock];
    gates_.delayCountdown = static_cast<int32_t>(values[kDelay] * 10000.0);
    fadeDirection_ = values[kFade] - 0.5f;
    if (kind_.shape == LfoShape::SmoothRandom || kind_.shape == LfoShape::SampleHold)
        smoothValue_ = heldValue_ = shared_->randomBipolar();
    const bool phaseSet = bytes[kStartPhase] != 0;
    if (phaseSet) {
        double p = 2.0f * values[kStartPhase];
        if (kind_.shape == LfoShape::Saw || kind_.shape == LfoShape::Step) p -= 1.0;
        if (p >= 1.0) p -= 2.0;
        phase_ = p;
        tempoOffset_ = values[kStartPhase] + 10.0f;
    } else {
        const float r = shared_->randomBipolar();
        phase_ = r;
        tempoOffset_ = r < 0.0f ? r + 1.0f : r;
    }
    if (bytes[kSync] != 0) {
        // Another voice wrote the slot within the last 16 samples: take its phase. Compared as
        // floats, so a wrapped clock cannot overflow the conversion.
        const float clock = static_cast<float>(dsp_->voiceBlockClock);
        if (clock - dsp_->lfoSlotTime[slot] < 17.0f) {
            phase_ = dsp_->lfoSlotPhase[slot];
        } else if (!phaseSet) {
            double cycles = std::fmod(static_cast<double>(clock) * 0.0625 * lookupRate(speed), 2.0);
            if (cycles < 0.0) cycles += 2.0;  // the sample counter wraps after many hours
            phase_ = cycles - 1.0;
        }
        tempoOffset_ = 0.0f;
    }
    fadeAmount_ = bytes[kFade] > 64 ? 0.0f : 1.0f;
    dsp_->lfoSlotPhase[slot] = static_cast<float>(phase_);
    dsp_->lfoSlotTime[slot] = static_cast<float>(dsp_->voiceBlockClock);
}

void Lfo::takeSpeed(uint32_t bits, float speed) {
    speedKey_ = bits;
    const float s = unitClamp(speed);
    if (s != lastSpeed_) {
        if (stepData != nullptr) contourCache_ = static_cast<uint8_t>(stepData[kStepContour] + 1);
        lookupRate(s);
    }
}

bool Lfo::followTempo() {
    // A speed of 0 since construction never looked the rate up; use the rate of speed 0
    // rather than divide by zero.
    const double period = tempoRate_ > 0.0 ? tempoRate_ : dsp_->lfoTempoRates[0];
    const double cycles = static_cast<double>(dsp_->voiceBlockPosition) * dsp_->tempo /
                          (static_cast<double>(dsp_->sampleRate) * period);
    if (tempoOffset_ >= 10.0f) tempoOffset_ = static_cast<float>(tempoOffset_ - 10.0 - cycles);
    const double q = cycles + tempoOffset_;
    const double next = (q - std::floor(q)) * 2.0 - 1.0;
    const bool wrapped = phase_ > next;
    phase_ = next;
    return wrapped;
}

float Lfo::fade(float y, uint8_t fadeByte) {
    if (fadeByte > 64) {
        if (fadeAmount_ < 1.0f) {
            y *= fadeAmount_;
            fadeAmount_ -= lfo_tables::fadeCurve()[fadeByte] * 0.001f;
        }
    } else if (fadeByte < 64 && gates_.delayCountdown == 0) {
        if (fadeAmount_ > 0.0f) {
            y *= fadeAmount_;
            fadeAmount_ -= lfo_tables::fadeCurve()[fadeByte] * 0.001f;
        } else {
            y = 0.0f;
        }
    }
    return y;
}

float Lfo::shapeValue(float p, bool wrapped) {
    switch (kind_.shape) {
    case LfoShape::Sine: return (4.0f - 4.0f * std::fabs(p)) * p;
    case LfoShape::Triangle: return 2.0f * std::fabs(p) - 1.0f;
    case LfoShape::Square: return p >= 0.0f ? 1.0f : -1.0f;
    case LfoShape::SmoothRandom:
        if (wrapped) heldValue_ = random_ ? random_->randomBipolar() : shared_->randomBipolar();
        smoothValue_ = static_cast<float>(smoothValue_ + (heldValue_ - smoothValue_) * freeRate_);
        return smoothValue_;
    case LfoShape::SampleHold:
        if (wrapped) heldValue_ = random_ ? random_->randomBipolar() : shared_->randomBipolar();
        return heldValue_;
    case LfoShape::Step: {
        if (stepData == nullptr) return p;
        const float n = (stepData[0] + 1) * 0.5f;
        const uint8_t contour = stepData[kStepContour];
        if (contour != contourCache_) {
            contourCache_ = contour;
            const double m = gates_.clockSync != 0 ? tempoRate_ / dsp_->lfoTempoRates[0] : freeRate_ / dsp_->lfoRates[128];
            const float o = 1.0f - contour * 0.007905139f;
            const double k = 1.0 - (1.0 - o * o) * std::max(0.8, 1.0 - m);
            stepCoefficient_ = static_cast<float>(std::max(k * k, 0.0001));
        }
        const int index = static_cast<int>((phase_ + 1.0) * n) & 15;
        const float target = stepData[1 + index] / 64.0f - 1.0f;
        heldValue_ = heldValue_ + (target - heldValue_) * stepCoefficient_;
        return heldValue_;
    }
    default: return p;
    }
}

namespace {

// The noise's colour filter: a one-pole lowpass up to white (keep, gain) or, brighter, the
// sign minus a share of the previous sign.
struct NoiseColour {
    bool lowpass;
    float keep;
    float gain;
    float c;
};

NoiseColour noiseColour(float colour) {
    if (colour <= 0.5f) {
        const float g0 = 1.95f * colour + 0.05f;
        const float g = g0 * g0;
        return {true, 1.0f - g, g, 0.0f};
    }
    return {false, 0.0f, 0.0f, 2.0f * colour - 1.0f};
}

// One step of the shift-XOR generator through the colour filter.
template <bool kLowpass>
inline float noiseStep(uint32_t& b, float& s, const NoiseColour& k) {
    const bool negative = (b & 0x80000000u) != 0;
    b = (b << 1) ^ (negative ? 175u : 0u);
    if constexpr (kLowpass) {
        s = s * k.keep + (negative ? k.gain : -k.gain);
        return s;
    } else {
        const float out = (negative ? 1.0f : -1.0f) - s;
        s = negative ? k.c : -k.c;
        return out;
    }
}

template <bool kLowpass>
void noiseBlock(uint32_t& b, float& state, const NoiseColour& k, float* out) {
    float s = state;
    for (int i = 0; i < 16; ++i) out[i] = noiseStep<kLowpass>(b, s, k);
    state = s;
}

template <bool kLowpass>
void resampledNoiseBlock(uint32_t& b, float& state, Lfo::NoiseClock& clock, float ratio, const NoiseColour& k,
                         float* out) {
    float s = state;
    for (int i = 0; i < 16; ++i) {
        clock.position += ratio;
        float* y = clock.steps;
        while (clock.position >= 1.0f) {
            clock.position -= 1.0f;
            y[0] = y[1];
            y[1] = y[2];
            y[2] = y[3];
            y[3] = noiseStep<kLowpass>(b, s, k);
        }
        // Catmull-Rom between y[1] and y[2]: less loss towards 22 kHz than a straight line.
        const float t = clock.position;
        const float c1 = 0.5f * (y[2] - y[0]);
        const float c2 = y[0] - 2.5f * y[1] + 2.0f * y[2] - 0.5f * y[3];
        const float c3 = 0.5f * (y[3] - y[0]) + 1.5f * (y[1] - y[2]);
        out[i] = ((c3 * t + c2) * t + c1) * t + y[1];
    }
    state = s;
}

}  // namespace

void Lfo::renderNoiseBlock(int32_t& generator, float& state, float* out, float colour) {
    uint32_t b = static_cast<uint32_t>(generator);
    const NoiseColour k = noiseColour(colour);
    if (k.lowpass) noiseBlock<true>(b, state, k, out);
    else noiseBlock<false>(b, state, k, out);
    generator = static_cast<int32_t>(b);
}

void Lfo::renderNoiseBlock(int32_t& generator, float& state, NoiseClock& clock, float ratio, float* out,
                           float colour) {
    uint32_t b = static_cast<uint32_t>(generator);
    const NoiseColour k = noiseColour(colour);
    if (k.lowpass) resampledNoiseBlock<true>(b, state, clock, ratio, k, out);
    else resampledNoiseBlock<false>(b, state, clock, ratio, k, out);
    generator = static_cast<int32_t>(b);
}
