// The curves of the curve views: golden tables of the shape renderer, the oscillator, LFO,
// filter and equaliser curves of a part's values, and the displayed waves against what the
// engine plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "PluginHarness.h"
#include "editor/curves/ZarvoLineGraphics.h"
#include "engine/control/SynthEngine.h"
#include "engine/modulators/Modulation.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/VoiceFilter.h"
#include "parameters/ParameterTables.h"
#include "plugin/Zarvo.h"

namespace {

// The shape and LFO curves here stay between -1 and 1, so a 9 left in a buffer marks a column that
// was not written.
constexpr float kUntouched = 9.0f;

// Draws into a fresh buffer of marks. The null pointer is enough because a shape depends on its
// spec alone, not on a plug-in's values.
std::vector<float> shape(const ShapeSpec& spec, int32_t count) {
    std::vector<float> values(count, kUntouched);
    ZarvoLineGraphics(nullptr).drawShapeCurve(values.data(), count, spec);
    return values;
}

ShapeSpec tableSpec(const int8_t* table, uint8_t shift, float rate) {
    ShapeSpec spec;
    spec.source = table;
    spec.shift = shift;
    spec.rate = rate;
    return spec;
}

// The number of times a curve restarts its cycle (its phase wraps): falls of the saw.
int wrapsOfSaw(const std::vector<float>& v) {
    int n = 0;
    // Only a fall of more than 0.5 between neighbouring columns counts, which ignores small steps.
    // A view of n whole cycles gives n - 1, as the first cycle starts without a fall.
    for (size_t i = 1; i < v.size(); ++i) n += v[i] < v[i - 1] - 0.5f ? 1 : 0;
    return n;
}

TEST(ShapeRenderer, InterpolatesBetweenTableBytesWithWholeWeights) {
    struct Case {
        const int8_t* table;
        int32_t phase, shift, expected;
    };
    // One cycle is 1024 phase units, and shift 6 puts table entries 64 units apart. Sine entry 1
    // is 48, so phase 32, halfway from 0, gives 24. Phases outside the cycle are held at its ends:
    // -5 gives the saw's start, -127, and does not wrap round to its top.
    const Case cases[] = {
        {ZarvoLineGraphics::kSineTable, 0, 6, 0},       {ZarvoLineGraphics::kSineTable, 64, 6, 48},
        {ZarvoLineGraphics::kSineTable, 32, 6, 24},     {ZarvoLineGraphics::kSineTable, 256, 6, 126},
        {ZarvoLineGraphics::kSineTable, 576, 6, -48},   {ZarvoLineGraphics::kSineTable, 600, 6, -64},
        {ZarvoLineGraphics::kSineTable, 1023, 6, -1},   {ZarvoLineGraphics::kTriangleTable, 128, 8, 63},
        {ZarvoLineGraphics::kTriangleTable, 768, 8, -127}, {ZarvoLineGraphics::kSawTable, 1016, 6, 125},
        {ZarvoLineGraphics::kSawTable, 5000, 6, 126},   {ZarvoLineGraphics::kSawTable, -5, 6, -127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZarvoLineGraphics::interpolateTable(c.table, c.phase, c.shift), c.expected)
            << "phase " << c.phase << " shift " << c.shift;
    EXPECT_EQ(ZarvoLineGraphics::interpolateTable(nullptr, 0, 6), 0);
    // A shift of 11 would mean 2048 units per entry, more than the cycle has. Like a missing
    // table, it gives 0.
    EXPECT_EQ(ZarvoLineGraphics::interpolateTable(ZarvoLineGraphics::kSawTable, 0, 11), 0) << "no table that fine";
}

TEST(ShapeRenderer, NothingIsWrittenForNoColumns) {
    float sentinel = kUntouched;
    ZarvoLineGraphics(nullptr).drawShapeCurve(&sentinel, 0, ShapeSpec{});
    // A negative count is treated like zero. The single float behind the pointer would show any
    // stray write to the first column.
    ZarvoLineGraphics(nullptr).drawShapeCurve(&sentinel, -4, ShapeSpec{});
    EXPECT_EQ(sentinel, kUntouched);
}

// The width is turned into phase by four: 127 * 4 = 508 units high, the rest of the 1024 low.
// Width 0 leaves no unit high, so that curve is -1 throughout.
TEST(ShapeRenderer, APulseOfWidth127IsHighFor508Of1024PhaseUnits) {
    ShapeSpec pulse;
    pulse.width = 127;
    pulse.rate = 7;  // one phase unit per column over 1023 columns
    const auto v = shape(pulse, 1023);
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(v[i], i < 508 ? 1.0f : -1.0f) << "column " << i;
    pulse.width = 0;
    const auto low = shape(pulse, 300);
    EXPECT_TRUE(std::all_of(low.begin(), low.end(), [](float x) { return x == -1.0f; }));
}

TEST(ShapeRenderer, RateSetsHowManyCyclesTheViewShows) {
    // Speed 0: an eighth of a cycle, the sine rising to about sin 45 degrees.
    const auto slow = shape(tableSpec(ZarvoLineGraphics::kSineTable, 4, 0), 256);
    EXPECT_NEAR(slow.back(), (88.0f + 1) / 127, 0.02f);
    // The ends alone would not show a dip on the way, so the whole piece has to rise or stay
    // level.
    EXPECT_TRUE(std::is_sorted(slow.begin(), slow.end()));
    // Speed 127: 16 cycles.
    const auto fast = shape(tableSpec(ZarvoLineGraphics::kSawTable, 4, 127), 1023);
    EXPECT_EQ(wrapsOfSaw(fast), 15) << "16 cycles, 15 restarts between them";
    // A random shape at speed 0 shows one value; at 127, 128 of them.
    ShapeSpec random;
    random.kind = ShapeSpec::kRandom;
    random.width = 0;
    random.rate = 0;
    // Counts stretches of equal neighbours. Two random values in a row that happened to be equal
    // would count as one, so the expected 128 also says that no such pair occurs in the fixed
    // sequence.
    auto distinctRuns = [](const std::vector<float>& v) {
        int runs = 1;
        for (size_t i = 1; i < v.size(); ++i) runs += v[i] != v[i - 1] ? 1 : 0;
        return runs;
    };
    EXPECT_EQ(distinctRuns(shape(random, 1023)), 1);
    random.rate = 127;
    std::vector<float> values = shape(random, 1023);
    EXPECT_EQ(distinctRuns(values), 128);
    // i / 8 * 8 is the first column of the step that i lies in: column 13 is compared with column
    // 8. Together with the 128 runs this fixes where each step begins.
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], values[i / 8 * 8]) << "8 columns a value";
}

