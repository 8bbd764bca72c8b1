// One note of one part: three oscillators, noise, ring modulation, a five-input mixer, two
// filters with drive, four envelopes, three LFOs, modifiers, a modulation matrix, glide and a
// unison position. Control values are computed once per 16-sample block; host ranges of any
// length are served from those blocks.
//
// The engine owns a pool of voices and reads and writes the public fields below directly
// (allocation, stealing, controllers); everything else goes through the operations.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/modulators/Envelope.h"
#include "engine/modulators/Lfo.h"
#include "engine/oscillators/Oscillator.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/RingModulator.h"
#include "engine/voice/VoiceDrive.h"
#include "engine/voice/VoiceFilter.h"
#include "parameters/ParameterTables.h"

struct DspContext;
struct ModulatorLanes;

// One 16-sample block of a voice from its mixer on: what the filters, drives and amplifier of
// the block need, so that they can run after the voice has gone on to its next blocks, side
// by side with other voices' (VoiceBatch).
struct VoiceBlock {
    float bus[2][kControlBlock];         // filter 1 and 2 inputs, filtered in place; then the
                                         // amplified left and right output (fewer lines to touch)
    float modulation[2][kControlBlock];  // each filter's cutoff modulation over the block
    float control[2][3];                 // each filter's cutoff, resonance, modulation amount
    float drive[2];
    float ampStart, ampStep;             // the amplifier's gain ramp
    float gains[4];                      // filter 2 left, right; filter 1 left, right (parallel)
    float level1;                        // filter 1 into filter 2 (serial)
    bool serial;
};

// What a voice works out from its part's values alone, before the key, the velocity and the
// voice's own state enter: the same for every voice of the part, so the engine works it out once
// per change of the part's values rather than at each note.
struct PartTerms {
    // Audio thread (the engine, or a voice without the engine's terms): from the part's 501 byte
    // values and values.
    void compute(const uint8_t* bytes, const float* values);

    // A matrix slot or fixed routing that can act.
    struct Routing {
        uint8_t source;
        uint8_t destination;
        int8_t offsetSlot;  // 0..3: the amount moves with that slot's offset; -1 fixed
        float amount;
    };
    static constexpr int kMaxRoutings = 16 + 9;
    static constexpr int kPaddedDestinations = 64;  // whole vectors; the padding stays 0
    float targets[kPaddedDestinations] = {};  // destination targets; the LFO speeds without keytrack
    float lfoKeytrack[3] = {};                 // each LFO speed's share of the key offset
    Routing routings[kMaxRoutings] = {};
    int32_t routingCount = 0;
    bool readsModifiers = false;               // a routing reads a modifier's result
    uint64_t sourcesRead = 0;                  // the sources the routings read, one bit each
    float pitchBase[3] = {};
    float pitchBendScale[3] = {};
    float pitchKeytrack[3] = {};
    float velocityAmount = 0.0f;               // the volume's velocity amount, -1..1
    bool filterEnvelopeOn[2] = {};
    float filterEnvelopeAmount[2] = {};        // each filter's envelope amount, and its velocity share
    float filterEnvelopeVelocity[2] = {};
    float cutoffKeytrack[2] = {};              // each filter's cutoff share of the key offset
    float brilliance[3] = {};
    Envelope::AttackPower attackPowers[4];     // each envelope's attack at its unmodulated time
    uint32_t generation = 0;                   // the engine's stamp of this working-out; 0 none
};

class alignas(64) Voice {
public:
    static constexpr int kSourceCount = 39;
    static constexpr int kDestinationCount = 58;
    static constexpr int kEnvelopeCount = 4;
    // envelopes[]: 0 filter envelope, 1 amplifier envelope, 2 envelope 3, 3 envelope 4.
    static constexpr int kAmpEnvelope = 1;

    Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Engine constructor thread: the engine's context and its per-instance shared state,
    // handed to every part of the voice. Called once, before the first note. combLines holds
    // kCombLineFloats floats for the comb filters, kept by the caller; without it the voice
    // makes lines of its own.
    void setDspContext(DspContext* dsp, EngineShared* shared, float* combLines = nullptr);
    static constexpr int kCombLineFloats = 2 * VoiceFilter::kDelaySize;

