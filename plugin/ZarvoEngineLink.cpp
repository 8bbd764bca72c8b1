// What the plug-in's texts and imports ask of the synthesis engine, in one place: the
// wavetable names, the equaliser's value texts and the legacy user data.
// TODO(engine): answer the equaliser texts and the legacy user data from SynthEngine's
// getEqParameterText and importLegacyUserData once the engine object is part of the plug-in.
#include "plugin/Zarvo.h"

#include "engine/Wavetables.h"
#include "parameters/ValueConversion.h"
#include "parameters/ValueTexts.h"

std::string Zarvo::wavetableName(int32_t table) { return ::wavetableName(table); }

void Zarvo::eqParameterText(int32_t, int32_t, float value, char* text, std::size_t capacity) {
    formatValueText(text, capacity, kKindPlainNumber, roundToInt(value));
}

int32_t Zarvo::importLegacyUserData(int32_t, const uint8_t*) { return 0; }
