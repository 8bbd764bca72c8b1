// links: zarvo_fakeaaxhost
// aim in inputs a second: 1000
// Chunks of any size and content through the ZarvoAax bundle's SetChunk, as a host restoring a
// session hands them over (the first byte chooses the chunk ID): no crash, nothing read past
// the chunk, and a refused chunk changes neither the plug-in's state nor the AAX parameters.
// Each chunk meets the instance as the first one found it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

// Every AAX parameter's identifier: the set of parameters is fixed once the instance is made.
const std::vector<std::string>& identifiers(AaxInstance& instance) {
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
    return ids;
}

// Every AAX parameter's value: the plug-in's current values as the host sees them.
std::vector<double> values(AaxInstance& instance) {
    std::vector<double> all;
    all.reserve(identifiers(instance).size());
    for (const std::string& id : identifiers(instance)) all.push_back(instance.value(id.c_str()));
    return all;
}

ChunkBuffer chunkOf(AaxInstance& instance, AAX_CTypeID id) {
    ChunkBuffer chunk;
    if (instance.getChunk(id, chunk) != 0) std::abort();
    return chunk;
}

// The instance as the first input finds it, and the way back to it, as a host reuses an
// instance for another session. After a controls chunk: a controls chunk of the values that
// differ from the first ones (all of them took a third of the time). After a state chunk: the
// first state chunk, which brings the plug-in's values, then a controls chunk of none, which ends
// the state chunk's hold on the next one (a state chunk changes no value beside the plug-in's).
struct Baseline {
    explicit Baseline(AaxInstance& instance) : state(chunkOf(instance, kState)), values(::values(instance)) {}

    // After a taken chunk, with the values a controls chunk left; answers the values after the
    // way back.
    std::vector<double> restore(AaxInstance& instance, bool bank, std::vector<double> now) const {
        if (!bank && now == values) return now;  // one of no values, or of the same ones
        if (bank && instance.setChunk(kState, state) != 0) std::abort();
        const std::vector<std::string>& ids = identifiers(instance);
        std::vector<char> entries;  // as the controls chunk writes them: 'D', length, name, value
        for (std::size_t i = 0; i < ids.size() && !bank; ++i) {
            if (std::memcmp(&now[i], &values[i], sizeof(double)) == 0) continue;
            entries.push_back('D');
            entries.push_back(char(ids[i].size()));
            entries.insert(entries.end(), ids[i].begin(), ids[i].end());
            uint64_t bits = 0;
            std::memcpy(&bits, &values[i], sizeof bits);
            for (int b = 0; b < 8; ++b) entries.push_back(char(bits >> (8 * b)));
        }
        if (instance.setChunk(kControls, makeChunk(kControls, entries.data(), int32_t(entries.size()))) != 0) std::abort();
        instance.controller.pump();
        return ::values(instance);
    }

    // Whether the state chunk is the first one, asked for in room of the first one's size: the
    // adapter answers only while its bank has the size it last gave (the first one's), and
    // asking for the size again would build the whole bank once more.
    bool sameState(AaxInstance& instance) const {
        ChunkBuffer now;
        now.bytes.assign(state.bytes.size(), char(0x5A));  // with the guard byte after the chunk
        return instance.parameters()->GetChunk(kState, now.get()) == AAX_SUCCESS && now.bytes == state.bytes;
    }

    ChunkBuffer state;
    std::vector<double> values;
};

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

    // Every input starts from the first state: a taken chunk is undone (a state chunk by the
    // first bank, which a host would load for a new session). After every input, refused or
    // undone, the AAX parameters are as they were, and after every 256th input the whole bank too.
    static const Baseline baseline(instance);
    static unsigned runs = 0;
    const AAX_Result result = instance.parameters()->SetChunk(id, chunk);
    instance.controller.pump();
    const bool taken = result == AAX_SUCCESS && (id == kState || id == kControls);
    std::vector<double> now = taken && id == kState ? std::vector<double>() : values(instance);
    if (taken) now = baseline.restore(instance, id == kState, std::move(now));
    if (now != baseline.values) std::abort();
    // The host's records of what it answered, which would grow with every input.
    instance.controller.answered.clear();
    instance.controller.gestures.clear();
    instance.controller.packets.clear();
    if (runs++ % 256 == 0 && !baseline.sameState(instance)) std::abort();
    // A note, then all sound off and the controllers reset, so that nothing sounds into the next
    // input.
    instance.render(64, {midiPacket(0, 0x90, 60, 100), midiPacket(32, 0x80, 60, 0), midiPacket(63, 0xB0, 120, 0),
                         midiPacket(63, 0xB0, 121, 0)});
    return 0;
}
