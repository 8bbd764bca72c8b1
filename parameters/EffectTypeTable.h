// The six effect types of a part's two effect slots and, per type, what each of the slot's
// sixteen parameters (143 + k for slot 1, 160 + k for slot 2) means.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kNumEffectTypes = 6;
inline constexpr int kEffectSlotParameters = 16;

enum EffectType : int { kEffectChorus = 0, kEffectFlanger, kEffectPhaser, kEffectOverdrive, kEffectDelay, kEffectReverb };

struct EffectParameterRecord {
    int32_t max;        // 127 for all
    int32_t defaultValue;  // 255 where the record stands for no parameter
    const char* name;   // "" for no parameter
    int32_t kind;       // display kind
};

struct EffectTypeRecord {
    const char* name;  // "Chorus", "Flanger", "Phaser", "Overdrive", "Delay", "Reverb"
    std::array<EffectParameterRecord, kEffectSlotParameters> parameters;
};

extern const std::array<EffectTypeRecord, kNumEffectTypes> EffectTypeTable;

// Display kinds of effect records that hold an on/off or a two-way value.
inline constexpr int32_t kKindOnOff = 4120;
inline constexpr int32_t kKindPolarity = 321;
