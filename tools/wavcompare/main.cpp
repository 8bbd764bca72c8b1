// zarvo-wavcompare: whether two WAV files hold the same audio within a tolerance; prints the
// largest difference per channel and how far below the signal the difference lies.
//   zarvo-wavcompare [--tolerance <largest sample difference>] <a.wav> <b.wav>
// Exit status 0 when they match, 1 when not, 2 on bad arguments or unreadable files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/wavcompare/WavCompare.h"

namespace {
const char* kUsage = "usage: zarvo-wavcompare [--tolerance <largest sample difference>] <a.wav> <b.wav>\n";
}  // namespace

int main(int argc, char** argv) {
    double tolerance = 1e-4;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) {
            char* end = nullptr;
            tolerance = std::strtod(argv[++i], &end);
            if (*end || !(tolerance >= 0.0)) count = 3;
        } else if (count < 2 && argv[i][0] != '-') {
            paths[count++] = argv[i];
        } else {
            count = 3;
        }
    }
    if (count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    WavData wavs[2];
    for (int i = 0; i < 2; ++i) {
        std::string error;
        if (!readWav(paths[i], wavs[i], error)) {
            std::fprintf(stderr, "zarvo-wavcompare: %s\n", error.c_str());
            return 2;
        }
    }
    const WavComparison comparison = compareWavs(wavs[0], wavs[1]);
    if (!comparison.comparable) {
        std::printf("differ: %s\n", comparison.why.c_str());
        return 1;
    }
    for (std::size_t c = 0; c < comparison.channels.size(); ++c)
        std::printf("channel %2zu: largest difference %.3g, difference %.1f dB below the signal\n", c + 1,
                    comparison.channels[c].largest, -comparison.channels[c].relativeDb);
    const bool same = withinTolerance(comparison, tolerance);
    std::printf("%s within %g (%zu frames, %d channels)\n", same ? "same" : "DIFFERENT", tolerance, wavs[0].frames(),
                wavs[0].channels);
    return same ? 0 : 1;
}
