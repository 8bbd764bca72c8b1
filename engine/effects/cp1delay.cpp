#include "engine/effects/cp1delay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/effects/SlotValue.h"
#include "engine/effects/SweepPhase.h"
#include "engine/objects/onepole.h"
#include "engine/support/DenormalGuard.h"
#include "engine/voice/DspContext.h"
#include "parameters/TempoSync.h"

namespace {

// The delay's meaning of the slot values ("High Pass", value 8, has no effect).
constexpr int kSpeed = 2;
constexpr int kDepth = 3;
constexpr int kSpread = 4;
constexpr int kDelay = 5;
constexpr int kFeedback = 6;
constexpr int kLowPass = 7;
constexpr int kClock = 9;      // byte
constexpr int kPolarity = 10;  // byte

// A tempo change's crossfade from the old taps to the new.
constexpr float kTempoFadeSeconds = 0.03f;

// Reads the line (`length` long) `delay` samples back, moved `offset` samples towards the
// present (never past the write index w: offset < delay <= length).
inline float tapAt(const float* line, int32_t length, int32_t w, int32_t delay, float offset) {
    const int32_t whole = static_cast<int32_t>(offset);
    const float fraction = offset - static_cast<float>(whole);
    int32_t position = w - delay + whole;
    if (position < 0) position += length;
    const float a = line[position];
    const int32_t next = position + 1 == length ? 0 : position + 1;
    return a + (line[next] - a) * fraction;
}

// The rate over 44.1 kHz, at most the longest line's scale.
double rateScaleOf(float rate) { return std::min(double(rate) / 44100.0, double(cp1delay::kLongestLineScale)); }

void formatDelayTime(float x, char* text, std::size_t size) {
    if (text == nullptr || size == 0) return;
    static constexpr double kFactors[3] = {0.75, 1.0, 1.125};
    static constexpr char kMarks[3] = {' ', 'T', '.'};
    const float v = x >= 0.0f ? std::fmin(x, 2.0f) : 0.0f;
    const int a = static_cast<int>(std::floor(v * 38.4f));
    const int b = a / 3, k = a % 3;
    const double c = std::ldexp(kFactors[k], b);
    if (c < 3.0)
        std::snprintf(text, size, "%1.2f/192", 2.0 * c);
    else if (b < 8)
        std::snprintf(text, size, "%d/%d %c", 1, 128 >> b, kMarks[k]);
    else
        std::snprintf(text, size, "%1.1f Bars", c * std::ldexp(1.0, b - 7) / 192.0);
}

}  // namespace

int32_t cp1delay::lineLengthAt(float rate) {
    const double scale = rateScaleOf(rate);
    if (!(scale > 1.0)) return kLineLength;
    const auto holds = static_cast<int64_t>(std::ceil(double(kLineLength) * scale)) + 2;
    return static_cast<int32_t>((holds + kLineStep - 1) / kLineStep * kLineStep);
}

void cp1delay::layOutLines(float rate) {
    const int32_t length = lineLengthAt(rate);
    if (length == lineLength_) return;
    lineLength_ = length;
    leftLine_ = lines_.data();
    rightLine_ = lines_.data() + length;
    // The right line now lies over what either line held: everything behind the write index is
    // cleared as the taps reach it, and the taps' filters start from silence. Lines never written
    // (a spare laid out for the host's rate) hold nothing to clear, and keep their pages untouched.
    writeIndex_ = 0;
    clear_.clear(clear_.neverWritten());
    secondState_ = leftMainState_ = rightMainState_ = 0.0f;
    secondInput_ = leftMainInput_ = rightMainInput_ = 0.0f;
}

void cp1delay::followSampleRate() {
    if (dsp_ != nullptr) layOutLines(dsp_->sampleRate);
}

void cp1delay::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    if (dsp_ != nullptr) layOutLines(dsp_->sampleRate);
    writeIndex_ = 0;
    phase_ = 0.0f;
    damping_ = 0.0f;
    secondState_ = leftMainState_ = rightMainState_ = 0.0f;
    secondInput_ = leftMainInput_ = rightMainInput_ = 0.0f;
    mainDelay_ = secondDelay_ = 1;
    fadeLeft_ = 0;
    // Nothing to clear before the first run (the pages come zeroed); afterwards process zeroes
    // what its taps reach before the lines are written there again.
    clear_.clear(attachedFresh());
    parameterChanged(-1);
}

bool cp1delay::parameterChanged(int32_t index) {
    if (index >= -1 && index < EffectValue::Count) computeSettings();  // else it only asks
    return !(isActive() && byteValue(EffectValue::Type) == kEffectDelay);
}

