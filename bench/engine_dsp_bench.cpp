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
// The Modulators_ cases weigh the voice's four envelopes and three LFOs over a held note's blocks
// (its decays moving, its LFOs free-running and read) as the control step runs them, voice by
// voice with each voice's state in a voice-sized record, against the same steps in vector lanes
// across voices, eight voices a vector, their state kept side by side as a batch would keep it.
// After the lanes each voice takes its values, checking at every block (LanesChecked) or once a
// host block (LanesSteady) that its inputs are the ones the lanes ran on. "per_block" is per
// voice-block; the lanes' figure is a floor for what the same steps would cost in the batch.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/modulators/Envelope.h"
#include "engine/modulators/Lfo.h"
#include "engine/modulators/Modulation.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/oscillators/WavetableKernel.h"
#include "engine/oscillators/Wavetables.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/RingModulator.h"
#include "engine/voice/Voice.h"
#include "parameters/ParameterTables.h"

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

// The envelopes and LFOs of 128 held voices, 16 blocks each a round (a 256-sample host block).
constexpr int kModVoices = 128;
constexpr int kModRounds = 16;
constexpr int kModGroups = kModVoices / 8;

struct ModPart {
    float values[kPartParameterCount] = {};
    uint8_t bytes[kPartParameterCount] = {};
    ModPart() {
        for (int i = 0; i < kPartParameterCount; ++i) {
            bytes[i] = static_cast<uint8_t>(PartParameterTable[i].defaultValue);
            values[i] = bytes[i] / 128.0f;
        }
    }
};

// A voice's modulators and the destinations and sources they read and write, in a voice-sized
// record the size of a voice, so that each voice's state comes from the outer cache levels and
// falls on the cache's sets as in the engine.
struct alignas(64) ModVoice {
    Envelope envelopes[4];
    Lfo lfos[3];
    float d[64];
    float s[40];
    VoiceRandom random;
    char rest[sizeof(Voice) - 4 * sizeof(Envelope) - 3 * sizeof(Lfo) - 104 * sizeof(float) - sizeof(VoiceRandom)];
};
static_assert(sizeof(ModVoice) == sizeof(Voice));

// The same steady steps in lanes: the state side by side, eight voices a vector.
struct alignas(64) ModLanes {
    float level[4][kModVoices];
    float target[4][kModVoices];
    float fraction[4][kModVoices];
    double phase[3][kModVoices];
    double rate[3][kModVoices];
    // The inputs the lanes took (bits), which each voice compares with its own before it takes
    // the lanes' values.
    uint64_t decayKeys[4][kModVoices];
    uint32_t speedKeys[3][kModVoices];
    // Each group's values, round by round: four levels, three LFO values, eight lanes each.
    float values[kModGroups][kModRounds][7][8];
    uint32_t moved[kModGroups];  // a bit a lane whose envelopes moved: a rest would be recorded
};

struct ModBank {
    ModPart part;
    std::unique_ptr<DspContext> dsp = std::make_unique<DspContext>();
    std::unique_ptr<EngineShared> shared = std::make_unique<EngineShared>();
    std::unique_ptr<ModVoice[]> voices = std::make_unique<ModVoice[]>(kModVoices);
    std::unique_ptr<ModLanes> lanes = std::make_unique<ModLanes>();

    ModBank() {
        dsp->setSampleRate(kRate);
        using namespace PartRow;
        for (int v = 0; v < kModVoices; ++v) {
            ModVoice& voice = voices[v];
            voice.random.seed(static_cast<uint32_t>(v + 1));
            for (int n = 0; n < 3; ++n) {
                // Speeds spread over the range; every LFO's value read, as a routing would.
                const float speed = 0.3f + 0.4f * static_cast<float>((v * 7 + n) % 32) / 32.0f;
                voice.d[ModDest::Lfo1Speed + n] = speed;
                Lfo& lfo = voice.lfos[n];
                lfo.setDspContext(dsp.get(), shared.get());
                lfo.setVoiceRandom(&voice.random);
                const int row = Lfo1Shape + n * LfoStride;
                lfo.start(part.bytes + row, part.values + row, speed, (v & 3) + 4 * n);
                lfo.setValueRead(true);
            }
            for (int n = 0; n < 4; ++n) {
                Envelope& envelope = voice.envelopes[n];
                envelope.setDspContext(dsp.get());
                const int row = FeMode + n * EnvelopeStride;
                envelope.init(part.bytes + row, part.values + row);
                float* in = voice.d + ModDest::FirstEnvelope + 4 * n;
                in[0] = 0.0f;                                                    // attack: straight to the peak
                in[1] = 0.55f + 0.3f * static_cast<float>((v + n) % 16) / 16.0f;  // slow decays
                in[2] = 0.2f + 0.05f * static_cast<float>(n);                    // sustain
                in[3] = 0.5f;
            }
        }
        restart();
    }

