#include "engine/voice/VoiceBatch.h"

#include <algorithm>
#include <bit>
#include <new>

#include "engine/support/WidePaths.h"
#include "parameters/Pages.h"

void VoiceBatch::render(Voice* voices, uint32_t count, uint32_t starts, float* const* outputs, uint32_t at, uint32_t n) {
    if (voices != listedVoices_ || count != listedCount_ || starts != listedStarts_) {
        if (voices == listedVoices_) releaseEnded(voices, count);
        listedVoices_ = voices;
        listedCount_ = count;
        listedStarts_ = starts;
        playingCount_ = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (voices[i].active != 0) playing_[playingCount_++] = static_cast<uint16_t>(i);
    }
    const uint32_t mostBlocks = (n + kControlBlock - 1) / kControlBlock;
    // Lanes pay off from two voices a batch on.
    const bool batched = 2 * mostBlocks <= static_cast<uint32_t>(kBlockCapacity);
#if ZARVO_WIDE_PATHS
    const bool modulatorLanes = batched && mostBlocks <= ModulatorLanes::kMostBlocks && wide_paths::hasAvx2;
#else
    const bool modulatorLanes = false;
#endif
    uint32_t lanesLookedAt = 0;  // the playing voices looked at for the modulator lanes so far
    uint32_t kept = 0;
    for (uint32_t p = 0; p < playingCount_; ++p) {
        Voice& voice = voices[playing_[p]];
        if (voice.active == 0) {
            release(voice, true);
            continue;
        }
        playing_[kept++] = playing_[p];
        // Started afresh since its last block: its filters hold their new states, a set the old.
        if (voice.started != 0) {
            release(voice, false);
            steady_ = false;
        }
        const int part = voice.part & 7;  // a retired voice's into its part's leaving bus
        soundedParts_ |= 1u << part;
        float* left = outputs[2 * part] + at;
        float* right = outputs[2 * part + 1] + at;
        if (!batched) {
            release(voice, true);
            steady_ = false;
            voice.render(left, right, n);
            continue;
        }
        if (used_ + mostBlocks > static_cast<uint32_t>(kBlockCapacity) || entryCount_ == kMaxEntries) flush(n);
        if (modulatorLanes && p >= lanesLookedAt) lanesLookedAt = fillModulatorLanes(voices, p, n);
        const uint32_t prepared = voice.prepareBlocks(n, blocks_ + placed_);
        // What the flush asks of its entries, tracked as they come (settling does not read
        // steadyVoices_).
        sameVoices_ = sameVoices_ && steadyVoices_[entryCount_] == &voice;
        steadyVoices_[entryCount_] = &voice;
        entries_[entryCount_++] = {&voice, left, right, static_cast<uint16_t>(placed_), static_cast<uint16_t>(prepared)};
        used_ += prepared;
        // An odd number of lines from one entry's blocks to the next.
        static_assert(sizeof(VoiceBlock) % 64 == 0 && sizeof(VoiceBlock) / 64 % 2 == 1);
        placed_ += prepared + (prepared % 2 == 0 ? 1 : 0);
        rounds_ = std::max(rounds_, prepared);
        fewestRounds_ = std::min(fewestRounds_, prepared);
    }
    playingCount_ = kept;
    if (batched) flush(n);
}

// The voices from playing_[from] on whose envelopes and LFOs step steadily over the range, up to
// a vector of lanes of them, stepped side by side; the voices take their values as they prepare
// their blocks, in order, before the next lanes are filled. Returns where the looking stopped.
uint32_t VoiceBatch::fillModulatorLanes(Voice* voices, uint32_t from, uint32_t n) {
    ModulatorLanes& lanes = modulatorLanes_;
    lanes.count = 0;
    Voice* taking[ModulatorLanes::kLanes];
    uint32_t p = from;
    for (; p < playingCount_ && lanes.count < ModulatorLanes::kLanes; ++p) {
        Voice& voice = voices[playing_[p]];
        Envelope::SteadyDecay decays[ModulatorLanes::kEnvelopes];
        Lfo::FreeRun runs[ModulatorLanes::kLfos];
        uint32_t blocks = 0;
        if (voice.active == 0 || !voice.steadyModulators(n, decays, runs, blocks)) continue;
        taking[lanes.count] = &voice;
        lanes.add(decays, runs, blocks);
    }
    // One voice alone steps its own.
    if (lanes.count > 1) {
        lanes.run();
        for (int j = 0; j < lanes.count; ++j) taking[j]->takeModulatorLanes(lanes, j);
    }
    return p;
}

