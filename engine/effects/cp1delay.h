// Effect type 4: a stereo delay with a modulated second tap, damped feedback, optional tempo
// sync and a spread that moves the shorter echo from one side to the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effects/LazyLineClear.h"
#include "engine/effects/cp1fx.h"

class cp1delay : public cp1fx {
public:
    // The line at 44.1 kHz (2.97 s) and below; at higher rates it grows with the rate, in whole
    // pages, so that it holds as long a time (up to 352.8 kHz) and no more.
    static constexpr int32_t kLineLength = 131072;
    static constexpr int32_t kLongestLineScale = 8;
    static constexpr int32_t kLineStep = 1024;  // floats: a page
    static constexpr int32_t kLongestLine = kLineLength * kLongestLineScale + kLineStep;

    cp1delay() = default;

    void attachParameters(const uint8_t* bytes, const float* values) override;
    bool parameterChanged(int32_t index) override;
    // Lays the lines out for the context's rate; a line that held a sound reads as zero after.
    void followSampleRate() override;
    void process(const float* left, const float* right, int32_t count) override;
    void skip(int32_t count) override;
    void populate(float rate) const override;
    void prepareFirstBlocks(float rate, int32_t frames) const override;
    // Also the lines at `rate`: a sound otherwise meets a fresh page on each line every 1,024
    // samples for the line's first seconds. The lines must hold no sound yet.
    void prepareMemory(float rate) override;

    int32_t mainDelay() const { return mainDelay_; }
    int32_t lineLength() const { return lineLength_; }
    // The line's length at `rate`: kLineLength at 44.1 kHz and below, else the time the line holds
    // there at that rate and two samples more (a tap and its neighbour), in whole pages.
    static int32_t lineLengthAt(float rate);
    int32_t secondDelay() const { return secondDelay_; }
    float feedback() const { return feedback_; }

    // Any thread: delay-time texts of x (0..1) into text (at most size bytes); the second form
    // reads x one step later. Nothing in the system calls them.
    static void delayTimeText(float x, char* text, std::size_t size);
    static void delayTimeTextShifted(float x, char* text, std::size_t size);

private:
    void computeSettings();
    // Matched: the taps' damping is the lowpass with a zero that has the 44.1 kHz one's gain.
    // Fading: the taps cross from the times before a tempo change to the new ones.
    template <bool Matched, bool Fading>
    void run(const float* left, const float* right, int32_t count, int32_t at = 0);
    void layOutLines(float rate);

    // Pages past those the rate's lines use stay untouched.
    ZeroedFloats lines_{2 * std::size_t(kLongestLine)};
    int32_t lineLength_ = kLineLength;
    float* leftLine_ = lines_.data();
    float* rightLine_ = lines_.data() + kLineLength;
    float feedback_ = 0.0f;
    float damping_ = 0.0f;
    // Above 44.1 kHz, where the damping is matched: y = b0 x + b1 x' + a1 y' per tap.
    bool matchedDamping_ = false;
    float dampingB0_ = 0.0f, dampingB1_ = 0.0f, dampingA1_ = 0.0f;
    float secondState_ = 0.0f;
    float leftMainState_ = 0.0f;
    float rightMainState_ = 0.0f;
    float secondInput_ = 0.0f;  // the taps' last values, for the matched damping's zero
    float leftMainInput_ = 0.0f;
    float rightMainInput_ = 0.0f;
    float clockLength_ = 0.0f;
    float settingsRate_ = 44100.0f;  // the rate the settings were computed for
    int32_t writeIndex_ = 0;
    WriterLineClear clear_;  // both lines, which share the write index
    int32_t secondDelay_ = 1;
    int32_t mainDelay_ = 1;
    float secondDepth_ = 0.0f;
    float mainDepth_ = 0.0f;
    // A tempo change moves the taps by a crossfade from the times before it: the taps' times
    // and depths faded from, and the samples the fade has still to run (of fadeLength_).
    int32_t fadeFromMain_ = 1;
    int32_t fadeFromSecond_ = 1;
    float fadeFromMainDepth_ = 0.0f;
    float fadeFromSecondDepth_ = 0.0f;
    int32_t fadeLeft_ = 0;
    int32_t fadeLength_ = 1;
    float phase_ = 0.0f;
    float rate_ = 0.0f;
};
