// Effect type 0: a chorus of one, two or three modulated delay voices per channel.
#pragma once

#include <cstdint>

#include "engine/effects/LazyLineClear.h"
#include "engine/effects/cp1fx.h"

class cp1chorus : public cp1fx {
public:
    // Delays are set in samples at 44.1 kHz (up to 2040) and grow with the rate, so the chorus
    // keeps its times at any rate up to 352.8 kHz.
    static constexpr int32_t kLineLength = 16384;
    static constexpr float kLongestRateScale = 8.0f;

    cp1chorus() = default;

    void attachParameters(const uint8_t* bytes, const float* values) override;
    bool parameterChanged(int32_t index) override;
    void process(const float* left, const float* right, int32_t count) override;
    void skip(int32_t count) override;
    void populate(float rate) const override;
    void prepareFirstBlocks(float rate, int32_t frames) const override;
    void prepareMemory(float rate) override;

    // Audio thread: the three voice counts; process picks one by the Stages byte.
    virtual void processOneVoice(const float* left, const float* right, int32_t count);
    virtual void processTwoVoices(const float* left, const float* right, int32_t count);
    virtual void processThreeVoices(const float* left, const float* right, int32_t count);

    // Read offsets of the voices (what the settings made of Delay, Spread and the rate).
    int32_t offset(int voice) const { return offsets_[voice]; }
    float depth() const { return depth_; }

private:
    template <int Voices>
    void run(const float* left, const float* right, int32_t count);
    void respreadPhases();

    uint8_t stages_ = 0;
    float feedback_ = 0.0f;
    float stereoOffset_ = 0.66f;
    ZeroedFloats lines_{2 * std::size_t(kLineLength)};
    float* const leftLine_ = lines_.data();
    float* const rightLine_ = lines_.data() + kLineLength;
    int32_t writeIndex_ = 0;
    WriterLineClear clear_;  // both lines, which share the write index
    float phases_[3] = {};
    float rates_[3] = {0.01f, 0.01f, 0.01f};
    float depth_ = 100.0f;
    int32_t offsets_[3] = {kLineLength - 1024, 0, 0};
    float settingsRate_ = 44100.0f;  // the rate the offsets were computed for
    bool respread_ = false;
};