namespace {

// A set's filters start their blocks of `round`, whose buffers they take; a lane whose voice has
// no block in the round (it holds one block fewer than the flush's most) is parked on `idle`.
// (Templates, as the sets' type is the batch's own.)
template <class Set>
void startSet(Set& set, int stage, uint32_t round, float** buffers, float* idle) {
    set.parked = 0;
    VoiceFilter* starting[VoiceFilter::kLanes];
    float* controls[VoiceFilter::kLanes];
    int startCount = 0;
    for (int j = 0; j < set.lanes.count; ++j) {
        if (round >= set.blockCounts[j]) {
            VoiceFilter::parkLane(set.lanes, j);
            set.parked |= 1u << j;
            buffers[j] = idle;
            continue;
        }
        // The blocks wait in the cache's outer levels since their voices prepared them: their
        // control and buffer lines are on their way while the other lanes are gathered.
        VoiceBlock& block = set.blocks[j][round];
        __builtin_prefetch(block.control[stage]);
        __builtin_prefetch(block.bus[stage]);
        starting[startCount] = set.lanes.filters[j];
        controls[startCount++] = block.control[stage];
        buffers[j] = block.bus[stage];
    }
    // The set's filters take every block (Voice::startFilter would return true).
    VoiceFilter::startLaneBlocks(starting, controls, startCount);
}

// After a set's run: its parked lanes take back their states.
template <class Set>
void resumeParked(Set& set) {
    for (uint32_t lanes = set.parked; lanes != 0; lanes &= lanes - 1)
        VoiceFilter::resumeLane(set.lanes, std::countr_zero(lanes));
    set.parked = 0;
}

// Sets run two at once where both take their samples in turn (VoiceFilter::turnWidth): a set
// waits, started, for another of its width, of either stage. The sets hold other voices' filters,
// so the order they run in changes no sample.
template <class Set>
class SetPairs {
public:
    explicit SetPairs(float* idle) : idle_(idle) {}
    // The set's filters run their blocks of `round`, now or with the next set of its width.
    void add(Set& set, uint32_t round) {
        const int width = VoiceFilter::turnWidth(set.lanes);
        if (width == 0) {
            startSet(set, set.stage, round, buffers_[0], idle_);
            VoiceFilter::runLaneSet(set.lanes, buffers_[0]);
            resumeParked(set);
        } else if (waiting_[width] == nullptr) {
            startSet(set, set.stage, round, buffers_[width], idle_);
            waiting_[width] = &set;
        } else {
            startSet(set, set.stage, round, buffers_[0], idle_);
            VoiceFilter::runLaneSets(waiting_[width]->lanes, buffers_[width], set.lanes, buffers_[0]);
            resumeParked(*waiting_[width]);
            resumeParked(set);
            waiting_[width] = nullptr;
        }
    }
    // The sets left without a partner, alone.
    void finish() {
        for (int width = 1; width < VoiceFilter::kTurnWidths; ++width)
            if (waiting_[width] != nullptr) {
                VoiceFilter::runLaneSet(waiting_[width]->lanes, buffers_[width]);
                resumeParked(*waiting_[width]);
                waiting_[width] = nullptr;
            }
    }

private:
    float* idle_;  // shared by the parked lanes of both sets of a pair: what they compute is not heard
    Set* waiting_[VoiceFilter::kTurnWidths] = {};
    float* buffers_[VoiceFilter::kTurnWidths][VoiceFilter::kLanes];  // [0]: the set started last
};

// Filter 2's sets in `round` and filter 1's in the next.
template <class Slot>
void runSetsInTurn(Slot* slots, int count, uint32_t round, float* idle) {
    using Set = decltype(Slot::set);
    SetPairs<Set> pairs(idle);
    for (int k = 0; k < count; ++k) {
        Set& set = slots[k].set;
        if (set.live && set.lanes.count != 0) pairs.add(set, set.stage == 1 ? round : round + 1);
    }
    pairs.finish();
}

}  // namespace