    // Every envelope back at its peak and in its decay (through its own steps), and the lanes
    // given the same state.
    void restart() {
        for (int v = 0; v < kModVoices; ++v) {
            ModVoice& voice = voices[v];
            for (int n = 0; n < 4; ++n) {
                Envelope& envelope = voice.envelopes[n];
                const float* in = voice.d + ModDest::FirstEnvelope + 4 * n;
                envelope.stage = EnvelopeStage::Attack;
                envelope.process(in);
                envelope.process(in);  // the decay's inputs taken
                lanes->level[n][v] = envelope.level;
                lanes->target[n][v] = std::min(in[2], 1.0f);
                lanes->fraction[n][v] = dsp->envelopeCoefficient[static_cast<int>(std::min(in[1], 1.0f) * 127.9f)];
                std::memcpy(&lanes->decayKeys[n][v], in + 1, sizeof(uint64_t));
            }
            for (int n = 0; n < 3; ++n) {
                const float speed = voice.d[ModDest::Lfo1Speed + n];
                // The lanes' phases start elsewhere than the LFOs' own: the steps cost the same.
                lanes->phase[n][v] = -1.0 + 2.0 * static_cast<double>(v) / kModVoices;
                lanes->rate[n][v] = voice.lfos[n].lookupRate(speed);
                std::memcpy(&lanes->speedKeys[n][v], &speed, sizeof(uint32_t));
            }
        }
    }
};

// As Voice::controlStep runs them: voice by voice, each voice's blocks in turn.
void runModPerVoice(ModBank& bank) {
    for (int v = 0; v < kModVoices; ++v) {
        ModVoice& voice = bank.voices[v];
        for (int r = 0; r < kModRounds; ++r) {
            const float* delayed = voice.d + ModDest::FirstDelayed;
            voice.s[0] = voice.lfos[0].process(delayed[0]);
            voice.s[1] = voice.lfos[1].process(delayed[1]);
            voice.s[2] = voice.lfos[2].process(delayed[2]);
#pragma GCC unroll 4
            for (int n = 0; n < 4; ++n) voice.s[4 + n] = voice.envelopes[n].process(voice.d + ModDest::FirstEnvelope + 4 * n);
        }
        benchmark::DoNotOptimize(voice.s);
    }
}

