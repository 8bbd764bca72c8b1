// links: zarvo_plugin
// fewest runs in 20 s: 30
// A plug-in made for every input, as a host that opens an instance per session: the input is a
// host chunk (its first byte chooses bank or program) set before the first block, then a note is
// played and the state read back. The other fuzzers reuse one instance between inputs, which is
// quicker by far; this one meets what only a fresh instance meets (first-time
// preparation, defaults no reset restores, a chunk before any program was ever selected). Making
// the plug-in takes most of an input's time: about 5 inputs a second on one busy core, sanitized.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/MidiEvents.h"
#include "fuzz/FuzzFolders.h"
#include "plugin/Zarvo.h"

namespace {

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

constexpr int32_t kBlock = 256;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzUseOwnFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    AudioEffect* instance = createEffectInstance(&host);
    if (!instance) std::abort();
    AEffect* effect = instance->getAeffect();
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    // A copy of exactly the chunk's bytes, so that reading past its end is caught.
    std::vector<uint8_t> chunk(data + 1, data + size);
    effect->dispatcher(effect, effSetChunk, data[0] & 1, intptr_t(chunk.size()), chunk.empty() ? nullptr : chunk.data(),
                       0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    VstMidiEvent note = midiEvent(0x90, 60, 100);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
    std::vector<std::vector<float>> buffers(size_t(effect->numOutputs), std::vector<float>(kBlock));
    std::vector<std::vector<float>> quiet(size_t(effect->numInputs), std::vector<float>(kBlock));
    std::vector<float*> outputs, inputs;
    for (std::vector<float>& buffer : buffers) outputs.push_back(buffer.data());
    for (std::vector<float>& buffer : quiet) inputs.push_back(buffer.data());
    effect->processReplacing(effect, inputs.data(), outputs.data(), kBlock);
    for (const std::vector<float>& buffer : buffers)
        for (float sample : buffer)
            if (!std::isfinite(sample)) std::abort();

    void* state = nullptr;
    if (effect->dispatcher(effect, effGetChunk, data[0] & 1, 0, &state, 0.0f) <= 0 || !state) std::abort();
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);  // deletes the instance
    return 0;
}
