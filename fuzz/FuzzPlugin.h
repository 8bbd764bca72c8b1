// One Zarvo instance for a fuzzer, made before the first input (building it takes seconds
// under the sanitizers, which would eat a short run's time limit), in folders of its own.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzFolders.h"
#include "parameters/BankChunk.h"
#include "parameters/Parameter.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/Zarvo.h"

// The instance lives for the whole run and holds megabytes of small objects: scanning them for
// leaks after every input would take most of the time. The test suites check for leaks.
extern "C" int __lsan_is_turned_off() { return 1; }

// The transport the host reports: none until a fuzzer sets one.
inline VstTimeInfo*& fuzzTimeInfo() {
    static VstTimeInfo* info = nullptr;
    return info;
}

inline intptr_t fuzzHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(fuzzTimeInfo());
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

inline Zarvo& fuzzPlugin() {
    static Zarvo* const plugin = [] {
        fuzzUseOwnFolders();
        auto* made = static_cast<Zarvo*>(createEffectInstance(&fuzzHostCallback));
        if (!made) std::abort();
        made->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        return made;
    }();
    return *plugin;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzPlugin();
    return 0;
}

// What a refused input must leave as it was: the bank chunk (all programs, the global
// values, the current program) and the values beside the programs. With whole false, to
// keep the fuzzer fast: the first two programs, every name, the globals and the current
// program (a load that goes wrong reaches the first programs first).
inline std::vector<uint8_t> fuzzState(Zarvo& plugin, bool whole) {
    std::vector<uint8_t> state;
    if (whole) {
        void* chunk = nullptr;
        const int32_t size = plugin.getChunk(&chunk, false);
        state.assign(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
    } else {
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            const std::string& name = plugin.getProgram(i)->getName();
            state.insert(state.end(), name.begin(), name.end());
            state.push_back(0);
        }
        for (int32_t i = 0; i < 2; ++i) {
            std::vector<uint8_t> values(kProgramValuesSize);
            plugin.getProgram(i)->writeProgramChunk(values.data(), values.size(), false);
            state.insert(state.end(), values.begin(), values.end());
        }
        for (int32_t j = 0; j < kGlobalParameterCount; ++j) {
            const float value = plugin.getParameter(kGlobalIndexBase + j);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            state.insert(state.end(), bytes, bytes + sizeof value);
        }
        state.push_back(uint8_t(plugin.getProgram()));
    }
    for (int32_t index : {kControlModeIndex, int32_t(InternalId::SelectedPart), int32_t(InternalId::CategoryList)}) {
        const float value = plugin.getParameter(index);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        state.insert(state.end(), bytes, bytes + sizeof value);
    }
    const float fallback = sharedFallbackParameter().getValue();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&fallback);
    state.insert(state.end(), bytes, bytes + sizeof fallback);
    return state;
}

// Checks that a refused input changed nothing. Every 64th input reads the whole state, before
// and after. The others read the smaller state after the input only: the state before it is the
// one read after the last input, as long as that one was refused too.
class FuzzStateCheck {
public:
    // Before an input.
    void begin(Zarvo& plugin) {
        whole_ = runs_++ % 64 == 0;
        if (known_[whole_].empty()) known_[whole_] = fuzzState(plugin, whole_);
    }
    // After it: a refused input leaves the state as it was; a taken one makes it unknown.
    void end(Zarvo& plugin, bool taken) {
        if (!taken && fuzzState(plugin, whole_) != known_[whole_]) std::abort();
        if (taken) known_[0].clear();
        known_[1].clear();
    }

private:
    std::vector<uint8_t> known_[2];
    unsigned runs_ = 0;
    bool whole_ = false;
};
