#include "engine/reverb/GardnerReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "engine/effects/SlotValue.h"
#include "engine/support/DenormalGuard.h"
#include "framework/core/TextUtils.h"

namespace {

namespace R = ReverbRecordIndex;

// Parameter numbers.
constexpr int kSize = 0;
constexpr int kDiffusion = 1;
constexpr int kDecay = 2;
constexpr int kPredelay = 3;
constexpr int kHighCut = 4;
constexpr int kLowCut = 5;
constexpr int kHighDamping = 6;
constexpr int kLowDamping = 7;
constexpr int kShape = 8;
constexpr int kDensity = 9;

float between(float low, float high, float amount) { return low + (high - low) * amount; }

// The lines' lengths at a rate over those at 44.1 kHz: the next power of two.
int32_t lineScaleAt(float rate) {
    const double rateScale = std::min(double(rate) / 44100.0, double(GardnerReverb::kLongestLineScale));
    int32_t scale = 1;
    while (scale < rateScale) scale *= 2;
    return scale;
}

}  // namespace

namespace {
constexpr std::size_t kLineFloats = std::size_t(GardnerReverb::kPredelayLine) + 4 * GardnerReverb::kInputLine +
                                    GardnerReverb::kLoopLine + 6 * GardnerReverb::kOutputLine;
}  // namespace

// The pages of higher rates' lines stay untouched until a rate uses them.
GardnerReverb::GardnerReverb() : storage_(kLineFloats * kLongestLineScale) {
    attachLines();
    loadPresets();
    highpassL_.setMode(onepole::kHighpass);
    highpassR_.setMode(onepole::kHighpass);
    highpassL_.setCutoff(0.0f);
    highpassR_.setCutoff(0.0f);
    loopHighpass_.setMode(onepole::kHighpass);
    loopHighpass_.setCutoff(0.0f);
    reset();
}

void GardnerReverb::attachLines() {
    loopPatternValid_ = false;
    float* next = storage_.data();
    // Every unit starts again at the start of its line; the room's settings set the rest.
    for (ReverbDelayUnit* unit : {&unitP_, &unitsA_[0], &unitsA_[1], &unitsA_[2], &unitsA_[3], &unitsC_[0], &unitsC_[1],
                                  &unitsC_[2], &unitsC_[3], &unitsC_[4], &unitsC_[5]})
        unit->writeIndex = unit->readIndex = 0;
    const auto take = [&](int32_t base) {
        float* line = next;
        next += std::size_t(base) * std::size_t(lineScale_);
        return line;
    };
    lineP_ = take(kPredelayLine);
    unitP_.attachLine(lineP_, kPredelayLine * lineScale_);
    for (int i = 0; i < 4; ++i) {
        linesA_[i] = take(kInputLine);
        unitsA_[i].attachLine(linesA_[i], kInputLine * lineScale_);
    }
    lineB_ = take(kLoopLine);
    loopMask_ = kLoopLine * lineScale_ - 1;
    for (ReverbDelayUnit& unit : unitsB_) unit.attachLine(lineB_, kLoopLine * lineScale_);
    for (int i = 0; i < 6; ++i) {
        linesC_[i] = take(kOutputLine);
        unitsC_[i].attachLine(linesC_[i], kOutputLine * lineScale_);
    }
}

void GardnerReverb::loadPresets() {
    presets_ = builtInReverbPresets();
    sizedFor_ = {-1.0f, -1.0f, 0.0};
    applied_ = false;
}

