// The whole engine at 48 kHz, through its render as the plug-in calls it: CPU per voice-sample
// and voices per core for the default part values and for a heavy program (three wavetable
// oscillators, two 24 dB filters with drive, every matrix slot in use), and the spread of block
// times of a full program (four parts, both effect slots on) while effect types switch every
// block, and the block that takes over a whole program staged on another thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/control/EngineControl.h"
#include "engine/control/SynthEngine.h"
#include "HeavyProgram.h"
#include "ThreadClock.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace PartRow;

constexpr float kRate = 48000.0f;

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

// Four parts with both slots on and 16 notes each. range(0): 0 nothing changes; 1 every block
// one slot of every part changes type (the objects are built on this thread, outside the timed
// render, as the plug-in's parameter thread would); 2 every block starts a note on each part
// and releases one, with the voices limited to 64, so the starts steal voices.
//
// Block times are the render's CPU time, less what reading the clock costs. The same sequence
// of blocks is played by five fresh engines, and each block counts with its shortest time: a
// block that is dear because of what the engine does in it is dear in every pass, while a busy
// machine's interruptions (other processes evicting the caches, a busy sibling core) fall on
// different blocks each pass.
// Reported: median and 99th percentile of those times, and of the first pass alone ("raw").
constexpr int kSpreadBlocks = 2000;
constexpr int kSpreadPasses = 5;

std::vector<double> playSpreadPass(int mode) {
    Rig rig;
    for (int part = 0; part < kNumParts; ++part) {
        rig.set(part, EqActive, 1);
        rig.set(part, 130, 1);  // "Bass Boost"
        rig.set(part, FX1Active, 1);
        rig.set(part, FX1Type, part % 5);
        rig.set(part, FX2Active, 1);
        rig.set(part, FX2Type, 5);
    }
    const bool switching = mode == 1;
    const bool stealing = mode == 2;
    if (stealing) rig.control->setParameter(SynthEngine::kPartLevelPart, PartLevelRow::NumberOfVoices, 63.0f / 256.0f);
    rig.hold(64);
    std::vector<double> times;
    times.reserve(kSpreadBlocks);
    for (int block = 0; block < kSpreadBlocks; ++block) {
        if (switching) {
            for (int part = 0; part < kNumParts; ++part)
                rig.set(part, block % 2 ? FX1Type : FX2Type, (block + part) % 6);
        }
        if (stealing) {
            for (int part = 0; part < kNumParts; ++part) {
                const auto status = static_cast<uint8_t>(0x90 | part);
                uint8_t on[4] = {status, static_cast<uint8_t>(40 + (block * 7 + part * 5) % 48), 100, 0};
                // The note started nine blocks ago ends.
                uint8_t off[4] = {static_cast<uint8_t>(0x80 | part),
                                  static_cast<uint8_t>(40 + ((block + 39) * 7 + part * 5) % 48), 0, 0};
                rig.engine->queueMidiEvent(static_cast<int32_t>((block * 37 + part * 61) % kBlock), on);
                rig.engine->queueMidiEvent(static_cast<int32_t>((block * 53 + part * 17) % kBlock), off);
            }
        }
        const double start = threadSeconds();
        rig.render();
        times.push_back(threadSecondsSince(start));
    }
    rig.control->service();
    return times;
}

void reportSpread(benchmark::State& state, std::vector<double> times, const char* suffix) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    const std::string s = suffix;
    state.counters["median_us" + s] = median * 1e6;
    state.counters["p99_us" + s] = p99 * 1e6;
    state.counters["p99_over_median" + s] = p99 / median;
}

