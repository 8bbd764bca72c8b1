#include "editor/curves/ZarvoLineGraphics.h"

#include <algorithm>
#include <cmath>

#include "engine/control/SynthEngine.h"
#include "engine/modulators/Modulation.h"
#include "parameters/ParameterDefinition.h"
#include "parameters/ParameterTables.h"
#include "plugin/Zarvo.h"

namespace {

constexpr int32_t kPhaseUnits = 1024;
constexpr int32_t kWavetableCount = 68;
constexpr int32_t kWavesPerTable = 64;
constexpr int32_t kCycleSamples = 128;  // the first 128 floats of a wave are one cycle

// The curve of each parameter range: the first index, the last, and what it shows.
enum class Curve { Oscillator, Filter, Lfo, Equaliser };
struct CurveRange {
    int32_t first;
    int32_t last;
    Curve curve;
    int32_t base;  // the oscillator's or LFO's first parameter, or the filter number
};
constexpr CurveRange kCurveRanges[] = {
    {2, 18, Curve::Oscillator, PartRow::Osc1Octave},
    {19, 35, Curve::Oscillator, PartRow::Osc1Octave + PartRow::OscStride},
    {36, 52, Curve::Oscillator, PartRow::Osc1Octave + 2 * PartRow::OscStride},
    {84, 105, Curve::Filter, 0},
    {106, 127, Curve::Filter, 1},
    {176, 187, Curve::Lfo, PartRow::Lfo1Shape},
    {188, 199, Curve::Lfo, PartRow::Lfo1Shape + PartRow::LfoStride},
    {200, 210, Curve::Lfo, PartRow::Lfo1Shape + 2 * PartRow::LfoStride},
    {445, 457, Curve::Equaliser, 0},
};

// Offsets from an oscillator's "Octave" row and an LFO's "Shape" row.
constexpr int32_t kOscShape = 7, kOscWave = 8, kOscStartPhase = 14;
constexpr int32_t kOscShownCycles = 2;
constexpr float kFilterKnee = 0.8f;  // +12 dB on the filter curve's scale of 0.5 + dB / 40
constexpr int32_t kLfoSpeed = 1, kLfoStartPhase = 5, kLfoDelay = 6, kLfoFade = 7;
// LFO 3's step block: "LFO3 Step Count", then 16 step values.
constexpr int32_t kLfo3Shape = PartRow::Lfo1Shape + 2 * PartRow::LfoStride;
constexpr int32_t kLfo3Steps = 16;
constexpr int32_t kLfoStepShape = 6;

// The level a shape is drawn at, column by column: from the delay column on it falls from 1
// (fade below 64) or rises from 0 (64 and above), faster the further fade is from 64.
class LevelEnvelope {
public:
    LevelEnvelope(int32_t count, uint8_t delay, uint8_t fade)
        : start_(static_cast<int64_t>(count) * delay / 256) {
        if (fade < 64) {
            level_ = 1.0f;
            slope_ = static_cast<float>(-std::pow(1000.0, 1.0 - fade / 63.0) * 0.0001);
        } else {
            level_ = 0.0f;
            slope_ = static_cast<float>(std::pow(1000.0, 1.0 - (fade - 64) / 64.0) * 0.001);
        }
    }
    float next(int32_t column) {
        if (column >= start_) level_ = std::clamp(level_ + slope_, 0.0f, 1.0f);
        return level_;
    }

private:
    int64_t start_;
    float level_;
    float slope_;
};

}  // namespace

const int8_t ZarvoLineGraphics::kSineTable[17] = {0,   48,   89,   117,  126,  117,  89,  48, 0,
                                                  -48, -89, -117, -126, -117, -89, -48, 0};
const int8_t ZarvoLineGraphics::kTriangleTable[5] = {0, 127, 0, -127, 0};
const int8_t ZarvoLineGraphics::kSawTable[17] = {-127, -112, -96, -80, -64, -48, -32, -16, 0,
                                                 16,   32,   48,  64,  80,  96,  112, 127};

int8_t ZarvoLineGraphics::interpolateTable(const int8_t* table, int32_t phase, int32_t shift) {
    if (!table || shift < 0 || shift > 10) return 0;
    phase = std::clamp(phase, 0, kPhaseUnits - 1);
    const int32_t unit = 1 << shift;
    const int32_t index = phase >> shift;
    const int32_t fraction = phase & (unit - 1);
    // A weighted mean of two bytes is a byte again (the shift rounds toward minus infinity).
    const int32_t sum = table[index] * (unit - fraction) + table[index + 1] * fraction;
    return static_cast<int8_t>(sum >> shift);
}

