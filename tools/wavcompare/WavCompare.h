// Whether two renders of the same song are the same audio within floating-point tolerance
// (the same plug-in built by two compilers for two systems, say): the same channels, rate and
// length, and on every channel a difference no larger than the tolerance anywhere.
#pragma once

#include <string>
#include <vector>

#include "tools/analyze/AudioAnalysis.h"

struct ChannelDifference {
    double largest = 0.0;      // the largest absolute difference of one sample
    double relativeDb = -240;  // the difference's RMS against the first file's RMS, in dB
};

struct WavComparison {
    bool comparable = false;  // same channels, rate and length
    std::string why;          // what differs when not comparable
    std::vector<ChannelDifference> channels;
    double largest() const;
};

WavComparison compareWavs(const WavData& a, const WavData& b);

// Passes when comparable and no sample differs by more than tolerance (NaN never passes).
bool withinTolerance(const WavComparison& comparison, double tolerance);
