// A sound's print for telling programs apart: the spectrogram of a fixed stretch of a
// rendering, in 24 bands of equal width on a logarithmic scale from 50 Hz to 16 kHz and
// frames of 2048 samples, in dB relative to the rendering's loudness and limited to
// -60..+20 dB. Two prints compare by the mean absolute difference of their cells.
#pragma once

#include <array>
#include <cstddef>

inline constexpr int kPrintBands = 24;
inline constexpr int kPrintFrameSize = 2048;
inline constexpr int kPrintFrames = 192;  // 8.2 s at 48 kHz

struct SoundPrint {
    std::array<std::array<float, kPrintBands>, kPrintFrames> cells{};
};

// The print of the first kPrintFrames frames of the mono sum of left and right (missing
// frames count as silence). reference: the loudness (LUFS) the cells are relative to, so
// that two programs that differ only in level print alike.
SoundPrint makeSoundPrint(const float* left, const float* right, std::size_t frames, double rate, double reference);

// Mean absolute difference of the cells, in dB: 0 for equal prints.
double printDistance(const SoundPrint& a, const SoundPrint& b);

// The share (0..1) of the mono sum's energy above hz, over frames of kPrintFrameSize; 0 for
// silence.
double energyShareAbove(const float* left, const float* right, std::size_t frames, double rate, double hz);
// The same for count edges at once, from one pass of transforms.
void energySharesAbove(const float* left, const float* right, std::size_t frames, double rate, const double* edges,
                       double* shares, std::size_t count);
