#include "tools/osccheck/OscCheck.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "engine/effects/OverdriveClip.h"
#include "engine/oscillators/KaiserWindow.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/RingModulator.h"
#include "engine/voice/VoiceDrive.h"
#include "tools/analyze/AudioAnalysis.h"

namespace osccheck {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLowest = 20.0;
constexpr double kHighest = 20000.0;
constexpr size_t kAliasFrame = 32768;
constexpr size_t kStepFrame = 4096;
constexpr size_t kSettle = 4096;
// Partials are masked this many bins either side: the Kaiser window's main lobe and a little.
constexpr long kGuardBins = 8;
// Octaves of harmonics quieter than this against the whole sound are not judged.
constexpr double kSweepFloor = -50.0;

// Kaiser, beta 14: side lobes far below the -100 dB the check needs to see.
const std::vector<double>& window(size_t n) {
    static std::vector<std::vector<double>> cache;
    for (const auto& w : cache)
        if (w.size() == n) return w;
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) w[i] = kaiser::window(2.0 * double(i) / double(n - 1) - 1.0, 14.0);
    cache.push_back(std::move(w));
    return cache.back();
}

std::vector<double> powerSpectrum(const float* x, size_t n) {
    const std::vector<double>& w = window(n);
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = x[i] * w[i];
    analysis::fft(a);
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

// True for the bins of the partials of `fundamental` (and of DC).
std::vector<bool> partialBins(size_t bins, double binHz, double fundamental) {
    std::vector<bool> partial(bins, false);
    auto mark = [&](double hz) {
        const long centre = std::lround(hz / binHz);
        for (long b = centre - kGuardBins; b <= centre + kGuardBins; ++b)
            if (b >= 0 && b < static_cast<long>(bins)) partial[b] = true;
    };
    for (double f = 0.0; f < binHz * double(bins); f += fundamental) mark(f);
    return partial;
}

struct Player {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    Oscillator osc;
    SubInput sub = {0.0f, 0.0f};
    int subOctaves = 0;

    // A follower shares its leader's context, whose sync events it reads.
    Player(const Voice& voice, float pitch, double rate, Player* leader = nullptr) : subOctaves(voice.subOctaves) {
        dsp->setSampleRate(static_cast<float>(rate));
        osc.setDspContext(leader != nullptr ? leader->dsp.get() : dsp.get());
        osc.syncToOther = leader != nullptr ? 1 : 0;
        osc.setShape(voice.shape, false);
        osc.prepare(voice.wave, pitch, 0);
        if (subOctaves > 0) sub = {0.25f * static_cast<float>(subOctaves - 1), 1.0f};
    }
    void play(float* out, size_t n, const OscInput& input) {
        for (size_t i = 0; i + kControlBlock <= n; i += kControlBlock) {
            dsp->syncCount = 0;
            osc.render(out + i, input, subOctaves > 0 ? &sub : nullptr);
        }
    }
    // The fundamental the render really has: the pulse's periods are whole 1/256 samples, the
    // other shapes step a whole phase increment per sample, and a sub-oscillator divides it.
    double played(float pitch) const {
        const double oscillator = osc.shape == kShapePulse
                                      ? 256.0 * dsp->sampleRate / std::trunc(dsp->periodAt(pitch))
                                      : std::trunc(dsp->stepAt(pitch)) * dsp->sampleRate / 4294967296.0;
        return std::ldexp(oscillator, -subOctaves);
    }
};

double powerOutside(const std::vector<double>& power, const std::vector<bool>& partial, double binHz) {
    double sum = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
        if (!partial[k] && binHz * double(k) >= kLowest && binHz * double(k) <= kHighest) sum += power[k];
    return sum;
}

double db(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -400.0; }

}  // namespace

double hertzOfPitch(float pitch) { return 12.978 * std::pow(1625.5, double(pitch)); }

double aliasDb(const Voice& voice, float pitch, double rate) {
    Player player(voice, pitch, rate);
    std::vector<float> out(kSettle + kAliasFrame);
    player.play(out.data(), out.size(), {pitch, 0.0f, voice.wave});
    return aliasOf(out, player.played(pitch), rate);
}