    // Audio thread (note dispatch): starts the voice. message = {status, key, velocity, -};
    // bytes and values are the part's 501 byte values and values (value / 128); controllers
    // are the part's 39 controller values, indexed like the modulation sources.
    // terms: the part's terms from these values (PartTerms::compute), or null for the voice to
    // work them out.
    void noteOn(const uint8_t* message, const uint8_t* bytes, const float* values, float glideStart,
                const float* controllers, int noteCounter, const PartTerms* terms = nullptr);
    // Audio thread: legato change of the key of a sounding voice; terms as for noteOn.
    void retrigger(const uint8_t* message, int noteCounter, const PartTerms* terms = nullptr);
    // Audio thread: release with release velocity message[2] / 128.
    void noteOff(const uint8_t* message);
    // Audio thread: release with release velocity velocityByte / 128 (64 from all-notes-off).
    void releaseAll(int velocityByte);
    // Audio thread: unison voice i of n (position 2i/(n-1) - 1 when n > 1).
    void setUnisonPosition(int i, int n);
    // Audio thread (the engine hands parameter changes over to it): re-read the part's values.
    void parametersChanged();
    // Audio thread: the same, from the part's terms worked out from the values.
    void parametersChanged(const PartTerms& terms);
    // Audio thread: adds count samples of the voice's output to the two buffers.
    void render(float* left, float* right, uint32_t count);

    // render() in steps, for the engine's batches. Audio thread. prepareBlocks runs the blocks
    // that start within the next count samples up to their filters (all of them, or up to the
    // voice's end) and returns how many; each block then goes through its filters (the filter's
    // own steps, or VoiceFilter::runLanes), afterFirstFilter after filter 1, finishBlock after
    // filter 2; emitBlocks adds the count samples to the buffers.
    uint32_t prepareBlocks(uint32_t count, VoiceBlock* blocks);
    // Audio thread: the blocks prepareBlocks(count, ...) prepares of a voice that sounds on through them.
    uint32_t blocksWithin(uint32_t count) const {
        const auto first = static_cast<uint32_t>(kControlBlock - blockPos_);
        return first < count ? (count - first + kControlBlock - 1) / kControlBlock : 0;
    }
    // Audio thread: true, with their states, when the voice's next blocks within count samples
    // (blocks of them) step its envelopes as steady decays and its LFOs as free runs: inputs that
    // nothing can move over those blocks. Then the batch may step them in lanes beside other
    // voices' (ModulatorLanes) and hand the voice its values with takeModulatorLanes.
    bool steadyModulators(uint32_t count, Envelope::SteadyDecay* decays, Lfo::FreeRun* runs, uint32_t& blocks) const;
    // Audio thread: the voice's envelopes and LFOs take where `lane` of the lanes leaves them, and
    // its next prepareBlocks takes their values from the lanes (which stay in place until then).
    void takeModulatorLanes(const ModulatorLanes& lanes, int lane);
    VoiceFilter& filter(int n) { return filters_[n]; }
    // Starts filter n's block; true when it is left to VoiceFilter::runLanes or runBlock on
    // block.bus[n], else the filter has done its block here.
    bool startFilter(int n, VoiceBlock& block);
    void afterFirstFilter(VoiceBlock& block);
    // Audio thread: filter n's drive on its 16 samples x at this amount (0: off); match keeps the
    // path for the delay that matches a drive at twice the rate.
    DriveBlock driveStage(int n, float* x, float amount, bool match) {
        return match ? matchedDriveStage(n, x, amount) : applyDriveStage(n, x, amount);
    }
    // Audio thread: whether filter n's drive runs at twice the rate in this block.
    bool driveStageRuns(int n, const VoiceBlock& block) const;
    void finishBlock(VoiceBlock& block);
    void emitBlocks(float* left, float* right, uint32_t count, const VoiceBlock* blocks, uint32_t blockCount);

