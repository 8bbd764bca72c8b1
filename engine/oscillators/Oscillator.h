// One oscillator of a voice: renders 16-sample blocks of a band-limited pulse, a saw, triangle
// or sine from the base waves, or one of the 68 wavetables.
//
// Pitch is a float x in -1..1 (12.978 Hz x 1625.5^x). Phases are 32-bit fixed point; the pulse
// keeps its own clock in 1/256 sample and places band-limited steps at exact times. Any shape
// can be frequency-modulated by a signal of the voice, follow the hard-sync events of another
// oscillator through the DspContext's syncOffsets / syncCount, and carry a square
// sub-oscillator one to six octaves down. The voice sets the fields it owns directly on the
// audio thread (fmSource, fmStride, syncToOther, leadsSync); everything else belongs to the render.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/oscillators/PulseSteps.h"
#include "engine/oscillators/WavetableKernel.h"
#include "engine/voice/DspContext.h"

// Shape codes: 0 off, 1 pulse, 2 saw, 3 triangle, 4 sine, 5..72 wavetables 0..67.
inline constexpr uint8_t kShapeOff = 0;
inline constexpr uint8_t kShapePulse = 1;
inline constexpr uint8_t kShapeSaw = 2;
inline constexpr uint8_t kShapeTriangle = 3;
inline constexpr uint8_t kShapeSine = 4;
inline constexpr uint8_t kShapeFirstWavetable = 5;
inline constexpr uint8_t kShapeLastWavetable = 72;

// Per-block inputs: pitch (-1..1), FM amount (>= 0), and the pulse width (0..1) or the
// wavetable position (-1..1).
struct OscInput {
    float pitch;
    float fmAmount;
    float wave;
};

// Sub-oscillator of oscillators 1 and 2: octave value s (octaves below = trunc(4 s + 0.5) + 1,
// limited to 1..6) and level 0..1.
struct SubInput {
    float octave;
    float level;
};

struct alignas(64) Oscillator {
    Oscillator();

    // Thread that builds the engine: the engine's context, for tables and the sync scratch.
    void setDspContext(DspContext* context) { dsp = context; }
    // Audio thread, at note start: shape code and "Limit Wavetable" (waves above 60 unused).
    void setShape(uint8_t code, bool limit);
    // Audio or parameter thread: brilliance 0..1.
    void setBrilliance(float v);
    // Audio thread, before the first block of a note: pulse timing and the start phase
    // (0 free running, 1..127 a fixed phase).
    void prepare(float wave, float pitch, uint8_t startPhase);
    // Audio thread, between the notes of a free-running oscillator: moves it on by `samples`
    // (back when negative) as if it had run that much longer at this pitch. The sub starts
    // afresh with each note.
    void shiftTime(double samples, float pitch);
    // Audio thread: writes one block of 16 samples; sub is null for oscillator 3. The input comes
    // in registers: the caller has just worked it out, and a load of it through memory would wait
    // for the caller's stores.
    void render(float* out, OscInput input, const SubInput* sub);

    // Any thread: the block saw, triangle and sine render from a 2049-sample base wave: 16
    // samples at the phases after `phase`, `step` apart, with brilliance's share b, `last` the
    // sample before the block; returns the block's last sample before brilliance. Four samples a
    // step, or where `wide` eight if the processor has AVX2, with the same results.
    static float baseWaveBlock(float* out, const float* wave, uint32_t phase, uint32_t step, float last, float b,
                               bool wide);
    // Any thread: adds to a ring of kStepRing samples, from `first` on and past its end from its
    // start, what band-limits jumps of the value or its derivatives (`orders` of them: 1, 2 or
    // 4, from derivative `order` on, of sizes `jumps`) `since` (0..1) samples before the
    // ring's sample first + pulse_steps::kRestartTap: each tap between the table's two rows
    // around `since`, summed order by order. Four taps a step, or where `wide` eight if the
    // processor has AVX, with the same results.
    static void addCorrection(float* ring, uint32_t first, float since, int order, int orders, const float* jumps,
                              bool wide);
    // Any thread: adds to a ring of kStepRing samples, from `first` on and past its end from its
    // start, the exact band-limited starts of `count` (1 to kTopPartials) partials J e^(i w t) a
    // restart `since` (0..1) samples before the ring's sample first + pulse_steps::kRestartTap
    // makes: partial n of jump jr[n] + i ji[n], between the partial table's frequencies
    // frequencies[n] and the next (which weighs v[n]), summed tap by tap. Four taps a step, or
    // where `wide` eight if the processor has AVX, with the same results.
    static void addPartials(float* ring, uint32_t first, float since, int count, const int* frequencies,
                            const float* v, const float* jr, const float* ji, bool wide);