int32_t ZarvoLineGraphics::getParameterByte(int32_t part, int32_t index) {
    const float plain = plugIn_ ? plugIn_->getParameterPlain(part, index) : 0.0f;
    // The curves read bytes: anything outside (or not a number) is held to a byte.
    if (!(plain >= 0.0f)) return 0;
    return static_cast<int32_t>(std::min(plain + 0.5f, 255.0f));
}

void ZarvoLineGraphics::computeCurve(float* values, int32_t count, int32_t part, int32_t index) {
    if (!values || count <= 0 || part < 0 || part >= kNumParts) return;
    for (const CurveRange& range : kCurveRanges) {
        if (index < range.first || index > range.last) continue;
        switch (range.curve) {
        case Curve::Oscillator:
            drawOscillatorCurve(values, count, part, range.base);
            break;
        case Curve::Lfo:
            drawLfoCurve(values, count, part, range.base);
            break;
        case Curve::Filter: {
            const int32_t row = range.base * PartRow::FilterStride;
            const int32_t type = getParameterByte(part, PartRow::F1Type + row);
            const float cutoff = std::min(getParameterByte(part, PartRow::F1Cutoff + row), 127) / 128.0f;
            const float resonance = mod_tables::resonanceCurve()[getParameterByte(part, PartRow::F1Resonance + row) & 127];
            SynthEngine::getFilterResponse(type, cutoff, resonance, values, count);
            // A flat response at the middle, +12 dB at kFilterKnee and -20 dB at the bottom.
            // Above the knee the curve bends toward the top without reaching it, so a
            // resonance peak of any height stays inside the view.
            for (int32_t i = 0; i < count; ++i) {
                const float v = 0.5f * values[i] + 0.5f;
                const float room = 1.0f - kFilterKnee, over = (v - kFilterKnee) / room;
                values[i] = v <= kFilterKnee ? v : kFilterKnee + room * over / (1.0f + over);
            }
            break;
        }
        case Curve::Equaliser:
            if (plugIn_) plugIn_->getLevelMeterValues(values, count, part);
            break;
        }
        return;
    }
}

void ZarvoLineGraphics::drawShapeCurve(float* values, int32_t count, const ShapeSpec& spec) const {
    if (!values || count <= 0) return;
    const bool random = !spec.isTable() && spec.kind != ShapeSpec::kPulse;
    float increment = (spec.rate + 1.0f) * 128.0f / static_cast<float>(count + 1);
    if (random) increment *= 8.0f;
    float phase = spec.startPhase * 8.0f;

    LevelEnvelope envelope(count, spec.delay, spec.fade);

    uint32_t current = 6327, next = 15735;  // the random values; only the low bytes are heard
    const int32_t mask = spec.width == 0 ? 0 : 255;
    for (int32_t i = 0; i < count; ++i) {
        const float level = envelope.next(i);
        float v;
        if (spec.isTable()) {
            v = (interpolateTable(spec.source, static_cast<int32_t>(phase), 10 - spec.shift) + 1) / 127.0f;
        } else if (!random) {
            v = spec.width * 4.0f > phase ? 1.0f : -1.0f;
        } else {
            const int32_t w = static_cast<int32_t>(phase / 4.0f) & mask;
            const float a = static_cast<float>((current & 0xFF)) - 128.0f;
            const float b = static_cast<float>((next & 0xFF)) - 128.0f;
            v = (a * static_cast<float>(255 - w) + b * static_cast<float>(w)) / 256.0f / 127.0f;
        }
        phase += increment;
        values[i] = v * level;
        if (phase >= kPhaseUnits - 1) {
            phase = 0.0f;
            if (!spec.isTable()) {
                current = next;
                next = (next * 3721u + 4711u) & 0xFFFFu;
            }
        }
    }
}

