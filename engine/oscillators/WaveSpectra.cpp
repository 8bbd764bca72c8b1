#include "engine/oscillators/WaveSpectra.h"

#include <cmath>
#include <complex>
#include <memory>

#include "engine/oscillators/BaseWaves.h"
#include "engine/oscillators/WavetableKernel.h"
#include "engine/voice/DspContext.h"

namespace wave_spectra {
namespace {

constexpr int levelStart(int level) { return level == 0 ? 0 : levelStart(level - 1) + harmonicsOf(level - 1); }
constexpr int kPerWave = levelStart(kLevels);
constexpr int kWaves = kWavetableCount * kWavesPerTable;
// The level's first float in a wave (the DspContext's mipLevels).
constexpr int levelOffset(int level) { return 2 * kWaveCycle - (2 * kWaveCycle >> level); }

// What the kernel makes of a harmonic of `cycles` a level sample (below 0.5): its gain and turn
// against the harmonic at the read position, the mean over the rows' fractions (between which
// it changes far less than a part in a thousand below 0.4).
std::complex<double> kernelResponse(double cycles) {
    namespace wk = wavetable_kernel;
    const double w = 2.0 * 3.141592653589793 * cycles;
    std::complex<double> sum = 0.0;
    for (int j = 0; j < wk::kRows; ++j) {
        const double fraction = double(j) / wk::kRows;
        const std::complex<double> turn = std::polar(1.0, w);
        std::complex<double> at = std::polar(1.0, w * (-wk::kCentre - fraction));
        for (int k = 0; k < wk::kTaps; ++k, at *= turn) sum += double(wk::rows()[j].taps[k]) * at;
    }
    return sum / double(wk::kRows);
}

struct Spectra {
    std::unique_ptr<Harmonic[]> harmonics = std::make_unique<Harmonic[]>(size_t{kWaves} * kPerWave);
    Spectra() {
        std::complex<double> responses[kPerWave];
        for (int level = 0; level < kLevels; ++level)
            for (int k = 1; k <= harmonicsOf(level); ++k)
                responses[levelStart(level) + k - 1] = kernelResponse(double(k) / double(kWaveCycle >> level));
        const float* set = waveSamples(0, 0);
        float re[kWaveCycle], im[kWaveCycle];
        for (int wave = 0; wave < kWaves; ++wave) {
            for (int level = 0; level < kLevels; ++level) {
                const int length = kWaveCycle >> level;
                const float* samples = set + wave * kWaveFloats + levelOffset(level);
                for (int j = 0; j < length; ++j) {
                    re[j] = samples[j];
                    im[j] = 0.0f;
                }
                fft(re, im, length, -1);
                // A real wave's harmonic k is twice its transform's bin k over the length, as the
                // kernel reads it.
                Harmonic* out = harmonics.get() + size_t(wave) * kPerWave + levelStart(level);
                for (int k = 1; k <= harmonicsOf(level); ++k) {
                    const std::complex<double> z = std::complex<double>(re[k], im[k]) * 2.0 / double(length) *
                                                   responses[levelStart(level) + k - 1];
                    out[k - 1] = {static_cast<float>(z.real()), static_cast<float>(z.imag())};
                }
            }
        }
    }
};

}  // namespace

const Harmonic* harmonics(const float* wave, int level) {
    static const Spectra built;
    const auto index = static_cast<size_t>((wave - waveSamples(0, 0)) / kWaveFloats);
    return built.harmonics.get() + index * kPerWave + levelStart(level);
}

}  // namespace wave_spectra