TEST(ShapeRenderer, SteppedRandomValuesFollowTheirFixedSequence) {
    ShapeSpec random;
    random.kind = ShapeSpec::kRandom;
    random.width = 0;
    random.rate = 127;
    const auto values = shape(random, 1023);
    // The raw bytes of the sequence. A byte becomes a level by (byte - 128) * 255 / 256 / 127, so
    // 183 gives 55 * 0.996 / 127 = 0.431, the value checked again below.
    const int expectedBytes[] = {183, 119, 22, 45, 124, 195, 194};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(values[k * 8], (expectedBytes[k] - 128) * 255.0f / 256.0f / 127.0f, 1e-6f) << "step " << k;
    EXPECT_NEAR(values[0], 0.431f, 0.001f);
    EXPECT_EQ(shape(random, 1023), values) << "the same on every redraw";
    // Gliding: each value moves toward the next within its step.
    random.width = 127;
    // For random shapes the width sets the glide. The first column still has the step's own value,
    // and the columns after it lean toward the next one.
    const auto glide = shape(random, 1023);
    EXPECT_NEAR(glide[0], values[0], 1e-6f);
    EXPECT_GT(glide[4], glide[7]) << "from 183 down toward 119";
    EXPECT_LT(glide[7], glide[0]);
}

TEST(ShapeRenderer, DelayHoldsTheStartingLevelAndFadeMovesIt) {
    struct Case {
        uint8_t delay, fade;
        int column;
        float level;
    };
    // Over 200 columns a delay of 128 out of 256 ends at column 100, and 64 ends at column 50.
    // Until then a fade-in waits at 0 and a fade-out at 1. Fade 0 then loses 0.1 a column, giving
    // 0.9 at once and 0.5 at the fifth; fade 127 gains 0.001114 a column, 0.1114 after a hundred.
    const Case cases[] = {
        {128, 64, 0, 0.0f},  {128, 64, 99, 0.0f},  {128, 64, 100, 1.0f}, {128, 64, 199, 1.0f},  // fade in at once
        {0, 0, 0, 0.9f},     {0, 0, 4, 0.5f},      {0, 0, 9, 0.0f},                           // fade out in ten columns
        {64, 0, 49, 1.0f},   {64, 0, 50, 0.9f},                                              // after a quarter
        {0, 127, 0, 0.001114f}, {0, 127, 99, 0.1114f},                                            // the slowest fade in
    };
    ShapeSpec pulse;  // constant +1 (width 255), so the curve is the level
    pulse.width = 255;
    pulse.rate = 0;
    for (const Case& c : cases) {
        pulse.delay = c.delay;
        pulse.fade = c.fade;
        EXPECT_NEAR(shape(pulse, 200)[c.column], c.level, 1e-4f)
            << "delay " << int(c.delay) << " fade " << int(c.fade) << " column " << c.column;
    }
}

