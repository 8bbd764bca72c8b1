// The static definition record of one parameter and the global index layout.
#pragma once

#include <cstdint>

// One row of a definition table. A record whose name is null ends its table.
struct ParameterDefinition {
    int32_t index;        // position within its table
    int32_t part;         // -1: serves every part (per-part table); 0 in the other tables
    const char* name;     // "" for rows without a name
    const char* label;
    const char* shortName;
    uint64_t userData;    // kTextValuedUserData marks a text-valued parameter
    float min;            // kUnboundedMin: no lower bound
    float max;            // kUnboundedMax: no upper bound
    float steps;          // number of distinct values, 0 = continuous
    float defaultValue;   // plain default
    int32_t recordKind;   // 1 sound tables, 2 internal table
    int32_t kind;         // display code: -1 no text, 0..4095 value-name offset, 4096+ formatting rule
    int32_t controller;   // MIDI controller number, 0 for none
    uint8_t group;        // randomisation group, kNotRandomised keeps the parameter out
    const char* help;
};
static_assert(sizeof(ParameterDefinition) == 80, "definition records are 80 bytes");

inline constexpr float kUnboundedMin = -1e10f;
inline constexpr float kUnboundedMax = 1e10f;
inline constexpr uint64_t kTextValuedUserData = 2;
inline constexpr uint8_t kNotRandomised = 255;
inline constexpr int32_t kSoundRecordKind = 1;
inline constexpr int32_t kInternalRecordKind = 2;

// Global index layout: part * 501 + row for the per-part rows of parts 0..3, then the
// part-level, global, control-mode and internal rows. The host sees 0..2009.
inline constexpr int kNumParts = 4;
inline constexpr int kPartParameterCount = 501;
inline constexpr int kPartLevelParameterCount = 6;
inline constexpr int kGlobalParameterCount = 3;
inline constexpr int kControlModeParameterCount = 1;
inline constexpr int kInternalParameterCount = 113;

inline constexpr int kPartLevelIndexBase = kNumParts * kPartParameterCount;                  // 2004
inline constexpr int kProgramParameterCount = kPartLevelIndexBase + kPartLevelParameterCount;  // 2010
inline constexpr int kHostParameterCount = kProgramParameterCount;
inline constexpr int kGlobalIndexBase = kProgramParameterCount;                                // 2010
inline constexpr int kControlModeIndex = kGlobalIndexBase + kGlobalParameterCount;             // 2013
inline constexpr int kInternalIndexBase = 32000;
inline constexpr int kInternalIndexLast = kInternalIndexBase + kInternalParameterCount - 1;    // 32112
