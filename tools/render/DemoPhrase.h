// The built-in demo: a short piece in which parts 1 to 4 play on MIDI channels 1 to 4.
#pragma once

#include "tools/render/MidiSong.h"

// The factory programs the demo walks through, in order (0-based): Zarvo's "Demo Ensemble",
// "Drum Kit", "Band Split", "Pad And Arp" and "Stack Pad", all of them on several parts.
inline constexpr int kDemoPrograms[] = {90, 116, 94, 106, 61};
inline constexpr int kDemoProgram = kDemoPrograms[0];

MidiSong makeDemoPhrase();
// A dense test load for benchmarks: many overlapping notes on channels 1 to 4.
MidiSong makeDenseSong(double seconds, int voicesPerChannel);