void GardnerReverb::reset() {
    clearing_ = true;
    updateFilters();
    for (ReverbDelayUnit& unit : unitsA_) unit.fraction.clear();
    for (ReverbDelayUnit& unit : unitsB_) unit.fraction.clear();
    for (ReverbDelayUnit& unit : unitsC_) unit.fraction.clear();
    for (FractionDelay& tap : tapFractions_) tap.clear();
    if (soundScale_ == 0) {
        // Nothing to clear: zeroing lines that are zero would only bring their pages in.
        for (LazyLineClear& clear : clearA_) clear.forget();
        for (LazyLineClear& clear : clearC_) clear.forget();
        clearB_.forget();
        return;
    }
    // A unit's read index reads a position first; its write index writes it first.
    const auto clearUnit = [](LazyLineClear& clear, ReverbDelayUnit& unit) {
        const LazyLineClear::Index indices[2] = {{unit.readIndex, true}, {unit.writeIndex, false}};
        clear.clear(unit.line, unit.length, indices, 2);
    };
    for (int i = 0; i < 4; ++i) clearUnit(clearA_[i], unitsA_[i]);
    for (int i = 0; i < 6; ++i) clearUnit(clearC_[i], unitsC_[i]);
    // The loop's indices all move on together: their clear is worked out once per layout.
    if (loopPatternValid_) {
        clearB_.clearShifted(loopPattern_, unitsB_[0].writeIndex - loopPatternAt_);
        return;
    }
    // On the loop every unit adds into what travels there, except the closing one, which writes;
    // the output taps read behind the first unit's write index once it has moved on.
    LazyLineClear::Index loop[8 * 2 + 6];
    int n = 0;
    for (int k = 0; k < 8; ++k) {
        loop[n++] = {unitsB_[k].readIndex, true};
        loop[n++] = {unitsB_[k].writeIndex, k != 7};
    }
    for (int k = 0; k < 3; ++k) {
        loop[n++] = {unitsB_[0].writeIndex + 1 - settings_[R::LeftTaps + k].length, true};
        loop[n++] = {unitsB_[0].writeIndex + 1 - settings_[R::RightTaps + k].length, true};
    }
    clearB_.clear(lineB_, kLoopLine * lineScale_, loop, n);
    loopPattern_ = clearB_;
    loopPatternAt_ = unitsB_[0].writeIndex;
    loopPatternValid_ = true;
}

void GardnerReverb::updateFilters() {
    for (onepole* filter : {&highpassL_, &highpassR_, &lowpassL_, &lowpassR_, &loopLowpass_, &loopHighpass_})
        filter->update();
}

void GardnerReverb::setSampleRate(float rate) {
    if (!(rate > 0.0f) || rate == sampleRate_) return;
    AudioObject::setSampleRate(rate);
    for (onepole* filter : {&highpassL_, &highpassR_, &lowpassL_, &lowpassR_, &loopLowpass_, &loopHighpass_})
        filter->setSampleRate(rate);
    rateScale_ = std::min(double(rate) / 44100.0, double(kLongestLineScale));
    fractional_ = rateScale_ != std::floor(rateScale_);
    lineScale_ = lineScaleAt(rate);
    attachLines();
    // The lines now lie over what a sound at another rate left there, if one ran: the storage
    // it reached is cleared here, once per rate.
    if (soundScale_ > 0) clearStorage(soundScale_);
    loadPresets();
    for (int32_t number = 0; number < kParameterCount; ++number) applyParameter(number, parameters_[number]);
    applied_ = true;
    reset();
}

void GardnerReverb::populate(float rate) const {
    if (rate > 0.0f) storage_.populate(kLineFloats * std::size_t(lineScaleAt(rate)));
}

// Where the system maps pages lazily below the process too (a virtual machine), a populated page
// still costs tens of microseconds at its first write: only a write brings it in for good.
void GardnerReverb::writeLines(float rate) {
    setSampleRate(rate);
    if (linesWrittenAt(rate)) return;
    populate(rate);
    clearStorage(lineScale_);
    reset();
}

void GardnerReverb::clearStorage(int32_t scale) {
    std::memset(storage_.data(), 0, sizeof(float) * kLineFloats * std::size_t(scale));
    ++wholeClears_;
    writtenScale_ = std::max(writtenScale_, scale);
    soundScale_ = 0;
}

bool GardnerReverb::linesWrittenAt(float rate) const { return rate == sampleRate_ && writtenScale_ >= lineScale_; }