double aliasOf(const std::vector<float>& render, double fundamental, double rate) {
    const std::vector<double> power = powerSpectrum(render.data() + render.size() - kAliasFrame, kAliasFrame);
    const double binHz = rate / double(kAliasFrame);
    const std::vector<bool> partial = partialBins(power.size(), binHz, fundamental);
    double loudest = 0.0, alias = 0.0;
    for (size_t k = 0; k < power.size(); ++k) {
        if (partial[k]) {
            loudest = std::max(loudest, power[k]);
        } else if (binHz * double(k) >= kLowest && binHz * double(k) <= kHighest) {
            alias = std::max(alias, power[k]);
        }
    }
    return loudest > 0.0 ? db(alias / loudest) : -400.0;
}

double syncAliasDb(const Voice& voice, float pitch, double rate) {
    // Oscillator 3 leads at the pitch; oscillator 2 follows it seven semitones higher.
    Player leader({kShapeSaw, 0.0f, "leader"}, pitch, rate);
    leader.osc.leadsSync = 1;
    const float followed = pitch + 7.0f / 128.0f;
    Player follower(voice, followed, rate, &leader);
    std::vector<float> lead(kControlBlock), out(kSettle + kAliasFrame);
    for (size_t i = 0; i + kControlBlock <= out.size(); i += kControlBlock) {
        leader.dsp->syncCount = 0;
        leader.osc.render(lead.data(), {pitch, 0.0f, 0.0f}, nullptr);
        follower.osc.render(out.data() + i, {followed, 0.0f, voice.wave}, nullptr);
    }
    return aliasOf(out, leader.played(pitch), rate);
}

double ringAliasDb(float pitch, double rate) {
    const Voice saw = {kShapeSaw, 0.0f, "saw"};
    const float octaveUp = pitch + 12.0f / 128.0f;
    Player low(saw, pitch, rate), high(saw, octaveUp, rate);
    RingModulator ring;
    std::vector<float> a(kControlBlock), b(kControlBlock), out(kSettle + kAliasFrame);
    for (size_t i = 0; i + kControlBlock <= out.size(); i += kControlBlock) {
        low.play(a.data(), kControlBlock, {pitch, 0.0f, 0.0f});
        high.play(b.data(), kControlBlock, {octaveUp, 0.0f, 0.0f});
        ring.render(a.data(), b.data(), out.data() + i);
    }
    // The octave's fundamental is two of the lower's cycles at their steps.
    return aliasOf(out, low.played(pitch), rate);
}

double overdriveAliasDb(float pitch, double rate) {
    // A sine at the pitch through the clipper at drive 100 (the highest gain, 51).
    const double hertz = hertzOfPitch(pitch);
    OverdriveClip clip;
    std::vector<float> in(kSettle + kAliasFrame), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.25 * std::sin(2.0 * kPi * hertz * double(i) / rate));
    clip.process(in.data(), out.data(), static_cast<int32_t>(in.size()), 51.0f);
    return aliasOf(out, hertz, rate);
}

double filterDriveAliasDb(int curve, float pitch, double rate) {
    // A sine at the pitch, at a quarter (a loud filter output), through the curve at amount 1.
    const double hertz = hertzOfPitch(pitch);
    float follower = 0.0f;
    DriveState stage;
    std::vector<float> out(kSettle + kAliasFrame);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(0.25 * std::sin(2.0 * kPi * hertz * double(i) / rate));
    for (size_t i = 0; i + kControlBlock <= out.size(); i += kControlBlock) applyDrive(out.data() + i, 1.0f, curve, follower, stage);
    return aliasOf(out, hertz, rate);
}

