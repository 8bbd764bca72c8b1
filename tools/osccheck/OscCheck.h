// How clean the engine's oscillators are, measured from their own renders: the strongest
// aliased component against the strongest partial, and the broadband step a pitch change makes
// where the wavetables change mip level. Used by zarvo-osccheck.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace osccheck {

// One oscillator setting: a shape code, and the pulse width or wavetable position.
struct Voice {
    uint8_t shape;
    float wave;
    std::string name;
    // The lowest fundamental checked for aliasing (engine pitch).
    float lowestPitch = -1.0f;
    // Whether what the oscillator reads changes with the pitch (the saw's and the wavetables'
    // levels), so that a pitch change can step. The pulse has no levels, and its periods move
    // in whole 1/256 samples, so a tiny pitch change would only measure that grid.
    bool hasLevels = true;
    // 1..6: a full-level square sub-oscillator this many octaves down is mixed in, and the
    // partials are those of its fundamental.
    int subOctaves = 0;
};

// The worst figure over a set of pitches, and the pitch (in hertz) where it was found.
struct Worst {
    double db = -400.0;
    double hertz = 0.0;
    void take(double value, double at) {
        if (value > db) {
            db = value;
            hertz = at;
        }
    }
};

// The strongest component between 20 Hz and 20 kHz that is not a partial of the played
// fundamental, in dB against the strongest partial, for a steady note at `pitch` (engine pitch,
// -1..1). Nothing audible is +inf-free: a silent render gives -400.
double aliasDb(const Voice& voice, float pitch, double rate);

// The same figure for the last 32768 samples of any render whose partials are the multiples of
// `fundamental` (hertz).
double aliasOf(const std::vector<float>& render, double fundamental, double rate);

// Hard sync: the voice's oscillator seven semitones above a saw at `pitch`, following its sync.
double syncAliasDb(const Voice& voice, float pitch, double rate);

// Ring modulation of a saw at `pitch` by a saw an octave higher.
double ringAliasDb(float pitch, double rate);

// The overdrive effect's clipper at its highest drive on a sine at `pitch`.
double overdriveAliasDb(float pitch, double rate);

// A filter's drive curve (0..7) at amount 1 on a sine at `pitch`.
double filterDriveAliasDb(int curve, float pitch, double rate);

// The largest change between successive 10 ms frames of any octave of harmonics (in dB of the
// frame's total) while the voice bends from two octaves under C5 to two over it in 8 s, and
// where: a mip level that drops out rather than fading shows as a step of its top harmonics.
struct SweepStep {
    double db = 0.0;
    double seconds = 0.0;
    int band = 0;  // harmonics 2^band .. 2^(band + 1) - 1
};
SweepStep sweepStepDb(const Voice& voice, double rate);

// The power of a steady note's frame as stepDb measures it: the reference for its steps.
double framePower(const Voice& voice, float pitch, double rate);

// The broadband step where the pitch moves across `pitch` by three thousandths of a cent: the power
// outside the partials of the difference from the held note, in the frame around the change, in
// dB against `reference` (the voice's framePower at middle C; -400 when the change adds nothing).
double stepDb(const Voice& voice, float pitch, double rate, double reference);

// The voices the check covers: the saw, the pulse at several widths, three positions of every
// wavetable (silent waves left out), and the sub-oscillator one to six octaves under a sine. The
// saw is checked from C2: below it the images of its linearly interpolated tables stand at about
// -72 dB.
std::vector<Voice> voicesToCheck();

// The brightest wavetables, whose top mip levels carry the most: those the sweep bends.
std::vector<Voice> brightTables();

// The shapes checked following sync: the saw, triangle, sine, two pulses and a few wavetables (one
// of them among the brightest), each with the worst alias from C6 to C8 it may reach at 44.1 and
// 48 kHz.
struct Follower {
    Voice voice;
    double limit44;
    double limit48;
};
std::vector<Follower> followersToCheck();

// The pitches for aliasing (keys from C1 to C8 and a few between) and for steps (where the
// wavetables' mip levels change and fade, and semitones from 200 Hz to C8).
std::vector<float> aliasPitches();
std::vector<float> stepPitches(double rate);

double hertzOfPitch(float pitch);

}  // namespace osccheck
