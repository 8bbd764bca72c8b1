// The whole engine at 48 kHz, through its render as the plug-in calls it: CPU per voice-sample
// and voices per core for the default part values and for a heavy program (three wavetable
// oscillators, two 24 dB filters with drive, every matrix slot in use), and the spread of block
// times of a full program (four parts, both effect slots on) while effect types switch every
// block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/EngineControl.h"
#include "engine/SynthEngine.h"
#include "HeavyProgram.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr float kRate = 48000.0f;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
constexpr uint32_t kBlock = 256;

struct Rig {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineControl> control = std::make_unique<EngineControl>(*engine);
    std::vector<float> buffers[SynthEngine::kOutputCount];
    float* outputs[SynthEngine::kOutputCount] = {};
    EngineTime time;

    Rig() {
        control->setSampleRate(kRate);
        control->setParameter(SynthEngine::kPartLevelPart, PartLevelRow::NumberOfVoices, 1.0f);  // 256
        for (int part = 0; part < kNumParts; ++part) set(part, PartActive, 1);
        for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
            buffers[c].assign(kBlock, 0.0f);
            outputs[c] = buffers[c].data();
        }
        render();
    }
    void set(int part, int row, int byteValue) { control->setParameter(part, row, byteValue / 128.0f); }
    void render() { engine->render(outputs, nullptr, kBlock, time); }
    // voices notes spread over the four parts, held.
    void hold(int voices) {
        for (int i = 0; i < voices; ++i) {
            uint8_t on[4] = {static_cast<uint8_t>(0x90 | (i % 4)), static_cast<uint8_t>(30 + (i / 4) % 70), 100, 0};
            engine->queueMidiEvent(static_cast<int32_t>(i % kBlock), on);
            if (i % 200 == 199) render();
        }
        for (int i = 0; i < 8; ++i) render();  // past the attacks
    }
    int sounding() const {
        int n = 0;
        for (int i = 0; i < SynthEngine::kVoiceCount; ++i) n += engine->voice(i).active != 0;
        return n;
    }
};

void makeHeavy(Rig& rig) {
    for (int part = 0; part < kNumParts; ++part)
        for (const auto& [row, plain] : heavyPartSettings()) rig.set(part, row, plain);
}

void voices(benchmark::State& state, bool heavy) {
    Rig rig;
    if (heavy) makeHeavy(rig);
    rig.hold(static_cast<int>(state.range(0)));
    const int sounding = rig.sounding();
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.buffers[0].data());
    }
    const double voiceSamples = double(state.iterations()) * sounding * kBlock;
    state.counters["voices"] = sounding;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices_per_core_48k"] = benchmark::Counter(voiceSamples / kRate, benchmark::Counter::kIsRate);
    // The share of one core that these voices take in real time.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * kBlock / kRate,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineDefaultProgram(benchmark::State& state) { voices(state, false); }
void BM_EngineHeavyProgram(benchmark::State& state) { voices(state, true); }
BENCHMARK(BM_EngineDefaultProgram)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineHeavyProgram)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// Four parts with both slots on and 16 notes each; every block one slot of every part changes
// type (the objects are built on this thread, outside the timed render, as the plug-in's
// parameter thread would). Block times (the render's CPU time): median and 99th percentile.
void BM_FullProgramSwitchingEffects(benchmark::State& state) {
    Rig rig;
    for (int part = 0; part < kNumParts; ++part) {
        rig.set(part, EqActive, 1);
        rig.set(part, 130, 1);  // "Bass Boost"
        rig.set(part, FX1Active, 1);
        rig.set(part, FX1Type, part % 5);
        rig.set(part, FX2Active, 1);
        rig.set(part, FX2Type, 5);
    }
    rig.hold(64);
    const bool switching = state.range(0) != 0;
    std::vector<double> blockTimes;
    blockTimes.reserve(1 << 16);
    int64_t block = 0;
    for (auto _ : state) {
        if (switching) {
            for (int part = 0; part < kNumParts; ++part)
                rig.set(part, block % 2 ? FX1Type : FX2Type, static_cast<int>((block + part) % 6));
        }
        // The render thread's own CPU time: what the engine costs, not what other processes
        // on a busy machine take from it.
        const double start = threadSeconds();
        rig.render();
        const double seconds = threadSeconds() - start;
        state.SetIterationTime(seconds);
        blockTimes.push_back(seconds);
        ++block;
    }
    rig.control->service();
    std::sort(blockTimes.begin(), blockTimes.end());
    const double median = blockTimes[blockTimes.size() / 2];
    const double p99 = blockTimes[std::min(blockTimes.size() - 1, blockTimes.size() * 99 / 100)];
    state.counters["median_us"] = median * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["p99_over_median"] = p99 / median;
    state.counters["voices"] = rig.sounding();
}
BENCHMARK(BM_FullProgramSwitchingEffects)->Arg(0)->Arg(1)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
