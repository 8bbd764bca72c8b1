#include "engine/modulators/Lfo.h"

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/oscillators/KaiserWindow.h"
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
        // Another voice wrote the slot within the last 16 samples: take its phase. The distance
        // is taken in unsigned arithmetic, exact however far the clock is and across its wrap.
        const int32_t clock = dsp_->voiceBlockClock;
        const auto since = static_cast<int32_t>(static_cast<uint32_t>(clock) - static_cast<uint32_t>(dsp_->lfoSlotTime[slot]));
        if (since < 17) {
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
    dsp_->lfoSlotTime[slot] = dsp_->voiceBlockClock;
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
    const double cycles = dsp_->voiceBlockPosition * dsp_->tempo /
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

// The noise's interpolator: a sinc cut at 24 kHz under a Kaiser window (beta 4.55) over
// Lfo::kNoiseTaps steps of 44.1 kHz, at kNoisePhases positions between two steps, the nearest
// taken; each row sums to 1. It stays within 0.05 dB to 20 kHz and is 47 dB down from 28 kHz:
// the images of the steps between 24.1 and 28 kHz fold, at 48 kHz, to above 20 kHz. So the noise
// has the same spectrum at every rate (a cubic lost 2 to 3 dB towards 16 kHz, by an amount that
// changed with the rate).
constexpr int kNoisePhases = 256;

struct NoiseKernel {
    alignas(16) float rows[kNoisePhases + 1][Lfo::kNoiseTaps];
    NoiseKernel() {
        constexpr int half = Lfo::kNoiseTaps / 2;
        constexpr double beta = 4.55;
        constexpr double cutoff = 24000.0 / 44100.0;  // of the steps' rate
        for (int p = 0; p <= kNoisePhases; ++p) {
            double row[Lfo::kNoiseTaps];
            double sum = 0.0;
            for (int k = 0; k < Lfo::kNoiseTaps; ++k) {
                // Tap k is the step k of the window, oldest first; the sample lies p / kNoisePhases
                // past the step half - 1.
                const double x = double(half - 1 - k) + double(p) / kNoisePhases;
                const double a = std::numbers::pi * 2.0 * cutoff * x;
                const double sinc = a == 0.0 ? 1.0 : std::sin(a) / a;
                const double r = x / half;
                const double window = r * r < 1.0 ? kaiser::window(r, beta) : 0.0;
                row[k] = sinc * window;
                sum += row[k];
            }
            for (int k = 0; k < Lfo::kNoiseTaps; ++k) rows[p][k] = static_cast<float>(row[k] / sum);
        }
    }
};

// Made when the library loads, never on the audio thread.
const NoiseKernel noiseKernel;

// The window of Lfo::kNoiseTaps steps in registers, oldest first: a step shifted in is never
// stored and read back while the store is in flight.
struct NoiseWindow {
    static_assert(Lfo::kNoiseTaps == 16);
    __m128 r[4];

    explicit NoiseWindow(const float* steps) {
        for (int j = 0; j < 4; ++j) r[j] = _mm_loadu_ps(steps + 4 * j);
    }
    void store(float* steps) const {
        for (int j = 0; j < 4; ++j) _mm_storeu_ps(steps + 4 * j, r[j]);
    }
    // The oldest step out, value in as the newest.
    void shiftIn(float value) {
        for (int j = 0; j < 3; ++j) {
            const __m128 t = _mm_move_ss(r[j], r[j + 1]);
            r[j] = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
        }
        const __m128 t = _mm_move_ss(r[3], _mm_set_ss(value));
        r[3] = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
    }
    // The steps weighted by the kernel at position t (0 <= t < 1) past the middle step.
    float at(float t) const {
        const float* row = noiseKernel.rows[static_cast<int>(t * kNoisePhases + 0.5f)];
        const __m128 sum0 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(row), r[0]), _mm_mul_ps(_mm_load_ps(row + 4), r[1]));
        const __m128 sum1 = _mm_add_ps(_mm_mul_ps(_mm_load_ps(row + 8), r[2]), _mm_mul_ps(_mm_load_ps(row + 12), r[3]));
        const __m128 sum = _mm_add_ps(sum0, sum1);
        const __m128 pairs = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
    }
};

template <bool kLowpass>
void resampledNoiseBlock(uint32_t& b, float& state, Lfo::NoiseClock& clock, float ratio, const NoiseColour& k,
                         float* out) {
    float s = state;
    NoiseWindow window(clock.steps);
    // A new window starts with the generator's first step in its middle, after silence: the first
    // sample is that step at full level, as at 44.1 kHz, rather than a fade in from silence, and
    // the steps fall at the times they have at 44.1 kHz (a burst through a comb rings alike).
    if (!clock.filled) {
        for (int n = 0; n < Lfo::kNoiseTaps / 2 - 1; ++n) window.shiftIn(0.0f);
        for (int n = Lfo::kNoiseTaps / 2 - 1; n < Lfo::kNoiseTaps; ++n) window.shiftIn(noiseStep<kLowpass>(b, s, k));
        clock.filled = true;
    }
    float position = clock.position;
    for (int i = 0; i < 16; ++i) {
        position += ratio;
        while (position >= 1.0f) {
            position -= 1.0f;
            window.shiftIn(noiseStep<kLowpass>(b, s, k));
        }
        out[i] = window.at(position);
    }
    window.store(clock.steps);
    clock.position = position;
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
