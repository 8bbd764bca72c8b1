// The engine of one plug-in instance: four parts that share a pool of 262 voices, each with
// its arpeggiator, equaliser, two effect slots and bass boost, rendered into eight outputs (a
// stereo pair per part).
//
// Threads. Everything here runs on the thread that renders: `render`, `queueMidiEvent` and, from
// the audio thread between blocks, the parameter operations (MIDI controllers and program
// changes). Other threads never touch this object directly: they hand their changes to an
// `EngineControl`, which queues them as commands that the render applies at the start of its
// next block, in the order they were made (see EngineControl.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/control/Arpeggiator.h"
#include "engine/effects/CResonator.h"
#include "engine/effects/DcBlocker.h"
#include "engine/effects/cp1fx.h"
#include "engine/support/SpscRing.h"
#include "engine/support/WakeSignal.h"
#include "engine/support/ZeroedPages.h"
#include "engine/voice/DspContext.h"
#include "engine/voice/EngineShared.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceBatch.h"
#include "engine/voice/VoicePool.h"
#include "parameters/ParameterDefinition.h"

// The host's transport for one block. A host without a time record plays at 120 beats per
// minute from position 0 with the transport stopped.
struct EngineTime {
    double tempo = 120.0;          // beats per minute; not above 0 counts as 120
    double ppqPosition = 0.0;      // quarter notes since the song start
    double samplePosition = 0.0;   // samples since the song start
    bool playing = false;          // the transport runs: the clock follows ppqPosition
};

// What a part keeps between MIDI messages for note dispatch, but for the pedal's held-back
// note-offs.
struct PartNoteState {
    Voice* lastVoice = nullptr;     // voice most recently started by a new note
    int64_t stackCount = 0;         // counted keys of the mono key stack
    uint8_t keyStack[32] = {};      // oldest first
    float controllers[Voice::kSourceCount] = {};
    uint8_t sustain = 0;            // last value of controller 64
    int64_t noteCounter = 0;        // 0..31, one step per new note
};

// And with them.
struct PartState : PartNoteState {
    int64_t deferredOffs[128] = {}; // note-offs held back by the pedal, per key
    uint64_t deferredKeys[2] = {};  // the keys whose count above may be other than 0

    // The thread holding the engine: as a fresh state. Only the counts the pedal kept are
    // cleared: the whole table is 16 cache lines that a part's reset would otherwise write.
    void reset() {
        static_cast<PartNoteState&>(*this) = PartNoteState();
        for (int word = 0; word < 2; ++word) {
            for (uint64_t keys = deferredKeys[word]; keys != 0; keys &= keys - 1)
                deferredOffs[word * 64 + std::countr_zero(keys)] = 0;
            deferredKeys[word] = 0;
        }
    }
};

// Which object an effect slot holds: the allocated types 0..4 (chorus to delay), the slot's
// preallocated reverb, or its preallocated pass-through.
namespace EffectKind {
inline constexpr int32_t PassThrough = -1;
inline constexpr int32_t Allocated = 5;  // kinds 0..4 are built by EffectFactory
inline constexpr int32_t Reverb = 5;
}  // namespace EffectKind

// An effect object built away from the audio thread, with the kind it was built as.
struct PreparedEffect {
    cp1fx* object = nullptr;
    int32_t kind = EffectKind::PassThrough;
};

// A part's take-over of a program, worked out ahead by the thread that stages the program: the
// part terms and the equaliser designs of the program's bytes at a rate. The render copies them
// rather than works them out, when the program it takes over still has those bytes at that rate.
struct PreparedTakeOver {
    static constexpr int kBands = 4;
    uint8_t bytes[kPartParameterCount] = {};
    float rate = 0.0f;
    PartTerms terms;
    CResonator bands[kBands];  // designs only; the render's bands keep their own state
};

// A change made on another thread, applied by the render between two blocks.
struct EngineCommand {
    static constexpr int kValuesPerCommand = 8;
    enum Kind : uint8_t {
        StoreValue,      // part value array entry only
        StageValues,     // `count` entries from `index` on, from `values`, of a program to load
        SetParameter,    // store the value, then the parameter's effects
        LoadProgram,     // the program staged so far takes over the part (a fade first when it sounds)
        ResetPart,
        SetSampleRate,
        OfferSpare,      // a fresh object for the slot's spare of its kind (part, index = slot)
    };
    Kind kind = StoreValue;
    uint8_t part = 0;
    int16_t index = 0;
    float value = 0.0f;
    uint8_t count = 0;
    float values[kValuesPerCommand] = {};
    // Objects for effect slots 1 and 2 that this change is expected to need; whatever the
    // render does not use goes to the slot's spares or back to be freed.
    PreparedEffect effects[2];
    // A LoadProgram's take-over worked out ahead (one of the engine's buffers), or null.
    PreparedTakeOver* prepared = nullptr;
};

