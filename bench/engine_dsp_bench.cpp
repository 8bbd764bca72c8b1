// CPU per voice-sample of the engine's oscillators at 48 kHz, one case per shape family.
//
// Each case renders a bank of 32 oscillators block by block, as the voices of a part do, with
// keys spread over five octaves (and, for wavetables, different tables and positions), so the
// table reads see the cache the way a full engine does. "per_sample" is the time per voice-sample.
// The synced cases render each follower's leading saw too: less Osc_Saw, they are the follower's
// own cost. The High cases play every key two octaves up (the leaders from C4 to B8), where
// most synced blocks hold a restart: less Osc_SawHigh, the same. The FmSynced cases weigh against
// their shape's Fm case, the leading saw taken out the same way; the FmFull cases turn FM all the
// way up, where the phase runs back and forth over the triangle's corners several times a block.
// Ring_Modulator renders a bank of ring modulators on the oscillators' blocks, as voices whose
// ring is on do.
// The Kernel_ cases time the wavetable kernel's block forms alone over 64 oscillators' worth of
// waves, phases and steps (two waves mixed, levels 0 to 3): one level; two levels one call after
// the other; and the crossfade, whose two levels' sums run side by side in one pass. "per_sample"
// is per oscillator-sample (the last two read two levels). The crossfade costing what the two calls cost says the kernel
// is bound by its operations, not by the latency of each sample's chain (two independent chains
// interleaved would then hide each other's waits).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/WavetableKernel.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/RingModulator.h"

namespace {

constexpr int kVoices = 32;
constexpr float kRate = 48000.0f;

struct Setup {
    uint8_t shape = kShapeOff;   // kShapeOff: wavetables, a different table per voice
    float wave = 0.0f;           // pulse width, or the wavetable position (spread when below -1)
    float fmAmount = 0.0f;       // with a 16-sample source
    float brilliance = 0.0f;
    bool sync = false;           // a saw drives the oscillator through the sync events
    bool sub = false;
    float octaves = 0.0f;        // added to every key
};

struct Bank {
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::vector<Oscillator> slaves = std::vector<Oscillator>(kVoices);
    std::vector<Oscillator> masters = std::vector<Oscillator>(kVoices);
    std::vector<OscInput> inputs;
    std::vector<OscInput> masterInputs;
    float fm[kControlBlock];
    float out[kControlBlock];

