/*
 * Sums both inputs to mono, filters the sum into a circular line and builds a stereo reverb from
 * that line's taps. setup turns 7-bit bytes into coefficients, delay lengths and gains, leaving
 * the audio state alone. processChunk does the audio work; process and processMix cut longer
 * blocks into chunks for it. Call setup first, since until then the combs feed back at gain 1 and
 * never decay.
 */
#include "engine/reverb/ReverbCore.h"

#include <algorithm>

#include "engine/support/DenormalGuard.h"

namespace {

constexpr float kScale23 = 1.0f / 8388608.0f;

// Increments between successive tap lengths.
constexpr int32_t kTapSteps[5] = {1545, 358, 442, 758, -2842};
// Length factors of stages 0 to 5 (x / 2048).
constexpr int32_t kStageFactors[6] = {1705, 1125, 1795, 1035, 2780, 2205};
// Base lengths of combs 0 to 11.
constexpr int32_t kCombLengths[12] = {2790, 2700, 2970, 3060, 3192, 3282, 3390, 3300, 3555, 3645, 3727, 3637};
// Correction of the linear exponential: 2^20 ((1 - x / 2) - 2^-x) at x = 0, 1/32 .. 1.
constexpr int32_t kCorrection[33] = {0,     6085,  11688, 16820, 21492, 25712, 29490, 32837, 35760, 38270, 40375,
                                     42084, 43405, 44347, 44918, 45125, 44977, 44481, 43644, 42474, 40979, 39164,
                                     37037, 34604, 31873, 28849, 25539, 21948, 18084, 13951, 9556,  4904,  0};

// Comb feedback signs: combs 0 to 5 into the left sum, 6 to 11 into the right.
constexpr float kCombSigns[12] = {1, -1, -1, -1, 1, 1, 1, 1, 1, -1, -1, -1};

int32_t signed20(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 12) >> 12; }

}  // namespace

int32_t fixedExp2(int32_t h) {
    const int32_t b = h & 0xFFFF;
    const int32_t i = b / 2048;
    const int32_t c = kCorrection[i];
    const int32_t f = h & 0x7FF;
    const int32_t r = 8388604 - 64 * b - 8 * c - signed20((f * (kCorrection[i + 1] - c)) / 256);
    // Whole octaves become shifts, held to 31 because shifting by 32 or more is undefined.
    const int32_t shift = h < 0 ? 0 : std::min(h / 65536, 31);
    return r >> shift;
}

int32_t fixedExp2Correction(int32_t h) {
    const int32_t i = (h & 0xFFFF) / 2048;
    const int32_t f = h & 0x7FF;
    return (kCorrection[i] * 2048 + (kCorrection[i + 1] - kCorrection[i]) * f + 1024) / 256;
}

void ReverbCoreLine::process(const float* input, float* output, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float x = input[i];
        const int32_t r = (writeIndex - length) & 4095;
        // Written before the read, so length 0 yields the current sample. Nothing feeds back: an
        // impulse leaves as -g0, then as g1 squared after length samples.
        line[writeIndex] = x * g1;
        output[i] = g1 * line[r] - g0 * x;
        writeIndex = (writeIndex + 1) & 4095;
    }
}

void ReverbCoreComb::setDamping(float g, float d) {
    a = g * d;
    b = g - g * d;
}

void ReverbCoreComb::process(const float* input, float* destination, float sign, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float v = line[(writeIndex - length) & 2047];
        destination[i] += sign * v;
        // A one-pole lowpass inside the loop: a larger share in b dulls each pass more.
        state = v * a + state * b;
        line[writeIndex] = state + input[i];
        writeIndex = (writeIndex + 1) & 2047;
    }
}

ReverbCore::ReverbCore() = default;

