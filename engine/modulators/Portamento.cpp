/*
 * Supplies the pitch a new note glides from: release stores a pitch in the key's entry and frees
 * it, and push claims the lowest free entry, returning what was left there.
 */
#include "engine/modulators/Portamento.h"

void Portamento::release(int32_t key, float pitch) {
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (entries_[i].key == key && entries_[i].free == 0) {
            entries_[i].pitch = pitch;
            entries_[i].free = 1;
            return;
        }
    }
}

float Portamento::push(int32_t key) {
    for (Entry& e : entries_) {
        if (e.free != 0) {
            const float from = e.pitch;
            e.key = key;
            e.pitch = static_cast<float>(key);
            e.free = 0;
            return from;
        }
    }
    // All held: the oldest is dropped and the last entry takes the key.
    for (int32_t i = 1; i < count_; ++i) entries_[i - 1] = entries_[i];
    // Still holds its old values after the shift, so the glide starts from the key pushed here
    // before.
    Entry& last = entries_[count_ - 1];
    const float from = last.pitch;
    last.key = key;
    last.pitch = static_cast<float>(key);
    last.free = 0;
    return from;
}
