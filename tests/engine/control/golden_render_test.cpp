// The engine's sound, frozen: a fixed phrase through all four parts (the default part, the
// heavy benchmark setting, and two settings that reach every voice filter type, the modulated
// filter path, drive curves, noise and random LFOs) compared sample by sample with a recorded
// reference. Optimisations of the render must keep this test passing; a deliberate change of the
// sound re-records the reference (ZARVO_WRITE_GOLDEN=1, then commit the file).
//
// Tolerance: every difference within 1e-6 of the output's peak (about -120 dB). The engine
// normally reproduces the reference bit for bit; the margin is for rounding that another libm
// (sin, pow in the coefficient updates) or a fused multiply-add would change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "EngineRig.h"
#include "bench/HeavyProgram.h"

#ifndef ZARVO_GOLDEN_FILE
#error "ZARVO_GOLDEN_FILE names the recorded reference"
#endif

namespace {

using namespace PartRow;

constexpr float kRate = 44100.0f;
constexpr uint32_t kFrames = 13230;  // 0.3 s
constexpr int kChannels = SynthEngine::kOutputCount;
constexpr uint32_t kMagic = 0x52475a5au;  // "ZZGR"
#ifdef _WIN32
// The recording comes from a Linux build; the Windows C runtime's maths differ in the last bits.
constexpr double kTolerance = 1e-5;
#else
constexpr double kTolerance = 1e-6;
#endif

// Host blocks of changing sizes, so voice blocks straddle host blocks and events in every way.
const std::vector<uint32_t> kBlockSizes = {256, 1, 100, 512, 37, 16, 300};

struct Event {
    uint8_t status, data1, data2;
};

// Part 2: both 24 dB shapes that the heavy setting leaves out, each modulated by an audio
// signal, parallel routing panned apart, noise and a sample-and-hold LFO on the wave position.
void setModulatedFilters(EngineRig& rig, int part) {
    rig.set(part, Osc1Active + OscStride, 1);
    rig.set(part, Osc1Shape + OscStride, 1);  // saw
    rig.set(part, F1Active, 1);
    rig.set(part, F1Type, 4);  // 24 dB high pass
    rig.set(part, F1Cutoff, 50);
    rig.set(part, F1Resonance, 100);
    rig.set(part, F1FmSource, 2);  // "Osc2"
    rig.set(part, F1FmAmount, 40);
    rig.set(part, F1Active + FilterStride, 1);
    rig.set(part, F1Type + FilterStride, 6);  // 24 dB notch
    rig.set(part, F1FmSource + FilterStride, 4);  // "Noise"
    rig.set(part, F1FmAmount + FilterStride, 30);
    rig.set(part, F1Drive + FilterStride, 90);
    rig.set(part, F1DriveCurve + FilterStride, 4);
    rig.set(part, FilterRouting, 0);
    rig.set(part, F1Pan, 20);
    rig.set(part, F1Pan + FilterStride, 100);
    rig.set(part, NoiseLevel, 70);
    rig.set(part, Lfo1Shape, 5);  // sample and hold
    rig.set(part, Lfo1Speed, 120);
    rig.set(part, Modulation1Source, 1);
    rig.set(part, Modulation1Source + 1, 3);  // oscillator 1's wave
    rig.set(part, Modulation1Source + 2, 110);
}

// Part 3: the 12 dB shapes with "Fuzz" and "Hard" drive in series, then (for the later notes)
// the two combs and the 12 dB high pass and notch.
void setPlainFilters(EngineRig& rig, int part, bool later) {
    rig.set(part, Osc1Shape, 20);
    rig.set(part, Osc1FmAmount, 25);
    rig.set(part, Osc1Active + 2 * OscStride, 1);
    rig.set(part, RingModulation, 70);
    rig.set(part, F1Active, 1);
    rig.set(part, F1Type, later ? 8 : 1);
    rig.set(part, F1Cutoff, later ? 30 : 80);
    rig.set(part, F1Resonance, 120);
    rig.set(part, F1Drive, 50);
    rig.set(part, F1DriveCurve, 4);
    rig.set(part, F1Active + FilterStride, 1);
    rig.set(part, F1Type + FilterStride, later ? 9 : 3);
    rig.set(part, F1Cutoff + FilterStride, 60);
    rig.set(part, F1Resonance + FilterStride, 127);
    rig.set(part, F1Drive + FilterStride, 100);
    rig.set(part, F1DriveCurve + FilterStride, 0);
    rig.set(part, FilterRouting, 1);
    rig.set(part, F1Pan + FilterStride, 90);
    rig.set(part, Lfo1Shape + LfoStride, 4);  // smooth random
    rig.set(part, Modulation1Source, 3);
    rig.set(part, Modulation1Source + 1, 25);
    rig.set(part, Modulation1Source + 2, 90);
}

std::vector<std::vector<float>> renderPhrase(std::vector<uint32_t> blockSizes) {
    EngineRig rig(kRate);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 1.0f);
    for (int part = 0; part < kNumParts; ++part) rig.activate(part);
    for (const auto& [row, plain] : heavyPartSettings()) rig.set(1, row, plain);
    setModulatedFilters(rig, 2);
    setPlainFilters(rig, 3, false);
    rig.render(0);

