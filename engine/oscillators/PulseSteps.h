// The pulse oscillator's band-limited steps: for a step at each 1/256 of a sample, the
// per-sample increments of a band-limited step of 0.25, which the pulse's integrator sums.
//
// Each row is the difference of neighbouring samples of one continuous band-limited step, so
// the integrated pulse is that band-limited pulse sampled: nothing of it above 24 kHz (the least
// that folds back below 20 kHz at 44.1 kHz) comes within 80 dB of its loudest harmonic. Summing
// band-limited impulses instead would fold the impulses' own aliases down and then lift them by
// the integrator's gain at low frequencies.
#pragma once

namespace pulse_steps {

inline constexpr int kTaps = 32;
inline constexpr int kRows = 256;
// A step placed at time t sounds kLatency samples later: the step's middle.
inline constexpr int kLatency = 16;

// Any thread (built once per process on first use): row j is the step at j / 256 of a sample
// after the addressed one; every row sums to 0.25.
const float (*rows())[kTaps];

// A jump of a wave in its value or its first three derivatives, which a restart of a synced wave
// makes: what a band-limited version adds to the plain samples, for a jump of 1 in derivative
// `order` (per sample^order), to the kTaps samples from kRestartTap before the first sample after
// the jump. Row q is for a jump q / 256 of a sample before that sample (q = 0..256); the caller
// interpolates between neighbouring rows. Each order's part of the filtered wave that outlasts the
// kernel (the kernel's gentle change of a polynomial) is left out, so every row ends within it.
inline constexpr int kOrders = 4;
inline constexpr int kRestartTap = kLatency;
struct RestartRow {
    float orders[kOrders][kTaps];
};
// Any thread (built once per process on first use): kRows + 1 rows.
const RestartRow* restartRows();

// A partial of a wave that a restart starts afresh: what a band-limited version adds to the plain
// samples for a partial e^(i w t) that starts at the jump (t from it), exactly at any frequency,
// where the restart rows' orders are its series in w; at the taps of the restart rows. Frequency f
// (w = 2 pi f radians a sample) runs from kPartialLowest / kRows in steps of 1 / kRows, and the
// jump q / kPartialRows of a sample before the first sample after it: row 2q of a frequency holds
// the real part, row 2q + 1 the imaginary one, so the four rows from 2q on are both jumps around a
// time between q and q + 1. The caller interpolates between both neighbours.
inline constexpr int kPartialRows = 64;
inline constexpr int kPartialLowest = 24;      // 0.094 of the rate
inline constexpr int kPartialFrequencies = 97;  // to 0.469 of the rate
inline constexpr double partialFrequency(int f) { return double(kPartialLowest + f) / kRows; }
using PartialRows = float[2 * (kPartialRows + 1)][kTaps];
// Any thread (built once per process on first use): kPartialFrequencies frequencies' rows.
const PartialRows* partialRows();

}  // namespace pulse_steps
