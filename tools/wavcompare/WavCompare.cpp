/*
 * Compares two decoded WAVs channel by channel and judges the result against a tolerance.
 * compareWavs first checks that channels, rate and length agree and, if not, returns early with
 * the reason and no channel figures. withinTolerance therefore looks at comparable before it reads
 * the channels.
 */
#include "tools/wavcompare/WavCompare.h"

#include <algorithm>
#include <cmath>

double WavComparison::largest() const {
    double largest = 0.0;
    for (const ChannelDifference& channel : channels) largest = std::max(largest, channel.largest);
    return largest;
}

WavComparison compareWavs(const WavData& a, const WavData& b) {
    WavComparison result;
    if (a.channels != b.channels) {
        result.why = "channels " + std::to_string(a.channels) + " and " + std::to_string(b.channels);
        return result;
    }
    if (a.sampleRate != b.sampleRate) {
        result.why = "rates " + std::to_string(a.sampleRate) + " and " + std::to_string(b.sampleRate);
        return result;
    }
    if (a.frames() != b.frames()) {
        result.why = "lengths " + std::to_string(a.frames()) + " and " + std::to_string(b.frames()) + " frames";
        return result;
    }
    result.comparable = true;
    for (int c = 0; c < a.channels; ++c) {
        const std::vector<float>& x = a.samples[std::size_t(c)];
        const std::vector<float>& y = b.samples[std::size_t(c)];
        ChannelDifference channel;
        double difference = 0.0, signal = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double d = std::fabs(double(x[i]) - double(y[i]));
            // A NaN on either side is as far off as can be.
            channel.largest = std::isnan(d) ? INFINITY : std::max(channel.largest, d);
            if (!std::isnan(d)) difference += d * d;
            signal += double(x[i]) * double(x[i]);
        }
        // Both sums cover the same number of samples, so their ratio equals that of the mean
        // squares: 1e-6 against 1 gives -60 dB. Identical channels keep the default, which avoids
        // log10(0).
        if (difference > 0.0)
            channel.relativeDb = signal > 0.0 ? 10.0 * std::log10(difference / signal) : INFINITY;
        result.channels.push_back(channel);
    }
    return result;
}

bool withinTolerance(const WavComparison& comparison, double tolerance) {
    if (!comparison.comparable) return false;
    // Written as a negated <= so that a NaN also fails.
    for (const ChannelDifference& channel : comparison.channels)
        if (!(channel.largest <= tolerance)) return false;
    return true;
}