class SynthEngine {
public:
    static constexpr int kVoiceCount = 262;
    static constexpr int kFadeVoices = 6;      // voices beyond the limit, left to fade stolen notes
    static constexpr int kOutputCount = 8;
    static constexpr int kSlotCount = 2;
    static constexpr int kBandCount = 4;
    // Timed MIDI events one block takes: a host's list of any length it sends in practice
    // (over 2000 events a sample at 32-sample blocks).
    static constexpr uint32_t kEventQueueSize = 1u << 16;
    static constexpr int kPendingSize = 256;
    static constexpr std::size_t kCommandCapacity = 16384;
    static constexpr std::size_t kReturnCapacity = 4096;
    static constexpr int kPartLevelPart = kNumParts;  // part number of the part-level row

    using CommandQueue = SpscRing<EngineCommand, kCommandCapacity>;
    using ReturnQueue = SpscRing<cp1fx*, kReturnCapacity>;

    // Constructor thread: everything of the engine with the built-in default part values, and
    // every voice of the pool made.
    SynthEngine();
    // The same with no voice made: makeVoices makes those the programs may sound (the plug-in,
    // whose programs mostly sound a few dozen of the pool's voices).
    struct VoicesOnDemand {};
    explicit SynthEngine(VoicesOnDemand);
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // --- audio thread ---------------------------------------------------------------------
    // One host block into the eight outputs (count samples each). inputs: the host's left and
    // right input or null. Applies the commands queued by other threads first.
    void render(float* const* outputs, const float* const* inputs, uint32_t count, const EngineTime& time);
    // The same block in pieces of any size, so a host block can be rendered into buffers
    // shorter than the block; the output equals one whole render.
    void beginBlock(const float* const* inputs, uint32_t count, const EngineTime& time);
    void renderPiece(float* const* outputs, uint32_t count);
    void endBlock();

    // A timed MIDI message (status, data 1, data 2, a fourth byte carried along) for the next
    // render; in all-parts mode the caller's status byte is rewritten to channel 5 (nibble 4).
    void queueMidiEvent(int32_t offset, uint8_t* message);
    // Note dispatch of one arpeggiator output (status nibble: part 0..3, or 4 for all parts).
    void dispatchMidiEvent(uint8_t* message);
    void setController(int part, int source, float value);
    void enforceVoiceLimit();

