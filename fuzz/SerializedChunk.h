// A chunk written out whole, for the fuzzers' write-back checks; a short write is a fault.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/iff/IFFChunk.h"

inline std::vector<uint8_t> serialized(const IFFChunk& chunk) {
    std::vector<uint8_t> out(chunk.getDataSize() + IFFChunk::kHeaderSize);
    if (chunk.serialize(out.data(), out.size()) != static_cast<int64_t>(out.size())) std::abort();
    return out;
}
