// One Zarvo instance for a fuzzer, made before the first input (building it takes seconds
// under the sanitizers, which would eat a short run's time limit), in folders of its own.
#pragma once

#include <cstdlib>
#include <vector>

#include "fuzz/FuzzBaseline.h"
#include "fuzz/FuzzFolders.h"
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

// With the leak checks off, libFuzzer's run of an input a second time whenever it allocated more
// than it freed (a program load prepares effect objects that the engine frees later) can find
// nothing: it is turned off here, ahead of the command line's flags, which may turn it on again.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> arguments;
    static char noLeakRuns[] = "-detect_leaks=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), noLeakRuns);
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
    fuzzPlugin();
    return 0;
}
