// The built-in demo: a short piece in which parts 1 to 4 play on MIDI channels 1 to 4.
#pragma once

#include "tools/render/MidiSong.h"

// The program the demo selects first (0-based): Zarvo's "Demo Ensemble".
inline constexpr int kDemoProgram = 90;

MidiSong makeDemoPhrase();
// A dense test load for benchmarks: many overlapping notes on channels 1 to 4.
MidiSong makeDenseSong(double seconds, int voicesPerChannel);