SweepStep sweepStepDb(const Voice& voice, double rate) {
    // The pitch bends from 24 semitones under C5 to 24 over it in 8 s; each 10 ms frame (a
    // 2048-point Hann window) is split into the octaves of harmonic numbers (1, 2-3, 4-7, ...,
    // 32-63) whole below 20 kHz at its middle's fundamental, each against the frame's total,
    // floored at kSweepFloor. Bands of harmonics move with the pitch, so no partial crosses their
    // edges.
    constexpr float kC5 = (72 - 8) / 128.0f;
    constexpr size_t kWindow = 2048;
    const size_t length = static_cast<size_t>(8.0 * rate) / kControlBlock * kControlBlock;
    const size_t hop = static_cast<size_t>(rate / 100.0);
    const auto pitchAt = [&](double sample) {
        return kC5 + static_cast<float>((-24.0 + 48.0 * sample / double(length)) / 128.0);
    };
    Player player(voice, pitchAt(0.0), rate);
    std::vector<float> out(length);
    for (size_t i = 0; i < length; i += kControlBlock)
        player.play(out.data() + i, kControlBlock, {pitchAt(double(i)), 0.0f, voice.wave});
    std::vector<double> hann(kWindow);
    for (size_t i = 0; i < kWindow; ++i) hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(kWindow));
    constexpr int kBands = 6;
    SweepStep worst;
    double previous[kBands] = {};
    bool first = true;
    for (size_t start = 0; start + kWindow <= length; start += hop) {
        std::vector<std::complex<double>> a(kWindow);
        for (size_t i = 0; i < kWindow; ++i) a[i] = out[start + i] * hann[i];
        analysis::fft(a);
        const double binHz = rate / double(kWindow);
        double total = 0.0, band[kBands] = {};
        for (size_t k = 1; k < kWindow / 2; ++k) total += std::norm(a[k]);
        const double fundamental = player.played(pitchAt(double(start + kWindow / 2)));
        for (int h = 1; h < (1 << kBands) && h * fundamental < kHighest; ++h) {
            const long centre = std::lround(h * fundamental / binHz);
            double sum = 0.0;
            for (long k = std::max(centre - 3, 1L); k <= centre + 3 && k < long(kWindow / 2); ++k) sum += std::norm(a[k]);
            band[std::bit_width(static_cast<unsigned>(h)) - 1] += sum;
        }
        for (int b = 0; b < kBands; ++b) {
            const double level = std::max(db(band[b] / total), kSweepFloor);
            // A band that reaches past 20 kHz loses its partials there one by one.
            const bool whole = ((2 << b) - 1) * fundamental < kHighest;
            if (!first && whole && std::fabs(level - previous[b]) > worst.db) {
                worst.db = std::fabs(level - previous[b]);
                worst.seconds = double(start + kWindow / 2) / rate;
                worst.band = b;
            }
            previous[b] = level;
        }
        first = false;
    }
    return worst;
}

double framePower(const Voice& voice, float pitch, double rate) {
    Player player(voice, pitch, rate);
    std::vector<float> out(kSettle + kStepFrame);
    player.play(out.data(), out.size(), {pitch, 0.0f, voice.wave});
    double total = 0.0;
    for (double p : powerSpectrum(out.data() + kSettle, kStepFrame)) total += p;
    return total;
}

double stepDb(const Voice& voice, float pitch, double rate, double reference) {
    // The same note twice, once held and once moved at `change`: before it the two are the same
    // samples, after it they differ by the slow drift of the new pitch and by whatever the move
    // switched. The difference's power outside the partials is the step.
    // Three thousandths of a cent (two steps of the pitch tables' resolution): the pitch's own
    // step leaves the difference far below the limit, while a switch of what the oscillator
    // reads does not shrink with it.
    const float from = pitch - 0.000015f / 128.0f;
    const float moved = pitch + 0.000015f / 128.0f;
    const size_t change = kSettle + kStepFrame;
    // The frame measured ends half a frame after the change: nothing later is read.
    const size_t length = change + kStepFrame / 2;
    Player held(voice, from, rate), moving(voice, from, rate);
    std::vector<float> steady(length), changed(length);
    held.play(steady.data(), length, {from, 0.0f, voice.wave});
    moving.play(changed.data(), change, {from, 0.0f, voice.wave});
    moving.play(changed.data() + change, length - change, {moved, 0.0f, voice.wave});

    const size_t start = change - kStepFrame / 2;
    std::vector<float> difference(kStepFrame);
    for (size_t i = 0; i < kStepFrame; ++i) difference[i] = changed[start + i] - steady[start + i];
    const double binHz = rate / double(kStepFrame);
    const std::vector<bool> partial = partialBins(kStepFrame / 2, binHz, held.played(from));
    if (reference <= 0.0) return -400.0;
    return db(powerOutside(powerSpectrum(difference.data(), kStepFrame), partial, binHz) / reference);
}