    // The fields a block of a table or wavetable shape reads come first, in two cache lines;
    // the pulse's and the sub's own state follows.
    const float* fmSource = nullptr;  // modulating signal of the current block, or null
    int32_t fmStride = 0;             // 1: fmSource is 16 samples; 0: one value for the block
    uint8_t shape = kShapeOff;
    uint8_t syncToOther = 0;          // 1: restart at the sync events of the block
    uint8_t leadsSync = 1;            // 0: no oscillator follows this one, which then marks no sync events
    // Saw, triangle and sine without FM: the level and phase step of the last block's pitch
    // (known until the shape or the rate changes).
    bool tableLookupKnown_ = false;
    uint32_t phase = 0;               // table and wavetable shapes: 2^32 = one cycle
    float lastSample = 0.0f;          // saw, triangle, sine: previous output before brilliance
    const float* const* tablePointers = nullptr;  // saw, triangle, sine: 128 level pointers, set with the shape
    uint32_t tablePitchBits_ = 0;
    uint32_t cachedRateBits_ = 0;     // the rate the table lookup and the step pair below are for
    const float* tableWave_ = nullptr;
    uint32_t tableStep_ = 0;
    // The step table's pair and the mip level of the last block's pitch, which nearly every block
    // shares: kept here, the step and the level do not wait on loads whose addresses wait on the
    // pitch. stepIndex_ -1 and mipBase_ NaN hold none.
    int16_t stepIndex_ = -1;
    int16_t maxWave = 63;             // highest wave used: 63, or 60 when limited
    const float* wavetable = nullptr;             // wavetable shapes: wave 0 of the table, set with the shape
    // The common wavetable block's waves, handed to the kernel from here rather than from a copy
    // on the stack.
    wavetable_kernel::LevelWaves waves_ = {};
    const wavetable_kernel::Row* kernelRows = nullptr;  // wavetable_kernel::rows()
    float subLevel = 0.0f;
    float brillianceGain = 0.0f;  // the share of the sample-to-sample difference added
    uint32_t brillianceThreshold = 0;  // wavetables below this step read the raw samples
    float stepSlope_ = 0.0f;
    float stepValue_ = 0.0f;
    float mipBase_ = std::numeric_limits<float>::quiet_NaN();  // the cached level's octave
    DspContext* dsp = nullptr;
    float brilliance = 0.0f;
    float brillianceRatio = 0.0f;      // the rate ratio brillianceGain and the threshold were worked out at
    uint32_t nextEdgeSample = 0;      // pulse: nextEdge with the low 8 bits cleared
    uint32_t nextEdge = 0;            // pulse: time of the next step, 1/256 sample
    uint32_t dutyEdge = 0;            // pulse: rising step of the current period
    uint32_t periodEnd = 0;           // pulse: end of the current period
    int32_t edgeSign = 0;             // pulse: +1 next step rises, -1 it falls at periodEnd
    float period = 0.0f;              // pulse: current period, 256 x samples
    float integrator = 0.0f;          // pulse: leaky integrator
    float fmAccumulator = 0.0f;       // pulse: FM accumulated since the period started
    uint32_t clock = 0;               // pulse: block start, 1/256 sample; +4096 per block
    uint32_t edgeFraction_ = 0;       // pulse following sync: its steps' time past the ticks, 1/65536 sample
    int32_t subCountdown = 0;         // cycles until the next sub step
    int32_t subOctave = 0;            // 0..5: the sub steps every 2^subOctave cycles
    int32_t subSign = 0;              // sign of the next sub step
    // A block, the steps' delay at the highest rates and the longest step after its last sample.
    static constexpr int kStepRing = 128;
    int32_t subRingPosition = 0;      // start of the current block in subRing
    float subIntegrator = 0.0f;
    int32_t stepRingPosition = 0;           // start of the current block in stepRing
    bool ringsHoldSteps = false;            // a step went into a ring since they were last cleared
    // Last, so that the fields every block reads share a few cache lines: only the pulse and the
    // sub touch these.
    float subRing[kStepRing] = {};    // sub band-limited step increments
    // The pulse's band-limited step increments; for the other shapes while they follow sync, their
    // output delayed by the steps' latency, with what band-limits each restart's jumps (and the
    // synced saw's and triangle's own jumps and corners).
    float stepRing[kStepRing] = {};
    float delayedLast_ = 0.0f;  // saw, triangle, sine following sync: the last delayed sample, for brilliance

