// The modulation curves and the part rows the voice reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/modulators/Modulation.h"
#include "parameters/ParameterTables.h"

namespace {

TEST(ModulationCurves, ResonanceCurve) {
    // Entry 64 is already at 0.724 on the way from -1 to 0.961, so the curve climbs much faster in
    // its lower half than above it; the loop also rejects two equal neighbours.
    const float* r = mod_tables::resonanceCurve();
    EXPECT_FLOAT_EQ(r[0], -1.0f);
    EXPECT_NEAR(r[64], 0.72395f, 1e-5f);
    EXPECT_NEAR(r[127], 0.96070f, 1e-5f);
    for (int i = 1; i < 128; ++i) EXPECT_GT(r[i], r[i - 1]);
}

TEST(ModulationCurves, MatrixAmountCurve) {
    const float* a = mod_tables::matrixAmountCurve();
    // The expected values are short sums of powers of two, which a float holds exactly, so they
    // are compared with no tolerance. Entries 65 and 72 fit a straight line of 2^-14 a step (8 x
    // 2^-14 = 2^-11); from 72 to 76 the value doubles.
    EXPECT_EQ(a[64], 0.0f);
    EXPECT_EQ(a[65], 0x1p-14f);
    EXPECT_EQ(a[72], 0x1p-11f);
    EXPECT_EQ(a[76], 0x1p-10f);
    EXPECT_EQ(a[74], 0x1p-11f * 1.5f);  // linear between the doublings
    EXPECT_EQ(a[112], 0.5f);
    EXPECT_EQ(a[120], 1.0f);
    // Six steps of 0.125 from entry 120 give 1.75; a seventh would give 1.875, but entry 127 goes
    // to a full 2.0.
    EXPECT_EQ(a[126], 1.75f);
    EXPECT_EQ(a[127], 2.0f);
    EXPECT_EQ(a[1], -1.875f);
    EXPECT_EQ(a[0], -2.0f);
    // The mirror stops at k = 62: k = 63 would set entry 1 (-1.875) against entry 127 (2.0), and
    // entry 0 has no partner, as 128 lies past the end.
    for (int k = 1; k <= 62; ++k) EXPECT_EQ(a[64 - k], -a[64 + k]) << k;
    for (int i = 1; i < 128; ++i) EXPECT_GT(a[i], a[i - 1]) << i;
}

TEST(ModulationCurves, OctaveStepsAreTwelveSemitonesApart) {
    const float* o = mod_tables::octaveTable();
    const float expected[] = {0.125f, 0.21875f, 0.3125f, 0.40625f, 0.5f, 0.59375f, 0.6875f, 0.78125f, 0.875f};
    for (int step = 0; step < 9; ++step) {
        const int byte = 16 + 12 * step;  // the nine values of "Osc 1 Octave"
        // The index is byte / 4, so bytes 16, 28 and 112 read entries 4, 7 and 28. Byte / 128 is
        // exact in a float, so the cast drops no fraction. The expected values equal byte / 128,
        // and an octave adds 12 / 128 = 0.09375.
        EXPECT_EQ(o[static_cast<int>(32.0f * (byte / 128.0f))], expected[step]) << byte;
    }
}

// The constants are row numbers into PartParameterTable, so a row added to or taken from the table
// without its constants moving would make them point at a neighbour. Comparing names catches that
// shift.
TEST(PartRows, NameTheParametersTheVoiceReads) {
    using namespace PartRow;
    struct Row { int row; const char* name; };
    // Rows reached through a stride or an offset also test the layout of the repeated blocks: an
    // oscillator 3 row needs 2 x OscStride to land right, Modifier1SourceA + 15 fits four
    // modifiers of four rows, and Modulation1Source + 47 sixteen modulations of three.
    const Row rows[] = {
        {Osc1Active, "Osc 1 Active"}, {Osc1Octave, "Osc 1 Octave"}, {Osc1FmSource, "Osc 1 FM Source"},
        {Osc1FmAmount, "Osc 1 FM Amount"}, {Osc1Shape, "Osc 1 Shape"}, {Osc1Wave, "Osc 1 Wave"},
        {Osc1WaveSource, "Osc 1 Wave Source"}, {Osc1SubOctave, "Osc 1 Sub Osc Octave"},
        {Osc1SubLevel, "Osc 1 Sub Osc Level"}, {Osc1Limit, "Osc 1 Limit Wavetable"},
        {Osc1StartPhase, "Osc 1 Startphase"}, {Osc1Brilliance, "Osc 1 Brilliance"},
        {Osc1Active + OscStride, "Osc 2 Active"}, {Osc1Limit + OscStride, "Osc 2 Limit Wavetable"},
        {Osc1Active + 2 * OscStride, "Osc 3 Active"}, {Osc1StartPhase + 2 * OscStride, "Osc 3 Startphase"},
        {Osc1Brilliance + 2 * OscStride, "Osc 3 Brilliance"}, {Osc1WaveSource + 2 * OscStride, "Osc 3 Wave Source"},
        {Osc2Shape, "Osc 2 Shape"}, {Osc3Shape, "Osc 3 Shape"}, {Osc2SyncToOsc3, "Osc 2 Sync To Osc 3"},
        {PitchModSource, "Pitch Mod Source"}, {GlideActive, "Glide Active"}, {GlideSteps, "Glide Steps"},
        {GlideMode, "Glide Mode"}, {GlideTime, "Glide Time"}, {UnisonoDetune, "Unisono Detune"},
        {UnisonoSpread, "Unisono Spread"}, {Osc1Level, "Osc 1 Level"}, {Osc1Level + 1, "Osc 1 Balance"},
        {Osc1Level + 4, "Osc 3 Level"}, {NoiseLevel, "Noise Level"}, {NoiseLevel + 1, "Noise Balance"},
        {NoiseColour, "Noise Colour"}, {RingModulation, "Ring Modulation"}, {RingModulation + 1, "Ring Mod Balance"},
        {F1Active, "F1 Active"}, {F1Type, "F1 Type"}, {F1Cutoff, "F1 Cutoff"}, {F1Resonance, "F1 Resonance"},
        {F1Level, "F1 Level"}, {F1Drive, "F1 Drive"}, {F1DriveCurve, "F1 Drive Curve"}, {F1Keytrack, "F1 Keytrack"},
        {F1EnvelopeAmount, "F1 Envelope Amount"}, {F1EnvelopeAmount + 1, "F1 Envelope Velocity"},
        {F1CutoffModSource, "F1 Cutoff Mod Source"}, {F1FmSource, "F1 FM Source"}, {F1FmAmount, "F1 FM Amount"},
        {F1Pan, "F1 Pan"}, {F1PanModSource, "F1 Pan Mod Source"}, {F1Active + FilterStride, "F2 Active"},
        {F1PanModSource + 1 + FilterStride, "F2 Pan Mod Amount"}, {FilterRouting, "Filter Routing"},
        {PartActive, "Part Active"}, {PartVolume, "Part Volume"}, {AmpVelocity, "Amp Velocity"},
        {AmpModSource, "Amp Mod Source"}, {AmpModSource + 1, "Amp Mod Amount"}, {Lfo1Shape, "LFO1 Shape"},
        {Lfo1Speed, "LFO1 Speed"}, {Lfo1Keytrack, "LFO1 Keytrack"}, {Lfo1Shape + 2 * LfoStride, "LFO3 Shape"},
        {Lfo1Keytrack + 2 * LfoStride, "LFO3 Keytrack"}, {Lfo3StepCount, "LFO3 Step Count"},
        {Lfo3StepCount + 17, "LFO3 Contour"}, {FeMode, "FE Mode"}, {FeAttack, "FE Attack"}, {FeDecay, "FE Decay"},
        {FeSustain, "FE Sustain"}, {FeRelease, "FE Release"}, {FeTrigger, "FE Trigger"},
        {FeMode + 3 * EnvelopeStride, "E4 Mode"}, {FeTrigger + 3 * EnvelopeStride, "E4 Trigger"},
        {FeAttack + EnvelopeStride, "AE Attack"}, {Modifier1SourceA, "Modifier 1 Source A"},
        {Modifier1SourceA + 15, "Modifier 4 Constant"}, {Modulation1Source, "Modulation 1 Source"},
        {Modulation1Source + 47, "Modulation 16 Amount"},
    };
    // The std::string makes this compare characters, not addresses.
    for (const Row& r : rows) EXPECT_EQ(std::string(PartParameterTable[r.row].name), r.name) << r.row;
}

}  // namespace