void cp1delay::computeSettings() {
    settingsRate_ = dsp_ != nullptr ? dsp_->sampleRate : 44100.0f;
    layOutLines(settingsRate_);
    const float rateScale = settingsRate_ / 44100.0f;
    int64_t main;
    if (byteValue(kClock) != 0) {
        // The note length in MIDI clocks (768 ticks a bar are 8 per clock) at the host's tempo.
        const int ticks = syncToTicks(byteValue(kDelay), kSyncFineTicksPerBar);
        const double samples = ticks * 0.125 * (dsp_ != nullptr ? dsp_->samplesPerClock : 0.0f);
        // Times longer than the line holds at 44.1 kHz are halved until they fit, at any rate
        // by the same rule in seconds.
        const double longest = kLineLength * rateScaleOf(settingsRate_);
        main = samples < 4.0e18 ? static_cast<int64_t>(samples) : lineLength_;
        while (double(main) > longest) main /= 2;
        main = std::min<int64_t>(main, lineLength_);
    } else {
        // Up to 2.97 s at 44.1 kHz, as long at any rate as the line holds.
        const float delay = unitValue(value(kDelay));
        main = static_cast<int64_t>(delay * delay * 131052.0f * rateScale + 1.0f);
        main = std::min<int64_t>(main, lineLength_ - 2);
    }
    // Before the first block there is no tempo yet: one sample rather than none.
    mainDelay_ = main >= 1 ? static_cast<int32_t>(main) : 1;

    const float spread = unitValue(value(kSpread));
    const int32_t second = static_cast<int32_t>(mainDelay_ * (spread < 0.5f ? 2.0f * spread : 2.0f - 2.0f * spread));
    secondDelay_ = second > 1 ? second : 1;

    // The damping and the sweep step once per sample at 44.1 kHz; at other rates they keep
    // their corner and speed in hertz. Above 44.1 kHz the damping takes a zero too: the pole
    // alone cuts more and more towards 22 kHz, where the 44.1 kHz one levels off (1.5 dB more
    // at 16 kHz and 96 kHz on every echo at the default Low Pass).
    const float lowPass = unitValue(value(kLowPass));
    damping_ = lowPass * lowPass;
    matchedDamping_ = onepole::matchLowpassAt44100(1.0 - double(damping_), settingsRate_, dampingB0_, dampingB1_,
                                                   dampingA1_);
    if (rateScale != 1.0f) damping_ = 1.0f - std::pow(1.0f - damping_, 1.0f / rateScale);
    const float feedback = unitValue(value(kFeedback));
    feedback_ = byteValue(kPolarity) != 0 ? -feedback : feedback;
    const double speed = unitValue(value(kSpeed));
    rate_ = static_cast<float>((speed * speed + 0.0062) * (1.0 / 4096.0)) / rateScale;
    const float depth = unitValue(value(kDepth));
    secondDepth_ = static_cast<float>(secondDelay_ - 1) * depth * depth;
    mainDepth_ = static_cast<float>(mainDelay_ - 1) * depth * depth;
}

void cp1delay::populate(float rate) const {
    lines_.populate(2 * std::size_t(lineLengthAt(rate)));
}

// The lines as attachParameters lays them out at `rate`, the write index at 0.
void cp1delay::prepareFirstBlocks(float rate, int32_t frames) const {
    const int32_t length = lineLengthAt(rate);
    mapForReading(lines_.data(), sizeof(float) * 2 * std::size_t(length));
    for (int line = 0; line < 2; ++line)
        populatePages(lines_.data() + std::size_t(line) * std::size_t(length),
                      sizeof(float) * std::size_t(std::clamp(frames, 0, length)));
}

void cp1delay::prepareMemory(float rate) {
    std::memset(lines_.data(), 0, sizeof(float) * 2 * std::size_t(lineLengthAt(rate)));
}

void cp1delay::process(const float* left, const float* right, int32_t count) {
    if (byteValue(kClock) != 0 && dsp_ != nullptr && dsp_->samplesPerClock != clockLength_) {
        const int32_t main = mainDelay_, second = secondDelay_;
        const float mainDepth = mainDepth_, secondDepth = secondDepth_;
        const bool following = clockLength_ != 0.0f && settingsRate_ == dsp_->sampleRate;
        computeSettings();
        clockLength_ = dsp_->samplesPerClock;
        // The echoes the taps reached at the old tempo fade into those at the new one (a jump
        // of the read position would click). A change in a fade's first half only gives it new
        // times to fade to; later, a new fade starts from the times it was fading to.
        if (following && (main != mainDelay_ || second != secondDelay_) && 2 * fadeLeft_ <= fadeLength_) {
            fadeFromMain_ = main;
            fadeFromSecond_ = second;
            fadeFromMainDepth_ = mainDepth;
            fadeFromSecondDepth_ = secondDepth;
            fadeLength_ = std::max(1, static_cast<int32_t>(settingsRate_ * kTempoFadeSeconds));
            fadeLeft_ = fadeLength_;
        }
    } else if (dsp_ != nullptr && dsp_->sampleRate != settingsRate_) {
        computeSettings();
    }
    // The taps read at most the longer delay back and at least a tap's delay less its depth (and
    // the position after it), and the one after a tap may be the position about to be written.
    int32_t nearest = std::min(mainDelay_ - static_cast<int32_t>(mainDepth_),
                               secondDelay_ - static_cast<int32_t>(secondDepth_)) - 2;
    int32_t farthest = std::max(mainDelay_, secondDelay_);
    if (fadeLeft_ > 0) {
        nearest = std::min({nearest, fadeFromMain_ - static_cast<int32_t>(fadeFromMainDepth_) - 2,
                            fadeFromSecond_ - static_cast<int32_t>(fadeFromSecondDepth_) - 2});
        farthest = std::max({farthest, fadeFromMain_, fadeFromSecond_});
    }
    clear_.beforeBlock({leftLine_, rightLine_}, lineLength_, writeIndex_, farthest, count, true, nearest);
    // A fade that ends within the block runs to its end, the rest of the block as usual.
    const int32_t fading = std::min(fadeLeft_, count);
    if (fading > 0) {
        if (matchedDamping_) run<true, true>(left, right, fading);
        else run<false, true>(left, right, fading);
    }
    if (fading < count) {
        if (matchedDamping_) run<true, false>(left + fading, right + fading, count - fading, fading);
        else run<false, false>(left + fading, right + fading, count - fading, fading);
    }
}