// A Zarvo made in-process; its parameters set as a musician sets them.
class PartCurves : public ::testing::Test {
protected:
    // Brings the plug-in up in a host's order, with the sample rate set before it is opened. The
    // recorder is bound only while the constructor runs; afterwards the user field leads to it.
    void SetUp() override {
        host.bind();
        zarvo = new Zarvo(&HostRecorder::callback);
        HostRecorder::unbind();
        zarvo->getAeffect()->user = &host;
        zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    }
    // effClose ends the plug-in, so the pointer is not deleted and must not be used afterwards.
    void TearDown() override { zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f); }
    // Works on part 1 unless told otherwise, as curve does. A curve that read the first part's
    // values instead would not show what was set here.
    void set(int32_t index, float plain, int32_t part = 1) { zarvo->setParameterPlain(part, index, plain); }
    // The buffer comes in filled with marks, so a caller can tell an index without a curve from
    // one whose curve is flat.
    std::vector<float> curve(int32_t index, int32_t count = 1023, int32_t part = 1) {
        std::vector<float> values(count, kUntouched);
        zarvo->computeCurve(values.data(), count, part, index);
        return values;
    }
    // Oscillator 1 playing a shape at the unshifted pitch from a start phase.
    void oscillator(int32_t shapeValue, int32_t wave, int32_t startPhase = 0) {
        set(PartRow::Osc1Octave, 16);
        set(PartRow::Osc1Octave + 1, 64);
        set(PartRow::Osc1Octave + 2, 64);
        set(PartRow::Osc1Shape, shapeValue);
        set(PartRow::Osc1Wave, wave);
        set(PartRow::Osc1StartPhase, startPhase);
    }

    HostRecorder host;
    Zarvo* zarvo = nullptr;
};

TEST_F(PartCurves, EachParameterRangeShowsItsCurveAndOthersLeaveTheBuffer) {
    struct Case {
        int32_t index;
        bool drawn;
    };
    // Tests both sides of each range's edges: curves belong to 2 to 52, 84 to 127, 176 to 210 and
    // 445 to 457. The jumps from 52 to 53 or 83 to 84 are where a changed row table would first go
    // wrong.
    const Case cases[] = {{0, false},   {1, false},   {2, true},    {18, true},   {35, true},  {52, true},
                          {53, false},  {83, false},  {84, true},   {127, true},  {128, false}, {175, false},
                          {176, true},  {210, true},  {211, false}, {444, false}, {445, true},  {457, true},
                          {458, false}, {500, false}, {32012, false}, {-1, false}};
    for (const Case& c : cases) {
        const auto v = curve(c.index, 64);
        EXPECT_EQ(v[0] != kUntouched, c.drawn) << "index " << c.index;
    }
    std::vector<float> values(4, kUntouched);
    // Index 11 has a curve, so the part or the count must be what stops the drawing. Parts run
    // from 0 to 3, which makes 4 the first one too many.
    zarvo->computeCurve(values.data(), 4, 4, 11);
    zarvo->computeCurve(values.data(), 4, -1, 11);
    zarvo->computeCurve(values.data(), 0, 0, 11);
    EXPECT_EQ(values, std::vector<float>(4, kUntouched)) << "no such part, or no columns";
}

