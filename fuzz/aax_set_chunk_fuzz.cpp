// links: zarvo_fakeaaxhost
// aim in inputs a second: 1000
// Chunks of any size and content through the ZarvoAax bundle's SetChunk, as a host restoring a
// session hands them over (the first byte chooses the chunk ID): no crash, nothing read past
// the chunk, and a refused chunk changes neither the plug-in's state nor the AAX parameters.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeAaxHost.h"
#include "fuzz/FuzzFolders.h"

using namespace fakeaax;

namespace {

constexpr AAX_CTypeID kState = AAX_FourCC('0', '0', '0', '1');
constexpr AAX_CTypeID kControls = AAX_FourCC('e', 'l', 'c', 'k');

struct Bundle {
    Bundle() : module(builtBundlePath()) {
        if (!module.loaded() || module.startup(&host) != 0 || describe(module, host, collection) != 0 || !collection.effect()) std::abort();
        instance = std::make_unique<AaxInstance>(*collection.effect());
    }
    AaxModule module;
    FakeHostObject host;
    FakeCollection collection;
    std::unique_ptr<AaxInstance> instance;
};

Bundle& bundle() {
    fuzzUseOwnFolders();  // first, so that the bundle is gone before its folders at exit
    static Bundle shared;
    return shared;
}

// Every AAX parameter's value: the plug-in's current values as the host sees them. The set of
// parameters is fixed once the instance is made, so their identifiers are asked for once.
std::vector<double> values(AaxInstance& instance) {
    static const std::vector<std::string> ids = [&] {
        int32_t count = 0;
        instance.parameters()->GetNumberOfParameters(&count);
        std::vector<std::string> all;
        for (int32_t i = 0; i < count; ++i) {
            char id[32] = {};
            instance.parameters()->GetParameterIDFromIndex(i, id, sizeof(id));
            all.emplace_back(id);
        }
        return all;
    }();
    std::vector<double> all;
    all.reserve(ids.size());
    for (const std::string& id : ids) all.push_back(instance.value(id.c_str()));
    return all;
}

// The whole state chunk: slow (the plug-in builds its bank), so checked on some inputs only.
std::vector<char> wholeState(AaxInstance& instance) {
    ChunkBuffer chunk;
    if (instance.getChunk(kState, chunk) != 0) std::abort();
    return std::vector<char>(chunk.data(), chunk.data() + chunk.size());
}

}  // namespace

// The bundle and its plug-in are built before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bundle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    AaxInstance& instance = *bundle().instance;
    AAX_CTypeID id = 0;
    switch (data[0] & 3) {
        case 0: id = kState; break;
        case 1: id = kControls; break;
        case 2: id = 0; break;
        default: id = AAX_FourCC('z', 'z', 'z', char(data[0])); break;
    }
    // Exactly the header and the data, so that reading past the chunk is caught.
    const size_t length = size - 1;
    std::vector<char> bytes(AAX_ChunkHeaderSize + length);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    chunk->fSize = int32_t(length);
    chunk->fVersion = data[0] >> 4;
    chunk->fChunkID = id;
    if (length) std::memcpy(bytes.data() + AAX_ChunkHeaderSize, data + 1, length);

    // The values before this input are the ones read after the last, as long as that one was
    // refused too, so that an input reads them once. The whole state is read before and after.
    // A taken chunk is not undone: the only way back through the AAX interface is the first
    // state chunk, a whole bank load (a fortieth of a second under the sanitizers, which took
    // the fuzzer from hundreds of inputs a second to eleven). The bank a taken chunk leaves is
    // one a host reaches the same way; the fresh-instance fuzzer starts each from nothing.
    static std::vector<double> knownValues;
    const bool whole = (data[0] & 0x0C) == 0 && size % 64 == 0;  // one input in 256
    if (knownValues.empty()) knownValues = values(instance);
    const std::vector<char> knownState = whole ? wholeState(instance) : std::vector<char>();
    const AAX_Result result = instance.parameters()->SetChunk(id, chunk);
    instance.controller.pump();
    if (result == AAX_SUCCESS) {
        knownValues.clear();
    } else {
        if (values(instance) != knownValues) std::abort();
        if (whole && wholeState(instance) != knownState) std::abort();
    }
    // A note, then all sound off and the controllers reset, so that nothing sounds into the next
    // input.
    instance.render(64, {midiPacket(0, 0x90, 60, 100), midiPacket(32, 0x80, 60, 0), midiPacket(63, 0xB0, 120, 0),
                         midiPacket(63, 0xB0, 121, 0)});
    return 0;
}
