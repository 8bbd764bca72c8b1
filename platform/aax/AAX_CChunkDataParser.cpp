/*
 * Packs named doubles into a flat byte buffer and reads such a buffer back into a map. Adding
 * appends to data_ and moves used_ on, and WriteChunk copies those bytes out. Loading checks the
 * whole chunk into a local map before it fills the members, so lookups never see half a chunk.
 */
#include "platform/aax/AAX_CChunkDataParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {
constexpr uint8_t kDoubleEntry = 'D';
}  // namespace

void AAX_CChunkDataParser::Clear() {
    data_.clear();
    used_ = 0;
    values_.clear();
}

void AAX_CChunkDataParser::Reserve(std::size_t bytes) { data_.resize(std::max(data_.size(), bytes)); }

// The identifier "Cut" with value 1.0 takes 2 + 3 + 8 = 13 bytes: 'D', 3, the three letters, then
// six zero bytes, F0 and 3F.
bool AAX_CChunkDataParser::AddDouble(const char* id, double value) {
    if (!id) return false;
    const size_t length = std::strlen(id);
    if (length == 0 || length > 255) return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // Written in place: growing the vector entry by entry was most of a controls chunk's cost.
    const size_t end = used_ + 2 + length + 8;
    // The vector's size serves as capacity and used_ as the real length; at least doubling it
    // keeps the number of moves small.
    if (end > data_.size()) data_.resize(std::max(end, 2 * data_.size()));
    uint8_t little[8];
    for (size_t i = 0; i < 8; ++i) little[i] = uint8_t(bits >> (8 * i));
    uint8_t* entry = data_.data() + used_;
    entry[0] = kDoubleEntry;
    entry[1] = uint8_t(length);
    std::memcpy(entry + 2, id, length);
    std::memcpy(entry + 2 + length, little, sizeof(little));
    used_ = end;
    return true;
}

// Sets fSize and the data alone; version, chunk id and name are left to the caller.
AAX_Result AAX_CChunkDataParser::WriteChunk(AAX_SPlugInChunk* chunk) const {
    if (!chunk) return AAX_ERROR_NULL_OBJECT;
    chunk->fSize = GetChunkDataSize();
    if (used_) std::memcpy(chunk->fData, data_.data(), used_);
    return AAX_SUCCESS;
}

bool AAX_CChunkDataParser::LoadChunk(const AAX_SPlugInChunk* chunk) {
    Clear();
    if (!chunk || chunk->fSize < 0 || chunk->fVersion > kChunkVersion) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk->fData);
    const size_t size = size_t(chunk->fSize);
    std::map<std::string, double, std::less<>> values;
    size_t at = 0;
    while (at < size) {
        if (size - at < 2 || bytes[at] != kDoubleEntry) return false;
        const size_t length = bytes[at + 1];
        at += 2;
        // at never exceeds size here, so the subtraction cannot wrap; the 8 covers the value
        // behind the identifier.
        if (length == 0 || size - at < length + 8) return false;
        std::string id(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(bytes[at + size_t(i)]) << (8 * i);
        at += 8;
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        // Written as a negation so that NaN, which fails both comparisons, is refused too.
        if (!(value >= 0.0 && value <= 1.0)) return false;
        if (!values.emplace(std::move(id), value).second) return false;
    }
    // The raw bytes are kept as well, so WriteChunk after a load gives back the same data.
    data_.assign(bytes, bytes + size);
    used_ = size;
    values_ = std::move(values);
    return true;
}

bool AAX_CChunkDataParser::FindDouble(const char* id, double* value) const {
    if (!id || !value) return false;
    const auto found = values_.find(std::string_view(id));
    if (found == values_.end()) return false;
    *value = found->second;
    return true;
}