TEST_F(PartCurves, OscillatorShowsTwoCyclesAtEveryPitch) {
    oscillator(1, 0);  // saw: a restart falls from the top to the bottom
    const auto range = [&](int32_t index) {
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(zarvo->getParameterMin(1, index)),
                                           static_cast<int32_t>(zarvo->getParameterMax(1, index)));
    };
    const auto [lowOctave, highOctave] = range(PartRow::Osc1Octave);
    const auto [lowSemitone, highSemitone] = range(PartRow::Osc1Octave + 1);
    const auto [lowDetune, highDetune] = range(PartRow::Osc1Octave + 2);
    // With no spread between lowest and highest octave the loop below would compare the curve with
    // hardly anything but itself.
    ASSERT_LT(lowOctave, highOctave);
    const std::vector<float> first = curve(PartRow::Osc1Wave, 300);
    for (int32_t octave = lowOctave; octave <= highOctave; ++octave) {
        // Three settings for each octave: semitone and detune both lowest, both centred, both
        // highest. That covers the widest shifts without trying each combination.
        for (const auto& [semitone, detune] : {std::pair{lowSemitone, lowDetune}, std::pair{64, 64},
                                              std::pair{highSemitone, highDetune}}) {
            set(PartRow::Osc1Octave, octave);
            set(PartRow::Osc1Octave + 1, semitone);
            set(PartRow::Osc1Octave + 2, detune);
            // Exact equality is asked for: pitch must not enter the drawing at all, not even as a
            // rounding difference.
            EXPECT_EQ(curve(PartRow::Osc1Wave, 300), first)
                << "octave " << octave << ", semitone " << semitone << ", detune " << detune;
        }
    }
    // From fewer columns than a table has phase units to twice as many, the view has to hold two
    // whole cycles. A rate rounded for one width would end early or wrap once more at another.
    for (const int32_t count : {40, 100, 300, 1023, 2048}) {
        const auto v = curve(PartRow::Osc1Octave, count);
        EXPECT_EQ(wrapsOfSaw(v), 1) << count << " columns: two cycles, one restart between them";
        EXPECT_NEAR(v.front(), -1.0f, 0.01f) << count << " columns";
        EXPECT_GT(v.back(), 0.9f) << count << " columns: the second cycle ends at the view's edge";
    }
}

// The wave value 32 gives 4 * 32 = 128 high units. At 2048 columns a cycle takes 1024, so the
// edges are expected near 128 and 1024 + 128 = 1152. The checks stand a column to each side of
// them, as a column is only about one unit.
TEST_F(PartCurves, OscillatorPulseFollowsItsWaveValue) {
    oscillator(0, 32);  // high while the phase is below 128 of 1024
    const auto v = curve(PartRow::Osc1Wave, 2048);  // two cycles: about a phase unit per column
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[127], 1.0f);
    EXPECT_EQ(v[129], -1.0f);
    EXPECT_EQ(v[1023], -1.0f);
    EXPECT_EQ(v[1024], 1.0f) << "the second cycle";
    EXPECT_EQ(v[1153], -1.0f);
    EXPECT_EQ(v[2047], -1.0f);
    set(PartRow::Osc1Wave, 0);
    const auto low = curve(PartRow::Osc1Wave, 100);
    EXPECT_TRUE(std::all_of(low.begin(), low.end(), [](float x) { return x == -1.0f; }));
}