    // Parameter operations. Part 0..3: value is plain value / 128, stored into the part's
    // values first; part 4 (the part-level row): the normalised value.
    void setParameter(int part, int index, float value);
    // Audio thread, between blocks: the same change at a sample of the coming block (a MIDI
    // controller that drives a parameter, a MIDI program change's part-level values); changes
    // at one sample keep their order, and offset 0 applies at once.
    void setParameterAt(int part, int index, float value, uint32_t offset);
    // Audio thread, between blocks: an effect slot's Type and its fifteen values after it
    // (values[0..15], as setParameter takes them) at a sample of the coming block. At once, the
    // object that suits them computes its settings once rather than once per value.
    void setSlotValuesAt(int part, int slot, const float* values, uint32_t offset);
    // Copies and applies a part's 501 values at once.
    void setPartProgram(int part, const float* values);
    // A program load at a sample of the coming block (or the one in progress): the new values
    // take over at that sample, so the part's MIDI from there on plays the new program, while the
    // voices that sound fade out over programFadeLength() samples with the values they started
    // with. A part whose values do not change is left alone.
    void loadPartProgram(int part, const float* values, uint32_t offset);
    // The thread holding the engine: the same load from the values' bytes (quantisedByte of
    // each), made by the caller.
    void loadPartBytes(int part, const uint8_t* bytes, uint32_t offset);
    bool programLoadPending(int part) const { return switches_[part].pending; }
    // Samples the voices of the program before a load take to fade out.
    int32_t programFadeLength() const { return fadeLength_; }
    // The part number that a part's voices carry once a load has retired them (part | this bit):
    // note dispatch no longer finds them, and they sound through the part's leaving chain until
    // they end.
    static constexpr uint8_t kRetiredPart = 4;
    void resetPart(int part);
    bool switchEffect(int part, int index);
    bool isPreallocatedReverb(const cp1fx* object) const;
    // Any thread but the audio thread: the lines of a slot's reverb are written through at `rate`
    // now, unless the render holds the reverb or has lent it out.
    void prepareReverb(int part, int slot, float rate);
    // Any thread but the audio thread, also while the engine renders: makes the pool's voices up
    // to `count` that are not made yet. The render neither uses nor touches a voice before it is
    // made, so its pages stay out of memory until then.
    void makeVoices(uint32_t count);
    // The same up to the pool the voice count last set asks for (the thread woken by the lend
    // signal, which the render posts when a count asks for voices not made yet), with the lane
    // sets they may claim.
    void makeWantedVoices() {
        makeVoices(wantedVoices_.load(std::memory_order_acquire));
        voiceBatch_.prepareSets(madeVoices());
    }
    // Any thread: the voices made so far.
    uint32_t madeVoices() const { return voicePool_.made(); }
    // Any thread: the pool a part-level "Number of Voices" value (normalised) asks for, its voices
    // and the fading ones.
    static uint32_t poolFor(float value);
    // Constructor thread, before the engine renders (null: none): the signal that wakes the
    // thread that prepares the memory of the reverbs the render lends it (see deferReverb), and
    // makes the voices a count asks for (see makeWantedVoices).
    void setLendSignal(WakeSignal* signal) { lendSignal_ = signal; }
    // The thread woken by that signal: writes the memory of every reverb lent since the last
    // call through and gives it back.
    void prepareLentReverbs();
    // Audio thread: whether the host renders in real time. Then the render never waits for the
    // thread that writes a lent reverb's lines: one still lent when its time comes takes its slot
    // at the first chunk after it is back. Otherwise (offline, or a host that does not say) it is
    // waited for, so that the sound never depends on how soon that thread is done.
    void setRealtime(bool realtime) { realtime_ = realtime; }
    // Any thread: a part value held to 0..1 (not a number counts as 0), and the byte it
    // quantises to (0..127).
    static float saneValue(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }
    // Always inlined: a program load calls it for every value, and a sanitized build would
    // otherwise call one shared copy, instrumented as the first file that used it was.
    [[gnu::always_inline]] static uint8_t quantisedByte(float value) {
        // saneValue's limits without a branch: the maximum with 0 first, so a NaN gives 0
        const float sane = std::min(std::max(0.0f, value), 1.0f);
        return static_cast<uint8_t>(std::min(static_cast<int32_t>(sane * 128.0f), 127));
    }
    // Any thread: quantisedByte of each value, sixteen at a time.
    static void quantisedBytes(const float* values, uint8_t* bytes, int count);
    // Any thread: a part's values from its bytes, as a load and a stored value take them.
    static void valuesOfBytes(const uint8_t* bytes, float* values);
    // The same for the runs of 16 rows (the last one shorter) whose bytes differ from `before`,
    // which `values` holds the values of: a take-over writes none of the lines that keep theirs.
    static void valuesOfChangedBytes(const uint8_t* bytes, const uint8_t* before, float* values);
    void setSampleRate(float rate);
    // The thread holding the engine (see tryAcquire): applies every command queued so far.
    void applyCommands();
    // Audio thread: a change made on the audio thread while another thread held the engine;
    // applied before the next block (dropped when 4096 wait already).
    void defer(const EngineCommand& command);
    // Audio thread, holding the engine: applies the deferred changes.
    void applyDeferred();

    // Rarely used operations: release the part's voices among the first 256; free the first 256
    // voices; the selected arpeggio pattern's value at a user-pattern index (348..427).
    void releasePart(int part);
    void freeAllVoices();
    int patternValue(int part, int index) const;

    // --- queries (the thread that renders, or while nothing renders) ----------------------
    float getEqResponse(int part, float frequency);
    // --- queries any thread may make: they read fixed tables only ---------------------------
    // The value text of an "EQ" row (446..457) for a plain value 0..127 (part 0..3, else nothing).
    static void getEqParameterText(int part, int index, float value, char* text, std::size_t size);
    // Wave `wave` (0..63) of table `table` (0..67), 256 floats; not range-checked.
    static const float* getWaveSamples(int table, int wave);
    // The table's name, empty above 67.
    static const char* getWavetableName(int table);
    static int importLegacyUserData(int index, const uint8_t* block);
    // A voice filter's response curve (log10 magnitudes) for the editor's filter view.
    static void getFilterResponse(int32_t type, float cutoffValue, float resonance, float* output, int32_t count);

    // --- state read by tests, the control and the plug-in ---------------------------------
    const uint8_t* partBytes(int part) const { return partBytes_[part]; }
    const float* partValues(int part) const { return partValues_[part]; }
    // A voice not made yet reads as a free one.
    const Voice& voice(int index) const {
        static const Voice idle;
        return static_cast<uint32_t>(index) < voicePool_.made() ? voices_[index] : idle;
    }
    uint32_t voiceCount() const { return voiceCount_; }
    // Between renders (a snapshot from another thread): the voices that sound, held or releasing.
    int soundingVoices() const;
    // Between renders: whether the part sleeps. A part sleeps once no voice of its own has sounded
    // and its output and effects' wet signals have stayed below the noise floor for longer than
    // any effect line holds, or from a reset or a program load, which empty its chain; then its
    // equaliser, effects and bass boost are skipped (the effects' sweeps still step), until a
    // voice of its own sounds (from that voice's sample) or a value of its own changes.
    bool partAsleep(int part) const { return quietSamples_[part] >= sleepAfter_; }
    // The thread holding the engine: whether quiet parts may sleep (they may unless a comparison
    // of the sound with and without sleep turns it off).
    void allowSleep(bool allowed) {
        sleepAllowed_ = allowed;
        for (int part = 0; part < kNumParts; ++part) wake(part);
    }
    const PartState& partState(int part) const { return partStates_[part]; }
    const DspContext& dsp() const { return dsp_; }
    const cp1fx* effect(int part, int slot) const { return slots_[part][slot].current; }
    int32_t effectKind(int part, int slot) const { return slots_[part][slot].kind; }
    const cp1fx* spare(int part, int slot, int kind) const { return slots_[part][slot].spares[kind]; }
    const Arpeggiator& arpeggiator(int part) const { return arpeggiators_[part]; }
    const CResonator& eqBand(int part, int channel, int band) {
        settleEqualiser(part);
        return eqBands_[part][channel][band];
    }
    bool allPartsMidi() const { return allPartsMidi_.load(std::memory_order_relaxed); }
    bool stereoOnly() const { return stereoOnly_; }