void GardnerReverb::setAllParameters(const float (&values)[kParameterCount]) {
    // All stored first: the units are then laid out once, for the final Size and Shape. A value
    // that stays has set the units already (a program load that keeps the room only clears it).
    bool changed[kParameterCount];
    for (int32_t number = 0; number < kParameterCount; ++number) {
        const float value = unitValue(values[number]);
        changed[number] = !applied_ || value != parameters_[number];
        parameters_[number] = value;
    }
    // Size also sets what Shape, Diffusion and Density set, from the values stored above.
    changed[kSize] = changed[kSize] || changed[kShape] || changed[kDiffusion] || changed[kDensity];
    for (int32_t number = 0; number < kParameterCount; ++number)
        if (number != kShape && number != kDiffusion && number != kDensity && changed[number])
            applyParameter(number, values[number]);
    applied_ = true;
    reset();
    if (soundScale_ == 0) {
        clearP_.forget();
        return;
    }
    const LazyLineClear::Index indices[2] = {{unitP_.readIndex, true}, {unitP_.writeIndex, false}};
    clearP_.clear(unitP_.line, unitP_.length, indices, 2);
    clearing_ = true;
}

void GardnerReverb::interpolateUnit(double f, Setting& out, const ReverbRecord& a, const ReverbRecord& b,
                                    double scale, double rateScale) {
    // Whole samples at 44.1 kHz, then as many at the rate: exactly the same time at whole
    // multiples of 44.1 kHz (at other rates layOutFractions adds what whole samples miss).
    const auto atRate = [rateScale](double samples) {
        const auto whole = static_cast<int32_t>(samples);
        return rateScale == 1.0 ? whole : static_cast<int32_t>(std::lround(whole * rateScale));
    };
    out.position = atRate(((1.0 - f) * a.position + f * b.position) * scale);
    out.length = atRate(((1.0 - f) * a.length + f * b.length) * scale);
    out.lowGain = static_cast<float>((1.0 - f) * a.lowGain + f * b.lowGain);
    out.highGain = static_cast<float>((1.0 - f) * a.highGain + f * b.highGain);
    out.fraction = 0.0;
}

void GardnerReverb::applySize() {
    // Every parameter change comes here; only Size, Shape and the rate move the units.
    const SizedFor now{parameters_[kSize], parameters_[kShape], rateScale_};
    if (now.size == sizedFor_.size && now.shape == sizedFor_.shape && now.rateScale == sizedFor_.rateScale) return;
    sizedFor_ = now;
    loopPatternValid_ = false;  // the taps move
    const int n = static_cast<int>(presets_.size());
    const double d = (n - 1) * static_cast<double>(parameters_[kSize]);
    const int e = static_cast<int>(d);
    const ReverbPreset& a = presets_[e];
    const ReverbPreset& b = presets_[std::min(e + 1, n - 1)];
    const double f = d - e;
    // Shape shortens the diffusers down to 1 % of the model's.
    const double diffuserScale = parameters_[kShape] * 0.99f + 0.01f;
    Setting at44100[R::Count];
    for (int r = 0; r < R::Count; ++r) {
        const bool diffuser = r < R::B || r >= R::C;
        const double scale = diffuser ? diffuserScale : 1.0;
        interpolateUnit(f, settings_[r], a.records[r], b.records[r], scale, rateScale_);
        if (fractional_) interpolateUnit(f, at44100[r], a.records[r], b.records[r], scale, 1.0);
    }
    if (fractional_) layOutFractions(at44100);
}