    // Audio thread: the frequency-modulation source for an "Osc n FM Source" / "Fn FM Source"
    // choice: null for none, a 16-sample buffer for 1..4, one control value for 5..11.
    const float* getModulationSourceBuffer(int index) const;

    // Audio thread: the stealing priority, lower is taken first; 0 for a free voice.
    float priority() const { return active != 0 ? envelopes[kAmpEnvelope].getPriority() : 0.0f; }
    // Audio thread: the voice limit's fast fade (ends the voice within about ten blocks).
    void startFastFade();
    // Audio thread: a straight fade to silence over `blocks` blocks that ends the voice.
    void startFadeOut(int32_t blocks);

    // Any thread: the amplifier over a prepared block, in place (its gain ramp and pans take
    // the filters' outputs to the left and right output): four samples a step, or where `wide`
    // eight if the processor has AVX, with the same results.
    static void amplify(VoiceBlock& block, bool wide);
    // Any thread: n blocks' outputs added to left and right, one block after another; eight
    // samples a step where `wide` and the processor has AVX, else four, with the same results.
    static void addBlocks(float* left, float* right, const VoiceBlock* blocks, uint32_t n, bool wide);

    // Read and written directly by the engine.
    const float* values = nullptr;   // the part's values, value / 128; identifies the part's array
    const uint8_t* bytes = nullptr;  // the part's byte values
    int32_t active = 0;              // 0 free, else the amplifier envelope's stage (6 after a start)
    float pitch = 0.0f;              // current glided key pitch, key / 128
    float unisonPosition = 0.0f;     // -1..1, 0 without unison
    int32_t keyChannel = -1;         // key x 256 + part; -1 once ended
    uint8_t key = 0;
    uint8_t velocity = 0;
    uint8_t part = 255;              // 0..3; 255 once ended
    uint8_t started = 0;             // set by a start, cleared after the first block
    int32_t noteCounter = 0;         // the part's note counter at the start, 0..31
    float sources[kSourceCount] = {};  // modulation sources; the dispatch sets 13..23 live
    // The last sample the voice added to each output: where its sound stands when a new note
    // takes the voice, so the engine can let it down gently.
    float lastOutput[2] = {};
    Envelope envelopes[kEnvelopeCount];
    // Where the engine's batch keeps each filter's state between host blocks (set x lanes +
    // lane), -1 while the filter holds its own. Written by VoiceBatch alone.
    int16_t laneSlot[2] = {-1, -1};

private:
    static constexpr int kOscCount = 3;
    static constexpr int kLfoCount = 3;

    float v(int row) const { return values[row]; }
    uint8_t b(int row) const { return bytes[row]; }
    float bipolar(int row) const { return bytes[row] == 127 ? 1.0f : 2.0f * values[row] - 1.0f; }

    bool prepareBlock(VoiceBlock& block);
    bool renderBlock(VoiceBlock& block);
    void runGlide();
    // From the first step on (the steps taken before in the same catch-up).
    void stepClockEnvelope(double until, bool atUntil, int first = 0);
    void endOscillatorRun(bool stolen);
    double elapsedSamples() const;  // since the note start
    void moveGlide();  // one 44.1 kHz block's move
    void updateParameters(const PartTerms* terms);
    void updateParameters(const PartTerms& terms);
    void updateNoteTerms(const PartTerms& terms);  // after the parameters, the key or the velocity change
    void updateKeyTerms(const PartTerms& terms);   // a new key and velocity with the terms taken already
    void setNoteCounterSources(int counter);
    void startLfos();
    void startFilters();
    void controlStep();
    void shiftOnsetCutoffs();
    void runModifiers();
    void markReadSources(uint64_t read);
    void runMatrix();
    // The amounts of the slots that move with an offset, from their own and the last block's offsets.
    void moveAmounts();
    void renderOscillators();
    void renderNoise();
    void mixSources(VoiceBlock& block);
    void readInput();
    void prepareAmplifier(VoiceBlock& block);
    DriveBlock matchedDriveStage(int n, float* x, float amount);
    // The drive alone, straight from the caller: off, it costs nothing.
    DriveBlock applyDriveStage(int n, float* x, float amount) {
        if (amount > 0.0f || drive_[n].running) {
            const int curve = b(PartRow::F1DriveCurve + n * PartRow::FilterStride);
            return applyDrive(x, amount, curve, followerState_, drive_[n]);
        }
        drive_[n].fresh = false;
        return DriveBlock::OnTime;
    }
    // n samples of the current block from blockPos_ on, added to the buffers.
    void addOutput(float* left, float* right, uint32_t n) const;
    void keepLastOutput(float left, float right) {
        lastOutput[0] = left;
        lastOutput[1] = right;
    }