    // --- the hand-over (used by EngineControl) --------------------------------------------
    CommandQueue& commands() { return *commands_; }
    ReturnQueue& returns() { return returns_; }
    // Held while a block renders or while commands are applied, so only one thread at a time
    // works on the engine. The audio thread only ever tries it.
    bool tryAcquire() { return !busy_.test_and_set(std::memory_order_acquire); }
    void release() { busy_.clear(std::memory_order_release); }
    // The thread holding the engine while nothing renders, after a new rate: every slot's
    // objects, spares included, build what depends on the rate, and the memory of the objects the
    // slots hold comes in.
    void prepareEffectRates();
    // A thread holding the engine while nothing renders (the host's resume): writes the first
    // `frames` samples of every slot's buffers through and maps what every spare's first blocks
    // touch (cp1fx::prepareFirstBlocks), so that the blocks of up to that many samples of any
    // effect the audio thread chooses later meet no page the system has still to bring in. Once a
    // spare plays, the lending thread brings in the rest (populateTakenSpares). The same for the
    // leaving buses, the voice batch's blocks and lane sets (VoiceBatch::prepare), which a
    // program change first writes, and the ring of objects going back.
    void prepareFirstBlocks(uint32_t frames);
    // The thread woken by the lend signal, while no object the render gave back can be freed:
    // maps the memory of every spare the render has taken for a slot since the last call at
    // `rate` (cp1fx::populate), before its lines' write position gets there. Answers how many.
    int populateTakenSpares(float rate);
    // How often the spare of (part, slot, kind) has become a used object that a fresh one should
    // replace (written by the thread that renders).
    uint32_t dirtySpareCount(int part, int slot, int kind) const {
        return dirtySpares_[part][slot][kind].load(std::memory_order_acquire);
    }
    // Thread that stages whole programs (one at a time, as EngineControl's lock keeps them): a
    // buffer for the part's take-over that the render no longer holds, or null while each is on
    // its way in a command; the render frees it once it has taken the command.
    PreparedTakeOver* preparedBuffer(int part);
    // Any thread: the take-over of these bytes (value = byte / 128) at this rate.
    static void prepareTakeOver(PreparedTakeOver& prepared, const uint8_t* bytes, float rate);
    // Blocks rendered so far (any thread).
    uint64_t renderedBlocks() const { return renderedBlocks_.load(std::memory_order_relaxed); }
    // The voice batch's lane sets claimed so far (tests; the audio thread, or while nothing renders).
    int laneSetsInUse() const { return voiceBatch_.setsInUse(); }
    // While nothing renders (destruction): an object that found the return queue full, or null.
    cp1fx* takeHeldObject();

private:
    struct EffectSlot {
        cp1fx* current = nullptr;
        int32_t kind = EffectKind::PassThrough;
        bool untouched = false;  // attached and not yet processed: a reset has nothing to clear
        cp1fx* spares[EffectKind::Allocated] = {};
        bool spareDirty[EffectKind::Allocated] = {};
        // The sample (of renderedSamples_) up to which the slot's reverb is lent to the thread that
        // prepares its memory, and the slot passes its sound through while it is chosen; -1: not lent.
        int64_t reverbFrom = -1;
    };
    struct QueuedEvent {
        uint32_t offset;
        uint8_t message[4];
    };
    struct TimedParameter {
        uint32_t offset;
        int16_t part;
        int16_t index;
        float value;
        bool beforeLoad;  // made before a program load of its part staged for the same sample
    };