// The taps' sweep steps as in run; a tempo fade under way ends while asleep.
void cp1delay::skip(int32_t count) {
    phase_ = sweepPhaseAfter(phase_, rate_, count);
    writeIndex_ = static_cast<int32_t>((int64_t(writeIndex_) + count) % lineLength_);
    fadeLeft_ = std::max(0, fadeLeft_ - count);
}

template <bool Matched, bool Fading>
void cp1delay::run(const float* left, const float* right, int32_t count, int32_t at) {
    const ScopedFlushDenormals flush;
    const bool swap = unitValue(value(kSpread)) >= 0.5f;
    const int32_t mainDelay = mainDelay_, secondDelay = secondDelay_;
    const float mainDepth = mainDepth_, secondDepth = secondDepth_;
    const float damping = damping_, feedback = feedback_, rate = rate_;
    const float b0 = dampingB0_, b1 = dampingB1_, a1 = dampingA1_;
    float phase = phase_;
    float second = secondState_, mainLeft = leftMainState_, mainRight = rightMainState_;
    float secondIn = secondInput_, mainLeftIn = leftMainInput_, mainRightIn = rightMainInput_;
    int32_t w = writeIndex_;
    const int32_t length = lineLength_;
    float* const leftLine = leftLine_;
    float* const rightLine = rightLine_;
    // One tap's damping: a one-pole step at 44.1 kHz (and below), the matched filter above.
    const auto damp = [&](float& state, float& last, float x) {
        if constexpr (Matched) {
            state = b0 * x + b1 * last + a1 * state;
            last = x;
        } else {
            state += (x - state) * damping;
        }
    };
    const float fadeStep = 1.0f / static_cast<float>(fadeLength_);
    for (int32_t i = 0; i < count; ++i) {
        phase += rate;
        if (phase >= 1.0f) phase -= 2.0f;
        const float t = (4.0f - 4.0f * std::fabs(phase)) * phase;
        const float m = t * t;
        float tapLeft = tapAt(leftLine, length, w, mainDelay, m * mainDepth);
        float tapRight = tapAt(rightLine, length, w, mainDelay, (1.0f - m) * mainDepth);
        float tapSecond = tapAt(leftLine, length, w, secondDelay, m * secondDepth);
        if constexpr (Fading) {
            // Smoothstep from the old taps to the new, so the fade starts and ends without a bend.
            const float x = static_cast<float>(fadeLength_ - fadeLeft_ + i + 1) * fadeStep;
            const float g = x * x * (3.0f - 2.0f * x);
            const auto cross = [&](float to, float from) { return from + (to - from) * g; };
            tapLeft = cross(tapLeft, tapAt(leftLine, length, w, fadeFromMain_, m * fadeFromMainDepth_));
            tapRight = cross(tapRight, tapAt(rightLine, length, w, fadeFromMain_, (1.0f - m) * fadeFromMainDepth_));
            tapSecond = cross(tapSecond, tapAt(leftLine, length, w, fadeFromSecond_, m * fadeFromSecondDepth_));
        }
        damp(mainLeft, mainLeftIn, tapLeft);
        damp(mainRight, mainRightIn, tapRight);
        damp(second, secondIn, tapSecond);
        const float inLeft = left[i], inRight = right[i];
        leftWork_[at + i] = swap ? mainRight : second;
        rightWork_[at + i] = swap ? second : mainRight;
        leftLine[w] = mainLeft * feedback + (swap ? inRight : inLeft);
        rightLine[w] = mainRight * feedback + (swap ? inLeft : inRight);
        if (++w == length) w = 0;
    }
    phase_ = phase;
    secondState_ = second;
    leftMainState_ = mainLeft;
    rightMainState_ = mainRight;
    secondInput_ = secondIn;
    leftMainInput_ = mainLeftIn;
    rightMainInput_ = mainRightIn;
    writeIndex_ = w;
    if constexpr (Fading) fadeLeft_ -= count;
}

void cp1delay::delayTimeText(float x, char* text, std::size_t size) { formatDelayTime(x, text, size); }

void cp1delay::delayTimeTextShifted(float x, char* text, std::size_t size) {
    formatDelayTime(x + 0.078125f, text, size);
}
