#include "engine/effects/cp1chorus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effects/SlotValue.h"
#include "engine/support/DenormalGuard.h"
#include "engine/voice/DspContext.h"

namespace {

constexpr int32_t kMask = cp1chorus::kLineLength - 1;

// The chorus's meaning of the slot values.
constexpr int kSpeed = 2;
constexpr int kDepth = 3;
constexpr int kSpread = 4;
constexpr int kDelay = 5;
constexpr int kFeedback = 6;
constexpr int kPolarity = 10;  // byte
constexpr int kStages = 11;    // byte
constexpr float kRespread = 0.66f;  // phase distance of the voices when Spread is 0

// The LFO: a parabolic sine with peaks of +-0.25 over the phase -1..1.
inline float shape(float p) { return p * (1.0f - std::fabs(p)); }

inline float wrapPhase(float p) { return p >= 1.0f ? p - 2.0f : p; }

// Reads the line d samples closer to the write position than offset (linear interpolation).
inline float tap(const float* line, int32_t w, int32_t offset, float d) {
    const int32_t whole = static_cast<int32_t>(d);
    const float fraction = d - static_cast<float>(whole);
    const int32_t position = (w + offset + whole) & kMask;
    const float a = line[position];
    const float b = line[(position + 1) & kMask];
    return a + (b - a) * fraction;
}

}  // namespace

void cp1chorus::attachParameters(const uint8_t* bytes, const float* values) {
    cp1fx::attachParameters(bytes, values);
    clear_.clear(attachedFresh());
    writeIndex_ = 0;
    std::fill(phases_, phases_ + 3, 0.0f);
    std::fill(rates_, rates_ + 3, 0.01f);
    depth_ = 100.0f;
    offsets_[0] = kLineLength - 1024;
    parameterChanged(-1);
}

bool cp1chorus::parameterChanged(int32_t) {
    const float rate = dsp_ != nullptr ? dsp_->sampleRate : 44100.0f;
    const float ratio = dsp_ != nullptr ? dsp_->rateRatio : 1.0f;
    const float scale = std::min(rate / 44100.0f, kLongestRateScale);
    settingsRate_ = rate;
    stages_ = byteValue(kStages);
    const float spread = unitValue(value(kSpread)) * 0.5f;
    stereoOffset_ = spread;
    const float feedback = unitValue(value(kFeedback));
    feedback_ = byteValue(kPolarity) != 0 ? -feedback : feedback;

    const float speed = unitValue(value(kSpeed));
    rates_[0] = (speed * speed + 0.0062f) * (1.0f / 4096.0f) * ratio;
    rates_[1] = (1.0f + 0.075f * spread) * rates_[0];
    rates_[2] = (1.0f - 0.047f * spread) * rates_[0];

    const float depth = unitValue(value(kDepth));
    float e = 1000.0f * depth * depth;
    depth_ = 4.0f * e * scale;
    e += 16.0f;
    const float delay = std::min(2040.0f - e, std::max(e, 2000.0f * unitValue(value(kDelay)))) * scale;
    offsets_[0] = kLineLength - static_cast<int32_t>(delay);
    const int32_t m = static_cast<int32_t>(spread * rate * 0.003f);
    // A voice reads up to depth / 8 samples beyond its offset and one more for the
    // interpolation: no offset may take it past the write position (a jump to the oldest
    // sample of the line). The third voice shares the second's limits.
    const int32_t reach = static_cast<int32_t>(std::ceil(depth_ * 0.125f)) + 1;
    const int32_t limit = kLineLength - std::max(static_cast<int32_t>(16.0f * scale), reach);
    offsets_[0] = std::min(offsets_[0], kLineLength - reach);
    offsets_[1] = std::min(offsets_[0] + m, limit);
    offsets_[2] = offsets_[1];
    respread_ = true;
    return !(isActive() && byteValue(EffectValue::Type) == kEffectChorus);
}

void cp1chorus::populate(float) const {
    lines_.populate(2 * std::size_t(kLineLength));
}