    // Where a command comes from: the other threads' queue, or the audio thread's deferred list.
    enum CommandSource : uint8_t { kQueued, kDeferred, kCommandSources };
    void applyCommand(const EngineCommand& command, CommandSource source);
    void offerEffects(const EngineCommand& command);
    void keepOrReturn(int part, int slot, PreparedEffect offered, bool forChange);
    void retire(int part, int slot, cp1fx* object, int32_t kind);
    void giveBack(cp1fx* object);
    bool switchSlot(int part, int slot, int relativeIndex);
    void setSlotValues(int part, int slot, const float* values);
    int32_t wantedKind(int part, int slot) const;
    static int32_t kindOf(const uint8_t* bytes, int slot);
    void installEffect(int part, int slot, int32_t kind);
    bool deferReverb(int part, int slot);
    uint32_t startWaitingReverbs();
    // installedSlots: one bit per slot whose object was installed since the values last changed
    // (attached or bound with them): it is left as it is.
    void resetPart(int part, uint32_t installedSlots);
    void reattachEffects(int part, uint32_t installedSlots);
    // What a reset clears after the voices: the part's effects, equaliser, blockers and boost.
    void finishReset(int part, uint32_t installedSlots);
    void quantise(int part, int index);
    // The part's value of an equaliser row into both channels' band, unless it is the value last
    // applied there (which would change nothing).
    void applyEqualiserRow(int part, int row);
    void applyEqualiser(int part);
    // The same from designs worked out ahead for the part's values.
    void takeEqualiser(int part, const CResonator* bands);
    uint32_t takeChangedEqRows(int part, int band);
    // The take-over the last load's command brought, if it is one of these bytes at the engine's rate.
    const PreparedTakeOver* preparedTakeOver(int part, const uint8_t* bytes) const;
    void refreshVoices();
    // The part's values have changed: its sounding voices and its terms follow them.
    void valuesChanged(int part) {
        voicesDirty_ |= 1u << part;
        termsStale_[part] = true;
        wake(part);
    }
    void wake(int part) { quietSamples_[part] = 0; }
    // The part's terms from its current values.
    const PartTerms& partTerms(int part);

    void stageProgramLoad(int part, uint32_t offset);
    // The part's values from their bytes (value = byte / 128), applied as setPartProgram does;
    // values: those of the bytes already worked out, or null.
    void takePartProgram(int part, const uint8_t* bytes, const float* values = nullptr);
    void storeWhileLoading(int part, int index, float value);
    uint32_t advanceProgramLoads();
    // retire: the part's sounding voices, and its effects' tails, fade out with the program they
    // started with, rather than ending at once.
    void finishProgramLoad(int part, bool retire);
    void retireVoices(int part);
    void beginLeaving(int part);
    void processLeaving(int part, float* left, float* right, uint32_t n);
    void endLeaving(int part);
    bool loadBegun(int part) const;
    uint32_t applyTimedParameters(uint32_t until);
    bool holdsEvent(int part, uint32_t offset, const uint8_t* message, bool allParts);

    // Renders up to count samples and answers how many: a part reset within them ends the chunk.
    uint32_t renderChunk(float* const* outputs, uint32_t count);
    void renderStretch(float* const* outputs, uint32_t pieceStart, uint32_t n);
    void addStolenTails(float* const* outputs, uint32_t at, uint32_t n);
    void clockTick();
    void deliverEvents();
    void deliverToPart(int part, uint32_t offset, uint8_t* message);
    void drainArpeggiators();
    // The part's arpeggiator reads its rows from the part's bytes wherever they now are.
    void bindArpeggiator(int part);
    // sounded: one bit a part whose voices sounded in the piece (firstSounded_ says from where).
    void finishPiece(float* const* outputs, uint32_t n, uint32_t sounded);

    int chooseVoice() const;
    Voice& takeVoice();  // the chosen voice, counted in voicesInUse_
    uint32_t dispatchVoices() const { return std::min(voicesInUse_, voiceCount_); }
    // The voices the count allows, as far as they are made.
    uint32_t poolVoices() const { return std::min(voiceCount_, voicePool_.made()); }
    // The thread holding the engine: voices the count allows that are not made yet are made on
    // the lend signal's thread, asked once per count; until then the count takes those that are.
    void askForVoices() {
        if (voicesAsked_ || !lendSignal_ || voiceCount_ <= voicePool_.made()) return;
        voicesAsked_ = true;
        lendSignal_->post();
    }
    void startNote(int part, uint8_t* message);
    void noteOff(int part, uint8_t* message);
    void releaseKey(int part, uint8_t key, const uint8_t* message);
    void controlChange(int part, const uint8_t* message);

    uint8_t byte(int part, int index) const { return partBytes_[part][index]; }

