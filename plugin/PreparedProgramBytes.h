// The engine's bytes of each program of the bank, made ahead on a thread other than the audio
// thread: a program change there copies a program's 2 KB rather than converting its 8 KB of
// values. Each entry names the state of the values it was made from (see Zarvo::preparedState);
// an entry that names another state is not used, so a value written since costs the change its
// conversion, never its sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "parameters/ParameterDefinition.h"

class PreparedProgramBytes {
public:
    using PartBytes = uint8_t[kPartParameterCount];

    // Host's UI thread: entries for programs 0 .. count - 1, naming no state until stored.
    explicit PreparedProgramBytes(int32_t count);

    // Any thread but the audio thread, one at a time (tryBeginMaking): whether the program's
    // entry was made from this state, and the entry made anew from it.
    bool tryBeginMaking() { return !making_.test_and_set(std::memory_order_acquire); }
    void endMaking() { making_.clear(std::memory_order_release); }
    bool holds(int32_t program, uint64_t state) const;
    void store(int32_t program, uint64_t state, const PartBytes* parts);

    // Audio thread: one part's bytes of the program, when its entry was made from this state and
    // no thread renewed it meanwhile; false (bytes undefined) otherwise. Never waits.
    bool take(int32_t program, int32_t part, uint64_t state, uint8_t* bytes) const;

private:
    static constexpr int32_t kWords = (kPartParameterCount + 7) / 8;
    static constexpr uint64_t kNoState = 0;  // no values version is 0
    struct Entry {
        std::atomic<uint64_t> state{kNoState};
        std::atomic<uint64_t> words[kNumParts][kWords];
    };
    int32_t count_;
    std::unique_ptr<Entry[]> entries_;
    std::atomic_flag making_ = ATOMIC_FLAG_INIT;
};
