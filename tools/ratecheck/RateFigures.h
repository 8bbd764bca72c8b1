// What zarvo-ratecheck measures of one program at one sample rate, and how two renderings of
// the same program at different rates are compared. The rendering plays a chord, holds it and
// lets it ring out; everything is measured in hertz and seconds, so two rates compare directly.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace rate_check {

inline constexpr int kBandCount = 10;       // octave bands centred 31.25 Hz .. 16 kHz
inline constexpr double kHold = 1.0;        // seconds from the note-ons to the note-offs
inline constexpr double kHeldFrom = 0.3;    // the held sound is measured from here to the note-offs
inline constexpr double kTail = 2.5;        // seconds rendered after the note-offs
inline constexpr int kTailPoints = 5;       // tail levels at these times after the note-offs
inline constexpr double kTailTimes[kTailPoints] = {0.1, 0.3, 0.6, 1.2, 2.0};
inline constexpr double kFloorDb = -200.0;  // the level of silence

struct RateFigures {
    bool rendered = false;
    double band[kBandCount] = {};  // dBFS mean power of the held chord per octave band
    double held = kFloorDb;        // dBFS RMS of the held chord
    double tail[kTailPoints] = {};  // dBFS RMS of 100 ms around each tail time
    double decay = 0.0;             // seconds from the note-offs until 30 dB below the held level
};

// The sound's samples, one mono mix of every output.
RateFigures measure(const std::vector<float>& mix, double rate, std::size_t noteOff);

// How far a rendering may stray from the reference rendering, and which levels count.
struct Tolerance {
    double band = 1.5;        // dB, a band within the span of the loudest band
    double topBand = 3.0;     // dB, the 16 kHz band (11.3 to 22.6 kHz: the reference's Nyquist cuts it)
    double bandSpan = 30.0;   // dB below the loudest band where bands stop counting
    double tail = 2.0;        // dB, a tail level above the floor
    double floor = -70.0;     // dBFS: levels below count as silence
    double decay = 0.1;       // relative
    double decaySlack = 0.05;  // seconds
};

struct Deviation {
    double worstBand = 0.0;  // largest absolute band difference that counts, dB
    int worstBandIndex = -1;
    double worstTail = 0.0;  // largest absolute tail difference that counts, dB
    double tailAtOneSecond = 0.0;  // signed difference at 1.2 s (0 when below the floor)
    double decay = 0.0;      // signed difference of the decay times, seconds
    bool pass = true;
    std::string why;  // the first failure, in words
};

Deviation compare(const RateFigures& reference, const RateFigures& other, const Tolerance& tolerance);

}  // namespace rate_check
