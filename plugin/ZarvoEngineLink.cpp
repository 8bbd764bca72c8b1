// What the plug-in's texts and imports ask of the synthesis engine, in one place: the
// wavetable names, the equaliser's value texts and the legacy user data.
// TODO(engine): answer from SynthEngine::getWavetableName, getEqParameterText and
// importLegacyUserData once the engine is part of the plug-in.
#include "plugin/Zarvo.h"

#include <cstdio>

#include "parameters/ValueConversion.h"
#include "parameters/ValueTexts.h"

namespace {
constexpr int32_t kWavetableCount = 68;
}  // namespace

std::string Zarvo::wavetableName(int32_t table) {
    if (static_cast<uint32_t>(table) >= static_cast<uint32_t>(kWavetableCount)) return std::string();
    char name[16];
    std::snprintf(name, sizeof name, "Wavetable %02d", int(table) + 1);
    return name;
}

void Zarvo::eqParameterText(int32_t, int32_t, float value, char* text, std::size_t capacity) {
    formatValueText(text, capacity, kKindPlainNumber, roundToInt(value));
}

int32_t Zarvo::importLegacyUserData(int32_t, const uint8_t*) { return 0; }