    // The one or two waves a wavetable block reads, with their weights: what the kernel's level
    // block takes, so the common block hands them over as they are.
    using WavetableBlock = wavetable_kernel::LevelWaves;

    // A partial of a synced wavetable's waves that its restarts start afresh exactly: harmonic k of
    // amplitude re + i im, the partial table's rows at the frequency below it (the next weighing
    // v), and what a restart's five reads around it measure of its derivatives: orders 1 to 3 are
    // i a1, a2 and i a3 times the partial there.
    struct TopPartial {
        uint32_t harmonic;
        float re;
        float im;
        const pulse_steps::PartialRows* rows;
        float v;
        float a1;
        float a2;
        float a3;
    };
    static constexpr int kTopPartials = 2;
    // The strongest of them for a block's waves, level and pitch.
    struct TopPartials {
        const float* first = nullptr;
        const float* second = nullptr;
        float firstWeight = 0.0f;
        float upperWeight = 0.0f;
        int32_t level = -1;
        uint32_t step = 0;
        int32_t count = 0;
        TopPartial partials[kTopPartials] = {};
    };
    TopPartials topPartials_;  // the last synced wavetable block's with restarts

private:
    // Whether the ends of this block's cycles matter: a sub steps on them, or another oscillator
    // follows them.
    bool cyclesHeard() const { return subLevel > 0.0f || (leadsSync != 0 && syncToOther == 0); }
    void renderPulse(float* out, OscInput input);
    template <bool kFm, bool kSync>
    void renderPulseEdges(float* out, float periodNow, float duty, float fmScale);
    void placeNextStep(uint32_t t, float periodNow, float duty, bool fm);
    void startPeriod(uint32_t start, float periodNow, float duty, bool fm);
    void checkCachedRate(uint32_t rateBits);
    uint32_t stepOf(float x);
    wavetable_kernel::MipBlend mipBlendOf(float x);
    void lookUpTable(float x, float pitch);
    void renderTable(float* out, OscInput input, float b);
    void renderTableModulated(float* out, OscInput input, float b);
    template <uint8_t kShape>
    void plainSyncedPhases(uint32_t step, bool sync, const float* wave, uint32_t* phases);
    bool syncedLinesBlock(float* out, OscInput input);
    bool wavetableWindowBlock(float* out, OscInput input);
    void renderWavetable(float* out, OscInput input);
    bool wavetableRestarts(float* out, const wavetable_kernel::LevelWaves& waves, const wavetable_kernel::MipBlend& blend,
                           uint32_t step);
    const TopPartials& topPartials(const WavetableBlock& waves, const wavetable_kernel::MipBlend& blend, uint32_t step,
                                   uint32_t spacing, float scale);
    bool renderKernelWindow(float* out, const wavetable_kernel::MipBlend& blend, uint32_t step);
    void cycleEnded(uint32_t fineTime);  // in 1/65536 sample from the block's start
    void addStep(uint32_t time, int32_t sign);
    int syncDelay() const;
    template <class Value>
    void restart(int i, int32_t event, uint32_t from, uint32_t to, uint32_t step, uint32_t spacing, const Value& value);
    void addJumps(int i, float since, const float (&jumps)[pulse_steps::kOrders], int orders = 0);
    void addJump(int i, float since, int order, float size);
    uint32_t jumpTaps(int i) const;  // the ring's first tap of a jump in sample i
    void delaySynced(float* out);
    template <class Plain>
    void delayBlock(float* out, const Plain& plain);
    void mixSub(float* out);
};
