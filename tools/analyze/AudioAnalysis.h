// Measurements of rendered audio that a listener would make: level, pitch, brightness and how
// many notes start, and a reader for the WAV files hosts write. Used by zarvo-analyze and by
// the tests that listen to the engine.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

struct WavData {
    int channels = 0;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> samples;  // per channel
    std::size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
};

// PCM (8, 16, 24, 32 bit) and float (32, 64 bit) files, plain or extensible; false with the
// reason otherwise.
bool readWav(const std::string& path, WavData& wav, std::string& error);

namespace analysis {

// In-place radix-2 transform; size a power of two.
void fft(std::vector<std::complex<double>>& a);

double rms(const float* x, std::size_t n);
float peak(const float* x, std::size_t n);

// The frequency of a signal with one rising zero crossing per period (a sine, or a saw after a
// low pass), from the interpolated crossings over the whole stretch: precise to a few
// millionths over a second. 0 when fewer than two crossings.
double zeroCrossingFrequency(const float* x, std::size_t n, double rate);

// The frequency of the partial near guess, from how far its phase turns between the two halves
// of the stretch (Hann-windowed): a fraction of a cent over half a second.
double partialFrequency(const float* x, std::size_t n, double rate, double guess);

// The strongest spectral peak (Hann window, interpolated between bins), in hertz.
double dominantFrequency(const float* x, std::size_t n, double rate);

// The fundamental of a harmonic signal, from its autocorrelation (40 Hz to 4 kHz); 0 when
// nothing periodic is found.
double fundamentalFrequency(const float* x, std::size_t n, double rate);

// The magnitude-weighted mean frequency of the spectrum, in hertz.
double spectralCentroid(const float* x, std::size_t n, double rate);

// Note starts: 10 ms frames whose level rises by more than 9 dB over the frame before and
// stands above -50 dBFS.
int countOnsets(const float* x, std::size_t n, double rate);

// The loudest stretch of the given length (its start sample).
std::size_t loudestStretch(const float* x, std::size_t n, std::size_t length);

// Cents between two frequencies.
double cents(double frequency, double reference);

}  // namespace analysis
