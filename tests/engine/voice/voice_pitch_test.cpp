// The pitch of rendered notes: key, shape and sample rate against the frequency at the output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "SignalMeasure.h"
#include "VoiceFixture.h"
#include "engine/modulators/Modulation.h"

namespace {

using namespace PartRow;
using signal_measure::cents;

// The frequency of the strongest partial near guess: the phase of the signal against guess
// advances by 2 pi (f - guess) t, read from two consecutive windows.
double measureFrequency(const std::vector<float>& x, size_t start, size_t length, double rate, double guess) {
    auto phasor = [&](size_t from) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(from + i) / rate;
            // A Hann window keeps the other partials out.
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / length);
            sum += w * x[from + i] * std::polar(1.0, -2.0 * M_PI * guess * t);
        }
        return sum;
    };
    const std::complex<double> a = phasor(start);
    const std::complex<double> b = phasor(start + length);
    const double turn = std::arg(b / a);
    return guess + turn / (2.0 * M_PI * (length / rate));
}


TEST(VoicePitch, Key69OfTheDefaultPartIs440Hertz) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        VoiceRig rig(rate);
        rig.noteOn(69);
        std::vector<float> left, right;
        const size_t window = static_cast<size_t>(rate * 0.5);
        rig.render(left, right, window * 3);
        const double f = measureFrequency(left, window / 2, window, rate, 440.0);
        EXPECT_NEAR(cents(f, 440.0), 0.0, 0.1) << rate << " Hz: " << f;
    }
}

TEST(VoicePitch, KeysShapesAndRates) {
    struct Case { int key; int shapeByte; float rate; };
    // Shape bytes: 0 pulse, 1 saw, 2 triangle, 3 sine, 4 and up wavetables.
    const Case cases[] = {
        {33, 1, 44100.0f}, {60, 1, 48000.0f}, {81, 1, 96000.0f}, {100, 1, 44100.0f},
        {57, 0, 48000.0f}, {64, 2, 44100.0f}, {72, 3, 88200.0f}, {45, 3, 22050.0f},
        {60, 4 + 9, 48000.0f}, {76, 4 + 8, 44100.0f}, {50, 4 + 43, 96000.0f}, {76, 4 + 63, 44100.0f},
    };
    for (const Case& c : cases) {
        VoiceRig rig(c.rate);
        rig.part->set(Osc1Shape, c.shapeByte);
        rig.part->set(Osc1Wave, 64);  // a 25 % pulse; the middle of a wavetable
        rig.noteOn(c.key);
        std::vector<float> left, right;
        const size_t window = static_cast<size_t>(c.rate * 0.5);
        rig.render(left, right, window * 3);
        const double expected = 440.0 * std::exp2((c.key - 69) / 12.0);
        const double f = measureFrequency(left, window / 2, window, c.rate, expected);
        EXPECT_NEAR(cents(f, expected), 0.0, 0.1) << "key " << c.key << " shape " << c.shapeByte << " at " << c.rate;
    }
}

TEST(VoicePitch, OctaveSemitoneAndBendMoveThePitch) {
    struct Case { int octave; int semitone; int bend; float expectedSemitones; };
    const Case cases[] = {
        {76, 64, 64, 12.0f},   // one octave up
        {64, 71, 64, 7.0f},    // a fifth
        {64, 64, 127, 2.0f},   // full bend up with the default range of 2 semitones
        {64, 64, 0, -2.0f},
    };
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.part->set(Osc1Octave, c.octave);
        rig.part->set(Osc1Octave + 1, c.semitone);
        const float bend = c.bend == 127 ? 16383 / 8192.0f - 1.0f : (c.bend * 128) / 8192.0f - 1.0f;
        rig.controllers[ModSource::PitchBend] = bend;
        rig.noteOn(57);
        std::vector<float> left, right;
        rig.render(left, right, 44100);
        const double expected = 220.0 * std::exp2(c.expectedSemitones / 12.0);
        const double f = measureFrequency(left, 11025, 11025, 44100.0, expected);
        // The bend range's 2 semitones are (66 - 64) / 128 of a key unit per unit of bend.
        const double tolerance = c.bend == 127 ? 0.5 : 0.1;
        EXPECT_NEAR(cents(f, expected), 0.0, tolerance * 10) << c.octave << " " << c.semitone << " " << c.bend;
    }
}

}  // namespace
