// The effect-slot interface, and the pass-through effect an inactive slot holds.
//
// An effect reads the slot's seventeen part parameters through two pointers into the engine's
// part state: `bytes` at the slot's Type byte (the byte before it is the Active switch) and
// `values` at its Type value (value / 128). process() writes the wet signal into the work
// buffers (the slot's, once an engine installs the object); only mixWet() changes the part output.
#pragma once

#include <cstdint>
#include <new>

#include "engine/support/ZeroedPages.h"
#include "parameters/EffectTypeTable.h"

struct DspContext;

// Samples one process() call may cover: the size of the work buffers.
inline constexpr int kEffectBlockLimit = 16384;

// The Type byte of a slot: EffectType (kEffectChorus .. kEffectReverb) of the effect-type table.
inline constexpr int32_t kEffectTypeCount = kNumEffectTypes;

// Slot values as offsets from the Type parameter.
namespace EffectValue {
inline constexpr int Active = -1;
inline constexpr int Type = 0;
inline constexpr int Mix = 1;
inline constexpr int SpeedCoarse = 2;
inline constexpr int SpeedFine = 3;
inline constexpr int Depth = 4;
inline constexpr int Feedback = 5;
inline constexpr int Drive = 6;
inline constexpr int TimeCoarse = 7;
inline constexpr int TimeFine = 8;
inline constexpr int CutoffHigh = 9;
inline constexpr int CutoffLow = 10;
inline constexpr int Resonance = 11;
inline constexpr int Sync = 12;
inline constexpr int Pan = 13;
inline constexpr int Extra1 = 14;
inline constexpr int Extra2 = 15;
inline constexpr int Count = 16;
}  // namespace EffectValue

class cp1fx {
public:
    cp1fx();
    virtual ~cp1fx() = default;
    cp1fx(const cp1fx&) = delete;
    cp1fx& operator=(const cp1fx&) = delete;

    // Effects live on memory that starts at zero, shared runs of pages for all but the largest;
    // their long lines (the reverb's) have pages of their own, untouched until they play.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* object);
    static void operator delete(void* object, const std::nothrow_t&) noexcept;

    // Thread that installs the object (never the audio thread while the object is in use):
    // binds the slot's parameters and clears the work buffers.
    virtual void attachParameters(const uint8_t* bytes, const float* values);
    // Thread that installs or updates the object: recompute settings from the slot values
    // (index -1 all, 0..15 one value; others only ask). True when the slot wants another object.
    virtual bool parameterChanged(int32_t index);
    // A thread holding the engine while nothing renders (a new rate): builds what depends on the
    // context's rate alone, so that the first use at that rate does not on the audio thread.
    virtual void followSampleRate() {}
    // Thread that prepares the object for a slot, or a thread holding the engine while nothing
    // renders (also while the audio thread runs the object: contents stay as they are): maps now
    // the memory the object's blocks write at `rate` (its lines; a slot's buffers are the
    // engine's), so that the audio thread takes no page fault there. Spares are left as they are:
    // their memory stays out of the resident set until used.
    virtual void populate(float) const {}
    // A thread holding the engine while nothing renders (the host's resume), for a spare: maps
    // what the object's first blocks of up to `frames` samples at `rate` touch, should the audio
    // thread choose it later. Its lines' pages the write position starts on come in; the others,
    // which its taps read before anything is written there, are mapped for reading (no memory).
    // The rest comes in once the object plays (populate, on the thread it is lent to).
    virtual void prepareFirstBlocks(float, int32_t) const {}
    // Thread that installs the object: whether memory its blocks write at `rate` is yet to be
    // written through, so that its first blocks would meet pages the system has still to bring
    // in (the slot reverbs, made with the engine; other objects are built for their change).
    virtual bool awaitsMemory(float) const { return false; }
    // A thread that holds the object away from the audio thread (one it is lent to, or the one
    // that built it, before it plays): writes that memory through. Where the system maps pages
    // lazily below the process (a virtual machine), a populated page still costs tens of
    // microseconds at its first write; only a write brings it in for good. Here: nothing (the
    // work buffers a slot's object writes are the slot's).
    virtual void prepareMemory(float) {}
    virtual void noOperation() {}
    // Audio thread: the wet signal of count (<= kEffectBlockLimit) samples into the work buffers.
    virtual void process(const float* left, const float* right, int32_t count);
    // Audio thread: count samples pass unheard while the slot's part sleeps (its input, lines and
    // wet signal below the noise floor): what moves with time whatever the sound (a sweep's
    // phase, a line's write position) moves on exactly as process would move it, so that the
    // part sounds the same when it wakes. The lines keep what they hold, below the floor.
    virtual void skip(int32_t) {}
    // Audio thread: the largest magnitude of the wet signal the last process wrote (count samples).
    float wetPeak(int32_t count) const;

    // Audio thread: out = out + (wet - out) x Mix; nothing when inactive or Mix is 0.
    virtual void mixWet(float* left, float* right, int32_t count) const;
    void addWet(float* left, float* right, int32_t count) const;
    void processAdd(float* left, float* right, int32_t count);
    void splitWet(float* left, float* right, int32_t count, float* wetLeft, float* wetRight) const;
    void sendWet(float* left, float* right, int32_t count, float* sendLeft, float* sendRight) const;

    // Audio thread, installing an object prepared elsewhere: points it at the slot's parameters
    // without clearing anything (attachParameters did that where the object was built).
    void bindParameters(const uint8_t* bytes, const float* values) {
        bytes_ = bytes;
        values_ = values;
    }
    void setDspContext(const DspContext* dsp) { dsp_ = dsp; }
    // The thread that installs the object in a slot: its blocks write into buffers the engine
    // lends (kEffectBlockLimit floats each) rather than its own, so an object that takes a slot
    // meets pages written before. A block's wet signal and scratch are read within the run that
    // writes them, never across blocks, so the objects of one slot position share them.
    void useSlotBuffers(float* left, float* right, float* scratch) {
        leftWork_ = left;
        rightWork_ = right;
        scratch_ = scratch;
    }
    // A reader outside the mix may look at any part of the buffers: all of it is cleared next.
    const float* leftWork() const { workUsed_ = kEffectBlockLimit; return leftWork_; }
    const float* rightWork() const { workUsed_ = kEffectBlockLimit; return rightWork_; }

protected:
    bool isActive() const { return bytes_ != nullptr && bytes_[EffectValue::Active] != 0; }
    uint8_t byteValue(int index) const { return bytes_[index]; }
    float value(int index) const { return values_[index]; }
    void clearWork();
    // Whether the last attachParameters met the object as built: its buffers have never held
    // a sound, so attaching clears nothing and a spare's pages stay untouched.
    bool attachedFresh() const { return attachedFresh_; }

private:
    ZeroedFloats work_{2 * std::size_t(kEffectBlockLimit)};
    bool neverAttached_ = true;
    bool attachedFresh_ = false;

protected:
    float* leftWork_ = work_.data();
    float* rightWork_ = work_.data() + kEffectBlockLimit;
    // A slot's scratch of kEffectBlockLimit floats for what a block writes and reads itself (see
    // useSlotBuffers); null: the object's own.
    float* scratch_ = nullptr;
    // How much of the work buffers has been read since they were cleared: a clear on the audio
    // thread only needs to cover what a block can have written (nothing, as built: the pages
    // come zeroed).
    mutable int32_t workUsed_ = 0;
    const uint8_t* bytes_;
    const float* values_;
    const DspContext* dsp_ = nullptr;
};