void BM_FullProgramBlockSpread(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<double> shortest, first;
        double total = 0.0;
        for (int pass = 0; pass < kSpreadPasses; ++pass) {
            const std::vector<double> times = playSpreadPass(mode);
            if (pass == 0) {
                first = shortest = times;
            } else {
                for (std::size_t b = 0; b < times.size(); ++b) shortest[b] = std::min(shortest[b], times[b]);
            }
            for (double t : times) total += t;
        }
        state.SetIterationTime(total / (kSpreadPasses * kSpreadBlocks));  // the mean block
        reportSpread(state, shortest, "");
        reportSpread(state, first, "_raw");
    }
}
BENCHMARK(BM_FullProgramBlockSpread)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// The block that takes over a whole program staged on another thread (all four parts, as a bank
// chunk or the host's effSetProgram on its own thread brings them) against the median block:
// four parts holding four notes each, two programs by turns every 64 blocks of 32 samples.
// range(0): 0 the render works the take-over out itself (every buffer for one worked out ahead
// is taken); 1 the staging thread has worked out the part terms and the equaliser's designs.
// Each block counts with its shortest time over five fresh engines.
constexpr uint32_t kTakeOverBlock = 32;
constexpr int kTakeOverBlocks = 1536;
constexpr int kTakeOverEvery = 64;

std::vector<float> takeOverProgram(int part, int which) {
    std::vector<float> values(kPartParameterCount);
    for (int i = 0; i < kPartParameterCount; ++i) values[std::size_t(i)] = PartParameterTable[i].defaultValue / 128.0f;
    const auto set = [&](int row, int byteValue) { values[std::size_t(row)] = float(byteValue) / 128.0f; };
    set(PartActive, 1);
    set(EqActive, 1);
    for (int row = EqActive + 1; row <= EqLast; ++row) set(row, (row * (which ? 37 : 53) + part * 11) % 128);
    set(F1Cutoff, which ? 50 : 90);
    set(FX1Active, 1);
    set(FX1Type, (part + which) % 5);
    return values;
}

std::vector<double> playTakeOverPass(bool ahead) {
    Rig rig;
    if (!ahead)
        for (int part = 0; part < kNumParts; ++part)
            while (rig.engine->preparedBuffer(part)) {
            }
    std::vector<float> programs[2][kNumParts];
    for (int which = 0; which < 2; ++which)
        for (int part = 0; part < kNumParts; ++part) programs[which][part] = takeOverProgram(part, which);
    for (int part = 0; part < kNumParts; ++part) rig.control->setPartProgram(part, programs[0][part].data());
    rig.render();
    rig.hold(16);
    std::vector<double> times;
    times.reserve(kTakeOverBlocks);
    for (int block = 0; block < kTakeOverBlocks; ++block) {
        if (block > 0 && block % kTakeOverEvery == 0)
            for (int part = 0; part < kNumParts; ++part)
                rig.control->setPartProgram(part, programs[(block / kTakeOverEvery) % 2][part].data());
        const double start = threadSeconds();
        rig.engine->render(rig.outputs, nullptr, kTakeOverBlock, rig.time);
        times.push_back(threadSecondsSince(start));
    }
    return times;
}

void BM_ProgramTakeOverBlock(benchmark::State& state) {
    const bool ahead = state.range(0) != 0;
    std::vector<double> shortest;
    for (auto _ : state) {
        for (int pass = 0; pass < kSpreadPasses; ++pass) {
            const std::vector<double> times = playTakeOverPass(ahead);
            if (shortest.empty()) shortest = times;
            for (std::size_t b = 0; b < times.size(); ++b) shortest[b] = std::min(shortest[b], times[b]);
        }
    }
    std::vector<double> quiet, takeOvers;
    for (int b = kTakeOverEvery; b < kTakeOverBlocks; ++b) {
        if (b % kTakeOverEvery == 0) takeOvers.push_back(shortest[std::size_t(b)]);
        else if (b % kTakeOverEvery >= 16) quiet.push_back(shortest[std::size_t(b)]);
    }
    std::sort(quiet.begin(), quiet.end());
    std::sort(takeOvers.begin(), takeOvers.end());
    const double median = quiet[quiet.size() / 2];
    const double takeOver = takeOvers[takeOvers.size() / 2];
    state.counters["median_block_us"] = median * 1e6;
    state.counters["take_over_block_us"] = takeOver * 1e6;
    state.counters["take_over_over_median"] = takeOver / median;
}
BENCHMARK(BM_ProgramTakeOverBlock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