// A block's taps read at most kLineLength samples behind the write index, which starts at 0.
void cp1chorus::prepareFirstBlocks(float, int32_t frames) const {
    mapForReading(lines_.data(), sizeof(float) * 2 * kLineLength);
    for (const float* line : {leftLine_, rightLine_})
        populatePages(line, sizeof(float) * std::size_t(std::clamp(frames, 0, kLineLength)));
}

// The lines are read as zero before they are written, whatever they held: writing them through
// leaves the sound as it is, and the audio thread meets no page for the first time.
void cp1chorus::prepareMemory(float) {
    lines_.clear();
}

void cp1chorus::process(const float* left, const float* right, int32_t count) {
    if (dsp_ != nullptr && dsp_->sampleRate != settingsRate_) parameterChanged(-1);
    // A voice reads at most its offset's distance behind the write index (see tap).
    const int32_t nearest = std::min({offsets_[0], offsets_[1], offsets_[2]});
    clear_.beforeBlock({leftLine_, rightLine_}, kLineLength, writeIndex_, kLineLength - nearest, count);
    respreadPhases();
    switch (stages_) {
        case 1:
            processTwoVoices(left, right, count);
            break;
        case 2:
            processThreeVoices(left, right, count);
            break;
        default:
            processOneVoice(left, right, count);
            break;
    }
}

void cp1chorus::respreadPhases() {
    if (!respread_) return;
    if (stereoOffset_ == 0.0f) {
        phases_[1] = phases_[0] + kRespread;
        if (phases_[1] > 1.0f) phases_[1] -= 2.0f;
        phases_[2] = phases_[1] + kRespread;
        if (phases_[2] > 1.0f) phases_[2] -= 2.0f;
    }
    respread_ = false;
}

// The voices' phases step as run steps them; with one voice the second phase is its right
// channel's, taken from the last step.
void cp1chorus::skip(int32_t count) {
    if (count <= 0) return;
    respreadPhases();
    const int voices = stages_ == 1 ? 2 : stages_ == 2 ? 3 : 1;
    for (int j = 0; j < voices; ++j) {
        float phase = phases_[j];
        for (int32_t i = 0; i < count; ++i) phase = wrapPhase(phase + rates_[j]);
        phases_[j] = phase;
    }
    if (voices == 1) phases_[1] = wrapPhase(phases_[0] + stereoOffset_);
    writeIndex_ = (writeIndex_ + count) & kMask;
}

void cp1chorus::processOneVoice(const float* left, const float* right, int32_t count) { run<1>(left, right, count); }
void cp1chorus::processTwoVoices(const float* left, const float* right, int32_t count) {
    run<2>(left, right, count);
}
void cp1chorus::processThreeVoices(const float* left, const float* right, int32_t count) {
    run<3>(left, right, count);
}

template <int Voices>
void cp1chorus::run(const float* left, const float* right, int32_t count) {
    const ScopedFlushDenormals flush;
    const float feedback = feedback_;
    const float stereo = stereoOffset_;
    const float depth2 = 2.0f * depth_;
    int32_t w = writeIndex_;
    float phase[3] = {phases_[0], phases_[1], phases_[2]};
    for (int32_t i = 0; i < count; ++i) {
        leftLine_[w] = left[i];
        rightLine_[w] = right[i];
        float wetLeft = 0.0f, wetRight = 0.0f, lastLeft = 0.0f, lastRight = 0.0f;
        for (int j = 0; j < Voices; ++j) {
            phase[j] = wrapPhase(phase[j] + rates_[j]);
            const float s = shape(phase[j]);
            lastLeft = tap(leftLine_, w, offsets_[j], depth2 * s * s);
            const float q = wrapPhase(phase[j] + stereo);
            const float sq = shape(q);
            lastRight = tap(rightLine_, w, offsets_[j], depth2 * sq * sq);
            if (Voices == 1) phase[1] = q;
            wetLeft += lastLeft;
            wetRight += lastRight;
        }
        leftWork_[i] = wetLeft;
        rightWork_[i] = wetRight;
        leftLine_[w] += lastLeft * feedback;
        rightLine_[w] += lastRight * feedback;
        w = (w + 1) & kMask;
    }
    writeIndex_ = w;
    std::copy(phase, phase + 3, phases_);
}