void ReverbCore::setup(const uint8_t* bytes) {
    const int32_t b2 = bytes[2] & 127, b3 = bytes[3] & 127, b4 = bytes[4] & 127, b5 = bytes[5] & 127;
    const int32_t b7 = bytes[7] & 127, b8 = bytes[8] & 127, b9 = bytes[9] & 127, b10 = bytes[10] & 127;

    const int32_t a = b7 * b7;
    const int32_t b = b8 * (-127 - a);
    // b equals -b8 (a + 127), so c0 + c1 nearly vanishes at b8 = 127, which cuts the lows. The
    // pole c2 stays within 0..16129 / 16384.
    c0_ = static_cast<float>((2 * b + 512 * a + 65024) >> 2) * kScale23;
    c1_ = static_cast<float>((2 * b) >> 2) * kScale23;
    c2_ = static_cast<float>((16129 - a) << 9) * kScale23;

    tapLengths_[0] = b5 * 104 + 32;
    // The longest tap is 3103 above the first, at most 13240 + 3103 = 16343. Adding a chunk of 32
    // still fits kTapLine, so no tap reads samples the chunk has just overwritten.
    for (int k = 0; k < 5; ++k) tapLengths_[k + 1] = tapLengths_[k] + kTapSteps[k];

    const int32_t d = b2 * 22 + 206;
    // b3 slides e from 206 at 0 through d at 64 to almost 3000 at 127. With b2 = 64 and b3 = 32, e
    // is 1614 - 704 = 910.
    int32_t e = d;
    if (b3 < 64)
        e = d - (((64 - b3) * b2 * 22) >> 6);
    else if (b3 > 64)
        e = static_cast<int16_t>(d + (((b3 - 64) * (2794 - b2 * 22)) >> 6));
    for (int i = 0; i < 6; ++i) {
        stages_[i].length = std::clamp((e * kStageFactors[i]) >> 11, 0, 4095);
        stages_[i].g0 = -static_cast<float>(b9) / 128.0f;
        stages_[i].g1 = static_cast<float>(16383 - b9 * b9) / 16384.0f;
    }

    for (int i = 0; i < 12; ++i) {
        const int32_t base = kCombLengths[i];
        combs_[i].length = std::clamp(((b2 * 61 + 1144) * base) >> 14, 0, 2047);
        // h stays within 2..49710, less than one octave, so m runs from about 0.59 to just under
        // 1.
        const int32_t h = (128 - b4) * (128 - b4) * 8192 / base;
        const float m = static_cast<float>(fixedExp2(h)) * kScale23;
        // The 4096 keeps a above 0 when b10 is 0; with a = 0 the comb would not recirculate.
        const float o = (static_cast<float>(b10 * 65536 + 4096) * kScale23) * m;
        combs_[i].a = o;
        combs_[i].b = m - o;
    }
}

void ReverbCore::readTap(int32_t start, int32_t length, float* out, int32_t n) const {
    for (int32_t k = 0; k < n; ++k) out[k] = tapLine_[(start - length + k) & (kTapLine - 1)];
}

void ReverbCore::processChunk(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t n) {
    n = std::clamp(n, 0, kChunk);
    const int32_t start = tapWriteIndex_;
    int32_t w = start;
    // The whole input is consumed before any output is written, so both may share buffers.
    for (int32_t i = 0; i < n; ++i) {
        const float x = leftIn[i] + rightIn[i];
        const float y = c0_ * x + c1_ * x1_ + c2_ * y1_;
        x1_ = x;
        y1_ = y;
        tapLine_[w] = y;
        w = (w + 1) & (kTapLine - 1);
    }
    // scratchR_ is only borrowed here; the combs' input must reach scratchM_ before the right taps
    // overwrite it.
    readTap(start, tapLengths_[5], scratchR_, n);
    stages_[0].process(scratchR_, scratchM_, n);
    stages_[1].process(scratchM_, scratchM_, n);

    float tap[kChunk];
    readTap(start, tapLengths_[0], scratchL_, n);
    readTap(start, tapLengths_[1], tap, n);
    for (int32_t i = 0; i < n; ++i) scratchL_[i] += tap[i];
    readTap(start, tapLengths_[2], tap, n);
    for (int32_t i = 0; i < n; ++i) scratchL_[i] -= tap[i];
    readTap(start, tapLengths_[3], scratchR_, n);
    readTap(start, tapLengths_[4], tap, n);
    for (int32_t i = 0; i < n; ++i) scratchR_[i] += tap[i];
    readTap(start, tapLengths_[5], tap, n);
    for (int32_t i = 0; i < n; ++i) scratchR_[i] -= tap[i];

    // The combs add to the early reflections, so the last stages diffuse both.
    for (int i = 0; i < 12; ++i) combs_[i].process(scratchM_, i < 6 ? scratchL_ : scratchR_, kCombSigns[i], n);

    stages_[2].process(scratchL_, scratchL_, n);
    stages_[3].process(scratchL_, leftOut, n);
    stages_[4].process(scratchR_, scratchR_, n);
    stages_[5].process(scratchR_, rightOut, n);
    tapWriteIndex_ = w;
}

void ReverbCore::process(const float* leftIn, const float* rightIn, float* leftOut, float* rightOut, int32_t n) {
    const ScopedFlushDenormals flush;
    for (int32_t at = 0; at < n; at += kChunk) {
        const int32_t count = std::min(kChunk, n - at);
        processChunk(leftIn + at, rightIn + at, leftOut + at, rightOut + at, count);
    }
}

void ReverbCore::processMix(float* left, float* right, float mix, int32_t n) {
    const ScopedFlushDenormals flush;
    for (int32_t at = 0; at < n; at += kChunk) {
        const int32_t count = std::min(kChunk, n - at);
        // The reverb goes to scratch so that left and right still hold the dry signal for the mix.
        processChunk(left + at, right + at, scratchL_, scratchR_, count);
        for (int32_t i = 0; i < count; ++i) {
            left[at + i] = left[at + i] * (1.0f - mix) + mix * scratchL_[i];
            right[at + i] = right[at + i] * (1.0f - mix) + mix * scratchR_[i];
        }
    }
}