    std::multimap<uint32_t, Event> song;
    for (int part = 0; part < kNumParts; ++part) {
        const auto status = static_cast<uint8_t>(part);
        for (int n = 0; n < 6; ++n) {
            const uint32_t at = 37u * n + 211u * part;
            const auto key = static_cast<uint8_t>(40 + 7 * n + 3 * part);
            song.insert({at, {static_cast<uint8_t>(0x90 | status), key, static_cast<uint8_t>(70 + 9 * n)}});
            if (n % 2 == 1) song.insert({at + 5000u + 101u * n, {static_cast<uint8_t>(0x80 | status), key, 40}});
        }
        for (int n = 0; n < 4; ++n) {
            const auto key = static_cast<uint8_t>(50 + 5 * n + part);
            song.insert({7000u + 53u * n + 17u * part, {static_cast<uint8_t>(0x90 | status), key, 100}});
            song.insert({11000u + 71u * n, {static_cast<uint8_t>(0x80 | status), key, 64}});
        }
        song.insert({9000u + 13u * part, {static_cast<uint8_t>(0xE0 | status), 0, 90}});
    }

    std::vector<std::vector<float>> out(kChannels);
    uint32_t done = 0;
    bool switched = false;
    for (int b = 0; done < kFrames; ++b) {
        const uint32_t n = std::min(blockSizes[b % blockSizes.size()], kFrames - done);
        if (!switched && done >= 6500) {
            setPlainFilters(rig, 3, true);  // reaches the notes from 7000 on
            switched = true;
        }
        for (auto it = song.lower_bound(done); it != song.end() && it->first < done + n; ++it)
            rig.midi(static_cast<int32_t>(it->first - done), it->second.status, it->second.data1, it->second.data2);
        rig.render(n);
        for (int c = 0; c < kChannels; ++c) out[c].insert(out[c].end(), rig.out[c].begin(), rig.out[c].end());
        done += n;
    }
    return out;
}

bool readReference(std::vector<std::vector<float>>& reference) {
    std::ifstream in(ZARVO_GOLDEN_FILE, std::ios::binary);
    uint32_t header[3] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    if (header[0] != kMagic || header[1] != kChannels || header[2] != kFrames) return false;
    std::vector<float> frames(std::size_t(kFrames) * kChannels);
    if (!in.read(reinterpret_cast<char*>(frames.data()), std::streamsize(frames.size() * sizeof(float)))) return false;
    reference.assign(kChannels, std::vector<float>(kFrames));
    for (uint32_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < kChannels; ++c) reference[c][i] = frames[std::size_t(i) * kChannels + c];
    return true;
}

void writeReference(const std::vector<std::vector<float>>& out) {
    std::ofstream file(ZARVO_GOLDEN_FILE, std::ios::binary);
    const uint32_t header[3] = {kMagic, kChannels, kFrames};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    for (uint32_t i = 0; i < kFrames; ++i)
        for (int c = 0; c < kChannels; ++c) file.write(reinterpret_cast<const char*>(&out[c][i]), sizeof(float));
}

// Outputs [0, channels) of out against the reference.
void compare(const std::vector<std::vector<float>>& out, const std::vector<std::vector<float>>& reference, int channels) {
    for (int c = 0; c < channels; ++c) {
        float peak = 0.0f;
        for (float x : reference[c]) peak = std::max(peak, std::fabs(x));
        const double allowed = kTolerance * peak;
        std::size_t exact = 0, worstAt = 0;
        double worst = 0.0;
        for (uint32_t i = 0; i < kFrames; ++i) {
            exact += std::memcmp(&out[c][i], &reference[c][i], sizeof(float)) == 0;
            const double d = std::fabs(double(out[c][i]) - double(reference[c][i]));
            if (!(d <= worst)) {
                worst = std::isnan(d) ? HUGE_VAL : d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, allowed) << "output " << c + 1 << ": sample " << worstAt << " is " << out[c][worstAt]
                                  << ", recorded " << reference[c][worstAt] << " (peak " << peak << ")";
        if (exact != kFrames)
            std::printf("output %d: %zu of %u samples bit-exact, worst difference %.3g of peak\n", c + 1, exact,
                        kFrames, worst / peak);
    }
}

TEST(GoldenRender, ThePhraseSoundsAsRecorded) {
    const auto out = renderPhrase(kBlockSizes);
    // Every output pair carries its part: a silent part would make the comparison hollow.
    for (int c = 0; c < kChannels; ++c) {
        double sum = 0.0;
        for (float x : out[c]) sum += double(x) * x;
        ASSERT_GT(std::sqrt(sum / kFrames), 1e-3) << "output " << c + 1 << " is silent";
    }
    if (const char* write = std::getenv("ZARVO_WRITE_GOLDEN"); write && std::strcmp(write, "1") == 0) {
        writeReference(out);
        GTEST_SKIP() << "reference written to " << ZARVO_GOLDEN_FILE;
    }
    std::vector<std::vector<float>> reference;
    ASSERT_TRUE(readReference(reference)) << "cannot read " << ZARVO_GOLDEN_FILE;
    compare(out, reference, kChannels);
}

// Host blocks long enough that the render takes its voices one by one. Parts 1 and 2 draw no
// noise or random values while they render, so their sound does not depend on the host's
// blocks (the other parts' noise is shared out in another order when the blocks differ).
TEST(GoldenRender, LongHostBlocksSoundAsRecorded) {
    std::vector<std::vector<float>> reference;
    ASSERT_TRUE(readReference(reference)) << "cannot read " << ZARVO_GOLDEN_FILE;
    compare(renderPhrase({8192}), reference, 4);
}

}  // namespace