void ZarvoLineGraphics::drawOscillatorCurve(float* values, int32_t count, int32_t part, int32_t first) {
    if (!values || count <= 0) return;
    const int32_t shape = getParameterByte(part, first + kOscShape);
    ShapeSpec spec;
    // The same whole cycles at every pitch (scaled by pitch, a low octave showed part of a ramp
    // and a high one a comb of spikes). The phase restarts once it reaches 1023: half a unit
    // beyond that per cycle ends each cycle on its own column.
    const double increment = (kPhaseUnits - 0.5) * kOscShownCycles / count;
    spec.rate = static_cast<float>(increment * (count + 1) / 128.0 - 1.0);
    spec.startPhase = static_cast<uint8_t>(std::min(getParameterByte(part, first + kOscStartPhase), 127));
    spec.delay = 0;
    spec.fade = 64;
    const int32_t wave = std::min(getParameterByte(part, first + kOscWave), 127);
    int8_t table[kCycleSamples + 1];
    switch (shape) {
    case 0:
        spec.kind = ShapeSpec::kPulse;
        spec.width = static_cast<uint8_t>(wave);
        break;
    case 1:
        spec.source = kSawTable;
        spec.shift = 4;
        break;
    case 2:
        spec.source = kTriangleTable;
        spec.shift = 2;
        break;
    case 3:
        spec.source = kSineTable;
        spec.shift = 4;
        break;
    default: {
        const int32_t wavetable = shape - 4;
        if (wavetable >= kWavetableCount) return;  // no such table: nothing to show
        const int32_t w = wave / 2;
        const float mix = (wave & 1) ? 0.5f : 0.0f;
        const float* a = SynthEngine::getWaveSamples(wavetable, w);
        const float* b = SynthEngine::getWaveSamples(wavetable, std::min(w + 1, kWavesPerTable - 1));
        // The oscillator plays level 0 where its phase stands, so the cycle shows as stored.
        for (int32_t j = 0; j < kCycleSamples; ++j) {
            const float sample = 127.0f * ((1.0f - mix) * a[j] + mix * b[j]);
            table[j] = static_cast<int8_t>(std::clamp(std::trunc(sample), -127.0f, 127.0f));
        }
        table[kCycleSamples] = table[0];
        spec.source = table;
        spec.shift = 7;
        break;
    }
    }
    drawShapeCurve(values, count, spec);
}

void ZarvoLineGraphics::drawLfoCurve(float* values, int32_t count, int32_t part, int32_t first) {
    const int32_t shape = getParameterByte(part, first);
    if (shape == kLfoStepShape && first == kLfo3Shape) {
        drawStepCurve(values, count, part, first);
        return;
    }
    ShapeSpec spec;
    spec.rate = static_cast<float>(getParameterByte(part, first + kLfoSpeed));
    spec.startPhase = static_cast<uint8_t>(std::min(getParameterByte(part, first + kLfoStartPhase), 127));
    spec.delay = static_cast<uint8_t>(getParameterByte(part, first + kLfoDelay));
    spec.fade = static_cast<uint8_t>(std::min(getParameterByte(part, first + kLfoFade), 127));
    switch (shape) {
    case 0:
        spec.source = kSineTable;
        spec.shift = 4;
        break;
    case 1:
        spec.source = kTriangleTable;
        spec.shift = 2;
        spec.startPhase = static_cast<uint8_t>((spec.startPhase + 96) % 128);
        break;
    case 2:
        spec.kind = ShapeSpec::kPulse;
        spec.width = 127;
        break;
    case 3:
        spec.source = kSawTable;
        spec.shift = 4;
        break;
    case 4:
        spec.kind = ShapeSpec::kRandom;
        spec.width = 127;
        break;
    case 5:
        spec.kind = ShapeSpec::kRandom;
        spec.width = 0;
        break;
    default:
        return;
    }
    drawShapeCurve(values, count, spec);
}

// The steps the LFO plays in one cycle ("Step Count" + 1 of them), each as wide as the view
// allows, at the level the LFO plays them (step byte / 64 - 1), under its delay and fade.
void ZarvoLineGraphics::drawStepCurve(float* values, int32_t count, int32_t part, int32_t first) {
    if (!values || count <= 0) return;
    const int32_t countRow = first + PartRow::Lfo3StepCount - kLfo3Shape;
    const int32_t steps = std::clamp(getParameterByte(part, countRow) + 1, 1, kLfo3Steps);
    float levels[kLfo3Steps];
    for (int32_t k = 0; k < steps; ++k)
        levels[k] = std::clamp(getParameterByte(part, countRow + 1 + k) / 64.0f - 1.0f, -1.0f, 1.0f);
    LevelEnvelope envelope(count, static_cast<uint8_t>(getParameterByte(part, first + kLfoDelay)),
                           static_cast<uint8_t>(std::min(getParameterByte(part, first + kLfoFade), 127)));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = static_cast<int32_t>(static_cast<int64_t>(i) * steps / count);
        values[i] = levels[k] * envelope.next(i);
    }
}
