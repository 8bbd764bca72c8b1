// A second-order recursive filter of fifteen types: the resonator designs 0 to 8 and the
// bilinear designs 9 to 14 (shelves, peaks, low- and high-pass). The engine's equaliser bands.
//
// y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 (plus signs on the feedback terms).
// process() runs on the audio thread; the setters on the thread that changes a parameter or
// the rate, between two blocks of process().
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/support/ComplexMath.h"

class CResonator {
public:
    // Parameter kinds.
    static constexpr int32_t kType = 0;
    static constexpr int32_t kGain = 1;
    static constexpr int32_t kNormalisedFrequency = 2;
    static constexpr int32_t kFrequency = 3;
    static constexpr int32_t kQuality = 4;

    static constexpr int32_t kTypeCount = 15;
    static constexpr int32_t kLowShelf = 9;
    static constexpr int32_t kHighShelf = 10;
    static constexpr int32_t kPeak = 11;
    static constexpr int32_t kLowPass = 12;
    static constexpr int32_t kPeakAlt = 13;
    static constexpr int32_t kHighPass = 14;
    static constexpr size_t kTextSize = 64;

    CResonator();

    // Parameter or rate thread.
    void setSampleRate(float rate);
    // Audio thread, or while the filter is not processing.
    void reset();
    // Parameter thread: nothing happens for the value the filter already has, an unknown kind
    // or a value that is not a number.
    void setParameter(int32_t kind, float value);
    // The same for several kinds in turn, designed once at the end: the settings and coefficients
    // that setting them one by one leaves, since a design depends only on the settings.
    void setParameters(const int32_t* kinds, const float* values, int32_t count);
    float getParameter(int32_t kind) const;
    // Any thread: the value text of a kind into text (at most size bytes with the terminator).
    void getParameterText(int32_t kind, float value, char* text, size_t size = kTextSize) const;
    float toDisplayValue(int32_t kind, float value) const;
    float fromDisplayValue(int32_t kind, float value) const;
    float getMinimum(int32_t kind) const;
    float getMaximum(int32_t kind) const;
    int32_t getParameterCount() const { return 6; }
    void setType(int32_t type);
    int32_t getType() const { return type_; }
    // Range of the normalised frequency; takes effect at the next recompute.
    void setFrequencyRange(float lower, float upper);
    float getFrequency() const { return frequency_; }
    void setNormalisedFrequencyAndQuality(float n, float q);
    void setFrequencyAndQuality(float f, float q);
    void getCoefficients(double& a1, double& a2, double& b0, double& b1, double& b2) const;
    // Takes another filter's settings and coefficients and keeps its own state: a second channel
    // set like the first without designing it again.
    void takeSettings(const CResonator& other);

    // Audio thread: the plain filter below quality 1, the saturating one from 1 on; input and
    // output may be the same buffer.
    void process(const float* input, float* output, int32_t count);
    // output = input + filter output.
    void processAdd(const float* input, float* output, int32_t count);
    void processPlain(const float* input, float* output, int32_t count);
    void processSaturating(const float* input, float* output, int32_t count);
    void processAddPlain(const float* input, float* output, int32_t count);
    void processAddSaturating(const float* input, float* output, int32_t count);
    // y = b0 x + b1 x1 + a1 y1.
    void processFirstOrder(const float* input, float* output, int32_t count);

    float normalisedToHz(float n) const;
    float hzToNormalised(float f) const;
    void recompute();
    void bilinearDesign();
    void bilinearDesign(int32_t type, float frequency, float q, float decibels);

    // Any thread: H(e^jw) at w = 2 pi frequency / sample rate.
    ComplexPair getResponse(float frequency) const;

private:
    // The value into the kind's setting; answers whether it changed (setParameter's refusals
    // change nothing).
    bool store(int32_t kind, float value);
    template <bool Add, bool Saturate>
    void run(const float* input, float* output, int32_t count);

    float sampleRate_ = 44100.0f;
    float angularStep_ = 3.14159265358979f / 44100.0f;
    float lowerFrequency_ = 11.5623255f;
    float upperFrequency_ = 18794.545f;
    float rangeRatio_ = 1625.4987f;
    int32_t type_ = 1;
    float gain_ = 1.0f;
    float frequency_ = 100.0f;
    float quality_ = 0.0f;
    float twoSine_ = 0.0f;
    float a1_ = 0.0f, a2_ = 0.0f;
    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f;
    float y1_ = 0.0f, y2_ = 0.0f;
    float halfTwoSine_ = 0.0f;
    float x1_ = 0.0f, x2_ = 0.0f;
};
