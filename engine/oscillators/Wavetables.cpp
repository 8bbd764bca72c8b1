#include "engine/oscillators/Wavetables.h"

#include <bit>

// Assembled in from the generator's output (see engine/CMakeLists.txt); hidden, so code in a
// shared library reaches it directly rather than through the symbol table.
#if defined(_WIN32)
extern "C" const float zarvo_wavetable_data[];
#else
extern "C" __attribute__((visibility("hidden"))) const float zarvo_wavetable_data[];
#endif

static_assert(std::endian::native == std::endian::little, "the wavetable data is stored little-endian");

const float* waveSamples(int32_t table, int32_t wave) {
    return zarvo_wavetable_data + (table * kWavesPerTable + wave) * kWaveFloats;
}

const char* wavetableName(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(kWavetableCount) ? kWavetableNames[index] : "";
}
