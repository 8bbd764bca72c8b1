// links: zarvo_plugin
// aim in inputs a second: 1000
// Host chunks through the plug-in's dispatcher (the first byte chooses bank or program):
// no crash, nothing read past the data, and a refused chunk changes nothing. Each chunk meets
// the instance as the first one found it (FuzzBaseline).
#include "fuzz/FuzzPlugin.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Zarvo& plugin = fuzzPlugin();
    const int32_t kind = data[0] & 1;  // 0 bank, 1 program
    // A copy of exactly the chunk's bytes, so that reading past its end is caught.
    std::vector<uint8_t> chunk(data + 1, data + size);
    static FuzzBaseline baseline(plugin);
    AEffect* effect = plugin.getAeffect();
    const intptr_t taken = effect->dispatcher(effect, effSetChunk, kind, intptr_t(chunk.size()),
                                              chunk.empty() ? nullptr : chunk.data(), 0.0f);
    baseline.restoreAndCheck(plugin, taken != 0, kind == 0);
    if (sharedFallbackParameter().getValue() != 1.0f) std::abort();
    return 0;
}
