// The multimode filter of a voice (two per voice) and of the overdrive (one per channel):
// state-variable low-, band- and high-pass, a notch, each as 12 dB or 24 dB, and two combs.
//
// A plain DSP record: the voice sets the modulation fields directly and calls process() once
// per 16-sample block; everything runs on the rendering thread.
#pragma once

#include <cstdint>
#include <memory>

struct DspContext;

struct alignas(64) VoiceFilter {
    // mode values
    static constexpr uint64_t kBypass = 0;
    static constexpr uint64_t kLowPass = 1;
    static constexpr uint64_t kBandPass = 2;
    static constexpr uint64_t kHighPass = 3;
    static constexpr uint64_t kNotch = 4;
    static constexpr uint64_t kComb = 5;
    static constexpr uint64_t kCombAlt = 6;  // type bytes 10 and 11
    static constexpr uint64_t kAllPass = 8;  // a coefficient set no type reaches

    static constexpr int kDelaySize = 4096;
    static constexpr int kTypeCount = 10;  // "24dB LP" .. "Comb-" as the type parameters show them

    // A one-pole-pair record: coefficients, then the last two inputs and outputs. T is a float,
    // or a vector of floats with one filter per lane.
    template <class T>
    struct BiquadOf {
        T a1{}, a2{}, b0{}, b1{}, b2{};
        T x1{}, x2{}, y1{}, y2{};
    };
    using Biquad = BiquadOf<float>;

    // Filters run side by side in lanes, up to this many at once. One vector of lanes waits on
    // the latency of each sample's feedback; several vectors in one pass keep the processor busy.
    static constexpr int kLanes = 32;

    // With a comb line of its own.
    VoiceFilter();
    // The comb reads and writes line (kDelaySize floats), which the caller keeps; null until
    // setDelayLine gives one. A voice's filters share one block of lines that stays untouched
    // until a comb plays.
    explicit VoiceFilter(float* line) : delay(line) {}

    // Constructor thread, before the first init.
    void setDelayLine(float* line) { delay = line; }
    void setDspContext(const DspContext* context) { dsp = context; }
    // Voice start (or the overdrive's set-up): typeByte points at the part's type byte, the
    // active switch is the byte before it. Clears every state.
    void init(const uint8_t* typeByte);
    // Output gain of the coefficient sets; the next block recomputes them.
    void setGain(float x);
    // One 16-sample block; control = {cutoff, resonance, modulation amount}, clamped in place.
    // input and output may be the same buffer.
    void process(const float* input, float* output, float* control);
    // count samples in place, without modulation; a comb passes the signal unchanged.
    void processCount(const float* input, float* output, float* control, int32_t count);

    // process() in two steps, so that the filters of several voices can run their blocks side by
    // side. startBlock updates the coefficients and says whether the block runs the plain
    // state-variable stages: then runLanes (or runBlock) does the block, else finishBlock.
    bool startBlock(float* control);
    // The block of a filter that startBlock took, on its own.
    void runBlock(const float* input, float* output) { runStateVariable(input, output, 16); }
    // The block of a filter that startBlock did not take (modulated, comb, bypass); modulation
    // is the cutoff modulation source over the block, read with modStride.
    void finishBlock(const float* input, float* output, float* control, const float* modulation);
    // Which filters may share runLanes: equal keys run the same stages.
    uint32_t laneKey() const { return static_cast<uint32_t>(mode) * 2u + (steep ? 1u : 0u); }
    // One block of count (2..kLanes) filters whose startBlock took the block and whose lane keys
    // are equal, in place in buffers[j]; each computes exactly what runBlock would.
    static void runLanes(VoiceFilter* const* filters, float* const* buffers, int count);
    // runLanes without AVX, up to four SSE vectors a pass: what runLanes does where the processor
    // has no AVX.
    static void runLanesPortable(VoiceFilter* const* filters, float* const* buffers, int count);

    // The top-octave shaping's taps (five) and whether it is on; any thread that runs the filter.
    const float* topTaps() const { return topTaps_; }
    bool topOn() const { return topOn_; }
    // Its history (4 kMaxTopSpacing inputs, the last at the end), for a lane set that keeps it.
    float* topHistory() { return topHistory_; }
    const float* topHistory() const { return topHistory_; }

