// The engine's voice render: the voices of one stretch in batches, their filters side by side.
//
// The filters' recursions cannot be vectorised along time, so their cost is the latency of one
// sample's feedback; across voices they are independent and run in vector lanes
// (VoiceFilter::runLanes). Each voice first prepares all its blocks of the stretch, in voice
// order, so noise and random values are drawn exactly as a voice-by-voice render draws them;
// then the batch's filters run a block round at a time, lanes grouped by filter type; then the
// voices add their blocks to the outputs in voice order, so every sum is the same as before.
// Before the voices prepare, the envelopes and LFOs of those whose inputs cannot move over the
// range step side by side in lanes too, eight voices at a time (ModulatorLanes), and the voices
// take their values. The result is the voice-by-voice render's, bit for bit.
#pragma once

#include <cstdint>

#include "engine/voice/ModulatorLanes.h"
#include "engine/voice/Voice.h"

class VoiceBatch {
public:
    // Blocks held at once. Stretches too long for a batch of several voices are rendered voice
    // by voice (only hosts with blocks above about 4000 samples between events get there).
    static constexpr int kBlockCapacity = 512;
    static constexpr int kMaxEntries = 64;  // voices a batch

    static constexpr uint32_t kMaxVoices = 512;

    // Audio thread: adds n samples of each active voice to outputs[2 part] and [2 part + 1]
    // (part 0..7: a part's, or with SynthEngine::kRetiredPart the bus of its retired voices),
    // from offset at; voices[0..count) (at most kMaxVoices) in the order the engine renders them.
    // starts counts the voices started so far (EngineShared::voiceSeeds): only a start makes a
    // voice active.
    void render(Voice* voices, uint32_t count, uint32_t starts, float* const* outputs, uint32_t at, uint32_t n);
    // Audio thread: one bit a part whose voices rendered since the last call, the bits 4..7 for
    // the retired voices of parts 0..3.
    uint32_t takeSoundedParts() {
        const uint32_t parts = soundedParts_;
        soundedParts_ = 0;
        return parts;
    }
    // Host's thread, while no render runs: maps the pages that the batches of host blocks of up
    // to `frames` samples write, and the lane sets of prepareSets, so that the audio thread finds
    // them in place. A program change's fading voices and its new ones sound at once, more than
    // the instance may have sounded before.
    void prepare(uint32_t frames, uint32_t voices) const;
    // Any thread, also while the batch renders (the pages keep what they hold): maps every lane
    // set that `voices` voices may claim. A set is made only when each set made before holds a
    // filter, and a voice has two: at most two sets a voice.
    void prepareSets(uint32_t voices) const;
    // Lane sets claimed so far (tests).
    int setsInUse() const { return setCount_; }

private:
    struct Entry {
        Voice* voice;
        float* left;
        float* right;
        uint16_t first;  // its blocks in blocks_
        uint16_t count;
    };
    // A set of filters of one lane key waiting for a full pass.
    struct Lanes {
        VoiceFilter* filters[VoiceFilter::kLanes];
        float* buffers[VoiceFilter::kLanes];
        int count = 0;
    };
    static constexpr int kLaneKeys = 16;
    // Filters of one lane key and stage (two or more) that run in lanes through all the rounds
    // of a flush. A set keeps its filters' states from one flush to the next while their voices
    // play on, so that a small host block does not pack and unpack them each time; a filter
    // leaves when its voice ends, misses a round before the last, or starts afresh (one that
    // misses only the last sits it out). A set none of whose voices is in a flush waits
    // untouched for theirs: with more voices than one flush holds, each flush's voices keep their
    // own sets. Enough sets for two stages of kMaxVoices voices.
    static constexpr int kMaxSets = 2 * kMaxVoices / VoiceFilter::kLanes;
    static constexpr uint8_t kUnclaimed = 0xFF;
    struct Set {
        VoiceFilter::LaneSet lanes;
        Voice* voices[VoiceFilter::kLanes];
        uint8_t entries[VoiceFilter::kLanes];  // each lane's entry in this flush
        VoiceBlock* blocks[VoiceFilter::kLanes];  // and that entry's first block
        uint16_t blockCounts[VoiceFilter::kLanes];  // and how many it holds
        uint32_t parked = 0;  // lanes with no block in the round being run
        int stage = 0;
        uint32_t key = 0;
        bool live = false;  // its voices are this flush's: it runs
    };

    uint32_t fillModulatorLanes(Voice* voices, uint32_t from, uint32_t n);
    void flush(uint32_t n);
    void settleSets(uint32_t rounds);
    void join(int k, uint32_t e, int stage);
    void leave(int slot, bool keepState);
    void release(Voice& voice, bool keepState);
    void releaseEnded(Voice* voices, uint32_t count);
    void runSets(int stage, uint32_t round);
    void runFilters(int stage, uint32_t round);
    void addToLanes(VoiceFilter& filter, float* buffer);
    void runLanes(Lanes& lanes);

    // The voices active at the last render, in voice order. The batch looks through the whole
    // pool again only after a start, so that a small host block does not touch every voice.
    uint16_t playing_[kMaxVoices];
    uint32_t soundedParts_ = 0;
    uint32_t playingCount_ = 0;
    const Voice* listedVoices_ = nullptr;
    uint32_t listedCount_ = 0;
    uint32_t listedStarts_ = 0;

    // The entries' blocks, an odd number of lines apart: the same round of every voice then falls
    // on different sets of the first cache level (at 16 blocks of five lines it fell on four of
    // 64), and a round's blocks no longer evict the lane sets' rows between their passes.
    alignas(64) VoiceBlock blocks_[kBlockCapacity + kMaxEntries];
    Entry entries_[kMaxEntries];
    Lanes lanes_[kLaneKeys];
    uint32_t waitingKeys_ = 0;  // keys that have had filters since the last pass over the lanes
    // A set is made when it is first claimed: the sets no voice needs leave their pages untouched.
    union SetSlot {
        SetSlot() {}
        Set set;
    };
    SetSlot sets_[kMaxSets];
    Set& setAt(int k) { return sets_[k].set; }
    // The steady envelopes and LFOs of the next few voices, stepped for the range ahead of them.
    ModulatorLanes modulatorLanes_;
    // What a parked lane's filter reads and writes in a round it sits out.
    alignas(64) float idleBlock_[kControlBlock] = {};
    bool inSet_[kMaxEntries][2] = {};
    // Each stage's entries whose filter is on and in no set, in entry order: found once a flush,
    // so that the rounds do not look at every voice's filter again.
    uint8_t alone_[2][kMaxEntries];
    uint32_t aloneCount_[2] = {};
    // The voices of the last flush, when each had a block in every round and none has started
    // or left a set since.
    const Voice* steadyVoices_[kMaxEntries] = {};
    uint32_t steadyCount_ = 0;
    bool steady_ = false;
    bool sameVoices_ = true;                // the entries so far are the steady voices
    uint32_t fewestRounds_ = UINT32_MAX;    // the fewest blocks an entry so far holds
    int setCount_ = 0;  // sets in use or emptied; an empty set takes any key
    uint32_t entryCount_ = 0;
    uint32_t used_ = 0;    // blocks held
    uint32_t placed_ = 0;  // and the gaps between entries
    uint32_t rounds_ = 0;  // the most blocks an entry holds
};
