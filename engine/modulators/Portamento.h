// A stack of held notes for glides: each entry remembers the pitch a key last left off at.
#pragma once

#include <cstdint>

class Portamento {
public:
    static constexpr int32_t kCount = 64;

    struct Entry {
        int32_t key = 36;
        float pitch = 36.0f;
        int32_t free = 1;
    };

    Portamento() = default;
    virtual ~Portamento() = default;
    virtual void noOperation() {}
    virtual void setFlag(uint8_t flag) { flag_ = flag; }
    // The newest held entry of the key keeps the pitch and is freed.
    virtual void release(int32_t key, float pitch);
    // The pitch to glide from; the key is held from now on.
    virtual float push(int32_t key);

    const Entry& entry(int i) const { return entries_[i]; }
    uint8_t flag() const { return flag_; }

private:
    int32_t count_ = kCount;
    Entry entries_[kCount];
    uint8_t flag_ = 0;
};
