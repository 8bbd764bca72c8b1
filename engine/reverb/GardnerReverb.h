// A mono-in, stereo-out reverberator: a predelay, four input diffusers, eight allpass units
// nested in one circulating delay line with damping where the loop closes, three taps per
// channel, three output diffusers per channel and a final lowpass and highpass.
//
// Ten parameters (P0 Size, P1 Diffusion, P2 Decay, P3 Predelay, P4 High Cut, P5 Low Cut,
// P6 High Damping, P7 Low Damping, P8 Shape, P9 Density), each 0..1, choose among other
// things a point between the "Small Hall" and "Large Hall" room models.
//
// setParameter runs on the thread that sets parameters, between two blocks of process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/effects/LazyLineClear.h"
#include "engine/objects/AudioObject.h"
#include "engine/objects/onepole.h"
#include "engine/reverb/ReverbDelayUnit.h"
#include "engine/reverb/ReverbPreset.h"
#include "engine/support/ZeroedPages.h"

class GardnerReverb : public AudioObject {
public:
    static constexpr int32_t kParameterCount = 10;
    // Line lengths at 44.1 kHz: each holds the longest delay the two room models give its
    // units (the predelay reaches 0.3 s). At higher rates every delay grows with the rate, so
    // the room keeps its size and decay, and the lines by the next power of two.
    static constexpr int32_t kPredelayLine = 16384;
    static constexpr int32_t kInputLine = 8192;
    static constexpr int32_t kLoopLine = 32768;
    static constexpr int32_t kOutputLine = 16384;
    static constexpr int32_t kLongestLineScale = 8;  // rates up to 352.8 kHz

    // The settings of one unit or tap after Size and Shape.
    struct Setting {
        int32_t position = 0;
        int32_t length = 0;
        float lowGain = 0.0f;
        float highGain = 0.0f;
        // At rates that are no whole multiple of 44.1 kHz: the rest of the delay (none, or 0.1
        // samples and more, mostly 0.5..1.5), given by the unit's or tap's FractionDelay after
        // `length`. On the loop's line a unit's delay also takes the fractions of those inside it.
        double fraction = 0.0;
    };

    // The lines' storage comes zeroed from the system: nothing is cleared until a sound has run.
    GardnerReverb();

    int32_t size() const override { return kParameterCount; }
    // Parameter thread (the audio thread on a program change): stores P[number] (limited to
    // 0..1) and applies it; numbers above 9 do nothing. Size and Shape clear the lines.
    void setParameter(int32_t number, float value);
    // Parameter thread (the audio thread on a program change): stores and applies all ten, then
    // clears the lines once, the predelay's too, so a new room starts from silence at the cost
    // of one clear and hears nothing of the sound before it.
    void setAllParameters(const float (&values)[kParameterCount]);
    void setValue(int32_t index, float plain) override { setParameter(index, plain); }
    float getNormalised(int32_t index) const override;
    void getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const override;
    // Clears every line but the predelay's and the loop's and output filters' states. The lines
    // read as zero from here on; process zeroes them as it reaches them.
    void reset();
    void update() override { reset(); }
    // Lengths and filters follow the rate; every line is cleared (lines that never ran are zero
    // already: their pages stay untouched). No allocation: the storage holds the lines of the
    // highest rate.
    void setSampleRate(float rate) override;
    // Any thread (see populatePages): maps the storage the lines use at `rate`.
    void populate(float rate) const;
    // The thread that holds the reverb: follows `rate` and writes the lines' storage at it
    // through (zero), so that a sound meets no page the system has yet to bring in.
    void writeLines(float rate);
    // Whether the reverb runs at `rate` on lines written through.
    bool linesWrittenAt(float rate) const;
    // Whole clears of the lines so far (writeLines, or a new rate after a sound: tests).
    int64_t wholeClears() const { return wholeClears_; }
    // Audio thread: inputs and outputs are stereo and may be the same buffers.
    void process(const float* const* inputs, float* const* outputs, int64_t count) override;

    void loadPresets();
    void applySize();
    static void interpolateUnit(double f, Setting& out, const ReverbRecord& a, const ReverbRecord& b, double scale,
                                double rateScale);

    const Setting& setting(int record) const { return settings_[record]; }
    const ReverbDelayUnit& predelayUnit() const { return unitP_; }
    const ReverbDelayUnit& loopUnit(int i) const { return unitsB_[i]; }
    // Whether the delays take fractions of a sample (a rate that is no whole multiple of 44.1 kHz).
    bool fractional() const { return fractional_; }

private:
    void attachLines();
    // Zeroes the storage the lines use up to `scale`, all at once: it then holds no sound.
    void clearStorage(int32_t scale);
    // Stores and applies P[number] but leaves the lines as they are; true when the units moved
    // (the caller then clears before the next sound).
    bool applyParameter(int32_t number, float value);
    void updateFilters();
    // The settings at a rate that is no whole multiple of 44.1 kHz, from the whole samples each
    // unit and tap has at 44.1 kHz.
    void layOutFractions(const Setting (&at44100)[ReverbRecordIndex::Count]);
    template <bool kFractional>
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int64_t count);

    ZeroedFloats storage_;
    int32_t lineScale_ = 1;     // line lengths over those at 44.1 kHz, a power of two
    double rateScale_ = 1.0;    // delays over those at 44.1 kHz
    bool fractional_ = false;   // rateScale_ is no whole number
    int32_t loopMask_ = kLoopLine - 1;
    float* lineP_ = nullptr;
    float* linesA_[4] = {};
    float* lineB_ = nullptr;
    float* linesC_[6] = {};
    ReverbDelayUnit unitP_;
    ReverbDelayUnit unitsA_[4];
    ReverbDelayUnit unitsB_[8];
    ReverbDelayUnit unitsC_[6];
    FractionDelay tapFractions_[6];  // left taps, then right
    std::array<Setting, ReverbRecordIndex::Count> settings_{};
    onepole highpassL_, highpassR_;
    onepole lowpassL_, lowpassR_;
    onepole loopLowpass_;   // the damping where the loop closes: lowpass mode, cutoff 1
    onepole loopHighpass_;  // highpass mode, cutoff 0
    float parameters_[kParameterCount] = {};
    // The units and filters follow every value in parameters_ (each has been applied).
    bool applied_ = false;
    std::array<ReverbPreset, 2> presets_;
    // Size, Shape and rate scale the settings were last computed for.
    struct SizedFor {
        float size;
        float shape;
        double rateScale;
    } sizedFor_{-1.0f, -1.0f, 0.0};
    // The line scale up to which the storage may hold a sound since it was made or wholly
    // cleared (0: it reads as zero throughout).
    int32_t soundScale_ = 0;
    int64_t wholeClears_ = 0;
    // The line scale up to which the storage has been written since it was made.
    int32_t writtenScale_ = 0;
    // The input diffusers' lines, the loop and the output diffusers' lines, cleared as they run.
    LazyLineClear clearA_[4];
    LazyLineClear clearB_;
    LazyLineClear clearC_[6];
    LazyLineClear clearP_;  // the predelay's, for a new room only
    bool clearing_ = false;  // some line above still has positions to zero: a block need not look otherwise
    // The loop's clear as its indices stood at the loop's first write index loopPatternAt_: a
    // later clear only moves it on, until the units move (Size, Shape, the rate).
    LazyLineClear loopPattern_;
    int32_t loopPatternAt_ = 0;
    bool loopPatternValid_ = false;
};
