// The voice alone: CPU per voice-sample of held notes at 48 kHz, for the default part values
// and for a heavy setting (three wavetable oscillators, two 24 dB filters with drive, every
// matrix slot in use).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <memory>
#include <vector>

#include "engine/DspContext.h"
#include "engine/EngineShared.h"
#include "engine/Modulation.h"
#include "engine/Voice.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr int kVoices = 256;
constexpr uint32_t kHostBlock = 256;

struct Part {
    float values[kPartParameterCount] = {};
    uint8_t bytes[kPartParameterCount] = {};
    Part() {
        for (int i = 0; i < kPartParameterCount; ++i) set(i, static_cast<int>(PartParameterTable[i].defaultValue));
    }
    void set(int row, int byte) {
        bytes[row] = static_cast<uint8_t>(byte);
        values[row] = byte / 128.0f;
    }
};

void makeHeavy(Part& p) {
    for (int n = 0; n < 3; ++n) {
        p.set(Osc1Active + n * OscStride, 1);
        p.set(Osc1Shape + n * OscStride, n < 2 ? 10 + 7 * n : 3);
        p.set(Osc1FmAmount + n * OscStride, 30);
    }
    p.set(RingModulation, 60);
    p.set(NoiseLevel, 40);
    for (int n = 0; n < 2; ++n) {
        p.set(F1Active + n * FilterStride, 1);
        p.set(F1Type + n * FilterStride, 2 * n);  // 24 dB low-pass, 24 dB band-pass
        p.set(F1Cutoff + n * FilterStride, 70);
        p.set(F1Resonance + n * FilterStride, 90);
        p.set(F1Drive + n * FilterStride, 60);
        p.set(F1DriveCurve + n * FilterStride, n == 0 ? 1 : 3);
    }
    p.set(FilterRouting, 1);
    for (int slot = 0; slot < 16; ++slot) {
        p.set(Modulation1Source + 3 * slot, 1 + slot % 30);
        p.set(Modulation1Source + 3 * slot + 1, (slot * 7) % 30);
        p.set(Modulation1Source + 3 * slot + 2, 70);
    }
}

struct Pool {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    std::unique_ptr<Part> part = std::make_unique<Part>();
    std::vector<std::unique_ptr<Voice>> voices;
    std::vector<float> left = std::vector<float>(kHostBlock), right = std::vector<float>(kHostBlock);

    explicit Pool(bool heavy) {
        dsp->setSampleRate(48000.0f);
        if (heavy) makeHeavy(*part);
        const float controllers[Voice::kSourceCount] = {};
        for (int i = 0; i < kVoices; ++i) {
            voices.push_back(std::make_unique<Voice>());
            voices.back()->setDspContext(dsp.get(), shared.get());
            const uint8_t message[4] = {0x90, static_cast<uint8_t>(36 + i % 60), 100, 0};
            voices.back()->noteOn(message, part->bytes, part->values, message[1] / 128.0f, controllers, i & 31);
        }
    }
    void renderBlock() {
        for (auto& voice : voices)
            if (voice->active != 0) voice->render(left.data(), right.data(), kHostBlock);
        dsp->sampleCounter += kHostBlock;
        dsp->samplePosition += kHostBlock;
    }
};

void run(benchmark::State& state, bool heavy) {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    Pool pool(heavy);
    for (auto _ : state) {
        pool.renderBlock();
        benchmark::DoNotOptimize(pool.left.data());
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * kVoices * kHostBlock;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices_per_core_48k"] = benchmark::Counter(voiceSamples / 48000.0, benchmark::Counter::kIsRate);
}

void BM_VoiceDefaultProgram(benchmark::State& state) { run(state, false); }
void BM_VoiceHeavyProgram(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_VoiceDefaultProgram)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceHeavyProgram)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
