// A self-contained stereo reverberator on a block of 7-bit parameter bytes, with fixed-point
// settings: an input filter, a tapped line of early reflections, twelve damped combs and six
// delay stages. Nothing in the instrument creates one; it stands beside the slot reverb.
#pragma once

#include <cstdint>

struct ReverbCoreLine {
    float line[4096] = {};
    float g0 = 1.0f;
    float g1 = 0.0f;
    int32_t length = 1000;
    int32_t writeIndex = 0;

    void process(const float* input, float* output, int32_t count);
};

struct ReverbCoreComb {
    float line[2048] = {};
    float a = 1.0f;
    float b = 0.0f;
    float state = 0.0f;
    int32_t length = 1000;
    int32_t writeIndex = 0;

    // gain a = g d, gain b = g - g d.
    void setDamping(float g, float d);
    // Adds (sign +1) or subtracts (-1) the comb's output to destination.
    void process(const float* input, float* destination, float sign, int32_t count);
};

// 2^(-h / 65536) x 2^23 in fixed point, and the interpolated correction curve at h.
int32_t fixedExp2(int32_t h);
int32_t fixedExp2Correction(int32_t h);

class ReverbCore {
public:
    static constexpr int32_t kChunk = 32;
    static constexpr int32_t kTapLine = 16384;

    ReverbCore();

    // Settings from the bytes at positions 2, 3, 4, 5, 7, 8, 9 and 10 (each 0..127).
    void setup(const uint8_t* bytes);
    // n <= 32 samples.
    void processChunk(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t n);
    void process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t n);
    // left = left (1 - mix) + mix x reverb, likewise right.
    void processMix(float* left, float* right, float mix, int32_t n);

    int32_t tapLength(int i) const { return tapLengths_[i]; }
    const ReverbCoreLine& stage(int i) const { return stages_[i]; }
    const ReverbCoreComb& comb(int i) const { return combs_[i]; }

private:
    void readTap(int32_t start, int32_t length, float* out, int32_t n) const;

    float scratchM_[kChunk] = {};
    float scratchL_[kChunk] = {};
    float scratchR_[kChunk] = {};
    ReverbCoreLine stages_[6];
    ReverbCoreComb combs_[12];
    int32_t tapWriteIndex_ = 0;
    int32_t tapLengths_[6] = {};
    float tapLine_[kTapLine] = {};
    float c0_ = 1.0f, c1_ = 0.0f, c2_ = 0.0f;
    float x1_ = 0.0f, y1_ = 0.0f;
};