    // The fields a sounding voice's blocks read and write come first, in as few cache lines as
    // they fill: with many voices each one's state is fetched afresh at every host block. What
    // only a note start, a parameter change or a rare path reads follows the filters.
    DspContext* dsp_ = nullptr;
    EngineShared* shared_ = nullptr;
    // At other rates than 44.1 kHz: the amplifier envelope as it steps at 44.1 kHz, from the same
    // inputs. A voice ends at the end of one of its 16-sample blocks, a shorter time at a higher
    // rate; its free-running oscillators are moved to where they stand when the voice ends at
    // 44.1 kHz, so that its next note starts on the same phase.
    Envelope clockEnvelope_;
    static const DspContext& referenceContext();  // the envelope tables at 44.1 kHz
    // Above 44.1 kHz, a note's first blocks end before its first 44.1 kHz block does, on earlier
    // points of a fast envelope: their filters take the cutoffs the envelopes give at that
    // block's end, so that the onset is as bright as at 44.1 kHz.
    int32_t onsetBlocks_ = 0;                    // such blocks still to come
    float onsetEnvelopes_[kEnvelopeCount] = {};  // the envelopes' levels at that block's end
    EnvelopeInputs ampInputs_ = {};      // the amplifier envelope's inputs of the last block
    double clockStepSamples_ = double(kControlBlock);  // a 44.1 kHz block's time in samples
    int32_t noteStart_ = 0;              // the sample counter at the note start
    int32_t blocksRun_ = 0;              // blocks rendered since the note start
    int32_t clockSteps_ = 0;             // 44.1 kHz blocks stepped since the note start
    int32_t clockEnd_ = 0;               // 44.1 kHz blocks the note lasts there, 0 while unknown, -1 lost
    int32_t blockPos_ = 16;              // 16: the block is used up
    // From takeModulatorLanes to the end of the next prepareBlocks: the lane's values of the
    // block the control step is at (ModulatorLanes::values), else null.
    const float* laneValues_ = nullptr;
    float targetPitch_ = 0.0f;           // key / 128
    float glidePosition_ = 0.0f;         // the stepped glide's accumulator
    float glideClock_ = 0.0f;            // 44.1 kHz blocks elapsed towards the glide's next move
    float ampGain_ = 0.0f;               // amplifier gain at the end of the last block
    bool gliding_ = false;
    float followerState_ = 0.0f;         // "Fuzz" drive level follower, both filters
    DriveState drive_[2];                // each filter's drive stage
    DriveMatch match_;                   // the paths that sum with a drive at twice the rate, late
    DriveBlock firstDrive_ = DriveBlock::OnTime;  // what filter 1's drive gave in this block
    bool matching_ = false;              // the filters' outputs are matched in this block
    float noiseState_ = 0.0f;            // the voice's noise colour filter
    Lfo::NoiseClock noiseClock_;         // the noise's 44.1 kHz steps at other rates
    VoiceRandom random_;                 // the voice's noise and random values, seeded at each note
    // Destination arrays are padded to whole vectors; the padding stays 0.
    static constexpr int kPaddedDestinations = PartTerms::kPaddedDestinations;
    // This block's working destinations; the next block's LFOs and envelopes step on its 31..49.
    alignas(64) float d_[kPaddedDestinations] = {};
    // The matrix's sums that do not move from block to block: the destinations as the block's
    // first steps leave them, plus each destination's leading routings from the slow sources
    // (10..24: keytrack, velocities, controllers), added in their order. The other routings
    // follow in theirs. Kept while those sources, the smoothed destinations, the pitches and the
    // amounts stay as they were.
    float matrixBase_[kPaddedDestinations] = {};
    using Routing = PartTerms::Routing;
    static constexpr int kMaxRoutings = PartTerms::kMaxRoutings;
    Routing movingRoutings_[kMaxRoutings] = {};
    int32_t movingCount_ = 0;
    bool matrixBaseKnown_ = false;
    bool smoothingSettled_ = false;      // the smoothed destinations have stopped moving
    uint32_t termsGeneration_ = 0;       // the stamp of the part terms last taken (0: own or none)
    bool readsModifiers_ = false;         // a routing reads a modifier's result
    bool pitchesKnown_ = false;
    float slowSources_[16] = {};  // sources 11..26 when the base was worked out
    void takeMatrixBase();  // audio thread: this block's base, before its moving routings
    float matrixAmountOffsets_[4] = {};   // destinations 50..53 of the last block
    int32_t routingCount_ = 0;
    float oscPitches_[kOscCount] = {};     // from the terms below, the bend and the glided pitch
    uint32_t pitchInputs_[2] = {};         // the bend and pitch they were worked out for, as bits
    float velocityVolume_ = 1.0f;          // the volume's velocity factor
    float filterEnvelopeScale_[2] = {};    // each filter's envelope amount after velocity
    bool filterEnvelopeOn_[2] = {};
    uint8_t oscShapes_[kOscCount] = {};  // shape codes of this note, 0 off
    bool fmReadsNoise_ = false;          // an oscillator or filter modulates from the noise
    float cutoffKeytrack_[2] = {};
    const float* guardNoise_ = nullptr;   // what a bus nothing feeds carries
    int32_t inputPosition_ = 0;          // where this block reads the host input
    alignas(64) float oscBuffers_[kOscCount][16] = {};
    float noiseBuffer_[16] = {};
    float ringBuffer_[16] = {};
    RingModulator ring_;
    Oscillator oscillators_[kOscCount];
    Lfo lfos_[kLfoCount];
    VoiceFilter filters_[2] = {VoiceFilter(nullptr), VoiceFilter(nullptr)};

    // Read at a note start, a parameter change, while the smoothed destinations move or on a
    // rare path.
    float destinationTargets_[kPaddedDestinations] = {};
    float destinationSmoothed_[kPaddedDestinations] = {};
    // The matrix slots and fixed routings that can act, from the part's bytes. A slot whose
    // amount moves with an offset holds its moved amount, and its own amount in ownAmounts_
    // (those slots come first).
    Routing routings_[kMaxRoutings] = {};
    float ownAmounts_[4] = {};
    // The control step's terms that change only with the note or the parameters.
    float pitchBase_[kOscCount] = {};      // octave, semitone and detune of each oscillator
    float pitchBendScale_[kOscCount] = {};
    float pitchKeytrack_[kOscCount] = {};
    float inputBuffers_[2][16] = {};
    // The current block's left and right output, each with a block of zeros before and after it:
    // a part of the block goes out as a whole block's add, the zeros adding nothing.
    float blockOut_[5 * 16] = {};
    float* outLeft() { return blockOut_ + 16; }
    float* outRight() { return blockOut_ + 48; }
    const float* outLeft() const { return blockOut_ + 16; }
    const float* outRight() const { return blockOut_ + 48; }
    std::unique_ptr<float[]> ownCombLines_;
};