void VoiceBatch::flush(uint32_t n) {
    const uint32_t rounds = rounds_;
    rounds_ = 0;
    // The same voices as the last flush, none started since and each with a block in every
    // round: the sets hold what settling would give them.
    const bool same = steady_ && entryCount_ == steadyCount_ && sameVoices_;
    const bool full = entryCount_ == 0 || fewestRounds_ == rounds;
    sameVoices_ = true;
    fewestRounds_ = UINT32_MAX;
    if (rounds != 0 && !(same && full)) settleSets(rounds);
    steady_ = rounds != 0 && full;
    steadyCount_ = entryCount_;
    if (rounds != 0)
        for (int k = 0; k < setCount_; ++k) {
            Set& set = setAt(k);
            if (!set.live) continue;
            for (int j = 0; j < set.lanes.count; ++j) {
                const Entry& entry = entries_[set.entries[j]];
                set.blocks[j] = blocks_ + entry.first;
                set.blockCounts[j] = entry.count;
            }
        }
    for (int stage = 0; stage < 2; ++stage) {
        aloneCount_[stage] = 0;
        for (uint32_t e = 0; e < (rounds != 0 ? entryCount_ : 0); ++e)
            // A filter that is off leaves its blocks as they are: nothing to start or finish.
            if (!inSet_[e][stage] && entries_[e].voice->filter(stage).mode != VoiceFilter::kBypass)
                alone_[stage][aloneCount_[stage]++] = static_cast<uint8_t>(e);
    }
    // Where a set of each filter runs in turn with another, filter 1 of the next round runs with
    // filter 2 of this one, before the voices finish their blocks: the sets of the two are
    // independent, and few voices' passes alone would wait on their feedback. Each voice's own
    // steps keep their order.
    bool inTurn[2] = {false, false};
    if (rounds != 0)
        for (int k = 0; k < setCount_; ++k)
            if (setAt(k).live && setAt(k).lanes.count != 0 && VoiceFilter::turnWidth(setAt(k).lanes) != 0)
                inTurn[setAt(k).stage] = true;
    const bool paired = inTurn[0] && inTurn[1];
    // No filter 2 runs (the init program's is off): each voice finishes its block straight after
    // its filter 1, in one pass over the voices rather than two.
    bool secondRuns = aloneCount_[1] != 0;
    for (int k = 0; k < setCount_ && !secondRuns; ++k)
        secondRuns = setAt(k).live && setAt(k).stage == 1 && setAt(k).lanes.count != 0;
    if (paired) {
        runFilters(0, 0);
        runSets(0, 0);
    }
    for (uint32_t round = 0; round < rounds; ++round) {
        if (!paired) {
            runFilters(0, round);
            runSets(0, round);
        }
        if (!secondRuns) {
            for (uint32_t e = 0; e < entryCount_; ++e) {
                const Entry& entry = entries_[e];
                if (round >= entry.count) continue;
                entry.voice->afterFirstFilter(blocks_[entry.first + round]);
                entry.voice->finishBlock(blocks_[entry.first + round]);
            }
            continue;
        }
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            if (round < entry.count) entry.voice->afterFirstFilter(blocks_[entry.first + round]);
        }
        runFilters(1, round);
        if (paired && round + 1 < rounds) {
            runFilters(0, round + 1);
            runSetsInTurn(sets_, setCount_, round, idleBlock_);
        } else {
            runSets(1, round);
        }
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            if (round < entry.count) entry.voice->finishBlock(blocks_[entry.first + round]);
        }
    }
    for (uint32_t e = 0; e < entryCount_; ++e) {
        const Entry& entry = entries_[e];
        entry.voice->emitBlocks(entry.left, entry.right, n, blocks_ + entry.first, entry.count);
    }
    entryCount_ = 0;
    used_ = 0;
    placed_ = 0;
}

