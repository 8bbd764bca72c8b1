// The voices alone: CPU per voice-sample of held notes at 48 kHz through the batched render the
// engine uses (VoiceBatch: voices prepared in order, their filters run side by side in vector
// lanes), for the default part values and for the heavy setting of HeavyProgram.h, with 8 to 255
// voices sounding (the cost per voice should not grow with their number). Every count spreads its
// keys evenly over the same five octaves: a voice's cost depends on its key (high keys read two mip
// levels near the top of each octave), so fewer voices on only the lowest keys would flatter them.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>
#include <pmmintrin.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HeavyProgram.h"
#include "engine/modulators/Modulation.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBatch.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr int kMaxVoices = 255;  // what "Number of Voices" plays at its maximum
constexpr uint32_t kHostBlock = 256;
constexpr int kLowestKey = 36;
constexpr int kKeySpan = 60;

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

std::vector<std::pair<std::string, double>> g_nsPerVoiceSample;  // in the order the cases ran

// What a case adds to the part: oscillator 2, oscillator 2 with the ring modulator sounding, or
// the noise (at 48 kHz read between its 44.1 kHz steps).
enum class Extra { None, Osc2, Ring, Noise };

struct Pool {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    std::unique_ptr<Part> part = std::make_unique<Part>();
    std::unique_ptr<Voice[]> voices = std::make_unique<Voice[]>(kMaxVoices);  // side by side, as in the engine
    const int count;
    std::unique_ptr<VoiceBatch> batch = std::make_unique<VoiceBatch>();
    std::vector<std::vector<float>> buffers = std::vector<std::vector<float>>(2 * kNumParts, std::vector<float>(kHostBlock));
    std::vector<float*> outputs;

    Pool(bool heavy, int voiceCount, Extra extra = Extra::None) : count(voiceCount) {
        dsp->setSampleRate(48000.0f);
        if (heavy)
            for (const auto& [row, plain] : heavyPartSettings()) part->set(row, plain);
        if (extra == Extra::Osc2 || extra == Extra::Ring) part->set(19, 1);  // "Osc 2 Active"
        if (extra == Extra::Ring) part->set(RingModulation, 100);
        if (extra == Extra::Noise) part->set(74, 100);  // "Noise Level"
        for (auto& buffer : buffers) outputs.push_back(buffer.data());
        const float controllers[Voice::kSourceCount] = {};
        for (int i = 0; i < count; ++i) {
            voices[i].setDspContext(dsp.get(), shared.get());
            const uint8_t message[4] = {0x90, static_cast<uint8_t>(kLowestKey + i * kKeySpan / count), 100, 0};
            voices[i].noteOn(message, part->bytes, part->values, message[1] / 128.0f, controllers, i & 31);
        }
    }
    void renderBlock() {
        batch->render(voices.get(), static_cast<uint32_t>(count), shared->voiceSeeds, outputs.data(), 0, kHostBlock);
        dsp->sampleCounter += kHostBlock;
        dsp->samplePosition += kHostBlock;
    }
};

void run(benchmark::State& state, bool heavy, Extra extra = Extra::None) {
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
    Pool pool(heavy, static_cast<int>(state.range(0)), extra);
    for (auto _ : state) {
        pool.renderBlock();
        benchmark::DoNotOptimize(pool.outputs.data());
    }
    const double voiceSamples = static_cast<double>(state.iterations()) * pool.count * kHostBlock;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices_per_core_48k"] = benchmark::Counter(voiceSamples / 48000.0, benchmark::Counter::kIsRate);
    int sounding = 0;
    for (int i = 0; i < pool.count; ++i) sounding += pool.voices[i].active != 0;
    state.counters["voices_sounding"] = sounding;
    state.counters["voices"] = pool.count;
}

// The per-sample figure of each case (and of each aggregate when repeated), for the aims
// printed after the run.
class AimReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto voices = run.counters.find("voices");
            if (voices == run.counters.end() || run.aggregate_name == "stddev" || run.aggregate_name == "cv") continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            g_nsPerVoiceSample.emplace_back(run.benchmark_name(), seconds * 1e9 / (voices->second.value * kHostBlock));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void BM_VoiceDefaultProgram(benchmark::State& state) { run(state, false); }
void BM_VoiceHeavyProgram(benchmark::State& state) { run(state, true); }
// The default voice with oscillator 2, without and with the ring modulator sounding: the ring may
// at most double the voice's cost.
void BM_VoiceTwoOscillators(benchmark::State& state) { run(state, false, Extra::Osc2); }
void BM_VoiceTwoOscillatorsWithRing(benchmark::State& state) { run(state, false, Extra::Ring); }
void BM_VoiceDefaultWithNoise(benchmark::State& state) { run(state, false, Extra::Noise); }
BENCHMARK(BM_VoiceDefaultProgram)->Arg(8)->Arg(32)->Arg(128)->Arg(kMaxVoices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceTwoOscillators)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceTwoOscillatorsWithRing)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceDefaultWithNoise)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoiceHeavyProgram)->Arg(8)->Arg(32)->Arg(128)->Arg(kMaxVoices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    AimReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");  // after the console's last colour code
    for (const auto& [name, ns] : g_nsPerVoiceSample) {
        const double aimNs = name.rfind("BM_VoiceHeavyProgram", 0) == 0 ? 13.0 : 5.0;
        if (name.rfind("BM_VoiceTwoOscillators", 0) == 0 || name.rfind("BM_VoiceDefaultWith", 0) == 0) continue;
        std::printf("aim %s under %.0f ns per voice-sample: %.2f ns, %s\n", name.c_str(), aimNs, ns,
                    ns < aimNs ? "met" : "missed");
    }
    for (const auto& [name, ns] : g_nsPerVoiceSample) {
        const std::string off = "BM_VoiceTwoOscillators/";
        if (name.rfind(off, 0) != 0) continue;
        const std::string on = "BM_VoiceTwoOscillatorsWithRing/" + name.substr(off.size());
        for (const auto& [other, ringNs] : g_nsPerVoiceSample)
            if (other == on)
                std::printf("aim %s at most twice %s (%.2f ns): %.2f ns, %s\n", on.c_str(), name.c_str(), ns, ringNs,
                            ringNs <= 2.0 * ns ? "met" : "missed");
    }
    return 0;
}