TEST_F(PartCurves, LfoShapesSpeedAndStartPhase) {
    // The LFO's settings are addressed by their distance from its shape row, and LfoStride leads
    // to the same setting of the next LFO.
    const int32_t first = PartRow::Lfo1Shape;
    set(first + 1, 127);  // speed
    set(first + 5, 0);    // start phase
    set(first + 6, 0);    // delay
    set(first + 7, 64);   // fade: full level at once
    struct Case {
        int32_t shapeValue;
        float first, atQuarter;  // column 0 and column 16 (a quarter of the first of 16 cycles)
    };
    // Speed 127 puts 16 cycles into 1023 columns, about 64 each, so column 16 is a quarter through
    // the first. Shape 3 has then risen from -126 to -63, a quarter of its height, and shape 1 to
    // about the middle, as it rises twice as fast.
    const Case cases[] = {
        {0, 1.0f / 127, 127.0f / 127}, {1, -126.0f / 127, 1.0f / 127}, {2, 1.0f, 1.0f}, {3, -126.0f / 127, -63.0f / 127},
    };
    for (const Case& c : cases) {
        set(first, c.shapeValue);
        const auto v = curve(first + 1);
        EXPECT_NEAR(v[0], c.first, 0.01f) << "shape " << c.shapeValue;
        EXPECT_NEAR(v[16], c.atQuarter, 0.01f) << "shape " << c.shapeValue;
    }
    set(first, 5);
    // The same first value as in the renderer's fixed sequence above, so the LFO view and the bare
    // renderer agree on the random shape.
    EXPECT_NEAR(curve(first)[0], 0.431f, 0.001f) << "stepped random";
    set(PartRow::Lfo1Shape + PartRow::LfoStride, 0, 1);
    // LFO 1 still shows stepped random while LFO 2 has shape 0. Equal curves would mean that both
    // views read the same rows.
    EXPECT_NE(curve(first + PartRow::LfoStride), curve(first)) << "LFO 2 reads its own rows";
}

TEST_F(PartCurves, Lfo3StepsShowOneCycleOfThePattern) {
    const int32_t first = PartRow::Lfo1Shape + 2 * PartRow::LfoStride;
    set(first, 6);
    set(first + 6, 0);
    set(first + 7, 64);
    set(PartRow::Lfo3StepCount, 3);  // four steps
    // A step value b is shown at b / 64 - 1: 0 at the bottom, 64 in the middle, 96 at 0.5 and 127
    // just below the top at 0.984.
    const float bytes[] = {0, 64, 127, 96};
    for (int k = 0; k < 4; ++k) set(PartRow::Lfo3StepCount + 1 + k, bytes[k]);
    const auto v = curve(PartRow::Lfo3StepCount - 1, 400);
    const float levels[] = {-1.0f, 0.0f, 127.0f / 64 - 1, 0.5f};
    // Four steps over 400 columns take 100 each. Checking the first and last column of a step
    // shows that it is level and changes exactly at the border.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k * 100], levels[k]) << "step " << k;
        EXPECT_FLOAT_EQ(v[k * 100 + 99], levels[k]) << "step " << k;
    }
}

TEST_F(PartCurves, FilterCurvesSitAtTheMiddleWhenFlatAndFollowTheirFilter) {
    // Filter 2 low-pass, wide open: flat in the bass, at 0.5.
    const int32_t row = PartRow::FilterStride;
    set(PartRow::F1Type + row, 1);
    set(PartRow::F1Cutoff + row, 127);
    set(PartRow::F1Resonance + row, 0);
    const auto open = curve(PartRow::F1Cutoff + row, 128);
    EXPECT_NEAR(open[0], 0.5f, 0.01f);
    set(PartRow::F1Cutoff + row, 40);
    const auto closed = curve(PartRow::F1Resonance + row, 128);
    EXPECT_NEAR(closed[0], 0.5f, 0.02f) << "below the cutoff";
    EXPECT_LT(closed[127], 0.2f) << "far above the cutoff";
    std::vector<float> raw(128);
    // Asks the engine for the same response directly, with cutoff 40 as 40 / 128 and resonance 0
    // through its curve. The display must be this result halved and raised by 0.5, so a response
    // of 0 lies at the middle of the view.
    SynthEngine::getFilterResponse(1, 40 / 128.0f, mod_tables::resonanceCurve()[0], raw.data(), 128);
    for (int i = 0; i < 128; ++i) ASSERT_FLOAT_EQ(closed[i], 0.5f * raw[i] + 0.5f) << "column " << i;
    EXPECT_NE(curve(PartRow::F1Cutoff, 128), closed) << "filter 1 has its own values";
}

