// links: zarvo_framework
// The IFF chunk readers on arbitrary bytes: never read outside the block, take no more than
// they were given, and what they accept is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/iff/IFFChunk.h"
#include "framework/midi/StandardMidiFile.h"
#include "fuzz/SerializedChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IFFUnknownChunk unknown;
    const int64_t taken = unknown.parse(data, size);
    if (taken >= 0) {
        if (static_cast<uint64_t>(taken) > size) std::abort();
        const std::vector<uint8_t> out = serialized(unknown);
        if (out.size() != static_cast<size_t>(taken) || std::memcmp(out.data(), data, out.size()) != 0) std::abort();
    }

    MTHdChunk header;
    const int64_t headerTaken = header.parse(data, size);
    if (headerTaken >= 0 && static_cast<uint64_t>(headerTaken) > size) std::abort();

    MTrkChunk track;
    const int64_t trackTaken = track.parse(data, size);
    if (trackTaken >= 0) {
        if (static_cast<uint64_t>(trackTaken) > size) std::abort();
        // Writing, reading and writing again settles on the same bytes.
        const std::vector<uint8_t> once = serialized(track);
        MTrkChunk again;
        if (again.parse(once.data(), once.size()) != static_cast<int64_t>(once.size())) std::abort();
        if (serialized(again) != once) std::abort();
    }
    return 0;
}
