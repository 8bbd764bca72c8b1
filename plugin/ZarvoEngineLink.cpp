// What the plug-in's texts and imports ask of the synthesis engine, in one place: the
// wavetable names, the equaliser's value texts and the legacy user data.
#include "plugin/Zarvo.h"

std::string Zarvo::wavetableName(int32_t table) { return SynthEngine::getWavetableName(table); }

void Zarvo::eqParameterText(int32_t part, int32_t index, float value, char* text, std::size_t capacity) {
    if (text && capacity > 0) text[0] = 0;
    SynthEngine::getEqParameterText(part, index, value, text, capacity);
}

int32_t Zarvo::importLegacyUserData(int32_t index, const uint8_t* data) {
    return SynthEngine::importLegacyUserData(index, data);
}
