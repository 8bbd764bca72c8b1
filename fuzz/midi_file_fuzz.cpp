// links: zarvo_framework
// The standard MIDI file reader on arbitrary bytes: never reads outside the block, and every
// track it accepts is written and read back to the same events (plus a closing end of track).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/midi/ByteVector.h"
#include "framework/midi/StandardMidiFile.h"
#include "fuzz/SerializedChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SMF smf;
    const int64_t taken = smf.parse(data, size);
    if (taken < 0 || static_cast<uint64_t>(taken) > size) std::abort();
    if (taken == 0 && !smf.tracks.empty()) std::abort();

    for (const auto& track : smf.tracks) {
        const std::vector<uint8_t> bytes = serialized(*track);
        MTrkChunk back;
        if (back.parse(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) std::abort();
        const auto& before = track->events();
        const auto& after = back.events();
        const size_t added = track->needsEndOfTrack() ? 1 : 0;
        if (after.size() != before.size() + added) std::abort();
        for (size_t i = 0; i < before.size(); ++i) {
            if (!(*after[i] == *before[i]) || after[i]->deltaTime != before[i]->deltaTime) std::abort();
        }
        if (!after.back()->isEndOfTrack()) std::abort();
    }

    // The byte-stream helpers on the same bytes.
    ByteVector stream(data, size);
    std::vector<ByteVector> messages;
    stream.splitMessages(messages);
    size_t total = 0;
    for (const ByteVector& m : messages) total += m.size();
    if (total > size) std::abort();
    ByteVector hex;
    hex.fromHex(stream.toHex().c_str());
    if (!(hex == stream)) std::abort();
    return 0;
}
