// The effects and filters alone at 48 kHz: each effect type as one part's slot runs it
// (256-sample host blocks, the type's default settings), a part's equaliser, and the voice
// filter of each type as a voice runs it (16-sample blocks), the filters' drive stage with each
// curve, alone and after filters run as a voice runs them. Reports the time per sample and how
// many instances one core runs in real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/effects/CResonator.h"
#include "engine/effects/EffectFactory.h"
#include "engine/reverb/ZarvoReverb.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/VoiceDrive.h"
#include "engine/voice/VoiceFilter.h"
#include "parameters/EffectTypeTable.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int kHostBlock = 256;

std::vector<float> noise(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(count);
    for (float& x : v) x = d(rng);
    return v;
}

void report(benchmark::State& state, double samplesPerIteration) {
    const double samples = static_cast<double>(state.iterations()) * samplesPerIteration;
    // Time per sample (printed with its unit) and how many such instances one core runs in
    // real time at 48 kHz.
    state.counters["per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_core_48k"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

struct Slot {
    uint8_t bytes[1 + 16] = {};
    float values[16] = {};
    explicit Slot(int type) {
        bytes[0] = 1;
        for (int k = 0; k < 16; ++k) {
            const int d = EffectTypeTable[type].parameters[k].defaultValue;
            bytes[1 + k] = static_cast<uint8_t>(d == 255 ? 127 : d);
            values[k] = bytes[1 + k] / 128.0f;
        }
        bytes[1] = static_cast<uint8_t>(type);
        values[0] = type / 128.0f;
    }
};

void BM_EffectPerPart(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    state.SetLabel(EffectTypeTable[type].name);
    auto dsp = std::make_unique<DspContext>();
    dsp->setSampleRate(kRate);
    dsp->tempo = 120.0f;
    dsp->samplesPerClock = 1000.0f;
    Slot slot(type);
    std::unique_ptr<cp1fx> fx = type == kEffectReverb ? std::make_unique<ZarvoReverb>() : createEffect(type);
    fx->setDspContext(dsp.get());
    fx->attachParameters(slot.bytes + 1, slot.values);
    const std::vector<float> left = noise(kHostBlock * 64, 1), right = noise(kHostBlock * 64, 2);
    std::vector<float> outLeft(kHostBlock), outRight(kHostBlock);
    size_t at = 0;
    for (auto _ : state) {
        fx->process(left.data() + at, right.data() + at, kHostBlock);
        std::copy(left.begin() + at, left.begin() + at + kHostBlock, outLeft.begin());
        std::copy(right.begin() + at, right.begin() + at + kHostBlock, outRight.begin());
        fx->mixWet(outLeft.data(), outRight.data(), kHostBlock);
        benchmark::DoNotOptimize(outLeft.data());
        at = (at + kHostBlock) % left.size();
    }
    report(state, kHostBlock);
}
BENCHMARK(BM_EffectPerPart)->DenseRange(0, kNumEffectTypes - 1)->Unit(benchmark::kMicrosecond);

void BM_EqualiserPerPart(benchmark::State& state) {
    CResonator bands[2][4];
    const int types[4] = {CResonator::kLowShelf, CResonator::kPeak, CResonator::kPeak, CResonator::kHighShelf};
    for (auto& channel : bands)
        for (int b = 0; b < 4; ++b) {
            channel[b].setSampleRate(kRate);
            channel[b].setType(types[b]);
            channel[b].setParameter(CResonator::kNormalisedFrequency, 0.2f + 0.2f * b);
            channel[b].setParameter(CResonator::kGain, 0.7f);
            channel[b].setParameter(CResonator::kQuality, 0.3f);
        }
    std::vector<float> left = noise(kHostBlock, 3), right = noise(kHostBlock, 4);
    for (auto _ : state) {
        for (int b = 0; b < 4; ++b) {
            bands[0][b].process(left.data(), left.data(), kHostBlock);
            bands[1][b].process(right.data(), right.data(), kHostBlock);
        }
        benchmark::DoNotOptimize(left.data());
    }
    report(state, kHostBlock);
}
BENCHMARK(BM_EqualiserPerPart)->Unit(benchmark::kMicrosecond);

// One filter of a voice: 16-sample blocks with a slowly moving cutoff; range(1) set means
// audio-rate cutoff modulation.
void BM_VoiceFilter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool modulated = state.range(1) != 0;
    static const char* const kNames[VoiceFilter::kTypeCount] = {"24dB LP", "12dB LP", "24dB BP", "12dB BP", "24dB HP",
                                                                "12dB HP", "24dB Notch", "12dB Notch", "Comb+", "Comb-"};
    state.SetLabel(kNames[type]);
    auto dsp = std::make_unique<DspContext>();
    dsp->setSampleRate(kRate);
    auto filter = std::make_unique<VoiceFilter>();
    filter->setDspContext(dsp.get());
    const uint8_t block[2] = {1, static_cast<uint8_t>(type)};
    filter->init(&block[1]);
    const std::vector<float> input = noise(16 * 256, 5), source = noise(16 * 256, 6);
    float output[16];
    size_t at = 0;
    float cutoff = -0.2f;
    for (auto _ : state) {
        if (modulated) {
            filter->modSource = source.data() + at;
            filter->modStride = 1;
            filter->modOn = true;
        }
        cutoff = cutoff > 0.6f ? -0.2f : cutoff + 0.001f;
        float control[3] = {cutoff, 0.4f, 0.3f};
        filter->process(input.data() + at, output, control);
        benchmark::DoNotOptimize(output);
        at = (at + 16) % input.size();
    }
    report(state, 16);
}
BENCHMARK(BM_VoiceFilter)->ArgsProduct({benchmark::CreateDenseRange(0, VoiceFilter::kTypeCount - 1, 1), {0}});
BENCHMARK(BM_VoiceFilter)->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {1}});