// Which filters run in sets this flush: those of the voices with a block in every round, or in
// every round but the last. A filter already in a set stays; one that no longer fits leaves; a
// new one joins a set of its key, or starts one with another new one of its key. A set none of
// whose voices is in this flush waits for them; of one that has only some here, the fewer side
// leaves (the voices of one flush move on by a voice or so when a voice ends). A filter left
// alone in its set runs its blocks on its own, as it would in lanes.
void VoiceBatch::settleSets(uint32_t rounds) {
    for (int k = 0; k < setCount_; ++k) std::fill_n(setAt(k).entries, setAt(k).lanes.count, kUnclaimed);
    uint8_t waiting[2 * kMaxEntries];  // entry x 2 + stage
    int waitingCount = 0;
    for (uint32_t e = 0; e < entryCount_; ++e) {
        const Entry& entry = entries_[e];
        for (int stage = 0; stage < 2; ++stage) {
            const VoiceFilter& filter = entry.voice->filter(stage);
            // Each voice keeps its own grid of blocks, so a stretch may hold one block fewer of
            // some voices than of others: their lanes sit the last round out.
            const bool fits = entry.count + 1u >= rounds && filter.takesBlocks();
            inSet_[e][stage] = false;
            const int slot = entry.voice->laneSlot[stage];
            if (slot >= 0) {
                Set& set = setAt(slot / VoiceFilter::kLanes);
                if (fits && set.key == filter.laneKey()) {
                    set.entries[slot % VoiceFilter::kLanes] = static_cast<uint8_t>(e);
                    inSet_[e][stage] = true;
                    continue;
                }
                leave(slot, true);
            }
            if (fits) waiting[waitingCount++] = static_cast<uint8_t>(2 * e + static_cast<uint32_t>(stage));
        }
    }
    // From the last lane down, so that the lane moving into a place that is left has been seen.
    for (int k = 0; k < setCount_; ++k) {
        Set& set = setAt(k);
        int claimed = 0;
        for (int j = 0; j < set.lanes.count; ++j) claimed += set.entries[j] != kUnclaimed;
        set.live = claimed != 0;
        if (claimed == 0 || claimed == set.lanes.count) continue;
        if (2 * claimed >= set.lanes.count) {
            for (int j = set.lanes.count - 1; j >= 0; --j)
                if (set.entries[j] == kUnclaimed) leave(k * VoiceFilter::kLanes + j, set.voices[j]->started == 0);
            continue;
        }
        // These few look for a set of this flush; the others keep theirs.
        set.live = false;
        for (int j = set.lanes.count - 1; j >= 0; --j) {
            const uint8_t e = set.entries[j];
            if (e == kUnclaimed) continue;
            leave(k * VoiceFilter::kLanes + j, true);
            inSet_[e][set.stage] = false;
            waiting[waitingCount++] = static_cast<uint8_t>(2 * e + static_cast<uint32_t>(set.stage));
        }
        std::fill_n(set.entries, set.lanes.count, kUnclaimed);
    }
    for (int w = 0; w < waitingCount; ++w) {
        const uint32_t e = waiting[w] / 2u;
        const int stage = waiting[w] % 2;
        const uint32_t key = entries_[e].voice->filter(stage).laneKey();
        int chosen = -1;
        for (int k = 0; k < setCount_ && chosen < 0; ++k) {
            const Set& set = setAt(k);
            if (set.live && set.stage == stage && set.key == key && set.lanes.count < VoiceFilter::kLanes)
                chosen = k;
        }
        if (chosen < 0) {
            bool partner = false;
            for (int later = w + 1; later < waitingCount && !partner; ++later)
                partner = waiting[later] % 2 == stage &&
                          entries_[waiting[later] / 2u].voice->filter(stage).laneKey() == key;
            if (!partner) continue;
            for (int k = 0; k < setCount_ && chosen < 0; ++k)
                if (setAt(k).lanes.count == 0) chosen = k;
            if (chosen < 0) {
                if (setCount_ == kMaxSets) continue;
                chosen = setCount_++;
                new (&setAt(chosen)) Set;
            }
            setAt(chosen).stage = stage;
            setAt(chosen).key = key;
            setAt(chosen).live = true;
        }
        join(chosen, e, stage);
        inSet_[e][stage] = true;
    }
    for (int k = 0; k < setCount_; ++k) {
        Set& set = setAt(k);
        if (!set.live || set.lanes.count != 1) continue;
        inSet_[set.entries[0]][set.stage] = false;
        leave(k * VoiceFilter::kLanes, true);
        set.live = false;
    }
}

void VoiceBatch::join(int k, uint32_t e, int stage) {
    Set& set = setAt(k);
    Voice& voice = *entries_[e].voice;
    const int j = set.lanes.count;
    VoiceFilter::joinLaneSet(set.lanes, voice.filter(stage));
    set.voices[j] = &voice;
    set.entries[j] = static_cast<uint8_t>(e);
    voice.laneSlot[stage] = static_cast<int16_t>(k * VoiceFilter::kLanes + j);
}

