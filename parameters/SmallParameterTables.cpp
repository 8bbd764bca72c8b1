// The part-level, global and control-mode definition tables.
#include "parameters/ParameterTables.h"

namespace {

// Fills in the fields these small tables have in common. Steps counts the values rather than the
// intervals, so 0 to 127 takes 128.
constexpr ParameterDefinition row(int32_t index, const char* name, float min, float max, float steps,
                                  float defaultValue, int32_t kind, uint8_t group, const char* help = "") {
    return {index, 0, name, "", "", 0, min, max, steps, defaultValue, kSoundRecordKind, kind, 0, group, help};
}

// End mark with a null name; a row whose name is merely empty is still a parameter.
constexpr ParameterDefinition kEnd = {0, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};

}  // namespace

// One element longer than the parameter count, to hold the end mark. Rows must stay in index order
// because valueTextRule finds them by position.
constexpr std::array<ParameterDefinition, kPartLevelParameterCount + 1> PartLevelParameterTable = {{
    row(0, "Part", 0, 1, 2, 0, 4120, 31, "All-parts MIDI mode"),
    row(1, "Part Select", 0, 3, 4, 0, 4102, 31),
    row(2, "Number of Voices", 1, 256, 256, 16, 4099, 31),
    row(3, "", 0, 1, 2, 1, 4099, 31),
    row(4, "Stereo Only", 0, 1, 2, 0, 4120, 31),
    row(5, "", 0, 127, 128, 0, 4099, 255, "Level of Input"),
    kEnd,
}};

// Master Tune's default of 64 is shown by kind 4118 as 64 + 376 = 440.
constexpr std::array<ParameterDefinition, kGlobalParameterCount + 1> GlobalParameterTable = {{
    row(0, "Master Tune", 0, 127, 128, 64, 4118, 255),
    row(1, "", 1, 256, 256, 32, 4099, 255, "Maximum number of voices that play at once"),
    row(2, "Internal/Section", 0, 127, 128, 0, 4099, 255),
    kEnd,
}};

constexpr std::array<ParameterDefinition, kControlModeParameterCount + 1> ControlModeParameterTable = {{
    row(0, "Control Mode", 0, 2, 3, 0, 4130, 255, "How knobs follow the mouse: host setting, circular, linear"),
    kEnd,
}};
