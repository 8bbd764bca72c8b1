// The tempo-sync scale: 7-bit values 0..127 that stand for musical lengths, from a
// sixty-fourth-note triplet up to hundreds of bars. Pure functions; safe on any thread
// (the audio thread calls them without a text).
#pragma once

#include <cstddef>

inline constexpr int kSyncTicksPerBar = 96;       // 24 per quarter note, the MIDI clock
inline constexpr int kSyncFineTicksPerBar = 768;
inline constexpr std::size_t kSyncTextCapacity = 32;  // room for every text of the scale

// The length of value v (clamped to 0..127) in ticks at resolution ticksPerBar (96 or 768);
// when text is not null, also writes the length's text ("1/16.", "1 bar 1/16", "12 bars"),
// cut to textSize bytes.
int syncToTicks(int v, char* text, std::size_t textSize, int ticksPerBar);
inline int syncToTicks(int v, int ticksPerBar) { return syncToTicks(v, nullptr, 0, ticksPerBar); }

// The smallest value whose length at 768 is at least twice that of v; 0 when there is none.
// Upgrades delay times of programs from format 6 and older.
int findDoubleSyncIndex(int v);

// Upgrades an LFO speed of a program older than format 4 to the current rate scale;
// formats 4 and up keep the value.
int convertLegacyLfoRate(int index, int version);

// 2^(a/3) x {0.75, 1, 1.125}[a mod 3] with a = (int)(v x 0.3).
double syncIndexToRate(int v);

// Upgrades "Arp Clock" and "Arp Length" values of programs older than format 3 (kind = the
// program's format version); kinds 3 and up keep the value.
int arpClockIndex(int value, int kind);
