// The host's transport turned into the VstTimeInfo a hosted plug-in reads.
#pragma once

#include <cstdint>

#include "platform/vst2/aeffect.h"

// Any thread: the position in quarter notes inside the current group of four (a 4/4 bar from
// the song's start): 0 <= ppq < 4 from position 0 on, -4 < ppq <= 0 before it, 0 without a
// usable tempo.
double quarterNotesInBar(double samplePosition, float sampleRate, double tempo);

// Audio thread: rewrites position, tempo, rate, quarter notes and the playing flag of the
// record; every other field keeps its value. A tempo that is not a positive finite number is
// given as 0 (the plug-in's own default), a very high one as kMaxTempo.
void updateTimeInfo(VstTimeInfo& info, double samplePosition, double tempo, bool playing, float sampleRate);

constexpr double kMaxTempo = 999.0;
