// Everything in the engine that depends on the sample rate or is shared by all voices: the
// rate-dependent constants and lookup tables, the scratch a voice uses while it renders one
// 16-sample block, and the timing state the render writes for voices and LFOs.
//
// One per engine. Fields are read directly by the voices and their parts, so they keep the
// plain names the rest of the engine uses; everything is written on the rendering thread
// except setSampleRate, which the host calls while processing is stopped.
#pragma once

#include <cstdint>

// The engine's control block: envelopes, LFOs and per-block oscillator settings step once
// per this many samples.
inline constexpr int kControlBlock = 16;

// Where mip level L of a 256-float wave row lies and how a 32-bit phase addresses it.
struct MipLevel {
    uint8_t indexShift;     // sample index = (phase >> indexShift) & mask
    uint8_t fractionShift;  // kernel row = (phase >> fractionShift) & 255
    uint8_t offset;         // first float of the level in the row
    uint8_t mask;
};
inline constexpr int kMipLevelCount = 7;

// A linear-interpolation pair: value at position b is b * slope + value.
struct SlopeValue {
    float slope;
    float value;
};

// The process-wide tables that do not depend on the sample rate, built once per process
// (thread-safely, on first use) and read-only afterwards.
namespace dsp_tables {
inline constexpr int kNoiseSignCount = 1024;
// +-1e-12 whose signs follow the guard-noise generator seeded with 0xBADC0C0A.
const float* noiseSigns();
}  // namespace dsp_tables

// The sample counter and the clocks taken from it wrap after 2^32 samples (hours into a
// session): their sums are taken in unsigned arithmetic.
inline int32_t counterPlus(int32_t counter, int32_t samples) {
    return static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(samples));
}

struct DspContext {
    DspContext();

    // Host's UI thread, while processing is stopped: every rate-dependent field and table.
    void setSampleRate(float rate);

    // Pitch x in -1..1 (12.978 Hz x 1625.5^x) to 256 x the period in samples, and to the phase
    // increment of a 32-bit phase per sample; position 256 (x = 1) gives the last entry.
    float periodAt(float pitch) const { return lookup(periodTable, pitch); }
    float stepAt(float pitch) const { return lookup(stepTable, pitch); }
    // stepAt for a pitch already in -1..1, whose position (0..256) needs no limits: the
    // oscillators ask every block.
    float stepWithin(float pitch) const {
        const float position = positionOf(pitch);
        return interpolate(stepTable[static_cast<int>(position)], position);
    }
    // A pitch's position in the pitch tables, and a pair's value there: for callers that keep the
    // last pair they read.
    static float positionOf(float pitch) { return 128.0f * pitch + 128.0f; }
    static float interpolate(const SlopeValue& pair, float position) { return position * pair.slope + pair.value; }

    float mipBasePitch = 0.0f;
    // Pitch added to every oscillator: the instrument's tuning, 0 at A = 440 Hz.
    float masterTune = 0.0f;
    MipLevel mipLevels[kMipLevelCount] = {};
    int32_t inputReadPosition = 0;
    float inputHistoryLeft[32] = {};
    float inputHistoryRight[32] = {};
    const float* inputLeft = nullptr;
    const float* inputRight = nullptr;
    float lfoSlotPhase[16] = {};  // shared LFO phase per slot (part + 4 x LFO number)
    int32_t lfoSlotTime[16] = {}; // voiceBlockClock at which the slot's phase was written
    float sampleRate = 44100.0f;
    float periodScale = 0.0f;      // sampleRate x 19.72527652
    float piOverRate = 0.0f;       // pi / sampleRate
    float cutoffOmegaBase = 0.0f;  // 2 pi x 233.0819 Hz (MIDI note 58) / sampleRate
    float rateOver880 = 0.0f;
    float tempo = 120.0f;
    double samplePosition = 0.0;
    // In double: a float stops moving by a block's 16 samples past 2^28 (47 minutes at 96 kHz).
    double voiceBlockPosition = 0.0;
    float samplesPerClock = 0.0f;
    int32_t sampleCounter = 0;
    int32_t voiceBlockClock = 0;
    float rateRatio = 1.0f;    // 44100 / sampleRate
    float integratorLeak = 0.999f;  // the oscillators' leaky integrators per sample: a 7 Hz corner
    float cutoffGlideStep = 0.01f;   // a filter cutoff gap per 44.1 kHz block from which it glides
    float cutoffGlideSpan = 0.0f;    // blocks in a 44.1 kHz block, less one
    float cutoffGlideShare = 0.05f;  // share of the way a gliding cutoff goes per block
    // A note's filter blocks that end within its first 16 samples at 44.1 kHz: their cutoffs
    // take their targets at once, so a fast filter envelope's first steps are not glided.
    int32_t directCutoffBlocks = 1;
    // Above 44.1 kHz, the share of the next block still within those 16 samples, and the share
    // of the way its cutoff glides over the rest of it.
    float directCutoffRest = 0.0f;
    float directCutoffShare = 0.0f;
    float combDcRetention = 0.997f;  // the positive comb's direct-current filter per sample: 21 Hz
    // How much later than their time the pulse and sub-oscillator steps are placed, 1/256 sample:
    // above 44.1 kHz their latency lasts as long as at 44.1 kHz, so they keep their phase against
    // the other oscillators.
    uint32_t stepDelay = 0;
    static constexpr int kFilterWarpPoints = 64;
    float filterWarp[kFilterWarpPoints + 1] = {};  // the voice filters' frequency scale (VoiceFilter)
    // The low and band passes' top-octave shaping (VoiceFilter): tap spacing in samples (0: none,
    // at 44.1 kHz and below) and the rate's constants it is designed from.
    int32_t filterTopSpacing = 0;
    float filterTopShape[5] = {};
    static constexpr int kSmoothedDestinations = 64;  // a voice's destinations, padded
    float destinationSmoothing[kSmoothedDestinations] = {};  // share of the way to the target per block
    float attackScale = 0.0f;  // rateRatio x 0.72562402
    int32_t syncOffsets[kControlBlock] = {};  // 0 none, else 1 + sub-sample position (1/65536)
    int32_t syncCount = 0;
    double lfoRates[256] = {};       // LFO phase increment per 16-sample block, by speed index
    double lfoTempoRates[128] = {};  // tempo-synchronised LFO period, by speed index
    float mixBuses[2][kControlBlock] = {};  // the voice mixer's output: filter 1 and filter 2 inputs
    float envelopeRetention[128] = {};      // per-block retention of an exponential segment
    float envelopeCoefficient[128] = {};    // 1 - the retention
    SlopeValue periodTable[257] = {};
    SlopeValue stepTable[257] = {};

private:
    static float lookup(const SlopeValue (&table)[257], float pitch) {
        const float position = positionOf(pitch);
        const int index = static_cast<int>(position);
        return interpolate(table[index < 0 ? 0 : index > 256 ? 256 : index], position);
    }
    void buildLfoTables(float rate);
    void buildEnvelopeTables(float rate);
    void buildPitchTables();
};
