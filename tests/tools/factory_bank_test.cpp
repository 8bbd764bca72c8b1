// The factory bank in Zarvo.so as a host plays it: arpeggiated and sequenced programs follow
// the host's tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "aax/Vst2Host.h"
#include "tools/render/MidiSong.h"
#include "tools/render/OfflineRenderer.h"

namespace {

class MixSink : public RenderSink {
public:
    bool write(const float* const* channels, int frames) override {
        for (int i = 0; i < frames; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < 8; ++c) sum += channels[c][i];
            mix.push_back(sum);
        }
        return true;
    }
    std::vector<float> mix;
};

// A C minor chord from beat 1 to beat 9 at a tempo.
MidiSong heldChord(double bpm) {
    MidiSong song;
    song.tempos.push_back({0.0, 0.0, bpm});
    const double beat = 60.0 / bpm;
    for (int key : {48, 51, 55, 60}) {
        song.events.push_back({beat, {0x90, uint8_t(key), 100}, 3});
        song.events.push_back({9.0 * beat, {0x80, uint8_t(key), 64}, 3});
    }
    song.lengthSeconds = 9.0 * beat;
    return song;
}

// The level in dB of 10 ms frames of the mix, from the first note on.
std::vector<double> levels(int program, double bpm) {
    CVst2Host host;
    RenderSettings settings;
    settings.sampleRate = 48000.0f;
    settings.tailSeconds = 0.0;
    host.setSampleRate(settings.sampleRate);
    host.setBlockSize(settings.blockSize);
    CVst2Plugin* plugin = host.loadPlugin(ZARVO_PLUGIN_PATH);
    if (!plugin || !plugin->start(settings.blockSize, settings.sampleRate)) return {};
    plugin->setProgram(program - 1);
    OfflineRenderer renderer(host, *plugin, settings);
    MixSink sink;
    RenderStats stats;
    std::string error;
    if (!renderer.render(heldChord(bpm), &sink, stats, error)) return {};
    const std::size_t frame = 480;
    std::vector<double> out;
    for (std::size_t i = std::size_t(60.0 / bpm * 48000.0); i + frame <= sink.mix.size(); i += frame) {
        double sum = 0.0;
        for (std::size_t k = i; k < i + frame; ++k) sum += double(sink.mix[k]) * sink.mix[k];
        out.push_back(std::max(-80.0, 10.0 * std::log10(sum / double(frame) + 1e-30)));
    }
    return out;
}

// Pearson correlation of a with b read at the times of a scaled by stretch (linear between frames).
double correlation(const std::vector<double>& a, const std::vector<double>& b, double stretch) {
    std::vector<double> x, y;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double at = double(i) * stretch;
        const std::size_t j = std::size_t(at);
        if (j + 1 >= b.size()) break;
        x.push_back(a[i]);
        y.push_back(b[j] + (b[j + 1] - b[j]) * (at - double(j)));
    }
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) mx += x[i] / double(x.size()), my += y[i] / double(y.size());
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

class TempoFollowing : public testing::TestWithParam<int> {};

// Played at 90 bpm, the level follows the one at 120 bpm stretched by 4/3 far better than the
// unstretched one (notes still decay in their own time, so the match is not perfect).
TEST_P(TempoFollowing, TheRhythmStretchesWithTheHostsTempo) {
    const std::vector<double> fast = levels(GetParam(), 120.0);
    const std::vector<double> slow = levels(GetParam(), 90.0);
    ASSERT_GT(fast.size(), 300u);
    ASSERT_GT(slow.size(), 400u);
    const double stretched = correlation(slow, fast, 90.0 / 120.0);
    const double plain = correlation(slow, fast, 1.0);
    EXPECT_GT(stretched, 0.35) << "plain " << plain;
    EXPECT_GT(stretched, plain + 0.25) << "stretched " << stretched;
}

// "Acid Sequence", "Gated Pad", "Trance Sequence", "Arp Pulse", "Up Down Arp", "Triplet Arp".
INSTANTIATE_TEST_SUITE_P(FactoryBank, TempoFollowing, testing::Values(92, 93, 98, 99, 100, 102));

}  // namespace