    // Audio thread: whether startBlock takes this filter's blocks (fixed from init to the next init).
    bool takesBlocks() const { return mode >= kLowPass && mode <= kNotch && !(modOn && modSource != nullptr); }

    // runLanes over several blocks in a row by the same filters: their states stay in the set's
    // rows from one block to the next, and a filter's coefficients are only gathered again when
    // they moved. Audio thread: fill filters and count (2..kLanes filters that take their blocks,
    // with equal lane keys), then packLanes, then per block each filter's startBlock and
    // runLaneSet, then unpackLanes, which puts the states back into the filters.
    struct LaneSet {
        static constexpr int kStateRows = 12;
        static constexpr int kCoefficientRows = 18;  // the last five: the top-octave shaping's taps
        static constexpr int kTopRows = 32;          // the shaping's history, 4 kMaxTopSpacing
        static constexpr int kBlockRows = 16;
        // Rows of a float per lane, eight lanes a group, whose rows lie apart from the other
        // groups': a set of eight filters or fewer fills the lines it touches.
        static constexpr int kGroup = 8;
        alignas(32) float state[kLanes / kGroup][kStateRows][kGroup];
        alignas(32) float coefficients[kLanes / kGroup][kCoefficientRows][kGroup];
        // The lanes' top-octave shaping reads their inputs sample-major: the last kTopRows inputs,
        // then the block's, in rows taken in turn from topBase on, so that a block writes its own
        // rows and moves none.
        alignas(32) float topInputs[kLanes / kGroup][kTopRows + kBlockRows][kGroup];
        int topBase = 0;  // the row of the oldest input
        int32_t topOn[kLanes];  // -1 where the lane's filter shapes its top octave, else 0
        VoiceFilter* filters[kLanes];
        int count = 0;
        int topLanes = 0;    // filters that shape their top octave
        int chunk = kLanes;  // filters a pass (16: SSE passes); lanes past a pass's filters copy its first
        bool fresh = true;   // no coefficients gathered yet
        bool sixteen = false;  // more than eight filters run in AVX-512 vectors of sixteen lanes
    };
    // The passes a set runs: the widest the processor has, AVX's vectors of eight lanes at most,
    // or the ones runLanesPortable makes, whatever the processor has.
    enum class LanePasses : uint8_t { widest, avx, portable };
    static void packLanes(LaneSet& set, LanePasses passes = LanePasses::widest);
    // startBlock of count filters of one lane key that all take their blocks (a lane set's):
    // the same coefficients, the designs' matches to the rate worked out side by side in the
    // vectors passes names. Audio thread.
    static void startLaneBlocks(VoiceFilter* const* filters, float* const* controls, int count,
                                LanePasses passes = LanePasses::widest);
    static void runLaneSet(LaneSet& set, float* const* buffers);
    // runLaneSet of two sets (other filters, other buffers) at once: sets of one pass each (eight
    // filters or fewer, or both more than eight in AVX-512 passes of as many vectors) take their
    // samples in turn, which overlaps their feedback latencies. Audio thread.
    static void runLaneSets(LaneSet& a, float* const* buffersA, LaneSet& b, float* const* buffersB);
    // Which sets runLaneSets takes in turn: two of one turn width (1 to kTurnWidths - 1); 0 for a
    // set it runs alone. Audio thread.
    static constexpr int kTurnWidths = 4;
    static int turnWidth(const LaneSet& set);
    static void unpackLanes(LaneSet& set);
    // A set kept from one host block to the next changes a lane at a time. Audio thread.
    // joinLaneSet adds a filter (equal lane key, takes its blocks) as the last lane; an empty set
    // is packed afresh. leaveLaneSet takes lane j out, its state put back into the filter unless
    // the filter has been started afresh since it joined; the last lane moves into its place.
    static void joinLaneSet(LaneSet& set, VoiceFilter& filter);
    static void leaveLaneSet(LaneSet& set, int j, bool keepState);
    // A lane whose voice has no block in a round sits the set's run out: parkLane, before the run,
    // takes the lane's state into its filter; resumeLane, after it, puts it back as the run left
    // the set, so that the filter goes on as though the round had not been. Audio thread.
    static void parkLane(LaneSet& set, int j);
    static void resumeLane(LaneSet& set, int j);