void VoiceBatch::leave(int slot, bool keepState) {
    Set& set = setAt(slot / VoiceFilter::kLanes);
    const int j = slot % VoiceFilter::kLanes;
    set.voices[j]->laneSlot[set.stage] = -1;
    VoiceFilter::leaveLaneSet(set.lanes, j, keepState);
    const int last = set.lanes.count;
    if (j == last) return;
    set.voices[j] = set.voices[last];
    set.entries[j] = set.entries[last];
    set.voices[j]->laneSlot[set.stage] = static_cast<int16_t>(slot);
}

// Voices listed as playing at the last render that have ended since, or are no longer rendered,
// leave their sets: a set waiting for its voices would otherwise keep them.
void VoiceBatch::releaseEnded(Voice* voices, uint32_t count) {
    for (uint32_t p = 0; p < playingCount_; ++p) {
        const uint32_t i = playing_[p];
        if (i < listedCount_ && (i >= count || voices[i].active == 0)) release(voices[i], true);
    }
}

// The voice's filters take back their states (or, started afresh, keep their new ones).
void VoiceBatch::release(Voice& voice, bool keepState) {
    for (int stage = 0; stage < 2; ++stage)
        if (voice.laneSlot[stage] >= 0) {
            leave(voice.laneSlot[stage], keepState);
            steady_ = false;
        }
}

void VoiceBatch::runSets(int stage, uint32_t round) {
    SetPairs<Set> pairs(idleBlock_);
    for (int k = 0; k < setCount_; ++k) {
        Set& set = setAt(k);
        if (set.live && set.stage == stage && set.lanes.count != 0) pairs.add(set, round);
    }
    pairs.finish();
}

// Filter `stage` of every voice's block `round` that no set holds: each filter's block on its
// own when nothing else shares its type, else in lanes.
void VoiceBatch::runFilters(int stage, uint32_t round) {
    for (uint32_t k = 0; k < aloneCount_[stage]; ++k) {
        const Entry& entry = entries_[alone_[stage][k]];
        if (round >= entry.count) continue;
        VoiceBlock& block = blocks_[entry.first + round];
        if (entry.voice->startFilter(stage, block)) addToLanes(entry.voice->filter(stage), block.bus[stage]);
    }
    // In key order, as a pass over every key would run them.
    for (uint32_t keys = waitingKeys_; keys != 0; keys &= keys - 1) {
        Lanes& lanes = lanes_[std::countr_zero(keys)];
        if (lanes.count != 0) runLanes(lanes);
    }
    waitingKeys_ = 0;
}

void VoiceBatch::addToLanes(VoiceFilter& filter, float* buffer) {
    const uint32_t key = filter.laneKey() % kLaneKeys;
    waitingKeys_ |= 1u << key;
    Lanes& lanes = lanes_[key];
    lanes.filters[lanes.count] = &filter;
    lanes.buffers[lanes.count] = buffer;
    if (++lanes.count == VoiceFilter::kLanes) runLanes(lanes);
}

void VoiceBatch::runLanes(Lanes& lanes) {
    if (lanes.count == 1)
        lanes.filters[0]->runBlock(lanes.buffers[0], lanes.buffers[0]);
    else
        VoiceFilter::runLanes(lanes.filters, lanes.buffers, lanes.count);
    lanes.count = 0;
}

void VoiceBatch::prepare(uint32_t frames, uint32_t voices) const {
    const uint32_t mostBlocks = (frames + kControlBlock - 1) / kControlBlock;
    // A full batch of stretches of any length up to the host's block: every entry's blocks and
    // the gap it leaves after them.
    if (2 * mostBlocks <= static_cast<uint32_t>(kBlockCapacity)) {
        const uint32_t reach = std::min<uint32_t>(kMaxEntries * (mostBlocks + 1), kBlockCapacity + kMaxEntries);
        populatePages(blocks_, sizeof(VoiceBlock) * reach);
        populatePages(entries_, sizeof entries_);
        populatePages(&modulatorLanes_, sizeof modulatorLanes_);
    }
    prepareSets(voices);
}

void VoiceBatch::prepareSets(uint32_t voices) const {
    populatePages(sets_, sizeof(SetSlot) * std::min<std::size_t>(2 * std::size_t(voices), kMaxSets));
}