    // Two value arrays a part: the part's, and the one that the voices a load retired keep
    // reading while they fade; the load exchanges the two.
    float valueArrays_[kNumParts][2][kPartParameterCount] = {};
    static_assert(kNumParts == 4, "one array pointer below for each part");
    // Part values (value / 128) and their byte copies; the voices read these.
    float* partValues_[kNumParts] = {valueArrays_[0][0], valueArrays_[1][0], valueArrays_[2][0], valueArrays_[3][0]};
    float* retiredValues_[kNumParts] = {valueArrays_[0][1], valueArrays_[1][1], valueArrays_[2][1], valueArrays_[3][1]};
    // Whether each array holds exactly the values of the bytes it goes with (value = byte / 128):
    // a value stored apart from its byte breaks that until the next take-over.
    bool partValuesExact_[kNumParts] = {};
    bool retiredValuesExact_[kNumParts] = {};
    // The same for the bytes, with a third for the program a load stages; whatever keeps a pointer
    // into a part's bytes (the voices, the effects, the arpeggiator) takes it again at the load.
    uint8_t byteArrays_[kNumParts][3][kPartParameterCount] = {};
    uint8_t* partBytes_[kNumParts] = {byteArrays_[0][0], byteArrays_[1][0], byteArrays_[2][0], byteArrays_[3][0]};
    uint8_t* retiredBytes_[kNumParts] = {byteArrays_[0][2], byteArrays_[1][2], byteArrays_[2][2], byteArrays_[3][2]};
    PartState partStates_[kNumParts];
    VoicePool voicePool_{kVoiceCount};
    Voice* const voices_ = voicePool_.data();
    std::atomic<uint32_t> wantedVoices_{0};  // the pool the voice count last set asks for
    bool voicesAsked_ = false;
    // The voices' comb lines, on pages that stay untouched until a comb plays.
    ZeroedFloats combLines_{std::size_t(kVoiceCount) * Voice::kCombLineFloats};
    VoiceBatch voiceBatch_;
    static_assert(kVoiceCount <= VoiceBatch::kMaxVoices);
    Arpeggiator arpeggiators_[kNumParts];
    CResonator eqBands_[kNumParts][2][kBandCount];
    static constexpr int kEqualiserRows = 3 * kBandCount;
    // The bits of the value each band row last took; a NaN's until the bands are set up (a NaN
    // is refused by a band), so that the first value of any row after the set-up is applied.
    uint32_t eqApplied_[kNumParts][kEqualiserRows];
    bool eqSetUp_[kNumParts] = {};
    // Parts whose bands a take-over left to design: a design depends only on the band's settings
    // and the rate, and a sleeping part runs none, so the design waits until the part's chain
    // runs, the part's program leaves, or someone asks for a band.
    uint32_t eqDue_ = 0;
    void settleEqualiser(int part) {
        if ((eqDue_ >> part & 1) == 0) return;
        eqDue_ &= ~(1u << part);
        applyEqualiser(part);
    }
    EffectSlot slots_[kNumParts][kSlotCount];
    cp1fx passThrough_[kNumParts][kSlotCount];
    // kEffectBlockLimit floats each: the wet signal, left and right, of the effects in the first
    // and in the second slot of every part (a part's effects write and read theirs before the
    // next part's run, the leaving chains' after every part's); the scratch of every effect; the
    // silence every pass-through reads as its wet signal on both channels (its clears write
    // zeros there, on the audio thread).
    enum SlotBuffer { kFirstSlotLeft, kFirstSlotRight, kSecondSlotLeft, kSecondSlotRight, kScratch, kSilence, kSlotBuffers };
    ZeroedFloats slotBuffers_{std::size_t(kSlotBuffers) * kEffectBlockLimit};
    float* slotBuffer(int which) { return slotBuffers_.data() + std::size_t(which) * kEffectBlockLimit; }
    // The slots' reverbs, allocated with the engine so that choosing one never allocates.
    cp1fx* reverbs_[kNumParts][kSlotCount] = {};
    // Who holds each reverb: nobody (any thread may take it), its slot (the render), or a thread
    // that prepares its memory.
    enum ReverbHolder : uint8_t { kReverbFree, kReverbInSlot, kReverbLent };
    std::atomic<uint8_t> reverbHolder_[kNumParts][kSlotCount] = {};
    // Reverbs the render lent out, one bit each (part * kSlotCount + slot), and their rates.
    std::atomic<uint32_t> lentReverbs_{0};
    float lentRate_[kNumParts][kSlotCount] = {};
    WakeSignal* lendSignal_ = nullptr;
    int64_t renderedSamples_ = 0;
    int32_t reverbsLent_ = 0;  // slots whose reverbFrom is set, so that most chunks look at none
    bool realtime_ = false;