TEST_F(PartCurves, FilterPeaksOfAnyResonanceStayInsideTheView) {
    // 16 types, 5 cutoffs and 5 resonances make 400 curves. The 560 columns are there so that a
    // narrow peak is unlikely to slip between two of them.
    for (int32_t type = 0; type < 16; ++type) {
        set(PartRow::F1Type, type);
        for (const int32_t cutoff : {0, 40, 87, 110, 127}) {
            set(PartRow::F1Cutoff, cutoff);
            for (const int32_t resonance : {0, 64, 100, 113, 127}) {
                set(PartRow::F1Resonance, resonance);
                const auto v = curve(PartRow::F1Cutoff, 560);
                // Drawn, the value 1 lies one pixel below the view's top.
                ASSERT_LT(*std::max_element(v.begin(), v.end()), 1.0f)
                    << "type " << type << ", cutoff " << cutoff << ", resonance " << resonance;
            }
        }
    }
    set(PartRow::F1Type, 1);
    set(PartRow::F1Cutoff, 87);
    set(PartRow::F1Resonance, 113);
    const auto strong = curve(PartRow::F1Cutoff, 560);
    // Keeps the limit from being met by simply flattening all peaks: a strong one still has to use
    // the height that is there.
    EXPECT_GT(*std::max_element(strong.begin(), strong.end()), 0.95f) << "the strongest peak reaches nearly to the top";
    set(PartRow::F1Resonance, 64);
    const auto milder = curve(PartRow::F1Cutoff, 560);
    // Different resonances must stay apart after the bending near the top. If both peaks were cut
    // at one height, the two maxima would be equal.
    EXPECT_LT(*std::max_element(milder.begin(), milder.end()), *std::max_element(strong.begin(), strong.end()) - 0.02f)
        << "a milder peak shows lower";
    EXPECT_LT(strong.front(), 0.6f) << "while the pass band stays near the middle";
}

TEST_F(PartCurves, TheEqualiserCurveIsFlatWhileOffAndShowsItsBands) {
    set(PartRow::EqActive, 0);
    const auto off = curve(PartRow::EqActive, 64);
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](float x) { return x == 0.0f; }));
    std::vector<float> expected(64);
    set(PartRow::EqActive, 1);
    set(PartRow::EqActive + 3, 127);  // "EQ Low Gain" to its top
    // Fills expected by a separate call for the same part, and the curve of an EQ row must equal
    // it number by number. It runs after the band is raised, as it reads the current settings.
    zarvo->getLevelMeterValues(expected.data(), 64, 1);
    EXPECT_EQ(curve(PartRow::EqActive + 5, 64), expected);
    // Two flat curves would be equal as well, so the raised band must really show.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](float x) { return x > 0.05f; }));
}

// The displayed wave against the oscillator the engine plays: one cycle at a low key, where the
// wavetable is read as it is, against the first of the two cycles the view shows.
struct WaveCase {
    // Counted from the first wavetable. The engine's number is this plus kShapeFirstWavetable, the
    // plug-in's shape parameter is this plus 4.
    int32_t table;
    // The wave parameter's plain value; the engine gets it as 2 * position / 128 - 1, so 64
    // becomes 0.
    int32_t position;
};
// Joins the plug-in fixture with a table of cases, so each case gets a plug-in of its own.
class DisplayedWave : public PartCurves, public ::testing::WithParamInterface<WaveCase> {};

