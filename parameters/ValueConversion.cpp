#include "parameters/ValueConversion.h"

#include "parameters/ParameterType.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return int(value);
}

int roundToInt(double value) { return truncateToInt(value + 0.5); }

namespace {

// A table and the run of types, at the range generation, it was made from.
struct ConversionTable {
    std::vector<PlainConversion> conversions;
    ParameterType* const* types = nullptr;
    uint64_t generation = 0;
};

}  // namespace

std::shared_ptr<const PlainConversion> plainConversions(ParameterType* const* types, std::size_t count) {
    // Shared rather than kept per thread: the Windows build frees a thread's thread_local objects
    // as the thread ends before their destructors run, and threads that read programs end (the
    // library scan's worker ends with each pass).
    static std::mutex mutex;
    static std::shared_ptr<const ConversionTable> newest;
    const uint64_t generation = ParameterType::rangeGeneration();
    std::lock_guard<std::mutex> lock(mutex);
    if (!newest || newest->types != types || newest->conversions.size() != count || newest->generation != generation) {
        auto table = std::make_shared<ConversionTable>();
        table->conversions.reserve(count);
        for (std::size_t i = 0; i < count; ++i) table->conversions.emplace_back(*types[i]);
        table->types = types;
        table->generation = generation;
        newest = std::move(table);
    }
    return std::shared_ptr<const PlainConversion>(newest, newest->conversions.data());
}

float plainToNormalised(const ParameterType& type, float plain) {
    const float lo = type.getMin();
    const float hi = type.getMax();
    if (lo == kUnboundedMin || hi == kUnboundedMax) return plain;
    if (std::isnan(plain) || !(hi > lo)) return 0.0f;
    const float n = (plain - lo) / (hi - lo);
    return n < 0.0f ? 0.0f : std::min(1.0f, n);
}
