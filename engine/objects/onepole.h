// A one-pole lowpass or highpass audio object; its corner lies near 44100 x cutoff^4 Hz at any
// sample rate. Above 44.1 kHz the lowpass takes a zero too, so that its gain up to 16 kHz is the
// 44.1 kHz filter's. tick() is the per-sample step the reverb inlines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/objects/AudioObject.h"

class onepole : public AudioObject {
public:
    static constexpr int32_t kLowpass = 0;
    static constexpr int32_t kHighpass = 1;

    onepole();

    // Clears the last input and output.
    void update() override;
    void setSampleRate(float rate) override;
    void processChannel(const float* input, float* output, int64_t count) override;
    // Filters channel 0 only.
    void process(const float* const* inputs, float* const* outputs, int64_t count) override;
    // Index 0 sets the mode (truncated), any other the cutoff.
    void setValue(int32_t index, float plain) override;
    // Writes nothing.
    void getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const override;

    // A new mode clears the state; the same mode leaves it alone.
    void setMode(int32_t mode);
    int32_t getMode() const { return mode_; }
    // Limited to 0..1.
    void setCutoff(float x);
    // Takes another filter's cutoff; its coefficients are copied where they would come out the
    // same (same mode and rate), which spares a bank of like filters the exp and sine work.
    void setCutoffLike(const onepole& other);
    float getCutoff() const { return cutoff_; }
    void computeCoefficients();
    // Any thread: above 44.1 kHz, y = b0 x + b1 x' + a1 y' with the gain up to 16 kHz of the
    // 44.1 kHz lowpass y = (1 - c) x + c y' (c = retention). False where that filter is flat or
    // closed (the pole alone serves there) or the rate is not above 44.1 kHz.
    static bool matchLowpassAt44100(double retention, double rate, float& b0, float& b1, float& a1);
    // A steeper lowpass mapping (b0 = 1 - c^4); nothing uses it.
    void computeSteepLowpassCoefficients();

    // The state terms are summed first: at cutoff 0 the highpass (b1 = -1, a1 = 1) then passes
    // x exactly instead of integrating rounding errors into a creeping offset.
    float tick(float x) {
        const float y = b0_ * x + (b1_ * x1_ + a1_ * y1_);
        x1_ = x;
        y1_ = y;
        return y;
    }

private:
    float cornerRetention() const;

    int32_t mode_ = kLowpass;
    float cutoff_ = 1.0f;
    float rateFactor_ = 1.0f;
    float b0_ = 0.0f, b1_ = 0.0f, a1_ = 0.0f;
    float x1_ = 0.0f, y1_ = 0.0f;
};
