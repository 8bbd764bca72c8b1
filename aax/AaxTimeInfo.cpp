/*
 * Cleans up the host's tempo, stores it with the transport state and derives the quarter-note
 * position from that stored tempo, so the two agree.
 */
#include "aax/AaxTimeInfo.h"

#include <cmath>

double quarterNotesInBar(double samplePosition, float sampleRate, double tempo) {
    // Written as a negated comparison so that a NaN tempo is caught too.
    if (!(tempo > 0.0) || !std::isfinite(tempo) || !std::isfinite(samplePosition)) return 0.0;
    // A bar of four quarters lasts 240 / tempo seconds. At 48000 Hz and 120 it spans 96000
    // samples, so position 120000 is 1.25 bars and yields 1.0.
    const float samplesPerMinuteOfBars = sampleRate * 240.0f;  // rounded as a 32-bit float
    const double samplesPerBar = double(samplesPerMinuteOfBars) / tempo;
    if (!(samplesPerBar > 0.0) || !std::isfinite(samplesPerBar)) return 0.0;
    const double bars = samplePosition / samplesPerBar;
    return (bars - std::trunc(bars)) * 4.0;
}

void updateTimeInfo(VstTimeInfo& info, double samplePosition, double tempo, bool playing, float sampleRate) {
    // A negative, infinite or absurd tempo would stall a plug-in that counts clock ticks.
    double usable = std::isfinite(tempo) && tempo > 0.0 ? tempo : 0.0;
    if (usable > kMaxTempo) usable = kMaxTempo;
    info.tempo = double(float(usable));
    info.samplePos = samplePosition;
    info.sampleRate = sampleRate;
    info.ppqPos = quarterNotesInBar(samplePosition, sampleRate, info.tempo);
    info.flags = playing ? kVstTransportPlaying : 0;
}
