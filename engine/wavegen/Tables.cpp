// The recipes of the 68 built-in wavetables, one function per table family. Each table is a
// morph: wave 0 is where it starts, wave 63 where it ends, and neighbouring waves differ
// little. Tables that tell a story in time (plucks, strikes, bells) run from the attack at
// wave 0 to the late sound at wave 63, so sweeping the position with a rising envelope or a
// ramp plays it forward.
#include <algorithm>
#include <cmath>

#include "engine/wavegen/Table.h"

namespace wavegen {
namespace {

// Exponential sweep from a to b as t runs 0..1.
double sweep(double a, double b, double t) { return a * std::pow(b / a, t); }

// --- filtered classics ---------------------------------------------------------------------

// A source spectrum through a two-pole filter whose cutoff sweeps up the harmonics.
template <class Filter>
void filterSweep(Table& table, const Spectrum& source, Filter filter, double from, double to) {
    eachWave(table, [&](double t, int) {
        const double cutoff = sweep(from, to, t);
        Spectrum s = source;
        for (int h = 1; h <= kHarmonics; ++h) s.scale(h, filter(h, cutoff));
        return s;
    });
}

Spectrum sawSource() { return additive(sawAmp); }
Spectrum squareSource() { return additive(squareAmp); }
Spectrum pulseSource(double width) {
    return analyse([&](double p) { return pulse(p, width); });
}

// "Resonant ": the classic synth filter sweep, a saw through a resonant lowpass opening from
// the fundamental to the top.
void resonant(Table& t) {
    filterSweep(t, sawSource(), [](double h, double c) { return lowpass(h, c, 4.0); }, 1.5, 64.0);
}

// "Resonant 2": a hollow 30 % pulse through a sharper, squelchier resonant lowpass.
void resonant2(Table& t) {
    filterSweep(t, pulseSource(0.3), [](double h, double c) { return lowpass(h, c, 9.0); }, 1.2, 48.0);
}

// "Reso 3 HP": a saw through a resonant highpass rising from below the fundamental, so the
// body thins out while the resonance whistles upward.
void reso3Hp(Table& t) {
    filterSweep(t, sawSource(), [](double h, double c) { return highpass(h, c, 5.0); }, 0.7, 24.0);
}

// "Square-Sweep": a square brightening from a near-sine to its full buzz.
void squareSweep(Table& t) {
    filterSweep(t, squareSource(), [](double h, double c) { return lowpass(h, c, 0.7); }, 1.0, 64.0);
}

// "Pulse-Sweep": a nasal 20 % pulse brightening the same way.
void pulseSweep(Table& t) {
    filterSweep(t, pulseSource(0.2), [](double h, double c) { return lowpass(h, c, 0.7); }, 1.0, 64.0);
}

// "Saw-Sweep": a saw brightening from a near-sine to its full edge.
void sawSweep(Table& t) {
    filterSweep(t, sawSource(), [](double h, double c) { return lowpass(h, c, 0.7); }, 1.0, 64.0);
}

// "Square HP": a square losing its bottom through a gentle highpass, hollow and reedy.
void squareHp(Table& t) {
    filterSweep(t, squareSource(), [](double h, double c) { return highpass(h, c, 0.7); }, 0.4, 14.0);
}

// "Reso Sweep": a buzz of equal harmonics through a narrow bandpass sweeping from the bottom to
// the top: a singing, wah-like peak with a little of the dry buzz under it.
void resoSweep(Table& t) {
    filterSweep(t, additive([](int) { return 1.0; }), [](double h, double c) { return 0.08 + bandpass(h, c, 8.0); }, 1.0,
                56.0);
}

// "Mellow Saw": a saw whose slope flattens from steep (almost a sine) to a soft, warm saw.
void mellowSaw(Table& t) {
    eachWave(t, [](double x, int) {
        const double slope = 3.0 - 1.8 * x;
        return additive([&](int h) { return std::pow(h, -slope); });
    });
}

// "Reso Harms": a saw with two resonances crossing, one climbing and one falling through the
// harmonics, so single overtones ring out in turn.
void resoHarms(Table& t) {
    eachWave(t, [](double x, int) {
        const double up = sweep(2.0, 32.0, x);
        const double down = sweep(28.0, 3.0, x);
        return additive([&](int h) { return sawAmp(h) * (0.3 + 2.5 * bandpass(h, up, 12.0) + 2.0 * bandpass(h, down, 12.0)); });
    });
}

// --- additive ----------------------------------------------------------------------------------

// "Alt 1": from silence, harmonics enter one at a time, alternating odd and even (1, 3, 2, 5, 4,
// ...) so the sound flips between hollow and full as it grows to a bright wave.
void alt1(Table& t) {
    static const auto order = [] {
        std::array<int, kHarmonics> o{};
        int n = 0;
        o[n++] = 1;
        for (int k = 1; n < kHarmonics; ++k) {
            if (2 * k + 1 <= kHarmonics) o[n++] = 2 * k + 1;
            if (n < kHarmonics) o[n++] = 2 * k;
        }
        return o;
    }();
    eachWave(t, [](double x, int) {
        const double count = 1.0 + 31.0 * x;  // harmonics present, the last one fading in
        Spectrum s;
        for (int k = 0; k < kHarmonics; ++k) {
            const double presence = std::clamp(count - k, 0.0, 1.0);
            if (presence > 0.0) s.add(order[k], presence / order[k]);
        }
        return s;
    });
    // It grows out of silence.
    for (int i = 0; i < kWaves; ++i) t.level[i] = std::min(i / 6.0, 1.0);
}

// "Alt 2": the odd and the even harmonics take turns, swinging twice from a hollow square-like
// tone to an octave-bright one and back while the whole grows brighter.
void alt2(Table& t) {
    eachWave(t, [](double x, int) {
        const double odd = 0.5 + 0.5 * std::cos(kTwoPi * 2.0 * x);
        const double slope = 1.8 - 0.8 * x;
        return additive([&](int h) { return std::pow(h, -slope) * (h % 2 ? 0.15 + 0.85 * odd : 0.15 + 0.85 * (1.0 - odd)); });
    });
}

// "Add Harm": harmonics added one by one at equal strength, from a sine to a dense buzz.
void addHarm(Table& t) {
    eachWave(t, [](double x, int) {
        const double count = 1.0 + 39.0 * x * x;
        return additive([&](int h) { return std::clamp(count - (h - 1), 0.0, 1.0) / std::sqrt(h); });
    });
}

// "High Harm": a pure tone over which a cluster of high odd harmonics fades in and brightens,
// like a mixture stop added to a flute.
void highHarm(Table& t) {
    eachWave(t, [](double x, int) {
        Spectrum s;
        s.add(1, 1.0);
        const double centre = sweep(9.0, 21.0, x);
        for (int h = 5; h <= kHarmonics; h += 2) s.add(h, 0.9 * x * bump(h, centre, 0.35));
        return s;
    });
}

// "Strong Harm": a sine with one strong overtone climbing the harmonic series, gliding from
// one harmonic to the next.
void strongHarm(Table& t) {
    eachWave(t, [](double x, int) {
        Spectrum s;
        s.add(1, 1.0);
        s.add(2, 0.15);
        s.addBetween(2.0 + 22.0 * x, 0.9);
        return s;
    });
}

// "Upper Waves": the energy moves up the series: a saw-like band centred on a harmonic that
// climbs from the fundamental to the 24th, with only a trace of the fundamental left.
void upperWaves(Table& t) {
    eachWave(t, [](double x, int) {
        const double centre = sweep(1.0, 24.0, x);
        return additive([&](int h) { return (h == 1 ? 0.15 : 0.0) + bump(h, centre, 0.7) / std::sqrt(h); });
    });
}

// "Glassy": a sine that grows a halo of sparse odd partials in pairs (phase modulation at four
// times the fundamental), clear and glassy like a rubbed glass.
void glassy(Table& t) {
    eachWave(t, [](double x, int) {
        const double index = 2.2 * x;
        return analyse([&](double p) { return fm(p, 1.0, 4.0, index) + 0.3 * x * fm(p, 7.0, 4.0, 0.5 * index); }, 4096);
    });
}

// "SquareSaw": a square morphing into a saw (fundamentals in phase, so the way between them
// stays at the same pitch).
void squareSaw(Table& t) {
    eachWave(t, [](double x, int) { return analyse([&](double p) { return (1.0 - x) * square(p) + x * saw(p); }); });
}

// "Polated": interpolates through the classic shapes: sine, triangle, saw, square, a 25 %
// pulse and a narrow 8 % pulse. Their fundamentals are in phase, so no stage of the morph
// cancels the fundamental and jumps an octave.
void polated(Table& t) {
    eachWave(t, [](double x, int) {
        int k;
        double u;
        segment(x, 6, k, u);
        auto shape = [](int n, double p) {
            switch (n) {
                case 0: return sine(p);
                case 1: return triangle(p);
                case 2: return saw(p);
                case 3: return square(p);
                case 4: return pulse(p, 0.25);
                default: return pulse(p, 0.08);
            }
        };
        return analyse([&](double p) { return (1.0 - u) * shape(k, p) + u * shape(k + 1, p); });
    });
}

// --- oscillator tricks -------------------------------------------------------------------------

// Hard sync: a slave oscillator restarting with every cycle of the master, its ratio sweeping
// up; `soft` fades each slave burst in and out over the master cycle, which removes the jump
// and leaves a resonant, formant-like peak instead of the sync rasp.
template <class Slave>
void syncSweep(Table& table, Slave slave, double ratioTo, bool soft) {
    eachWave(table, [&](double x, int) {
        const double ratio = sweep(1.0, ratioTo, x);
        return analyse([&](double p) {
            const double v = slave(p * ratio);
            return soft ? v * (0.5 - 0.5 * std::cos(kTwoPi * p)) : v;
        });
    });
}

double sawSlave(double p) { return saw(p + 0.5); }
double pulseSlave(double p) { return pulse(p, 0.25); }
double sineSlave(double p) { return sine(p); }

// "Micro Sync": a saw sync swept only up to a fifth above, a subtle edge that moves.
void microSync(Table& t) { syncSweep(t, sawSlave, 1.5, false); }
// "Saw Sync 1/2/3": the sync sweep of a saw, to just below a twelfth, to just below three
// octaves, and the soft (windowed) version of the wide one. The sweeps stop short of a whole
// ratio, where the wave would be the slave alone with nothing left at the master's pitch.
constexpr double kNarrowSync = 2.9;
constexpr double kWideSync = 7.7;
void sawSync1(Table& t) { syncSweep(t, sawSlave, kNarrowSync, false); }
void sawSync2(Table& t) { syncSweep(t, sawSlave, kWideSync, false); }
void sawSync3(Table& t) { syncSweep(t, sawSlave, kWideSync, true); }
// "Pulse Sync 1/2/3": the same with a 25 % pulse as the slave.
void pulseSync1(Table& t) { syncSweep(t, pulseSlave, kNarrowSync, false); }
void pulseSync2(Table& t) { syncSweep(t, pulseSlave, kWideSync, false); }
void pulseSync3(Table& t) { syncSweep(t, pulseSlave, kWideSync, true); }
// "Sine Sync 1/2/3": the same with a sine as the slave: a glassier, vocal sync.
void sineSync1(Table& t) { syncSweep(t, sineSlave, kNarrowSync, false); }
void sineSync2(Table& t) { syncSweep(t, sineSlave, kWideSync, false); }
void sineSync3(Table& t) { syncSweep(t, sineSlave, kWideSync, true); }

// Pulse-width modulation: the width moves from `from` to `to`.
void pulseWidth(Table& table, double from, double to) {
    eachWave(table, [&](double x, int) {
        const double width = from + (to - from) * x;
        return analyse([&](double p) { return pulse(p, width); });
    });
}

// "PWM Pulse": a square narrowing to a thin 3 % pulse.
void pwmPulse(Table& t) { pulseWidth(t, 0.5, 0.03); }
// "Micro PWM": a square narrowing only to 38 %, the gentle movement of a slow PWM.
void microPwm(Table& t) { pulseWidth(t, 0.5, 0.38); }
// "True PWM": the full range, 3 % through the square to 97 %, as an analogue pulse sweeps it.
void truePwm(Table& t) { pulseWidth(t, 0.03, 0.97); }

// "PWM Saw": two saws drifting apart in phase: from one saw to a saw an octave up, the swirl of
// a pulse-width-modulated sawtooth.
void pwmSaw(Table& t) {
    eachWave(t, [](double x, int) {
        const double offset = 0.5 * x;
        return analyse([&](double p) { return saw(p + 0.5) + saw(p + 0.5 + offset); });
    });
}

// "2 Echoes": a bright wave with two echoes inside the cycle, their delays moving apart, so the
// comb of cancelled harmonics sweeps like a flanger.
void twoEchoes(Table& t) {
    eachWave(t, [](double x, int) {
        const double first = 0.02 + 0.46 * x;
        const double second = 0.05 + 0.25 * x * x;
        return analyse([&](double p) { return saw(p + 0.5) + 0.7 * saw(p + 0.5 - first) + 0.45 * saw(p + 0.5 - second); });
    });
}

// "Chorus 2": three saws whose phases drift apart at different speeds across the table, as
// detuned voices do in time; scanning the table makes the chorus move.
void chorus2(Table& t) {
    eachWave(t, [](double x, int) {
        return analyse([&](double p) { return saw(p + 0.5) + 0.8 * saw(p + 0.5 + 0.5 * x) + 0.8 * saw(p + 0.5 - 0.8 * x); });
    });
}

// "Feedback": a sine modulating its own phase, the feedback rising from none (a sine) to the
// point where the wave tips into a saw-like edge.
void feedback(Table& t) {
    eachWave(t, [](double x, int) {
        const double beta = 1.45 * x;
        constexpr int kPoints = 4096;
        std::vector<double> cycle(kPoints);
        double y1 = 0.0;
        double y2 = 0.0;
        for (int pass = 0; pass < 4; ++pass) {
            for (int n = 0; n < kPoints; ++n) {
                const double y = std::sin(kTwoPi * n / kPoints + beta * 0.5 * (y1 + y2));
                y2 = y1;
                y1 = y;
                cycle[n] = y;
            }
        }
        return analyse([&](double p) { return cycle[static_cast<int>(p * kPoints) % kPoints]; }, kPoints);
    });
}

// --- distortion --------------------------------------------------------------------------------

// "Clipper": a sine driven ever harder into a hard clipper, rounding into a square.
void clipper(Table& t) {
    eachWave(t, [](double x, int) {
        const double gain = sweep(1.0, 30.0, x);
        return analyse([&](double p) { return std::clamp(gain * sine(p), -1.0, 1.0); });
    });
}

// "ClipSweep": a sine shifted against the clipper, so only its top is cut at first and then
// most of it: the wave turns into a narrowing pulse with strong even harmonics.
void clipSweep(Table& t) {
    eachWave(t, [](double x, int) {
        const double bias = 1.6 * x;
        return analyse([&](double p) { return std::clamp(2.2 * sine(p) + bias, -1.0, 1.0); });
    });
}

// "Fuzz Wave": a sine into a slightly asymmetric fuzz, gain rising to a buzzing square.
void fuzzWave(Table& t) {
    eachWave(t, [](double x, int) {
        const double gain = sweep(1.0, 40.0, x);
        return analyse([&](double p) { return std::tanh(gain * (sine(p) + 0.15 * sine(2.0 * p) + 0.1)); });
    });
}

// "Distorted": a sine through a wave folder, each fold adding a ripple, from clean to gnarled.
void distorted(Table& t) {
    eachWave(t, [](double x, int) {
        const double gain = 1.0 + 7.0 * x;
        return analyse([&](double p) { return std::sin(0.5 * kPi * gain * (sine(p) + 0.3 * triangle(p))); });
    });
}

// "Heavy Fuzz": a saw and a square driven into a very high-gain fuzz with a rectifier that adds
// the octave, the wall of a fuzz pedal.
void heavyFuzz(Table& t) {
    eachWave(t, [](double x, int) {
        const double gain = sweep(2.0, 80.0, x);
        return analyse([&](double p) {
            const double in = 0.6 * saw(p + 0.5) + 0.4 * sine(p);
            const double driven = std::tanh(gain * in);
            return driven + 0.6 * x * (std::abs(std::tanh(gain * 0.5 * in)) - 0.5);
        });
    });
}

// "Fuzz Sync": a sync sweep (saw slave up to almost two octaves) through a fuzz.
void fuzzSync(Table& t) {
    eachWave(t, [](double x, int) {
        const double ratio = sweep(1.0, 3.8, x);
        return analyse([&](double p) { return std::tanh(3.0 * (saw(p * ratio + 0.5) + 0.4 * sine(p))); });
    });
}

// --- voices ------------------------------------------------------------------------------------

// Formants of a bass voice (frequency Hz, level dB, bandwidth Hz).
constexpr Vowel kBassA{{600, 1040, 2250, 2450, 2750}, {0, -7, -9, -9, -20}, {60, 70, 110, 120, 130}};
constexpr Vowel kBassE{{400, 1620, 2400, 2800, 3100}, {0, -12, -9, -12, -18}, {40, 80, 100, 120, 120}};
constexpr Vowel kBassI{{250, 1750, 2600, 3050, 3340}, {0, -30, -16, -22, -28}, {60, 90, 100, 120, 120}};
constexpr Vowel kBassO{{400, 750, 2400, 2600, 2900}, {0, -11, -21, -20, -40}, {40, 80, 100, 120, 120}};
constexpr Vowel kBassU{{350, 600, 2400, 2675, 2950}, {0, -20, -32, -28, -36}, {40, 80, 100, 120, 120}};
// Formants of an alto voice.
constexpr Vowel kAltoA{{800, 1150, 2800, 3500, 4950}, {0, -4, -20, -36, -60}, {80, 90, 120, 130, 140}};
constexpr Vowel kAltoE{{400, 1600, 2700, 3300, 4950}, {0, -24, -30, -35, -60}, {60, 80, 120, 150, 200}};
constexpr Vowel kAltoI{{350, 1700, 2700, 3700, 4950}, {0, -20, -30, -36, -60}, {50, 100, 120, 150, 200}};
constexpr Vowel kAltoO{{450, 800, 2830, 3500, 4950}, {0, -9, -16, -28, -55}, {70, 80, 100, 130, 135}};
constexpr Vowel kAltoU{{325, 700, 2530, 3500, 4950}, {0, -12, -30, -40, -64}, {50, 60, 170, 180, 200}};

// A glottal buzz at `pitch` Hz (its spectral tilt `tilt`) shaped by vowels in sequence.
void vowelSequence(Table& table, const Vowel* vowels, int count, double pitch, double tilt) {
    eachWave(table, [&](double x, int) {
        int k;
        double u;
        segment(x, count, k, u);
        const Vowel v = blend(vowels[k], vowels[k + 1], smooth(u));
        return additive([&](int h) { return std::pow(h, -tilt) * formantGain(v, h * pitch); });
    });
}

// "Formant 1": a talking synth: a bright buzz speaking A, E, I, O, U.
void formant1(Table& t) {
    static const Vowel vowels[] = {kBassA, kBassE, kBassI, kBassO, kBassU};
    vowelSequence(t, vowels, 5, 130.0, 0.8);
}

// "Formant 2": a wah: a buzz through a pair of formants a twelfth apart, gliding up together.
void formant2(Table& t) {
    eachWave(t, [](double x, int) {
        const double first = sweep(2.0, 22.0, x);
        return additive([&](int h) { return std::pow(h, -0.7) * (0.1 + bandpass(h, first, 5.0) + 0.6 * bandpass(h, 2.9 * first, 6.0)); });
    });
}

// "Formant Vocal": a soft sung alto going through oo, oh, ah, eh, ee: a choir pad.
void formantVocal(Table& t) {
    static const Vowel vowels[] = {kAltoU, kAltoO, kAltoA, kAltoE, kAltoI};
    vowelSequence(t, vowels, 5, 220.0, 1.2);
}

// "Male Voice": a sung bass voice, its vowels opening from oo through oh and ah to eh and ee.
void maleVoice(Table& t) {
    static const Vowel vowels[] = {kBassU, kBassO, kBassA, kBassE, kBassI};
    vowelSequence(t, vowels, 5, 110.0, 1.0);
}

// "Robotic": a buzz through vowels that change quickly and then hold, crushed to fewer and
// fewer levels, the voice of a toy robot.
void robotic(Table& t) {
    static const Vowel vowels[] = {kBassA, kBassI, kBassO, kBassE, kBassU, kBassA};
    eachWave(t, [](double x, int) {
        int k;
        double u;
        segment(x, 6, k, u);
        const Vowel v = blend(vowels[k], vowels[k + 1], smooth(std::clamp((u - 0.3) * 2.5, 0.0, 1.0)));
        const Spectrum voice = additive([&](int h) { return formantGain(v, h * 120.0); });
        // Quantise the voice's waveform; fewer levels as the table goes on.
        double peak = 1e-9;
        for (int n = 0; n < 256; ++n) peak = std::max(peak, std::abs(voice.at(n / 256.0)));
        // Between whole numbers of levels the two neighbouring crushes are mixed, so the grit
        // grows smoothly.
        const double steps = sweep(24.0, 3.0, x);
        const double fewer = std::floor(steps);
        const double share = steps - fewer;
        auto crush = [&](double v, double levels) { return std::round(v * levels) / levels; };
        return analyse([&](double p) {
            const double v = voice.at(p) / peak;
            return (1.0 - share) * crush(v, fewer) + share * crush(v, fewer + 1.0);
        }, 2048);
    });
}

// "Wind Syn": blowing harder: a soft flute (fundamental, a breath of octave) becomes a clarinet
// (odd harmonics) and at last an overblown reed with its even harmonics back.
void windSyn(Table& t) {
    eachWave(t, [](double x, int) {
        const double reed = smooth(std::min(x * 1.6, 1.0));
        const double overblow = smooth(std::max(x - 0.6, 0.0) / 0.4);
        return additive([&](int h) {
            const double flute = h == 1 ? 1.0 : h == 2 ? 0.25 : h == 3 ? 0.08 : 0.0;
            const double clarinet = h % 2 ? std::pow(h, -1.1) : 0.04 / h;
            const double brightReed = std::pow(h, -0.9) * (h % 2 ? 1.0 : 0.55);
            return (1.0 - reed) * flute + reed * ((1.0 - overblow) * clarinet + overblow * brightReed);
        });
    });
}

// --- struck and plucked ----------------------------------------------------------------------

// Karplus-Strong: a burst through a delay line with a lowpass in its loop. Each harmonic loses
// a fixed share per period, the highs faster; the table is a snapshot every few periods,
// denser at the start where the sound changes quickly.
void pluck(Table& table, const Spectrum& excitation, double loopLength, double damping, double periods) {
    eachWave(table, [&](double x, int) {
        const double m = periods * std::pow(x, 1.6);
        Spectrum s = excitation;
        for (int h = 1; h <= kHarmonics; ++h) {
            const double loss = std::pow(std::abs(std::cos(kPi * h / (2.0 * loopLength))), damping);
            s.scale(h, std::pow(loss, m) * std::exp(-0.002 * m));
        }
        return s;
    });
}

Spectrum noiseBurst(uint64_t seed, double tilt) {
    Random random(seed);
    Spectrum s;
    for (int h = 1; h <= kHarmonics; ++h) s.add(h, (0.4 + random.uniform()) * std::pow(h, -tilt), kTwoPi * random.uniform());
    return s;
}

// "K+Strong 1": a bright nylon-like pluck from a noise burst, long and ringing.
void kStrong1(Table& t) { pluck(t, noiseBurst(0x4b53747231ull, 0.3), 100.0, 1.0, 600.0); }
// "K+Strong 2": a muted pluck: a darker burst and a heavy loop filter, the highs die at once.
void kStrong2(Table& t) { pluck(t, noiseBurst(0x4b53747232ull, 0.6), 60.0, 3.0, 500.0); }
// "K+Strong 3": a harp-like pluck near the string's end (every eighth harmonic missing), from a
// sharp pick rather than noise.
void kStrong3(Table& t) {
    Spectrum pick;
    for (int h = 1; h <= kHarmonics; ++h) pick.add(h, std::sin(kPi * h / 8.0) / h);
    pluck(t, pick, 120.0, 1.5, 700.0);
}

// A struck sound: partials (harmonic number, level, decay rate), the levels at wave 63 being
// level x exp(-decay).
struct Partial {
    double harmonic;
    double level;
    double decay;
};

template <int N>
void strike(Table& table, const Partial (&partials)[N], double curve = 1.0) {
    eachWave(table, [&](double x, int) {
        Spectrum s;
        const double time = std::pow(x, curve);
        for (const Partial& p : partials) s.addBetween(p.harmonic, p.level * std::exp(-p.decay * time));
        return s;
    });
}

// "Mallet Syn": a synthetic xylophone: bar partials near 1, 3 and 6 with a woody knock of high
// harmonics that dies first.
void malletSyn(Table& t) {
    static const Partial partials[] = {{1, 1.0, 0.3}, {3, 0.6, 2.5}, {6, 0.35, 4.0}, {11, 0.25, 7.0},
                                       {14, 0.2, 9.0}, {19, 0.15, 10.0}, {23, 0.1, 12.0}};
    strike(t, partials, 0.7);
}

// "Vibes": metal bars: partials at 1, 4 and 10, the upper ones sustaining longer than wood.
void vibes(Table& t) {
    static const Partial partials[] = {{1, 1.0, 0.1}, {4, 0.7, 1.2}, {10, 0.45, 2.5}, {2, 0.1, 1.0}, {16, 0.12, 4.0}};
    strike(t, partials);
}

// "Bellish": a soft bell: frequency modulation at a 2 : 7 ratio, its sparse partials fading to
// the hum of the lowest ones.
void bellish(Table& t) {
    eachWave(t, [](double x, int) {
        const double index = 3.0 * std::exp(-2.5 * x);
        return analyse([&](double p) { return fm(p, 2.0, 7.0, index) + 0.5 * sine(p); }, 4096);
    });
}

// "Xmas Bell": a bright little bell: FM at 5 : 7 with a high index that rings down.
void xmasBell(Table& t) {
    eachWave(t, [](double x, int) {
        const double index = 6.0 * std::exp(-3.0 * x) + 0.3;
        return analyse([&](double p) { return fm(p, 5.0, 7.0, index) + 0.25 * fm(p, 2.0, 7.0, 0.5 * index); }, 4096);
    });
}

// "Electric P": a tine piano: a round fundamental with a bell-like tine partial and a little
// bark of even harmonics at the attack, mellowing as it sustains.
void electricP(Table& t) {
    static const Partial partials[] = {{1, 1.0, 0.0},  {2, 0.45, 1.5}, {3, 0.25, 2.5}, {4, 0.15, 3.0},
                                       {7, 0.3, 4.0},  {8, 0.2, 4.5},  {14, 0.15, 8.0}, {15, 0.1, 9.0}};
    strike(t, partials, 0.8);
}

// "FM Piano": the frequency-modulation piano: a 1 : 1 pair whose index falls from bright to
// round, with a 1 : 3 pair for the hammer.
void fmPiano(Table& t) {
    eachWave(t, [](double x, int) {
        const double index = 4.0 * std::exp(-3.0 * x) + 0.4;
        const double hammer = 1.5 * std::exp(-6.0 * x);
        return analyse([&](double p) { return fm(p, 1.0, 1.0, index) + 0.3 * fm(p, 1.0, 3.0, hammer); }, 4096);
    });
}

// "Low Piano": a low piano string: a rich spectrum with the gaps of a hammer striking at 1/7 of
// the string, the upper harmonics dying away faster than the lower.
void lowPiano(Table& t) {
    eachWave(t, [](double x, int) {
        return additive([&](int h) {
            const double hammer = 0.15 + std::sin(kPi * h / 7.0);
            return std::pow(h, -0.8) * hammer * std::exp(-x * 0.12 * h);
        });
    });
}

// "Transient": the chiff of a pipe: a breathy band of upper harmonics at the start that dies
// while the fundamental and its first overtones settle in.
void transient(Table& t) {
    Random random(0x5472616e73ull);
    double phases[kHarmonics + 1];
    for (double& p : phases) p = kTwoPi * random.uniform();
    eachWave(t, [&](double x, int) {
        Spectrum s;
        const double settle = 1.0 - std::exp(-5.0 * x);
        const double chiff = std::exp(-6.0 * x);
        for (int h = 1; h <= kHarmonics; ++h) {
            const double tone = h == 1 ? 1.0 : h == 2 ? 0.4 : h == 3 ? 0.2 : 0.0;
            s.add(h, 0.25 * tone + 0.75 * tone * settle, 0.0);
            s.add(h, chiff * 0.5 * bump(h, 18.0, 0.8), phases[h]);
        }
        return s;
    });
}

// --- organs --------------------------------------------------------------------------------

// Drawbar registrations: footages 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1' are the
// harmonics 1, 3, 2, 4, 6, 8, 10, 12, 16 of the 16' pitch.
constexpr int kDrawbarHarmonic[9] = {1, 3, 2, 4, 6, 8, 10, 12, 16};

Spectrum drawbars(const double (&setting)[9]) {
    Spectrum s;
    for (int k = 0; k < 9; ++k) s.add(kDrawbarHarmonic[k], setting[k] / 8.0);
    return s;
}

void registrations(Table& table, const double (*settings)[9], int count, double drive) {
    eachWave(table, [&](double x, int) {
        int k;
        double u;
        segment(x, count, k, u);
        double setting[9];
        for (int d = 0; d < 9; ++d) setting[d] = settings[k][d] + (settings[k + 1][d] - settings[k][d]) * smooth(u);
        const Spectrum clean = drawbars(setting);
        if (drive <= 0.0) return clean;
        const double gain = 1.0 + drive * x;
        return analyse([&](double p) { return std::tanh(gain * 0.4 * clean.at(p)); }, 4096);
    });
}

// "Fat Organ": the drawbars pulled out one after another, from 888 to all nine, with a tube
// amplifier warming up at the end.
void fatOrgan(Table& t) {
    static const double settings[][9] = {{8, 8, 8, 0, 0, 0, 0, 0, 0},
                                         {8, 8, 8, 6, 0, 0, 0, 0, 0},
                                         {8, 8, 8, 8, 4, 4, 0, 0, 0},
                                         {8, 8, 8, 8, 8, 8, 4, 4, 4},
                                         {8, 8, 8, 8, 8, 8, 8, 8, 8}};
    registrations(t, settings, 5, 4.0);
}

// "Perc Organ": a jazz organ with percussion: the third-harmonic click of the percussion
// (on the 2 2/3' tone) dies away into the plain 888 registration.
void percOrgan(Table& t) {
    eachWave(t, [](double x, int) {
        const double base[9] = {0, 0, 8, 8, 0, 0, 0, 0, 0};
        Spectrum s = drawbars(base);
        const double percussion = std::exp(-4.0 * x);
        s.add(6, 1.2 * percussion);
        s.add(12, 0.3 * percussion * percussion);
        return s;
    });
}

// "Organ Syn": a divide-down string organ: square waves at 8', 4' and 2' mixed in turn, from a
// flute-like 8' to a full, bright stack.
void organSyn(Table& t) {
    eachWave(t, [](double x, int) {
        const double four = smooth(std::min(x * 2.0, 1.0));
        const double two = smooth(std::max(x * 2.0 - 1.0, 0.0));
        Spectrum s = analyse([&](double p) { return square(p) + 0.7 * four * square(2.0 * p) + 0.5 * two * square(4.0 * p); });
        // The keyer's filter opens as the stack grows.
        const double cutoff = sweep(6.0, 40.0, x);
        for (int h = 1; h <= kHarmonics; ++h) s.scale(h, lowpass(h, cutoff, 0.7));
        return s;
    });
}

// --- the numbered tables -------------------------------------------------------------------

// "1-2-3-4-5": five steps up the harmonic series (the fundamental, the octave, the twelfth,
// two octaves, the major third above) with a rest between them: sweeping the position counts
// them out. Each step brightens a little within itself.
void oneToFive(Table& t) {
    // Silent waves at 0, 12, 24, 36, 48 and 63; the steps fill the gaps.
    static const int rests[] = {0, 12, 24, 36, 48, 63};
    int step = 0;
    for (int i = 0; i < kWaves; ++i) {
        if (step < 6 && i == rests[step]) {
            t.level[i] = 0.0;
            ++step;
            continue;
        }
        const int first = rests[step - 1] + 1;
        const int last = rests[step] - 1;
        const double within = last > first ? static_cast<double>(i - first) / (last - first) : 0.0;
        const int n = step;  // the step's harmonic
        t.wave[i] = additive([&](int h) {
            if (h % n != 0) return 0.0;
            const int k = h / n;  // a saw-like voice on harmonic n
            return std::pow(k, -(2.2 - 1.0 * within));
        });
    }
}

// "19/twenty": pairs of neighbouring harmonics, n and n + 1, for n from 1 to 19: each pair beats
// once per cycle, a buzzing formant that climbs. Then the twentieth step is a rest: the last
// seven waves are silent.
void nineteenTwenty(Table& t) {
    for (int i = 0; i < kWaves; ++i) {
        if (i >= 57) {
            t.level[i] = 0.0;
            continue;
        }
        const double n = 1.0 + 18.0 * i / 56.0;
        Spectrum s;
        s.addBetween(n, 1.0);
        s.addBetween(n + 1.0, 0.9);
        s.add(1, 0.25);
        t.wave[i] = s;
    }
}

// --- trips -------------------------------------------------------------------------------------

// "Wavetrip 1": a random walk through harmonic spectra: each harmonic's strength drifts on its
// own smooth path, so the timbre wanders and never repeats.
void wavetrip1(Table& t) {
    Random random(0x5472697031ull);
    constexpr int kKeys = 9;
    double keys[kKeys][kHarmonics + 1];
    for (auto& key : keys)
        for (int h = 1; h <= kHarmonics; ++h) key[h] = random.uniform() * std::pow(h, -0.9);
    eachWave(t, [&](double x, int) {
        int k;
        double u;
        segment(x, kKeys, k, u);
        const double w = smooth(u);
        return additive([&](int h) { return (h == 1 ? 0.4 : 0.0) + keys[k][h] * (1.0 - w) + keys[k + 1][h] * w; });
    });
}

// "Wavetrip 2": phase distortion: a sine read with a bent phase, its resonance rising and
// falling through several peaks, in the manner of the old phase-distortion synths.
void wavetrip2(Table& t) {
    eachWave(t, [](double x, int) {
        const double resonance = 1.0 + 7.0 * (0.5 - 0.5 * std::cos(kTwoPi * 1.5 * x));
        const double bend = 0.5 - 0.4 * x;
        return analyse([&](double p) {
            const double window = 1.0 - p;  // the resonant burst decays over the cycle
            const double warped = p < bend ? 0.5 * p / bend : 0.5 + 0.5 * (p - bend) / (1.0 - bend);
            return window * std::cos(kTwoPi * resonance * p) * 0.6 + 0.4 * std::cos(kTwoPi * warped);
        });
    });
}

// "Wavetrip 3": a journey through frequency-modulation ratios, 1 : 1, 1 : 2, 1 : 3, 2 : 3 and
// 1 : 4, the index swelling in the middle of each stage.
void wavetrip3(Table& t) {
    static const double ratios[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {1, 4}};
    eachWave(t, [](double x, int) {
        int k;
        double u;
        segment(x, 5, k, u);
        const double swell = 0.5 + 2.5 * std::sin(kPi * u);
        const double w = smooth(u);
        return analyse([&](double p) {
            return (1.0 - w) * fm(p, ratios[k][0], ratios[k][1], swell) + w * fm(p, ratios[k + 1][0], ratios[k + 1][1], swell);
        }, 4096);
    });
}

// "Wavetrip 4": a sine whose phase is bent by a slower and a faster wobble whose depths trade
// places, from smooth curves to knotted ripples and back to calm.
void wavetrip4(Table& t) {
    eachWave(t, [](double x, int) {
        const double slow = 2.0 * std::sin(kPi * x);
        const double fast = 1.2 * std::sin(kPi * std::min(2.0 * x, 1.0)) * (1.0 - x);
        return analyse([&](double p) {
            return std::sin(kTwoPi * p + slow * std::sin(kTwoPi * 2.0 * p) + fast * std::sin(kTwoPi * 5.0 * p));
        }, 4096);
    });
}

}  // namespace

const TableRecipe kRecipes[] = {
    {"Alt 1", alt1},
    {"Alt 2", alt2},
    {"Resonant ", resonant},
    {"Resonant 2", resonant2},
    {"Mallet Syn", malletSyn},
    {"Square-Sweep", squareSweep},
    {"Bellish", bellish},
    {"Pulse-Sweep", pulseSweep},
    {"Saw-Sweep", sawSweep},
    {"Mellow Saw", mellowSaw},
    {"Feedback", feedback},
    {"Add Harm", addHarm},
    {"Reso 3 HP", reso3Hp},
    {"Wind Syn", windSyn},
    {"High Harm", highHarm},
    {"Clipper", clipper},
    {"Organ Syn", organSyn},
    {"SquareSaw", squareSaw},
    {"Formant 1", formant1},
    {"Polated", polated},
    {"Transient", transient},
    {"Electric P", electricP},
    {"Robotic", robotic},
    {"Strong Harm", strongHarm},
    {"Perc Organ", percOrgan},
    {"ClipSweep", clipSweep},
    {"Reso Harms", resoHarms},
    {"2 Echoes", twoEchoes},
    {"Formant 2", formant2},
    {"Formant Vocal", formantVocal},
    {"Micro Sync", microSync},
    {"Micro PWM", microPwm},
    {"Glassy", glassy},
    {"Square HP", squareHp},
    {"Saw Sync 1", sawSync1},
    {"Saw Sync 2", sawSync2},
    {"Saw Sync 3", sawSync3},
    {"Pulse Sync 1", pulseSync1},
    {"Pulse Sync 2", pulseSync2},
    {"Pulse Sync 3", pulseSync3},
    {"Sine Sync 1", sineSync1},
    {"Sine Sync 2", sineSync2},
    {"Sine Sync 3", sineSync3},
    {"PWM Pulse", pwmPulse},
    {"PWM Saw", pwmSaw},
    {"Fuzz Wave", fuzzWave},
    {"Distorted", distorted},
    {"Heavy Fuzz", heavyFuzz},
    {"Fuzz Sync", fuzzSync},
    {"K+Strong 1", kStrong1},
    {"K+Strong 2", kStrong2},
    {"K+Strong 3", kStrong3},
    {"1-2-3-4-5", oneToFive},
    {"19/twenty", nineteenTwenty},
    {"Wavetrip 1", wavetrip1},
    {"Wavetrip 2", wavetrip2},
    {"Wavetrip 3", wavetrip3},
    {"Wavetrip 4", wavetrip4},
    {"Male Voice", maleVoice},
    {"Low Piano", lowPiano},
    {"Reso Sweep", resoSweep},
    {"Xmas Bell", xmasBell},
    {"FM Piano", fmPiano},
    {"Fat Organ", fatOrgan},
    {"Vibes", vibes},
    {"Chorus 2", chorus2},
    {"True PWM", truePwm},
    {"Upper Waves", upperWaves},
};

const int kRecipeCount = static_cast<int>(sizeof(kRecipes) / sizeof(kRecipes[0]));

}  // namespace wavegen