    // The block's events in the order they came, delivered at their samples. On pages that come
    // in as lists use them: the usual few events keep to the first page, written at construction.
    static constexpr uint32_t kFirstPageEvents = 4096 / sizeof(QueuedEvent);
    ZeroedArray<QueuedEvent> events_{kEventQueueSize};
    uint32_t eventRead_ = 0;
    uint32_t eventWrite_ = 0;
    uint8_t pending_[kPendingSize][4] = {};
    int32_t pendingCount_ = 0;
    int32_t guardNoiseState_ = 0;
    bool historySilent_ = true;  // dsp_'s input history is all zeros
    int32_t samplesToNextClock_ = 0;
    float bassBoostState_[kNumParts][2] = {};
    // The parts whose own voices sounded in the piece being rendered, and the piece's sample where
    // each first did.
    uint32_t piecesSounded_ = 0;
    uint32_t firstSounded_[kNumParts] = {};
    // Samples each part has been quiet for, up to sleepAfter_, where it sleeps (see partAsleep).
    uint32_t quietSamples_[kNumParts] = {};
    uint32_t sleepAfter_ = UINT32_MAX;  // set with the rate
    bool sleepAllowed_ = true;
    double bassBoostCoefficient_ = 0.0;  // the boost's low pass per sample, set with the rate
    DcBlockers dcBlockers_;  // the parts' voices
    DcBlockers effectDcBlockers_;  // the parts' outputs after their effects
    float dcRetention_ = DcBlockers::retentionAt(44100.0f);
    uint32_t voiceCount_ = 256;
    // One past the highest voice that may be active (a note started there since the bound last
    // shrank); note dispatch looks no further for the voices of a key or for the voice limit.
    uint32_t voicesInUse_ = 0;
    bool stereoOnly_ = false;
    std::atomic<bool> allPartsMidi_{false};  // also read by queueMidiEvent
    bool noteStarted_ = false;
    // What stolen voices left in each part's output (left, right), falling to zero, and the
    // parts where it has not yet.
    float stolenTail_[kNumParts][2] = {};
    uint32_t stolenTails_ = 0;
    float tailRetention_ = 0.0f;  // per sample
    bool rendering_ = false;
    uint32_t chunkStart_ = 0;  // the block sample where the chunk in progress began (or the next will)
    // Parts reset within the chunk in progress: their effects clear once it has gone through them.
    uint32_t resetsDue_ = 0;
    int32_t lastClockPosition_ = 0;
    bool clockSent_ = false;  // a song's first tick (at position 0 too) has no last one to be near
    // Ticks counted from the song's start (a 24th of a quarter note each) while the transport
    // plays: the next tick's, and the last one sent.
    int64_t songClock_ = 0;
    int64_t lastSongClock_ = 0;
    bool songClockKnown_ = false;
    bool lastSongClockKnown_ = false;
    uint32_t voicesDirty_ = 0;  // one bit a part whose sounding voices have still to follow its values
    // What the part's voices work out from its values alone, worked out once per change of them.
    // Two sets a part, the part's and the retired voices': a load exchanges them.
    PartTerms termsSets_[kNumParts][2];
    PartTerms* partTerms_[kNumParts] = {&termsSets_[0][0], &termsSets_[1][0], &termsSets_[2][0], &termsSets_[3][0]};
    PartTerms* retiredTerms_[kNumParts] = {&termsSets_[0][1], &termsSets_[1][1], &termsSets_[2][1], &termsSets_[3][1]};
    bool termsStale_[kNumParts] = {true, true, true, true};
    // Each working-out of a part's terms gets its own stamp, so a voice knows whether it holds them.
    uint32_t termsGeneration_ = 0;
    uint32_t nextTermsGeneration() { return ++termsGeneration_ != 0 ? termsGeneration_ : ++termsGeneration_; }
    DspContext dsp_;
    EngineShared shared_;

    // The block in progress (beginBlock to endBlock).
    const float* blockInputs_[2] = {};
    uint32_t blockCount_ = 0;
    uint32_t blockDone_ = 0;      // u: samples rendered so far
    int64_t nextTick_ = 0;        // h: block sample of the next clock tick
    int64_t tickLength_ = 1;      // L
    // Where the next tick falls exactly, in samples from the block's start; while the transport
    // plays the ticks follow the host's quarter notes in exact steps, so they land on the same
    // samples whatever the blocks are.
    double tickDistance_ = 0.0;
    double tickStep_ = 1.0;
    int64_t basePosition_ = 0;    // P
    uint32_t savedCsr_ = 0;
    bool blockRefused_ = false;  // another thread held the engine: the block stays silent