void GardnerReverb::layOutFractions(const Setting (&at44100)[R::Count]) {
    const double s = rateScale_;
    // A delay of `delay` samples: whole ones on the line, at least one, and the rest.
    const auto split = [](double delay, Setting& out) {
        out.length = std::max<int32_t>(1, static_cast<int32_t>(std::floor(delay - 0.5)));
        out.fraction = std::max(0.1, delay - out.length);
    };
    for (int r = 0; r < R::Count; ++r) {
        if (r >= R::B && r < R::C) continue;
        settings_[r].position = static_cast<int32_t>(std::lround(at44100[r].position * s));
        split(at44100[r].length * s, settings_[r]);
    }

    // The loop's line: what a unit gives on replaces what it read, its fraction later, so a place
    // on the line holds what entered the loop its age plus the fractions read before it ago.
    struct Read {
        int32_t age;
        double fraction;
    };
    Read reads[8];
    int n = 0;
    // Where a unit writes or gives on: what is read there or behind it at 44.1 kHz is read there
    // or behind it at any rate, or it would miss what the unit put there.
    struct Event {
        int32_t age;
        int32_t at44100;
    };
    Event events[16];
    int m = 0;
    const auto timeAt = [&](int32_t age, bool withReadsThere) {
        double time = age;
        for (int k = 0; k < n; ++k)
            if (reads[k].age < age || (withReadsThere && reads[k].age == age)) time += reads[k].fraction;
        return time;
    };
    const auto ageAt = [&](double time) {
        double age = time;
        for (int pass = 0; pass < 9; ++pass) {
            double next = time;
            for (int k = 0; k < n; ++k)
                if (reads[k].age < age) next -= reads[k].fraction;
            if (next == age) break;
            age = next;
        }
        return age;
    };
    // A read at `time` (at44100 at 44.1 kHz): the place on the line (not before `earliest`) and
    // the fraction after it.
    const auto place = [&](double time, int32_t at44100, int32_t earliest, Setting& out) {
        int32_t age = static_cast<int32_t>(std::floor(ageAt(time) - 0.5));
        for (int e = 0; e < m; ++e)
            if (events[e].age > age && events[e].at44100 <= at44100) age = events[e].age;
        age = std::max(age, earliest);
        // Below a tenth the read stays where it is (a read that meets a write there at 44.1 kHz
        // meets the write's place, whose time is rounded).
        const double fraction = time - timeAt(age, true);
        out.fraction = fraction < 0.1 ? 0.0 : fraction;
        return age;
    };
    // Writes and reads in the order of their times at 44.1 kHz (a write first where they meet):
    // each then meets the places and fractions of all that come before it.
    struct Step {
        int32_t time;
        int unit;
        bool read;
    };
    Step steps[16];
    for (int k = 0; k < 8; ++k) {
        const Setting& whole = at44100[R::B + k];
        steps[2 * k] = {whole.position, k, false};
        steps[2 * k + 1] = {whole.position + whole.length, k, true};
    }
    // Not a stable sort, which may allocate: this runs on the audio thread at a program change.
    std::sort(steps, steps + 16, [](const Step& x, const Step& y) {
        if (x.time != y.time) return x.time < y.time;
        if (x.read != y.read) return !x.read;
        return x.unit < y.unit;
    });
    for (const Step& step : steps) {
        const Setting& whole = at44100[R::B + step.unit];
        Setting& out = settings_[R::B + step.unit];
        if (!step.read) {
            out.position = std::max<int32_t>(0, static_cast<int32_t>(std::lround(ageAt(whole.position * s))));
            events[m++] = {out.position, step.time};
            continue;
        }
        // The delay keeps its time from where the unit's write landed.
        const double readTime = timeAt(out.position, true) + whole.length * s;
        const int32_t age = place(readTime, step.time, out.position + 1, out);
        out.length = age - out.position;
        reads[n++] = {age, out.fraction};
        events[m++] = {age, step.time};
    }
    // A tap of length T reads what the first unit wrote T - 1 samples before.
    const int32_t first = settings_[R::B].position;
    const double firstTime = timeAt(first, true);
    for (int r = R::LeftTaps; r < R::LeftTaps + 6; ++r) {
        const int32_t tap = at44100[R::B].position + at44100[r].length - 1;
        const double time = firstTime + (at44100[r].length - 1) * s;
        settings_[r].length = place(time, tap, first + 1, settings_[r]) - first + 1;
    }
}