    // Editor thread: log10 of the magnitude response of a filter type at 44.1 kHz for the
    // filter curve, at count angles on a log scale (about 5 Hz to 10 kHz); combs on a linear
    // scale over the comb's period. cutoffValue is the cutoff parameter (0..1), resonance the
    // resonance curve's value for the resonance byte.
    static void getFilterResponse(int32_t type, float cutoffValue, float resonance, float* output, int32_t count);

    // Host's thread that sets the rate: the frequency scale from the programs' 44.1 kHz response
    // to the rate's, at points + 1 steps of the frequency's tangent up to where it stays fixed.
    static void buildWarpTable(float rate, float* table, int points);
    // Host's thread that sets the rate: the tap spacing and the five constants of the shaping that
    // gives the low and band passes the reference's fall towards its Nyquist frequency (spacing 0
    // at 44.1 kHz and below).
    static constexpr int kMaxTopSpacing = 8;
    static void buildTopShape(float rate, int32_t& spacing, float* shape);

    int32_t index = 0;  // 1 for a voice's filter 1, 0 for filter 2
    uint64_t mode = kBypass;
    bool steep = false;  // 24 dB form; "Comb+" for the combs
    bool firstUpdate = true;
    bool coefficientsMoved = true;  // the last startBlock computed new coefficients
    int32_t directUpdates = 0;  // updates left in which the cutoff takes its target without a glide
    float cutoff = 0.0f;  // control values of the last coefficient update
    float resonance = 0.0f;
    float l = 0.0f;  // 2 sin(F)
    float inputGain = 0.0f;  // the band pass's and high pass's input scale (their numerators)
    float half = 0.0f;
    float gain = 1.0f;
    const float* modSource = nullptr;  // cutoff modulation source
    int32_t modStride = 0;             // 1 for an audio buffer, 0 for one control value
    Biquad biquad;
    Biquad secondStage;
    bool modOn = false;
    float low = 0.0f, band = 0.0f;
    float low2 = 0.0f, band2 = 0.0f;
    float* delay = nullptr;  // the comb's line, kDelaySize floats
    float feedbackState = 0.0f;
    float dcState = 0.0f;
    int32_t writeIndex = 0;
    const DspContext* dsp = nullptr;
    float damping = 0.0f;

private:
    std::unique_ptr<float[]> ownDelay_;
    float topTaps_[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool topOn_ = false;  // a low or band pass above 44.1 kHz (fixed from init to the next init)
    float topCutoff_ = 0.0f;  // the cutoff and resonance the taps were designed for
    float topResonance_ = 0.0f;
    float glideTarget_ = 0.0f;  // the cutoff's target at the last update
    float referenceCutoff_ = 8.0f;  // the cutoff referenceL_ was worked out for (8: none)
    float referenceL_ = 0.0f;       // l at the reference rate
    // Last: a filter whose blocks run in a lane set keeps this history there.
    float topHistory_[4 * kMaxTopSpacing] = {};  // the last inputs the top-octave shaping reads

    // Audio thread, at each coefficient update: taps that pass the input unchanged, or those that
    // give the reference's top octave for the reference's l and m and the update's warp.
    void plainTop();
    void designTop(float referenceL, float referenceM, float warp);

    // Audio thread: whether the blocks go through the shaping, and the shaping itself of count
    // inputs (in place allowed), of one filter or of each filter of a lane pass.
    bool shapesTop() const;
    void shapeTop(const float* input, float* output, int32_t count);
    static void shapeLanes(VoiceFilter* const* filters, float* const* buffers, int count);

    void updateCoefficients(float* control);
    // The coefficients for a moved cutoff c and resonance r, out of line so that an update that
    // moves nothing saves no registers.
    [[gnu::noinline]] void designCoefficients(float c, float r, int32_t direct, float previousTarget);
    friend struct VoiceFilterDesign;  // the design's steps, built per mode and instruction set
    // Audio thread: designTop's work, which it builds per instruction set.
    void designTopWith(float referenceL, float referenceM, float warp);
    friend struct VoiceFilterTopDesign;
    // The first stage and, for the 24 dB forms, the second.
    void runStateVariable(const float* input, float* output, int32_t count);
    template <uint64_t Mode, bool Steep>
    void runStages(const float* input, float* output, int32_t count);
    void runModulated(const float* input, float* output, float amount, const float* source);
    void runComb(const float* input, float* output, float* control);
    template <class Read>
    void runCombLoop(const float* input, float* output, float loss, Read read);
};
