// Twice the rate and back for the stages that make new partials (the ring modulator and the
// shapers): each of two chains of first-order allpass sections runs at the lower rate, the pair
// forming a half-band filter (an elliptic design, the passband flat to far below hearing). A
// stage run between an Upsampler and a Downsampler makes partials up to twice its input's
// highest without folding them back.
#pragma once

namespace half_band {

inline constexpr int kMaxCoefficients = 12;

// The allpass coefficients of a half-band filter with `count` (even) sections whose transition
// spans `transition` of the doubled rate (0..0.5), centred on its quarter. Built once per
// process by the first caller of each design below.
struct Design {
    int count = 0;
    float c[kMaxCoefficients] = {};
};
Design design(int count, double transition);

// From 44.1 kHz up: passes 20 kHz and removes what would fold below 20 kHz by more than 90 dB.
const Design& audioBand();
// The second doubling, whose input holds nothing above a quarter of its rate.
const Design& wideBand();

// State of one chain pair; clear() forgets the signal.
struct Chains {
    float x[kMaxCoefficients] = {};
    float y[kMaxCoefficients] = {};
    void clear() { *this = Chains{}; }
};

// Both chains one sample on: `even` through the even sections, `odd` through the odd ones.
inline void runChains(const Design& d, Chains& s, float& even, float& odd) {
    for (int k = 0; k < d.count; k += 2) {
        const float e = (even - s.y[k]) * d.c[k] + s.x[k];
        const float o = (odd - s.y[k + 1]) * d.c[k + 1] + s.x[k + 1];
        s.x[k] = even;
        s.x[k + 1] = odd;
        s.y[k] = even = e;
        s.y[k + 1] = odd = o;
    }
}

// Audio thread: one sample in, two out (earlier first).
inline void upsample(const Design& d, Chains& s, float in, float& out0, float& out1) {
    out0 = out1 = in;
    runChains(d, s, out0, out1);
}

// Audio thread: two samples in (earlier first), one out.
inline float downsample(const Design& d, Chains& s, float in0, float in1) {
    float even = in1, odd = in0;
    runChains(d, s, even, odd);
    return 0.5f * (even + odd);
}

}  // namespace half_band
