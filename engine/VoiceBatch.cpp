/*
 * Renders active voices together so that filters with the same lane key can run as lanes of one
 * call. render queues each voice as an entry owning a run of prepared blocks, and flush carries
 * the entries through one round of blocks at a time: first filter, voice step, second filter,
 * voice step. Long-lived lane groups are packed once per flush as sets, and filters outside a set
 * are grouped afresh in each round. The blocks, entries and sets are shared scratch that flush
 * leaves empty.
 */
#include "engine/VoiceBatch.h"

#include <algorithm>

void VoiceBatch::render(Voice* voices, uint32_t count, float* const* outputs, uint32_t at, uint32_t n) {
    // Rounded up, so a partial block counts whole: n of two control blocks plus one sample gives
    // 3.
    const uint32_t mostBlocks = (n + kControlBlock - 1) / kControlBlock;
    // Lanes pay off from two voices a batch on.
    const bool batched = 2 * mostBlocks <= static_cast<uint32_t>(kBlockCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        Voice& voice = voices[i];
        if (voice.active == 0) continue;
        const int part = voice.part & 3;
        float* left = outputs[2 * part] + at;
        float* right = outputs[2 * part + 1] + at;
        if (!batched) {
            voice.render(left, right, n);
            continue;
        }
        // Room is reserved for the worst case because the prepared count is known only after the
        // blocks are written; used_ then advances by the real count.
        if (used_ + mostBlocks > static_cast<uint32_t>(kBlockCapacity) || entryCount_ == kMaxEntries) flush(n);
        const uint32_t prepared = voice.prepareBlocks(n, blocks_ + used_);
        entries_[entryCount_++] = {&voice, left, right, static_cast<uint16_t>(used_), static_cast<uint16_t>(prepared)};
        used_ += prepared;
    }
    // The entries hold pointers into this call's outputs, so none may stay queued past the return.
    if (batched) flush(n);
}

void VoiceBatch::flush(uint32_t n) {
    uint32_t rounds = 0;
    for (uint32_t e = 0; e < entryCount_; ++e) rounds = std::max<uint32_t>(rounds, entries_[e].count);
    gatherSets(rounds);
    // A voice finishes round r before any voice starts r + 1, so its filters see their blocks in
    // order. Voices with fewer blocks drop out of the later rounds.
    for (uint32_t round = 0; round < rounds; ++round) {
        runFilters(0, round);
        runSets(0, round);
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            if (round < entry.count) entry.voice->afterFirstFilter(blocks_[entry.first + round]);
        }
        runFilters(1, round);
        runSets(1, round);
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            if (round < entry.count) entry.voice->finishBlock(blocks_[entry.first + round]);
        }
    }
    for (int k = 0; k < setCount_; ++k) {
        Set& set = sets_[k];
        // The lanes go back to their filters before the sets are dropped. Only flags that
        // gatherSets raised are cleared here, which leaves inSet_ all false for the next flush.
        VoiceFilter::unpackLanes(set.lanes);
        for (int j = 0; j < set.lanes.count; ++j) inSet_[set.entries[j]][set.stage] = false;
    }
    setCount_ = 0;
    for (uint32_t e = 0; e < entryCount_; ++e) {
        const Entry& entry = entries_[e];
        entry.voice->emitBlocks(entry.left, entry.right, n, blocks_ + entry.first, entry.count);
    }
    entryCount_ = 0;
    used_ = 0;
}

// The filters of the voices that have a block in every round, grouped by lane key into sets
// once for the flush rather than into lanes at every block (from two rounds on).
void VoiceBatch::gatherSets(uint32_t rounds) {
    if (rounds < 2) return;
    for (int stage = 0; stage < 2; ++stage) {
        const int firstSet = setCount_;
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            VoiceFilter& filter = entry.voice->filter(stage);
            // A set runs in every round, so a voice with fewer blocks would leave its lane without
            // a buffer.
            if (entry.count != rounds || !filter.takesBlocks()) continue;
            Set* set = nullptr;
            for (int k = firstSet; k < setCount_ && set == nullptr; ++k)
                if (sets_[k].lanes.count < VoiceFilter::kLanes && sets_[k].lanes.filters[0]->laneKey() == filter.laneKey())
                    set = &sets_[k];
            if (set == nullptr) {
                // Not a break: a later filter may still fit a set that is already open. Those left
                // out run through runFilters.
                if (setCount_ == kMaxSets) continue;
                set = &sets_[setCount_++];
                set->lanes.count = 0;
                set->stage = stage;
            }
            set->entries[set->lanes.count] = static_cast<uint8_t>(e);
            set->lanes.filters[set->lanes.count++] = &filter;
        }
        // A filter alone runs its blocks on its own, as before.
        for (int k = firstSet; k < setCount_;) {
            if (sets_[k].lanes.count > 1) {
                ++k;
                continue;
            }
            // The last set fills the gap and k stays put, so that the moved set is checked too:
            // counts 4, 1, 3 become 4, 3.
            sets_[k] = sets_[--setCount_];
        }
    }
    for (int k = 0; k < setCount_; ++k) {
        Set& set = sets_[k];
        VoiceFilter::packLanes(set.lanes);
        for (int j = 0; j < set.lanes.count; ++j) inSet_[set.entries[j]][set.stage] = true;
    }
}

void VoiceBatch::runSets(int stage, uint32_t round) {
    float* buffers[VoiceFilter::kLanes];
    for (int k = 0; k < setCount_; ++k) {
        Set& set = sets_[k];
        if (set.stage != stage) continue;
        for (int j = 0; j < set.lanes.count; ++j) {
            const Entry& entry = entries_[set.entries[j]];
            VoiceBlock& block = blocks_[entry.first + round];
            entry.voice->startFilter(stage, block);  // takes the block: the set's filters take every block
            buffers[j] = block.bus[stage];
        }
        VoiceFilter::runLaneSet(set.lanes, buffers);
    }
}

// Filter `stage` of every voice's block `round` that no set holds: each filter's block on its
// own when nothing else shares its type, else in lanes.
void VoiceBatch::runFilters(int stage, uint32_t round) {
    for (uint32_t e = 0; e < entryCount_; ++e) {
        const Entry& entry = entries_[e];
        if (round >= entry.count || inSet_[e][stage]) continue;
        VoiceBlock& block = blocks_[entry.first + round];
        if (entry.voice->startFilter(stage, block)) addToLanes(entry.voice->filter(stage), block.bus[stage]);
    }
    // Part-filled lanes must run now, since the voice step that follows reads these buffers.
    for (Lanes& lanes : lanes_)
        if (lanes.count != 0) runLanes(lanes);
}

void VoiceBatch::addToLanes(VoiceFilter& filter, float* buffer) {
    Lanes& lanes = lanes_[filter.laneKey() % kLaneKeys];
    lanes.filters[lanes.count] = &filter;
    lanes.buffers[lanes.count] = buffer;
    // Running at the moment of filling keeps count below kLanes on entry, so the two writes above
    // stay in bounds.
    if (++lanes.count == VoiceFilter::kLanes) runLanes(lanes);
}

void VoiceBatch::runLanes(Lanes& lanes) {
    if (lanes.count == 1)
        lanes.filters[0]->runBlock(lanes.buffers[0], lanes.buffers[0]);
    else
        VoiceFilter::runLanes(lanes.filters, lanes.buffers, lanes.count);
    lanes.count = 0;
}
