// The engine as the other threads see it: how parameter, program, reset and sample-rate changes
// reach an engine that renders on the audio thread.
//
// - A change made on a thread that does not render (the host's user interface or automation
//   thread, chunk loads) becomes a command in a lock-free single-producer queue that the render
//   applies at the start of its next block, in the order the changes were made. Such threads
//   serialise among themselves with a mutex that the audio thread never takes.
// - A change made on the audio thread itself between two blocks (MIDI controllers and program
//   changes) follows everything queued before it ("...Now"), at the sample of the coming block
//   that its MIDI event names.
// - Effect objects are built on the thread that makes the change and travel with its command;
//   each slot also keeps one spare object of every type, so a switch on the audio thread never
//   allocates. Objects the render replaces come back through a second queue and are freed here.
// - A thread of the control's own writes through the lines of a slot's reverb that the render
//   chooses before they were written, while the render lends it (see SynthEngine::deferReverb),
//   and maps the memory of a spare the render takes before its lines' write position gets there
//   (see SynthEngine::populateTakenSpares). It also makes the voices that a voice count set on
//   the audio thread asks for beyond those made (see SynthEngine::makeVoices).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/control/SynthEngine.h"

class EngineControl {
public:
    // Constructor thread, before the engine renders: builds every slot's spare objects and starts
    // the thread that prepares lent reverbs and taken spares.
    explicit EngineControl(SynthEngine& engine);
    // While the engine no longer renders.
    ~EngineControl();
    EngineControl(const EngineControl&) = delete;
    EngineControl& operator=(const EngineControl&) = delete;

    // --- any thread but the audio thread --------------------------------------------------
    // Part 0..3: value = plain value / 128; part 4: a part-level index and its normalised value.
    void setParameter(int part, int index, float value);
    // The part's 501 values (plain value / 128), copied now; a sounding part fades out first
    // (see SynthEngine::loadPartProgram).
    void setPartProgram(int part, const float* values);
    void resetPart(int part);
    void setSampleRate(float rate);
    // Frees what the render handed back and replaces used spares with fresh objects. Every call
    // above does this too; the plug-in also calls it from the editor's idle.
    void service();
    // The rate the engine renders at (the last one set).
    float sampleRate() const;
    // The host's processing switch (resume, suspend): while it is off, a full queue is applied
    // by the thread that fills it rather than waiting for a render, and so is the queue before a
    // whole program's load that finds both of its part's take-over buffers on their way.
    void setProcessing(bool on);
    // Any thread: whether the switch is on.
    bool processing() const { return processing_.load(std::memory_order_relaxed); }
    // The host's resume, before its first block: what was queued so far is applied here, the
    // spares it used are renewed and the used objects freed, and the memory that the first blocks
    // of an effect chosen later touch comes in (SynthEngine::prepareFirstBlocks), all on this
    // thread rather than the audio thread's, and the voices the voice count asks for are made.
    // Then as setProcessing(true).
    void startProcessing();
    // The largest block the host will render (before it resumes).
    void setBlockSize(int32_t frames);

    // --- the audio thread, between blocks -------------------------------------------------
    // offset: the sample of the coming block at which the change takes effect.
    void setParameterNow(int part, int index, float value, uint32_t offset = 0);
    // offset: the sample of the coming block at which the load takes effect.
    void setPartProgramNow(int part, const float* values, uint32_t offset = 0);
    // The same from the values' bytes (SynthEngine::quantisedByte of each).
    void setPartBytesNow(int part, const uint8_t* bytes, uint32_t offset = 0);
    void resetPartNow(int part);
    // An effect slot's Type and the fifteen values after it (see SynthEngine::setSlotValuesAt).
    void setSlotValuesNow(int part, int slot, const float* values, uint32_t offset = 0);

    // The thread that builds effects: how many objects were built and freed so far (tests).
    int64_t builtObjects() const { return built_; }
    int64_t freedObjects() const { return freed_; }
    // Any thread: how many spares the render took have had their memory mapped so far (tests).
    int64_t populatedSpares() const { return populated_.load(std::memory_order_acquire); }

private:
    void push(const EngineCommand& command);
    // Holding mutex_. While processing is off, applies what is queued on this thread; false when
    // processing is on, a render holds the engine or rendered a block since the last call.
    bool applyWhileSuspended();
    void serviceLocked();
    void freeReturned();
    PreparedEffect prepare(int part, int slot, int32_t kind);
    void predictSlots(int part, EngineCommand& command);
    int32_t predictedKind(int part, int slot) const;
    void shadowStore(int part, int index, float value);
    void prepareLent();

    SynthEngine& engine_;
    mutable std::mutex mutex_;
    // Rates and tables for effects built here, so nothing here reads the render's context.
    std::unique_ptr<DspContext> dsp_;
    // What the engine will hold once the queue is applied, as far as this side knows.
    float shadowValues_[kNumParts][kPartParameterCount] = {};
    uint8_t shadowBytes_[kNumParts][kPartParameterCount] = {};
    int32_t sentKind_[kNumParts][SynthEngine::kSlotCount] = {};
    uint32_t renewedSpares_[kNumParts][SynthEngine::kSlotCount][EffectKind::Allocated] = {};
    std::atomic<float> sampleRate_{44100.0f};
    std::atomic<bool> processing_{false};
    std::atomic<int32_t> blockSize_{1024};  // hosts say before they resume
    uint64_t blocksSeen_ = 0;  // the render's blocks at the last applyWhileSuspended
    int64_t built_ = 0;
    int64_t freed_ = 0;
    WakeSignal lendSignal_;
    std::atomic<bool> stopping_{false};
    // Held while objects are freed, and while the preparing thread maps the memory of spares the
    // render took (which it gives back, to be freed, whenever it likes).
    std::mutex freeing_;
    std::atomic<int64_t> populated_{0};
    std::thread preparer_;  // none when the system would not start one: the render prepares its reverbs
};
