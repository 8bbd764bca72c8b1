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
//
// The AAX parameters' values are compared as the controls chunk holds them: every value in one
// call, in the parameters' order. Reading them one by one by identifier (AAX has no read by
// index) was half of an input.
class Baseline {
public:
    explicit Baseline(AaxInstance& instance) : state_(chunkOf(instance, kState)), controls_(chunkOf(instance, kControls)) {
        now_.bytes.assign(controls_.bytes.size(), 0);
    }

    // Whether every AAX parameter has its first value. The controls chunk is asked for in room
    // of the first one's size without the size query, which would build it twice: the set of
    // parameters, and so the chunk's size, is fixed once the instance is made.
    bool sameValues(AaxInstance& instance) {
        return instance.parameters()->GetChunk(kControls, now_.get()) == AAX_SUCCESS && now_.size() == controls_.size() &&
               std::memcmp(now_.data(), controls_.data(), std::size_t(controls_.size())) == 0;
    }

    // After a taken chunk; after a controls chunk, with the values sameValues read last.
    void restore(AaxInstance& instance, bool bank) {
        if (bank && instance.setChunk(kState, state_) != 0) std::abort();
        entries_.clear();
        // Entries as the controls chunk writes them: 'D', length, name, value; the names are in
        // the same order in both.
        const char* first = controls_.data();
        const char* now = now_.data();
        for (std::size_t at = 0, size = std::size_t(controls_.size()); at < size && !bank;) {
            const std::size_t length = 2 + uint8_t(first[at + 1]) + 8;
            if (std::memcmp(now + at, first + at, length) != 0) entries_.insert(entries_.end(), first + at, first + at + length);
            at += length;
        }
        if (instance.setChunk(kControls, makeChunk(kControls, entries_.data(), int32_t(entries_.size()))) != 0) std::abort();
        instance.controller.pump();
    }

    // Whether the state chunk is the first one, asked for in room of the first one's size: the
    // adapter answers only while its bank has the size it last gave (the first one's), and
    // asking for the size again would build the whole bank once more.
    bool sameState(AaxInstance& instance) const {
        ChunkBuffer now;
        now.bytes.assign(state_.bytes.size(), char(0x5A));  // with the guard byte after the chunk
        return instance.parameters()->GetChunk(kState, now.get()) == AAX_SUCCESS && now.bytes == state_.bytes;
    }

private:
    ChunkBuffer state_, controls_, now_;
    std::vector<char> entries_;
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
    // undone, the AAX parameters are as they were, and after every 2048th input the whole bank too
    // (building the bank costs as much as some 40 inputs; at the aimed rate this is a check every
    // two seconds).
    static Baseline baseline(instance);
    static unsigned runs = 0;
    const AAX_Result result = instance.parameters()->SetChunk(id, chunk);
    instance.controller.pump();
    const bool taken = result == AAX_SUCCESS && (id == kState || id == kControls);
    bool same = !(taken && id == kState) && baseline.sameValues(instance);
    if (taken && !same) {
        baseline.restore(instance, id == kState);
        same = baseline.sameValues(instance);
    }
    if (!same) std::abort();
    // The host's records of what it answered, which would grow with every input.
    instance.controller.answered.clear();
    instance.controller.gestures.clear();
    instance.controller.packets.clear();
    if (runs++ % 2048 == 0 && !baseline.sameState(instance)) std::abort();
    // A note, then all sound off and the controllers reset, so that nothing sounds into the next
    // input.
    instance.render(64, {midiPacket(0, 0x90, 60, 100), midiPacket(32, 0x80, 60, 0), midiPacket(63, 0xB0, 120, 0),
                         midiPacket(63, 0xB0, 121, 0)});
    return 0;
}