void GardnerReverb::setParameter(int32_t number, float value) {
    if (applyParameter(number, value)) reset();
}

bool GardnerReverb::applyParameter(int32_t number, float value) {
    if (number < 0 || number >= kParameterCount) return false;
    parameters_[number] = unitValue(value);
    applySize();
    const float p = parameters_[number];
    bool moved = false;
    switch (number) {
        case kSize:
        case kShape:
            for (int i = 0; i < 4; ++i) unitsA_[i].setDelay(settings_[R::A + i].length);
            for (int i = 0; i < 8; ++i) {
                unitsB_[i].setPosition(settings_[R::B + i].position);
                unitsB_[i].setDelay(settings_[R::B + i].length);
            }
            for (int i = 0; i < 6; ++i) unitsC_[i].setDelay(settings_[R::C + i].length);
            for (int i = 0; i < 4; ++i) unitsA_[i].fraction.setDelay(settings_[R::A + i].fraction);
            for (int i = 0; i < 8; ++i) unitsB_[i].fraction.setDelay(settings_[R::B + i].fraction);
            for (int i = 0; i < 6; ++i) unitsC_[i].fraction.setDelay(settings_[R::C + i].fraction);
            for (int i = 0; i < 6; ++i) tapFractions_[i].setDelay(settings_[R::LeftTaps + i].fraction);
            moved = true;
            loopPatternValid_ = false;
            [[fallthrough]];
        case kDiffusion:
            for (int i = 0; i < 7; ++i) {
                const Setting& s = settings_[R::B + i];
                unitsB_[i].feedbackGain = unitsB_[i].feedForwardGain =
                    between(s.lowGain, s.highGain, parameters_[kDiffusion]);
            }
            [[fallthrough]];
        case kDensity:
            for (int i = 0; i < 4; ++i) {
                const Setting& s = settings_[R::A + i];
                unitsA_[i].feedbackGain = unitsA_[i].feedForwardGain = between(s.lowGain, s.highGain, parameters_[kDensity]);
            }
            for (int i = 0; i < 6; ++i) {
                const Setting& s = settings_[R::C + i];
                unitsC_[i].feedbackGain = unitsC_[i].feedForwardGain = between(s.lowGain, s.highGain, parameters_[kDensity]);
            }
            break;
        case kDecay:
            unitsB_[7].feedbackGain = p;
            unitsB_[7].feedForwardGain = p * 0.99f;
            break;
        case kPredelay:
            unitP_.setDelay(static_cast<int32_t>(p * 0.3f * sampleRate_));
            break;
        case kHighCut:
            lowpassL_.setCutoff(p);
            lowpassR_.setCutoffLike(lowpassL_);
            break;
        case kLowCut:
            highpassL_.setCutoff(p);
            highpassR_.setCutoffLike(highpassL_);
            break;
        case kHighDamping:
            loopLowpass_.setCutoff(p);
            break;
        case kLowDamping:
            loopHighpass_.setCutoff(p);
            break;
        default:
            break;
    }
    return moved;
}

float GardnerReverb::getNormalised(int32_t index) const {
    return index >= 0 && index < kParameterCount ? parameters_[index] : 0.0f;
}

void GardnerReverb::getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity == 0) return;
    std::string text;
    if (index == kPredelay) {
        text = formatFloat(value * 300.0, 4);
    } else if (index >= kHighCut && index <= kLowDamping) {
        const double v2 = static_cast<double>(value) * value;
        text = formatFloat((1.0 - std::exp(-2.0 * 3.141592653589793 * v2 * v2)) * 22050.0, 5);
    } else {
        text = formatFloat(value * 100.0, 4);
    }
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void GardnerReverb::process(const float* const* inputs, float* const* outputs, int64_t count) {
    const ScopedFlushDenormals flush;
    soundScale_ = std::max(soundScale_, lineScale_);
    const int32_t block = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    if (clearing_) {
        bool pending = false;
        for (LazyLineClear& clear : clearA_) {
            clear.beforeBlock(block);
            pending = pending || clear.pending();
        }
        clearB_.beforeBlock(block);
        pending = pending || clearB_.pending();
        for (LazyLineClear& clear : clearC_) {
            clear.beforeBlock(block);
            pending = pending || clear.pending();
        }
        clearP_.beforeBlock(block);
        clearing_ = pending || clearP_.pending();
    }
    if (fractional_)
        run<true>(inputs[0], inputs[1], outputs[0], outputs[1], count);
    else
        run<false>(inputs[0], inputs[1], outputs[0], outputs[1], count);
}

