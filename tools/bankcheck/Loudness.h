// Programme loudness after ITU-R BS.1770-4: K-weighting (a high shelf of +4 dB above about
// 1.7 kHz and a high pass at 38 Hz), mean square per 400 ms block with 75 % overlap, an
// absolute gate at -70 LUFS and a relative gate 10 LU below the absolutely gated level.
#pragma once

#include <cstddef>
#include <vector>

namespace loudness {

// The level that stands for "no programme": every block fell under the absolute gate.
inline constexpr double kSilence = -200.0;

// Integrated loudness in LUFS of one stereo signal (left and right weighted 1 each, as
// the recommendation weights the front channels); kSilence when nothing passes the gate.
double integrated(const float* left, const float* right, std::size_t frames, double rate);

// The K-weighted signal of one channel (both filter stages), for tests and meters.
std::vector<double> kWeighted(const float* x, std::size_t frames, double rate);

}  // namespace loudness
