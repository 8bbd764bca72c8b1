#include "engine/VoiceBatch.h"

#include <algorithm>

void VoiceBatch::render(Voice* voices, uint32_t count, float* const* outputs, uint32_t at, uint32_t n) {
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
        if (used_ + mostBlocks > static_cast<uint32_t>(kBlockCapacity) || entryCount_ == kMaxEntries) flush(n);
        const uint32_t prepared = voice.prepareBlocks(n, blocks_ + used_);
        entries_[entryCount_++] = {&voice, left, right, static_cast<uint16_t>(used_), static_cast<uint16_t>(prepared)};
        used_ += prepared;
    }
    if (batched) flush(n);
}

void VoiceBatch::flush(uint32_t n) {
    uint32_t rounds = 0;
    for (uint32_t e = 0; e < entryCount_; ++e) rounds = std::max<uint32_t>(rounds, entries_[e].count);
    for (uint32_t round = 0; round < rounds; ++round) {
        runFilters(0, round);
        for (uint32_t e = 0; e < entryCount_; ++e) {
            const Entry& entry = entries_[e];
            if (round < entry.count) entry.voice->afterFirstFilter(blocks_[entry.first + round]);
        }
        runFilters(1, round);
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
}

// Filter `stage` of every voice's block `round`: each filter's block on its own when nothing
// else shares its type, else in lanes.
void VoiceBatch::runFilters(int stage, uint32_t round) {
    for (uint32_t e = 0; e < entryCount_; ++e) {
        const Entry& entry = entries_[e];
        if (round >= entry.count) continue;
        VoiceBlock& block = blocks_[entry.first + round];
        if (entry.voice->startFilter(stage, block)) addToLanes(entry.voice->filter(stage), block.bus[stage]);
    }
    for (Lanes& lanes : lanes_)
        if (lanes.count != 0) runLanes(lanes);
}

void VoiceBatch::addToLanes(VoiceFilter& filter, float* buffer) {
    Lanes& lanes = lanes_[filter.laneKey() % kLaneKeys];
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