// count 24 dB low passes of voices, each its own cutoff, run a block at a time side by side in
// lanes (VoiceFilter::runLanes), as the voices' batches run them.
struct FilterLanes {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::vector<std::unique_ptr<VoiceFilter>> filters;
    std::vector<VoiceFilter*> pointers;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> bufferPointers;
    const std::vector<float> input = noise(16 * 256, 5);
    size_t at = 0;

    explicit FilterLanes(int count) : buffers(count, std::vector<float>(16)) {
        dsp->setSampleRate(kRate);
        const uint8_t block[2] = {1, 0};
        for (int j = 0; j < count; ++j) {
            filters.push_back(std::make_unique<VoiceFilter>());
            filters.back()->setDspContext(dsp.get());
            filters.back()->init(&block[1]);
            pointers.push_back(filters.back().get());
            bufferPointers.push_back(buffers[j].data());
        }
    }
    // The next block of every filter, into buffers.
    void pass() {
        const int count = static_cast<int>(filters.size());
        for (int j = 0; j < count; ++j) {
            float control[3] = {-0.5f + 0.03f * j, 0.4f, 0.0f};
            filters[j]->startBlock(control);
            std::copy_n(input.data() + at, 16, buffers[j].data());
        }
        for (int first = 0; first < count; first += VoiceFilter::kLanes)
            VoiceFilter::runLanes(pointers.data() + first, bufferPointers.data() + first,
                                  std::min(VoiceFilter::kLanes, count - first));
        at = (at + 16) % input.size();
    }
};