// Renders a little over one cycle with the engine's oscillator, draws the same wave through the
// plug-in, and slides one over the other to find the smallest difference. Both the difference and
// the shift it needs must be small.
TEST_P(DisplayedWave, MatchesOneRenderedCycle) {
    const WaveCase c = GetParam();
    constexpr double kRate = 44100.0, kHertz = 12.978271;  // key 8, pitch 0
    const double period = kRate / kHertz;
    auto dsp = std::make_unique<DspContext>();
    dsp->setSampleRate(static_cast<float>(kRate));
    Oscillator osc;
    osc.setDspContext(dsp.get());
    osc.setShape(static_cast<uint8_t>(kShapeFirstWavetable + c.table), false);
    const float wave = 2.0f * (c.position / 128.0f) - 1.0f;
    osc.prepare(wave, 0.0f, 1);
    // At this pitch a cycle takes about 3398 samples. The length is cut down to whole control
    // blocks and two more are added, so the buffer holds the full cycle and the last render call
    // ends exactly at its end.
    std::vector<float> played(static_cast<size_t>(period) / kControlBlock * kControlBlock + 2 * kControlBlock);
    for (size_t i = 0; i < played.size(); i += kControlBlock) {
        dsp->syncCount = 0;
        osc.render(&played[i], OscInput{0.0f, 0.0f, wave}, nullptr);
    }
    oscillator(4 + c.table, c.position);
    std::vector<float> shown = curve(PartRow::Osc1Wave, 2048);  // two cycles of 1024 columns
    shown.resize(1024);                                           // the first
    // The oscillator plays its waves at a quarter of full scale; the display shows them whole.
    constexpr double kOscillatorLevel = 0.25;
    // Find the best alignment: the display's phase against the played cycle's (root mean
    // square, as steep edges a fraction of a sample apart differ much at single columns).
    ASSERT_GT(*std::max_element(shown.begin(), shown.end()), 0.2f) << "a wave with a shape to align";
    double bestError = 1e9;
    int bestShift = 0;
    for (int shift = -40; shift <= 40; ++shift) {
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < shown.size(); i += 2, ++n) {
            const double phase = (static_cast<double>(i) + shift) / 1024.0;  // column k at k of 1024
            // Adding 1 before the remainder keeps the phase positive: column 0 at shift -40 gives
            // -0.039, becomes 0.961, and reads sample 3265 near the end of the cycle. Without it
            // the index would be negative.
            const double at = std::fmod(phase + 1.0, 1.0) * period;
            // The played sample is divided by 0.25 to bring it to the display's scale before the
            // two are compared.
            const double difference = shown[i] - played[static_cast<size_t>(at)] / kOscillatorLevel;
            sum += difference * difference;
        }
        const double error = std::sqrt(sum / n);
        if (error < bestError) {
            bestError = error;
            bestShift = shift;
        }
    }
    EXPECT_LT(bestError, 0.03) << "root mean square against the played cycle";
    // 8 of 1024 columns is less than one hundredth of a cycle. A display that began elsewhere in
    // the wave could fit as well, but only at a larger shift.
    EXPECT_LE(std::abs(bestShift), 8) << "the display starts where the played cycle starts";
}

// The displayed filter curve against sines played through the voice's filter, set from the
// part's values as the engine keeps them: the curve's column i stands for 0.0007123793 x
// 2000^(i / count) radians per sample at 44.1 kHz; its value v is 0.5 + dB / 40 up to +12 dB.
struct FilterCase {
    int32_t type, cutoff, resonance;
};
// One plug-in per case, as for the waves; type, cutoff and resonance are set as plain parameter
// values of filter 1.
class DisplayedFilter : public PartCurves, public ::testing::WithParamInterface<FilterCase> {};

