// Value texts by display kind: the 323 value names and the formatting rules that the
// built-in parameter definitions name through their kind. Pure functions over read-only
// tables; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kValueNameCount = 323;
// Kinds below this one index the value names; from it on they name a formatting rule.
inline constexpr int32_t kFirstFormatKind = 4096;
inline constexpr int32_t kKindPlainNumber = 4099;
inline constexpr int32_t kKindEffectType = 4098;
inline constexpr int32_t kKindPartNumber = 4102;
inline constexpr int32_t kKindSyncInverse = 4117;  // tempo-sync text of 127 - v at 96 ticks per bar
inline constexpr int32_t kKindSyncFine = 4124;     // tempo-sync text at 768 ticks per bar

// The value name at a position (0..322), or null outside the list.
const char* valueName(int position);

// The text of integer value v shown by kind into text (capacity bytes, always terminated
// when capacity > 0): below 0 the empty text, below 4096 the value name kind + v (empty
// outside the list), from 4096 on the kind's formatting rule ("%03i" for kinds without one).
void formatValueText(char* text, std::size_t capacity, int32_t kind, int32_t v);

// The effect type names "Chorus" to "Reverb" (0..5), or null.
const char* effectTypeName(int32_t type);