// Filters of several voices side by side: range(0) filters. The time per filter-sample shows how
// far the lanes hide the latency of the filters' feedback.
void BM_VoiceFilterLanes(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FilterLanes lanes(count);
    for (auto _ : state) {
        lanes.pass();
        benchmark::DoNotOptimize(lanes.buffers[0].data());
    }
    state.counters["ns_per_filter_sample"] = benchmark::Counter(
        double(state.iterations()) * count * 16, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoiceFilterLanes)->Arg(8)->Arg(16)->Arg(32);

// The drive stage, in the benchmarks that follow: 32 voices' stages in turn, each curve (range(0))
// at amount 0.8.
constexpr int kDriveVoices = 32;
const char* const kDriveCurveNames[] = {"Light", "Tube", "Medium", "Hard", "Shaper", "Fuzz", "Pickup 1", "Pickup 2"};

struct DriveStages {
    float followers[kDriveVoices] = {};
    DriveState states[kDriveVoices];
    DriveBlock run(float* block, int voice, int curve) {
        return applyDrive(block, 0.8f, curve, followers[voice], states[voice]);
    }
};

// The stage alone: 16-sample blocks of a 1 kHz sine at a quarter, as a loud filter output.
void BM_FilterDrive(benchmark::State& state) {
    const int curve = static_cast<int>(state.range(0));
    state.SetLabel(kDriveCurveNames[curve]);
    auto stages = std::make_unique<DriveStages>();
    std::vector<float> input(16 * 48);
    for (size_t i = 0; i < input.size(); ++i) input[i] = 0.25f * std::sin(6.2831853f * 1000.0f * float(i) / kRate);
    float block[16];
    size_t at = 0;
    for (auto _ : state) {
        for (int v = 0; v < kDriveVoices; ++v) {
            std::copy_n(input.data() + at, 16, block);
            stages->run(block, v, curve);
            benchmark::DoNotOptimize(block);
        }
        at = (at + 16) % input.size();
    }
    report(state, 16 * kDriveVoices);
}
BENCHMARK(BM_FilterDrive)->DenseRange(0, 7);

// The filter stage as the voices run it: 32 voices' 24 dB low passes (each its own cutoff) side by
// side in lanes, then each voice's drive with the curve range(0), or none at -1. Per filter-sample:
// against the case without drive, what the drive adds to the stage.
void BM_FilterStageWithDrive(benchmark::State& state) {
    const int curve = static_cast<int>(state.range(0));
    state.SetLabel(curve < 0 ? "no drive" : kDriveCurveNames[curve]);
    auto stages = std::make_unique<DriveStages>();
    FilterLanes lanes(kDriveVoices);
    for (auto _ : state) {
        lanes.pass();
        if (curve >= 0)
            for (int v = 0; v < kDriveVoices; ++v) stages->run(lanes.buffers[v].data(), v, curve);
        benchmark::DoNotOptimize(lanes.buffers[0].data());
    }
    report(state, 16 * kDriveVoices);
}
BENCHMARK(BM_FilterStageWithDrive)->DenseRange(-1, 7);

// The same with a curve at twice the rate (range(0)) and what the voice adds while it runs: the
// other filter's output (here the input block) delayed to meet the stage's.
void BM_FilterStageWithDriveMatched(benchmark::State& state) {
    const int curve = static_cast<int>(state.range(0));
    state.SetLabel(kDriveCurveNames[curve]);
    auto stages = std::make_unique<DriveStages>();
    auto matches = std::make_unique<DriveMatch[]>(kDriveVoices);
    FilterLanes lanes(kDriveVoices);
    float other[16];
    for (auto _ : state) {
        lanes.pass();
        for (int v = 0; v < kDriveVoices; ++v) {
            float* x = lanes.buffers[v].data();
            std::copy_n(lanes.input.data() + lanes.at, 16, other);
            matches[v].keep(0, x);
            const DriveBlock stage = stages->run(x, v, curve);
            matches[v].keep(1, other);
            matches[v].meet(x, stage, other, DriveBlock::OnTime);
            benchmark::DoNotOptimize(other);
        }
        benchmark::DoNotOptimize(lanes.buffers[0].data());
    }
    report(state, 16 * kDriveVoices);
}
BENCHMARK(BM_FilterStageWithDriveMatched)->Arg(DriveCurve::Shaper)->Arg(DriveCurve::Pickup1);

}  // namespace

BENCHMARK_MAIN();