// Times `pass` over a bank's held voices, their envelopes back at their peaks every 256 passes
// (outside the time) so that their decays keep moving.
template <class Pass>
void timeModulators(benchmark::State& state, Pass pass) {
    ModBank bank;
    int64_t blocks = 0;
    int sinceRestart = 0;
    for (auto _ : state) {
        pass(bank);
        blocks += kModVoices * kModRounds;
        if (++sinceRestart == 256) {
            state.PauseTiming();
            bank.restart();
            sinceRestart = 0;
            state.ResumeTiming();
        }
    }
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Modulators_PerVoice(benchmark::State& state) { timeModulators(state, runModPerVoice); }

// The same in lanes: a group of eight voices runs its 16 rounds of decays and phases in vectors,
// then each voice checks its inputs against the lanes' and takes its values, and the LFO slots
// take their last phases.
template <bool kCheckEachRound>
[[gnu::target("avx2")]] void runModLanes(ModBank& bank) {
    ModLanes& l = *bank.lanes;
    const __m256d two = _mm256_set1_pd(2.0), oneD = _mm256_set1_pd(1.0);
    const __m256 four = _mm256_set1_ps(4.0f), absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    for (int g = 0; g < kModGroups; ++g) {
        const int v0 = 8 * g;
        __m256 level[4], target[4], fraction[4];
        __m256 moved = _mm256_setzero_ps();
        for (int n = 0; n < 4; ++n) {
            level[n] = _mm256_load_ps(&l.level[n][v0]);
            target[n] = _mm256_load_ps(&l.target[n][v0]);
            fraction[n] = _mm256_load_ps(&l.fraction[n][v0]);
        }
        __m256d phase[3][2], rate[3][2];
        for (int n = 0; n < 3; ++n)
            for (int h = 0; h < 2; ++h) {
                phase[n][h] = _mm256_load_pd(&l.phase[n][v0 + 4 * h]);
                rate[n][h] = _mm256_load_pd(&l.rate[n][v0 + 4 * h]);
            }
        for (int r = 0; r < kModRounds; ++r) {
            float (*out)[8] = l.values[g][r];
            for (int n = 0; n < 3; ++n) {
                __m128 p[2];
                for (int h = 0; h < 2; ++h) {
                    __m256d next = _mm256_add_pd(phase[n][h], rate[n][h]);
                    next = _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, oneD, _CMP_GE_OQ), two));
                    phase[n][h] = next;
                    p[h] = _mm256_cvtpd_ps(next);
                }
                const __m256 pf = _mm256_set_m128(p[1], p[0]);
                const __m256 y = _mm256_mul_ps(_mm256_sub_ps(four, _mm256_mul_ps(four, _mm256_and_ps(pf, absMask))), pf);
                _mm256_store_ps(out[n], y);
            }
            for (int n = 0; n < 4; ++n) {
                const __m256 next = _mm256_add_ps(level[n], _mm256_mul_ps(_mm256_sub_ps(target[n], level[n]), fraction[n]));
                moved = _mm256_or_ps(moved, _mm256_cmp_ps(next, level[n], _CMP_NEQ_UQ));
                level[n] = next;
                _mm256_store_ps(out[3 + n], next);
            }
        }
        for (int n = 0; n < 4; ++n) _mm256_store_ps(&l.level[n][v0], level[n]);
        for (int n = 0; n < 3; ++n)
            for (int h = 0; h < 2; ++h) _mm256_store_pd(&l.phase[n][v0 + 4 * h], phase[n][h]);
        l.moved[g] = static_cast<uint32_t>(_mm256_movemask_ps(moved));
    }
    // Each voice's blocks: its inputs as the lanes took them, then its values.
    for (int v = 0; v < kModVoices; ++v) {
        ModVoice& voice = bank.voices[v];
        const int g = v / 8, lane = v % 8;
        for (int r = 0; r < (kCheckEachRound ? kModRounds : 1); ++r) {
            uint32_t speeds[3];
            uint64_t decays[4];
            std::memcpy(speeds, voice.d + ModDest::FirstDelayed, sizeof speeds);
            for (int n = 0; n < 4; ++n) std::memcpy(&decays[n], voice.d + ModDest::FirstEnvelope + 4 * n + 1, sizeof(uint64_t));
            bool held = true;
            for (int n = 0; n < 3; ++n) held &= speeds[n] == l.speedKeys[n][v];
            for (int n = 0; n < 4; ++n) held &= decays[n] == l.decayKeys[n][v];
            if (!held) [[unlikely]]
                std::abort();  // the per-voice path would take the block
        }
        for (int r = 0; r < kModRounds; ++r) {
            const float (*values)[8] = l.values[g][r];
            voice.s[0] = values[0][lane];
            voice.s[1] = values[1][lane];
            voice.s[2] = values[2][lane];
            for (int n = 0; n < 4; ++n) voice.s[4 + n] = values[3 + n][lane];
        }
        benchmark::DoNotOptimize(voice.s);
    }
    for (int slot = 0; slot < 12; ++slot) {
        const int v = kModVoices - 4 + slot % 4;
        bank.dsp->lfoSlotPhase[slot] = static_cast<float>(l.phase[slot / 4][v]);
        bank.dsp->lfoSlotTime[slot] = static_cast<float>(bank.dsp->voiceBlockClock);
    }
}

template <bool kCheckEachRound>
void runModulatorLanes(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2")) {
        state.SkipWithError("the lanes need AVX2");
        return;
    }
    {
        // The lanes' decays are the envelopes' own steps: the same levels to the bit.
        ModBank own, lanes;
        runModPerVoice(own);
        runModLanes<kCheckEachRound>(lanes);
        for (int v = 0; v < kModVoices; ++v)
            for (int n = 0; n < 4; ++n)
                if (std::memcmp(&own.voices[v].envelopes[n].level, &lanes.lanes->level[n][v], sizeof(float)) != 0) {
                    state.SkipWithError("the lanes' envelope levels differ from the envelopes'");
                    return;
                }
    }
    timeModulators(state, runModLanes<kCheckEachRound>);
}
BENCHMARK(Modulators_PerVoice);
void Modulators_LanesChecked(benchmark::State& state) { runModulatorLanes<true>(state); }
void Modulators_LanesSteady(benchmark::State& state) { runModulatorLanes<false>(state); }
BENCHMARK(Modulators_LanesChecked);
BENCHMARK(Modulators_LanesSteady);

}  // namespace

BENCHMARK_MAIN();