// Finds how strong one frequency is in out by multiplying with its cosine and sine and summing.
// Both are used so that the filter's phase shift does not matter. At least one full period must
// follow from, as that much is read.
double amplitudeAt(const std::vector<float>& out, std::size_t from, double frequency, double rate) {
    const double period = rate / frequency;
    // Only whole cycles are summed, because a cut-off piece of a cycle would not cancel out and
    // would falsify the amplitude.
    const auto cycles = std::max<std::size_t>(1, static_cast<std::size_t>((out.size() - from) / period));
    const auto count = static_cast<std::size_t>(cycles * period);
    double re = 0, im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * M_PI * frequency * double(from + i) / rate;
        re += out[from + i] * std::cos(phase);
        im += out[from + i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(count);
}

// Sends a sine through a voice filter at several of the curve's frequencies, measures how loud it
// comes out, and compares that in decibels with the height of the curve at the same column.
TEST_P(DisplayedFilter, MatchesAMeasuredSineSweep) {
    const FilterCase c = GetParam();
    set(PartRow::F1Type, c.type);
    set(PartRow::F1Cutoff, c.cutoff);
    set(PartRow::F1Resonance, c.resonance);
    constexpr int32_t kColumns = 48;
    const auto shown = curve(PartRow::F1Cutoff, kColumns);
    // The voice's filter as a voice of this part starts it.
    const float* values = zarvo->getPartValueArray(1);
    const uint8_t switches[2] = {1, static_cast<uint8_t>(c.type)};
    // The stored values are turned into what the filter takes: a cutoff of 0.5 becomes 0, the
    // centre of its -1 to 1 range, and the resonance becomes an index into a curve of 128 entries.
    // The mask keeps that index inside the table.
    const float controls[2] = {2 * values[PartRow::F1Cutoff] - 1,
                               mod_tables::resonanceCurve()[static_cast<int>(values[PartRow::F1Resonance] * 128) & 127]};
    constexpr double kRate = 44100;
    double theta = 0.0007123793;
    // The factor from one column to the next, about 1.17, so that 48 columns span the range of
    // 2000 to 1.
    const double ratio = std::pow(2000.0, 1.0 / kColumns);
    int compared = 0;
    for (int32_t i = 0; i < kColumns; ++i, theta *= ratio) {
        const double frequency = theta * kRate / (2 * M_PI);
        // Takes every fourth column and skips the lowest. Column 0 is 5 Hz and column 12 about 33
        // Hz, so the measured ones are 16, 20 and so on to 44. Theta still advances on a skip,
        // since that happens in the loop's own step.
        if (i % 4 != 0 || frequency < 40) continue;
        auto dsp = std::make_unique<DspContext>();
        dsp->setSampleRate(static_cast<float>(kRate));
        // A new filter for each frequency, so nothing of the previous sine is still ringing in it.
        auto filter = std::make_unique<VoiceFilter>();
        filter->setDspContext(dsp.get());
        filter->init(&switches[1]);
        // Half a second passes before measuring, to let the filter settle. After it come at least
        // 20 periods, or 8192 samples if that is longer, and the total is cut to a multiple of 16
        // because the filter is called on 16 samples at a time.
        const std::size_t settle = 22050, length = (settle + std::max<std::size_t>(8192, std::size_t(20 * kRate / frequency))) / 16 * 16;
        std::vector<float> in(length), out(length);
        // A quiet sine of 0.001. The measurement divides by the same amount, so only the filter's
        // gain is left.
        for (std::size_t n = 0; n < length; ++n) in[n] = static_cast<float>(1e-3 * std::sin(2 * M_PI * frequency * double(n) / kRate));
        for (std::size_t n = 0; n < length; n += 16) {
            float control[3] = {controls[0], controls[1], 0};
            filter->process(&in[n], &out[n], control);
        }
        const double measured = 20 * std::log10(amplitudeAt(out, settle, frequency, kRate) / 1e-3);
        // Reverses the display's scale: 0.5 is 0 dB, 0.3 is -8 dB, and the bottom of the view at 0
        // is -20 dB.
        const double displayed = 40 * (shown[static_cast<std::size_t>(i)] - 0.5);
        // Three regions are judged differently. At the floor the curve can only say \"quiet\", so
        // the sine need only be quiet too. Above 12 dB the curve is bent down, so the real peak
        // may be higher than shown but not lower. In between, both must agree within a quarter of
        // a decibel.
        if (displayed < -19.5) {
            EXPECT_LT(measured, -19) << "at " << frequency << " Hz: the display's floor";
        } else if (displayed > 12) {
            EXPECT_GT(measured, displayed - 0.25) << "at " << frequency << " Hz: a peak bent below the top";
        } else {
            EXPECT_NEAR(measured, displayed, 0.25) << "at " << frequency << " Hz";
        }
        ++compared;
    }
    // Exactly the columns 16 to 44 are left after the skips, eight in all. Fewer would mean that
    // the loop passed over frequencies it should have measured.
    EXPECT_GE(compared, 8);
}

INSTANTIATE_TEST_SUITE_P(Types, DisplayedFilter,
                         ::testing::Values(FilterCase{1, 64, 40}, FilterCase{0, 90, 0}, FilterCase{3, 70, 60},
                                           FilterCase{5, 50, 20}, FilterCase{7, 80, 30}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs each to be different. The values are therefore
                             // joined by words, as in Type1Cutoff64Resonance40.
                             return "Type" + std::to_string(info.param.type) + "Cutoff" + std::to_string(info.param.cutoff) +
                                    "Resonance" + std::to_string(info.param.resonance);
                         });

INSTANTIATE_TEST_SUITE_P(Tables, DisplayedWave,
                         ::testing::Values(WaveCase{0, 90}, WaveCase{8, 64}, WaveCase{8, 65}, WaveCase{34, 127},
                                           WaveCase{58, 20}, WaveCase{67, 101}),
                         [](const auto& info) {
                             // Table and position together keep the names apart: table 8 occurs
                             // twice, with positions 64 and 65.
                             return "Table" + std::to_string(info.param.table) + "Position" + std::to_string(info.param.position);
                         });

}  // namespace
