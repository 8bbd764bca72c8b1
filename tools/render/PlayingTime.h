// The host's time information for a transport that plays in 4/4 at a steady tempo.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/vst2/aeffect.h"

// Main or audio thread of a host: time as at sample position `position` (0 marks the start).
inline void setPlayingTime(VstTimeInfo& time, uint64_t position, double rate, double tempo) {
    const double beats = double(position) / rate * tempo / 60.0;
    time.samplePos = double(position);
    time.sampleRate = rate;
    time.ppqPos = beats;
    time.tempo = tempo;
    time.barStartPos = std::floor(beats / 4.0) * 4.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid |
                 (position == 0 ? kVstTransportChanged : 0);
}