template <bool kFractional>
void GardnerReverb::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int64_t count) {
    const float shape = parameters_[kShape];
    const int32_t loopMask = loopMask_;
    int32_t leftTaps[3], rightTaps[3];
    float leftGains[3], rightGains[3];
    for (int k = 0; k < 3; ++k) {
        leftTaps[k] = settings_[R::LeftTaps + k].length;
        leftGains[k] = settings_[R::LeftTaps + k].highGain;
        rightTaps[k] = settings_[R::RightTaps + k].length;
        rightGains[k] = settings_[R::RightTaps + k].highGain;
    }
    ReverbDelayUnit& closing = unitsB_[7];
    unitP_.prefetch();
    for (const ReverbDelayUnit& unit : unitsA_) unit.prefetch();
    for (const ReverbDelayUnit& unit : unitsB_) unit.prefetch();
    for (int k = 0; k < 3; ++k) {
        prefetchLines(lineB_, loopMask, unitsB_[0].writeIndex - leftTaps[k]);
        prefetchLines(lineB_, loopMask, unitsB_[0].writeIndex - rightTaps[k]);
    }
    for (const ReverbDelayUnit& unit : unitsC_) unit.prefetch();
    for (int64_t i = 0; i < count; ++i) {
        const float x = (inLeft[i] + inRight[i]) * 0.5f;
        const float p = unitP_.allpass(x);
        float a = p;
        for (ReverbDelayUnit& unit : unitsA_) a = kFractional ? unit.allpassFractional(a) : unit.allpass(a);

        lineB_[unitsB_[0].writeIndex] += a + p * shape;
        for (int k = 0; k < 7; ++k) {
            if constexpr (kFractional)
                unitsB_[k].allpassAddingFractional();
            else
                unitsB_[k].allpassAdding();
        }
        // The smallest room's last taps read behind the closing unit, what it gives on.
        float v = lineB_[closing.readIndex];
        if constexpr (kFractional) {
            v = closing.fraction.tick(v);
            lineB_[closing.readIndex] = v;
        }
        v = loopHighpass_.tick(loopLowpass_.tick(v));
        lineB_[closing.writeIndex] = v * closing.feedbackGain;
        lineB_[closing.readIndex] -= lineB_[closing.writeIndex] * closing.feedForwardGain;
        closing.advance();

        const int32_t w = unitsB_[0].writeIndex;
        float left = 0.0f, right = 0.0f;
        for (int k = 0; k < 3; ++k) {
            float l = lineB_[(w - leftTaps[k]) & loopMask];
            float r = lineB_[(w - rightTaps[k]) & loopMask];
            if constexpr (kFractional) {
                l = tapFractions_[k].tick(l);
                r = tapFractions_[3 + k].tick(r);
            }
            left += l * leftGains[k];
            right += r * rightGains[k];
        }
        for (int k = 0; k < 3; ++k) left = kFractional ? unitsC_[k].allpassFractional(left) : unitsC_[k].allpass(left);
        for (int k = 3; k < 6; ++k)
            right = kFractional ? unitsC_[k].allpassFractional(right) : unitsC_[k].allpass(right);
        outLeft[i] = highpassL_.tick(lowpassL_.tick(left));
        outRight[i] = highpassR_.tick(lowpassR_.tick(right));
    }
}
