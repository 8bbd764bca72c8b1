// zarvo-analyze: what a listener would say of a rendered WAV file, per stereo pair of channels:
// level, peak, how many notes start, the note heard most (and how well in tune), and the
// brightness of its loudest moment.
#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/analyze/AudioAnalysis.h"

namespace {

// Key 69 is A4 at 440 Hz and a key is a semitone: 450 Hz lies at key 69.39 and reads "A4 +39 ct".
// The test is a negation so that NaN gives "-" as well.
std::string noteName(double frequency) {
    if (!(frequency > 0.0)) return "-";
    static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double key = 69.0 + 12.0 * std::log2(frequency / 440.0);
    const int nearest = static_cast<int>(std::lround(key));
    char text[32];
    std::snprintf(text, sizeof text, "%s%d %+.0f ct", names[((nearest % 12) + 12) % 12], nearest / 12 - 1,
                  100.0 * (key - nearest));
    return text;
}

double decibels(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -240.0; }

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: zarvo-analyze <file.wav>\n";
    bool wrong = argc != 2;
    // Looks at all arguments before complaining, so --help wins even on an otherwise wrong command
    // line. A lone "-" is taken as a file name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') wrong = true;
    }
    if (wrong) {
        std::fputs(usage, stderr);
        return 2;
    }
    WavData wav;
    std::string error;
    if (!readWav(argv[1], wav, error)) {
        std::fprintf(stderr, "zarvo-analyze: %s\n", error.c_str());
        return 1;
    }
    const std::size_t frames = wav.frames();
    std::printf("%s: %d channels, %.0f Hz, %.2f s\n", argv[1], wav.channels, wav.sampleRate, frames / wav.sampleRate);
    std::printf("  %-8s %9s %9s %7s %16s %11s\n", "outputs", "RMS dBFS", "peak dBFS", "onsets", "most heard note", "centroid");
    long nonFinite = 0;
    int audiblePairs = 0;
    // With an odd number of channels the last one forms a group of its own; the averages below
    // divide by count for that reason.
    for (int c = 0; c < wav.channels; c += 2) {
        const int count = std::min(2, wav.channels - c);
        // Level and peak are those of the pair's own samples, as zarvo-render measures them; the
        // note and brightness are judged on their mono mix.
        std::vector<float> mix(frames, 0.0f);
        double sumSquares = 0.0;
        float peak = 0.0f;
        for (int k = 0; k < count; ++k) {
            for (std::size_t i = 0; i < frames; ++i) {
                const float v = wav.samples[std::size_t(c + k)][i];
                // Left out of the mix and the sums, where a single NaN would spoil the whole
                // group. The count makes the exit code 1.
                if (!std::isfinite(v)) {
                    ++nonFinite;
                    continue;
                }
                mix[i] += v / float(count);
                sumSquares += double(v) * v;
                peak = std::max(peak, std::fabs(v));
            }
        }
        const double rms = frames ? std::sqrt(sumSquares / (double(frames) * count)) : 0.0;
        // The note heard most: over 0.1 s stretches that are clearly periodic, the most common
        // nearest key, with the median deviation from it.
        const std::size_t stretch = std::size_t(0.1 * wav.sampleRate);
        std::map<int, std::vector<double>> heard;
        // Steps without overlap, 4800 samples at 48000 Hz; a shorter rest at the end is not
        // judged.
        for (std::size_t at = 0; at + stretch <= frames; at += stretch) {
            double f = analysis::fundamentalFrequency(mix.data() + at, stretch, wav.sampleRate);
            if (!(f > 0.0)) continue;
            // The two halves are 0.05 s long here, so the refinement holds as long as the
            // autocorrelation is less than 10 Hz off.
            f = analysis::partialFrequency(mix.data() + at, stretch, wav.sampleRate, f);
            const double key = 69.0 + 12.0 * std::log2(f / 440.0);
            // The distance to the nearest key, within 50 cents either way, is kept so that the
            // median below can tell how well in tune the key was.
            heard[static_cast<int>(std::lround(key))].push_back(100.0 * (key - std::lround(key)));
        }
        std::string pitch = "-";
        std::size_t most = 0;
        for (auto& [key, deviations] : heard) {
            // The map runs from low to high keys, so on a tie the lower key stays.
            if (deviations.size() <= most) continue;
            most = deviations.size();
            std::sort(deviations.begin(), deviations.end());
            // The median is not pulled by a few stretches that slid between notes. It is turned
            // back into a frequency because noteName takes one: key 69 with +10 cents is about
            // 442.5 Hz.
            pitch = noteName(440.0 * std::pow(2.0, (key - 69 + deviations[deviations.size() / 2] / 100.0) / 12.0));
        }
        const std::size_t start = analysis::loudestStretch(mix.data(), frames, stretch);
        const double centroid = analysis::spectralCentroid(mix.data() + start, stretch, wav.sampleRate);
        char name[32];
        if (count == 2)
            std::snprintf(name, sizeof name, "%d/%d", c + 1, c + 2);
        else
            std::snprintf(name, sizeof name, "%d", c + 1);
        std::printf("  %-8s %9.1f %9.1f %7d %16s %8.0f Hz\n", name, decibels(rms), decibels(peak),
                    analysis::countOnsets(mix.data(), frames, wav.sampleRate), pitch.c_str(), centroid);
        // The comparison adds 1 or 0.
        audiblePairs += decibels(rms) > -60.0;
    }
    std::printf("  %d of %d output groups audible (RMS above -60 dBFS)%s\n", audiblePairs, (wav.channels + 1) / 2,
                nonFinite ? "" : "; every sample finite");
    if (nonFinite) std::printf("  %ld samples are NaN or infinite\n", nonFinite);
    // NaN or infinite samples fail the run even though the whole table was printed.
    return nonFinite ? 1 : 0;
}