    // A part's program load in progress: the values to load, the block sample where it takes over
    // (0 once it waits on into later blocks), and the part's MIDI of that sample that came before it.
    static constexpr int kHeldEvents = 256;
    struct HeldEvent {
        uint8_t message[4];
        bool allParts;  // a copy of a channel-5 event: a note-on needs "Part Active"
    };
    struct ProgramSwitch {
        bool pending = false;
        uint32_t start = 0;
        int32_t heldCount = 0;
        HeldEvent held[kHeldEvents];
    };
    uint8_t* stagedBytes_[kNumParts] = {byteArrays_[0][1], byteArrays_[1][1], byteArrays_[2][1], byteArrays_[3][1]};  // quantised as the part keeps them
    // A load for a later sample than the one still waiting (a host's block holding two program
    // changes): it waits for that one to take over, then takes over at its own sample.
    struct QueuedLoad {
        bool waiting = false;
        uint32_t start = 0;
        uint8_t bytes[kPartParameterCount] = {};
    };
    QueuedLoad queuedLoads_[kNumParts];
    // The thread holding the engine: the bytes a load for `offset` fills, those queued behind the
    // load still waiting when it comes for a later sample.
    uint8_t* loadBytes(int part, uint32_t offset) {
        const ProgramSwitch& s = switches_[part];
        return s.pending && offset > s.start ? queuedLoads_[part].bytes : stagedBytes_[part];
    }
    // A program as its commands bring it, a few values each; its load stages it whole, so a load
    // that ends between two of them takes none of the next program's values. The queue and the
    // deferred list each have their own: a program the audio thread deferred may come between two
    // commands of one from the queue.
    uint8_t incomingBytes_[kCommandSources][kNumParts][kPartParameterCount] = {};
    // Take-overs worked out ahead: two buffers a part that the staging thread fills and a load's
    // command brings (sent: the render has yet to take that command), and the render's copy of
    // the one the last load brought, until the next take-over.
    static constexpr int kPreparedBuffers = 2;
    static_assert(PreparedTakeOver::kBands == kBandCount);
    PreparedTakeOver preparedBuffers_[kNumParts][kPreparedBuffers];
    std::atomic<bool> preparedSent_[kNumParts][kPreparedBuffers] = {};
    PreparedTakeOver stagedTakeOver_[kNumParts];
    bool stagedTakeOverSet_[kNumParts] = {};
    ProgramSwitch switches_[kNumParts];
    int32_t fadeLength_ = 1;

    // A load's take-over is under way, its old voices retired: the part's reset leaves them, and
    // the filters their sound passes through, as they are.
    bool keepRetired_ = false;
    // The effect chain of a part's program before a load (its direct-current blocker, equaliser,
    // slot objects and bass boost), kept for programFadeLength() samples after the load: the
    // voices the load retired sound through it into a bus of their own, and its output, tails
    // and all, fades out in a straight line over the part's new sound, so neither the old chain's
    // tails nor the change of its settings click, and the new chain never hears the old voices.
    static constexpr int32_t kLeavingLimit = 2048;  // samples a crossing takes at most
    struct LeavingChain {
        int32_t remaining = 0;  // samples still to cross; 0: none
        int32_t length = 1;
        cp1fx* objects[kSlotCount] = {};  // taken from the slots, with their kinds; null: none
        int32_t kinds[kSlotCount] = {EffectKind::PassThrough, EffectKind::PassThrough};
        CResonator eq[2][kBandCount];
        bool eqOn = false;
        bool boostOn = false;
        float boost[2] = {};
        bool effected = false;  // its effects' offset is blocked, with the state it had
        float effectIn[2] = {}, effectOut[2] = {};
    };
    LeavingChain leaving_[kNumParts];
    // Each part's leaving bus, left and right, kLeavingLimit floats each: a chunk writes no more
    // than the host's block of them, so the rest stays off the instance's memory.
    ZeroedFloats leavingBuses_{std::size_t(kNumParts) * 2 * kLeavingLimit};
    float* leavingBus(int part, int channel) {
        return leavingBuses_.data() + std::size_t(2 * part + channel) * kLeavingLimit;
    }
    DcBlockers leavingBlockers_;
    int32_t crossingParts_ = 0;  // parts with a leaving chain

    // Parameter changes waiting for their sample of the block in progress, in time order.
    static constexpr int kTimedParameterSize = 256;
    TimedParameter timedParameters_[kTimedParameterSize] = {};
    int32_t timedCount_ = 0;
    int32_t timedNext_ = 0;
    bool beforeLoad_ = false;  // the change being applied belongs to the program before the load

    // Objects offered by the command being applied, by slot.
    PreparedEffect offered_[kSlotCount];
    // Objects that found the return queue full; handed back later.
    cp1fx* held_[1024] = {};
    int32_t heldCount_ = 0;

    static constexpr int kDeferredSize = 4096;
    // Filled only while another thread holds the engine: pages of its own, in memory once used.
    ZeroedArray<EngineCommand> deferred_{kDeferredSize};
    int32_t deferredCount_ = 0;

    // Apart from the engine, on pages that stay out of memory until commands reach them: the
    // engine's own block sits on large pages, which would bring in the queue's untouched megabyte.
    ZeroedObject<CommandQueue> commands_;
    ReturnQueue returns_;
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    std::atomic<uint64_t> renderedBlocks_{0};
    std::atomic<uint32_t> dirtySpares_[kNumParts][kSlotCount][EffectKind::Allocated] = {};
    // The spare each slot took last, until the lending thread maps its memory; cleared before the
    // render gives an object back, so nothing here is ever freed.
    std::atomic<cp1fx*> takenSpares_[kNumParts][kSlotCount] = {};
    bool sparesTaken_ = false;  // since the last block's end
};