std::vector<Voice> voicesToCheck() {
    constexpr float kC2 = (36 - 8) / 128.0f;
    std::vector<Voice> voices = {{kShapeSaw, 0.0f, "saw", kC2, true}};
    for (float width : {1.0f, 0.8f, 0.55f, 0.3f}) {
        char name[32];
        std::snprintf(name, sizeof name, "pulse %.0f%%", 100.0 * (width >= 0.99f ? 0.5 : 0.5 * width * width));
        voices.push_back({kShapePulse, width, name, -1.0f, false});
    }
    for (int octaves = 1; octaves <= 6; ++octaves)
        voices.push_back({kShapeSine, 0.0f, "sub -" + std::to_string(octaves) + " oct", -1.0f, false, octaves});
    for (int table = 0; table < kWavetableCount; ++table) {
        for (int wave : {0, 31, 63}) {
            const float* samples = waveSamples(table, wave);
            if (std::all_of(samples, samples + kWaveCycle, [](float v) { return v == 0.0f; })) continue;
            voices.push_back({static_cast<uint8_t>(kShapeFirstWavetable + table),
                              static_cast<float>(wave) / 32.0f - 1.0f,
                              std::string(wavetableName(table)) + " #" + std::to_string(wave)});
        }
    }
    return voices;
}

std::vector<Voice> brightTables() {
    std::vector<Voice> voices;
    for (int table = 0; table < kWavetableCount; ++table)
        for (const char* name : {"Upper Waves", "Saw Sync 1", "Fuzz Wave", "Heavy Fuzz", "Glassy", "Reso 3 HP", "Formant Vocal"})
            if (std::string(wavetableName(table)) == name)
                voices.push_back({static_cast<uint8_t>(kShapeFirstWavetable + table), 0.0f, name});
    return voices;
}

std::vector<Follower> followersToCheck() {
    // The shapes' limits are about 1.5 dB above what each reaches: the saw and the triangle follow
    // exactly; the sine as far as the restarts' first three derivatives reach, which places the
    // harmonics nearest 20 kHz least well. The wavetables start their strongest top partials afresh
    // exactly and the rest as far as three derivatives reach; they are held to the aim.
    const auto table = [](int table, float wave = 0.0f, const char* name = nullptr) {
        return Voice{static_cast<uint8_t>(kShapeFirstWavetable + table), wave,
                     name != nullptr ? name : wavetableName(table)};
    };
    return {{{kShapeSaw, 0.0f, "saw"}, -101.0, -109.0},
            {{kShapeTriangle, 0.0f, "triangle"}, -105.0, -107.5},
            {{kShapeSine, 0.0f, "sine"}, -74.5, -82.5},
            {{kShapePulse, 1.0f, "square", -1.0f, false}, -100.0, -100.5},
            {{kShapePulse, 0.3f, "pulse 5%", -1.0f, false}, -84.0, -83.5},
            {table(0), -70.0, -70.0},
            {table(5), -70.0, -70.0},
            {table(20), -70.0, -70.0},
            {table(40), -70.0, -70.0},
            // A bright wave made for sync, whose top harmonics sit nearest 20 kHz.
            {table(34, 63.0f / 32.0f - 1.0f, "Saw Sync 1 #63"), -70.0, -70.0}};
}

std::vector<float> aliasPitches() {
    std::vector<float> pitches;
    for (int key = 24; key < 108; key += 5) pitches.push_back(static_cast<float>(key - 8) / 128.0f);
    for (int key : {96, 100, 103, 105, 106, 107, 108}) pitches.push_back(static_cast<float>(key - 8) / 128.0f);
    return pitches;
}

std::vector<float> stepPitches(double rate) {
    // Every place where a wavetable's reading changes (each octave of the mip levels and the
    // quarter octave below it, where the next level fades in), then semitones from 100 Hz to C8.
    DspContext dsp;
    dsp.setSampleRate(static_cast<float>(rate));
    std::vector<float> pitches;
    constexpr float kHighest = 100.0f / 128.0f;  // C8
    for (int quarter = 3; quarter <= 4 * kMipLevelCount; ++quarter) {
        const float x = dsp.mipBasePitch + static_cast<float>(quarter) / 4.0f / 10.666667f;
        if ((quarter % 4 == 0 || quarter % 4 == 3) && x <= kHighest) pitches.push_back(x);
    }
    const float low = static_cast<float>(std::log(200.0 / 12.978) / std::log(1625.5));
    for (float x = low; x <= kHighest; x += 1.0f / 128.0f) pitches.push_back(x);
    return pitches;
}

}  // namespace osccheck