    explicit Bank(const Setup& s) {
        dsp->setSampleRate(kRate);
        for (int i = 0; i < kControlBlock; ++i) fm[i] = 0.2f * static_cast<float>(i % 5) - 0.4f;
        for (int v = 0; v < kVoices; ++v) {
            const float pitch = static_cast<float>(28 + (v * 61) % 60) / 128.0f + s.octaves * (1.0f / 10.666667f);
            const uint8_t shape = s.shape == kShapeOff ? static_cast<uint8_t>(kShapeFirstWavetable + (v * 7) % kWavetableCount)
                                                       : s.shape;
            Oscillator& o = slaves[v];
            o.setDspContext(dsp.get());
            o.setShape(shape, false);
            o.setBrilliance(s.brilliance);
            o.syncToOther = s.sync ? 1 : 0;
            o.fmSource = s.fmAmount > 0.0f ? fm : nullptr;
            o.fmStride = 1;
            o.prepare(s.wave, pitch, 0);
            const float wave = s.wave < -1.0f ? -1.0f + 2.0f * static_cast<float>(v) / kVoices + 0.01f : s.wave;
            inputs.push_back({pitch + (s.sync ? 0.05f : 0.0f), s.fmAmount, wave});
            masters[v].setDspContext(dsp.get());
            masters[v].setShape(kShapeSaw, false);
            masters[v].prepare(0.0f, pitch, 0);
            masterInputs.push_back({pitch, 0.0f, 0.0f});
        }
    }
};

void renderBank(benchmark::State& state, const Setup& setup) {
    Bank bank(setup);
    const SubInput sub{1.0f, 0.5f};
    int64_t samples = 0;
    for (auto _ : state) {
        for (int block = 0; block < 64; ++block) {
            for (int v = 0; v < kVoices; ++v) {
                bank.dsp->syncCount = 0;
                if (setup.sync) bank.masters[v].render(bank.out, bank.masterInputs[v], nullptr);
                bank.slaves[v].render(bank.out, bank.inputs[v], setup.sub ? &sub : nullptr);
                benchmark::DoNotOptimize(bank.out);
            }
        }
        samples += 64 * kVoices * kControlBlock;
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(samples),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define OSC_CASE(name, ...) \
    void name(benchmark::State& state) { renderBank(state, Setup{__VA_ARGS__}); } \
    BENCHMARK(name)

constexpr float kSpread = -2.0f;

OSC_CASE(Osc_Pulse, .shape = kShapePulse, .wave = 0.7f);
OSC_CASE(Osc_PulseFm, .shape = kShapePulse, .wave = 0.7f, .fmAmount = 0.5f);
OSC_CASE(Osc_PulseSynced, .shape = kShapePulse, .wave = 0.7f, .sync = true);
OSC_CASE(Osc_Saw, .shape = kShapeSaw);
OSC_CASE(Osc_SawWithSub, .shape = kShapeSaw, .sub = true);
OSC_CASE(Osc_SawSynced, .shape = kShapeSaw, .sync = true);
OSC_CASE(Osc_Sine, .shape = kShapeSine);
OSC_CASE(Osc_SineSynced, .shape = kShapeSine, .sync = true);
OSC_CASE(Osc_Triangle, .shape = kShapeTriangle);
OSC_CASE(Osc_TriangleFm, .shape = kShapeTriangle, .fmAmount = 0.5f);
OSC_CASE(Osc_TriangleSynced, .shape = kShapeTriangle, .sync = true);
OSC_CASE(Osc_Wavetable, .wave = kSpread);
OSC_CASE(Osc_WavetableOneWave, .wave = 1.0f);
OSC_CASE(Osc_WavetableBrilliant, .wave = kSpread, .brilliance = 1.0f);
OSC_CASE(Osc_WavetableFm, .wave = kSpread, .fmAmount = 0.5f);
OSC_CASE(Osc_WavetableSynced, .wave = kSpread, .sync = true);
OSC_CASE(Osc_SawHigh, .shape = kShapeSaw, .octaves = 2.0f);
OSC_CASE(Osc_SawSyncedHigh, .shape = kShapeSaw, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_TriangleHigh, .shape = kShapeTriangle, .octaves = 2.0f);
OSC_CASE(Osc_TriangleSyncedHigh, .shape = kShapeTriangle, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_SineHigh, .shape = kShapeSine, .octaves = 2.0f);
OSC_CASE(Osc_SineSyncedHigh, .shape = kShapeSine, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_WavetableHigh, .wave = kSpread, .octaves = 2.0f);
OSC_CASE(Osc_WavetableSyncedHigh, .wave = kSpread, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_SawFm, .shape = kShapeSaw, .fmAmount = 0.5f);
OSC_CASE(Osc_SawFmSynced, .shape = kShapeSaw, .fmAmount = 0.5f, .sync = true);
OSC_CASE(Osc_SineFm, .shape = kShapeSine, .fmAmount = 0.5f);
OSC_CASE(Osc_SineFmSynced, .shape = kShapeSine, .fmAmount = 0.5f, .sync = true);
OSC_CASE(Osc_TriangleFmSynced, .shape = kShapeTriangle, .fmAmount = 0.5f, .sync = true);
OSC_CASE(Osc_PulseFmSynced, .shape = kShapePulse, .wave = 0.7f, .fmAmount = 0.5f, .sync = true);
OSC_CASE(Osc_WavetableFmSynced, .wave = kSpread, .fmAmount = 0.5f, .sync = true);
OSC_CASE(Osc_SawFmHigh, .shape = kShapeSaw, .fmAmount = 0.5f, .octaves = 2.0f);
OSC_CASE(Osc_SawFmSyncedHigh, .shape = kShapeSaw, .fmAmount = 0.5f, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_SineFmHigh, .shape = kShapeSine, .fmAmount = 0.5f, .octaves = 2.0f);
OSC_CASE(Osc_SineFmSyncedHigh, .shape = kShapeSine, .fmAmount = 0.5f, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_TriangleFmHigh, .shape = kShapeTriangle, .fmAmount = 0.5f, .octaves = 2.0f);
OSC_CASE(Osc_TriangleFmSyncedHigh, .shape = kShapeTriangle, .fmAmount = 0.5f, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_PulseFmHigh, .shape = kShapePulse, .wave = 0.7f, .fmAmount = 0.5f, .octaves = 2.0f);
OSC_CASE(Osc_PulseFmSyncedHigh, .shape = kShapePulse, .wave = 0.7f, .fmAmount = 0.5f, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_WavetableFmHigh, .wave = kSpread, .fmAmount = 0.5f, .octaves = 2.0f);
OSC_CASE(Osc_WavetableFmSyncedHigh, .wave = kSpread, .fmAmount = 0.5f, .sync = true, .octaves = 2.0f);
OSC_CASE(Osc_TriangleFmFull, .shape = kShapeTriangle, .fmAmount = 1.0f);
OSC_CASE(Osc_TriangleFmFullSynced, .shape = kShapeTriangle, .fmAmount = 1.0f, .sync = true);
OSC_CASE(Osc_TriangleFmFullHigh, .shape = kShapeTriangle, .fmAmount = 1.0f, .octaves = 2.0f);
OSC_CASE(Osc_TriangleFmFullSyncedHigh, .shape = kShapeTriangle, .fmAmount = 1.0f, .sync = true, .octaves = 2.0f);

void Ring_Modulator(benchmark::State& state) {
    Bank bank(Setup{.shape = kShapeSaw});
    std::vector<RingModulator> rings(kVoices);
    float a[kVoices][kControlBlock], b[kVoices][kControlBlock];
    for (int v = 0; v < kVoices; ++v) {
        bank.slaves[v].render(a[v], bank.inputs[v], nullptr);
        bank.masters[v].render(b[v], bank.masterInputs[v], nullptr);
    }
    int64_t samples = 0;
    for (auto _ : state) {
        for (int block = 0; block < 64; ++block) {
            for (int v = 0; v < kVoices; ++v) {
                rings[v].render(a[v], b[v], bank.out);
                benchmark::DoNotOptimize(bank.out);
            }
        }
        samples += 64 * kVoices * kControlBlock;
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(samples),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Ring_Modulator);

namespace wk = wavetable_kernel;

enum class KernelForm { oneLevel, twoLevels, blend };

void runKernel(benchmark::State& state, KernelForm form) {
    constexpr int kOscillators = 64;
    DspContext dsp;
    dsp.setSampleRate(kRate);
    struct Reader {
        wk::LevelWaves waves;
        int level;
        uint32_t phase;
        uint32_t step;
    };
    std::vector<Reader> readers;
    for (int v = 0; v < kOscillators; ++v) {
        const int table = (v * 7) % kWavetableCount;
        const int wave = (v * 13) % (kWavesPerTable - 1);
        const int level = v % 4;
        // Between half a sample and one sample of the level a sample, as the level choice keeps it.
        const double samples = 0.5 + 0.5 * static_cast<double>((v * 37) % 64) / 64.0;
        readers.push_back({{waveSamples(table, wave), waveSamples(table, wave + 1), 0.6f, 0.4f},
                           level,
                           static_cast<uint32_t>(v) * 0x9E3779B9u,
                           static_cast<uint32_t>(samples * static_cast<double>(1u << dsp.mipLevels[level].indexShift))});
    }
    const wk::Row* rows = wk::rows();
    alignas(64) float out[kControlBlock];
    int64_t samples = 0;
    for (auto _ : state) {
        for (Reader& r : readers) {
            const MipLevel* levels = dsp.mipLevels + r.level;
            if (form == KernelForm::blend) {
                wk::blendBlockHere(rows, r.waves, levels[0], levels[1], 0.3f, r.phase, r.step, out);
            } else {
                wk::levelBlockHere(rows, r.waves, levels[0], r.phase, r.step, out);
                if (form == KernelForm::twoLevels) {
                    benchmark::DoNotOptimize(out);
                    wk::levelBlockHere(rows, r.waves, levels[1], r.phase, r.step, out);
                }
            }
            benchmark::DoNotOptimize(out);
            r.phase += kControlBlock * r.step;
        }
        samples += kOscillators * kControlBlock;
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(samples),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Kernel_OneLevel(benchmark::State& state) { runKernel(state, KernelForm::oneLevel); }
void Kernel_TwoLevels(benchmark::State& state) { runKernel(state, KernelForm::twoLevels); }
void Kernel_Blend(benchmark::State& state) { runKernel(state, KernelForm::blend); }
BENCHMARK(Kernel_OneLevel);
BENCHMARK(Kernel_TwoLevels);
BENCHMARK(Kernel_Blend);

}  // namespace

BENCHMARK_MAIN();
