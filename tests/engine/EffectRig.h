// A slot's parameters and the engine's DSP context, for driving one effect object the way the
// engine does: bytes and values at the slot's Type, the Active byte before it.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/effects/cp1fx.h"
#include "engine/voice/DspContext.h"
#include "parameters/EffectTypeTable.h"

struct Stereo {
    std::vector<float> left, right;
};

struct EffectRig {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    uint8_t bytes[1 + EffectValue::Count] = {};
    float values[EffectValue::Count] = {};

    explicit EffectRig(float rate = 48000.0f, float tempo = 120.0f) {
        dsp->setSampleRate(rate);
        setTempo(tempo);
        bytes[0] = 1;  // Active
    }
    void setTempo(float tempo) {
        dsp->tempo = tempo;
        dsp->samplesPerClock = static_cast<float>(double(dsp->sampleRate) * 60.0 / (double(tempo) * 24.0));
    }
    // Slot value n (0 = Type) as the engine holds it: byte and byte / 128.
    void set(int n, int byte) {
        bytes[1 + n] = static_cast<uint8_t>(byte);
        values[n] = static_cast<float>(byte) / 128.0f;
    }
    // The effect memory's defaults of a type; records without a parameter read as 127.
    void defaults(int type) {
        for (int k = 0; k < EffectValue::Count; ++k) {
            const int d = EffectTypeTable[type].parameters[k].defaultValue;
            set(k, d == 255 ? 127 : d);
        }
        set(EffectValue::Type, type);
    }
    void install(cp1fx& fx) {
        fx.setDspContext(dsp.get());
        fx.attachParameters(bytes + 1, values);
    }
};

// Runs the effect over the input in blocks of the given sizes (cycled) and collects the wet signal.
inline Stereo runEffect(cp1fx& fx, const Stereo& input, const std::vector<int>& blocks = {256}) {
    Stereo out{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
    size_t at = 0, b = 0;
    while (at < input.left.size()) {
        const int n = static_cast<int>(std::min<size_t>(blocks[b++ % blocks.size()], input.left.size() - at));
        fx.process(input.left.data() + at, input.right.data() + at, n);
        std::copy(fx.leftWork(), fx.leftWork() + n, out.left.begin() + at);
        std::copy(fx.rightWork(), fx.rightWork() + n, out.right.begin() + at);
        at += n;
    }
    return out;
}

inline Stereo noise(size_t count, float amplitude, unsigned seed, bool mono = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    Stereo s{std::vector<float>(count), std::vector<float>(count)};
    for (size_t i = 0; i < count; ++i) {
        s.left[i] = d(rng);
        s.right[i] = mono ? s.left[i] : d(rng);
    }
    return s;
}

// The same sine on both sides.
inline Stereo stereoSine(size_t count, double frequency, double rate, double amplitude) {
    Stereo s{std::vector<float>(count), std::vector<float>(count)};
    for (size_t i = 0; i < count; ++i)
        s.left[i] = s.right[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate));
    return s;
}

inline Stereo impulse(size_t count, float left = 1.0f, float right = 1.0f) {
    Stereo s{std::vector<float>(count), std::vector<float>(count)};
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

inline double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < a.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 1.0;
}

inline size_t peakIndex(const std::vector<float>& v, size_t from = 0) {
    size_t best = from;
    for (size_t i = from; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    return best;
}
