// Zarvo.so heard through the binary interface as a host plays it: notes at their pitch on the
// outputs of their part, on their sample, and every factory program audible and finite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PluginHarness.h"
#include "tools/analyze/AudioAnalysis.h"

namespace {

// At this rate a block of 256 samples lasts about 5.3 ms, and 187.5 blocks make one second. The
// sample offsets written as plain numbers in the tests below are counted at this rate, so they
// move in time if it changes.
constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;

// Sets the plug-in up through host opcodes and collects what it renders. A test queues MIDI with
// send(), renders with run(), then measures out. Queued events take effect only in blocks rendered
// afterwards, and positions in out count from the last time it was cleared.
class ZarvoSound : public ::testing::Test {
protected:
    // Sample rate and block size go in before effMainsChanged switches processing on, the order a
    // VST 2 host follows. The ASSERTs end the set-up early when the module or the effect is
    // missing, before effect is used.
    void SetUp() override {
        ASSERT_TRUE(zarvoModule().loaded()) << zarvoModule().error();
        plugin = std::make_unique<HostedPlugin>(zarvoModule(), host);
        ASSERT_NE(plugin->effect(), nullptr);
        effect = plugin->effect();
        plugin->dispatch(effOpen);
        plugin->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
        plugin->dispatch(effSetBlockSize, 0, kBlock);
        plugin->dispatch(effMainsChanged, 0, 1);
        for (auto& channel : out) channel.clear();
    }
    void send(std::vector<std::array<uint8_t, 3>> messages, int32_t delta = 0) {
        std::vector<VstMidiEvent> records(messages.size());
        // VstEvents ends in an array of pointers, so the list is built in raw bytes with room for
        // one pointer per message after the header. Both vectors must outlive the dispatch below,
        // because the list only points into records.
        std::vector<char> storage(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            records[i].type = kVstMidiType;
            records[i].byteSize = sizeof(VstMidiEvent);
            records[i].deltaFrames = delta;
            for (int b = 0; b < 3; ++b) records[i].midiData[b] = static_cast<char>(messages[i][b]);
            vstEventAt(*list, int32_t(i)) = reinterpret_cast<VstEvent*>(&records[i]);
        }
        plugin->dispatch(effProcessEvents, 0, 0, list);
    }
    // Appends seconds of audio to out.
    void run(double seconds) {
        std::vector<std::vector<float>> block(8, std::vector<float>(kBlock));
        float* outputs[8];
        for (int c = 0; c < 8; ++c) outputs[c] = block[std::size_t(c)].data();
        // Only whole blocks are rendered and the rest is dropped: 1.5 s is 281.25 blocks, so 281
        // blocks or 71936 samples are appended. Tests must measure inside that shorter length.
        for (int n = 0; n < static_cast<int>(seconds * kRate / kBlock); ++n) {
            effect->processReplacing(effect, nullptr, outputs, kBlock);
            for (int c = 0; c < 8; ++c) out[c].insert(out[c].end(), block[std::size_t(c)].begin(), block[std::size_t(c)].end());
        }
    }
    // Takes its range in seconds from the start of out and does not check it. The caller must have
    // rendered at least from + seconds since the last clear.
    double level(int output, double from, double seconds) const {
        return analysis::rms(out[output].data() + std::size_t(from * kRate), std::size_t(seconds * kRate));
    }

    // Declared before plugin so that it is destroyed after it, since members go in reverse order
    // and the plug-in was built with this host.
    HostRecorder host;
    std::unique_ptr<HostedPlugin> plugin;
    AEffect* effect = nullptr;
    std::vector<float> out[8];
};

TEST_F(ZarvoSound, KeySixtyNineOfTheFirstProgramIsFourHundredFortyHertz) {
    send({{0x90, 69, 100}});
    run(1.5);
    for (int output : {0, 1}) {
        // Skips the first 0.25 s, where the attack would disturb the measurement, and analyses one
        // full second. That ends at sample 60000 of the 71936 rendered.
        const double f = analysis::partialFrequency(out[output].data() + 12000, 48000, kRate, 440.0);
        EXPECT_NEAR(analysis::cents(f, 440.0), 0.0, 0.1) << "output " << output + 1 << ": " << f << " Hz";
    }
    for (int output = 2; output < 8; ++output) EXPECT_LT(level(output, 0.2, 1.0), 1e-9) << output + 1;
}

TEST_F(ZarvoSound, PartsTwoToFourAnswerTheirChannelsOnTheirOutputs) {
    for (int part = 1; part < 4; ++part) plugin->setParameter(part * 501 + 131, 1.0f);  // "Part Active"
    run(0.02);
    for (int part = 1; part < 4; ++part) {
        for (auto& channel : out) channel.clear();
        // The low four bits of the status byte carry the channel counted from 0, so part 1 is
        // addressed with 0x91.
        send({{static_cast<uint8_t>(0x90 | part), 57, 100}});
        run(0.6);
        // Controller 120 is All Sound Off. The 0.1 s rendered after it lets the note end before
        // the next part is measured, which would otherwise find it on outputs expected to be
        // silent.
        send({{static_cast<uint8_t>(0xB0 | part), 120, 0}});
        run(0.1);
        for (int output = 0; output < 8; ++output) {
            // Each part owns a stereo pair: part 1 has outputs 2 and 3, part 3 has 6 and 7.
            if (output / 2 == part) {
                EXPECT_GT(level(output, 0.2, 0.3), 0.01) << "part " << part + 1 << ", output " << output + 1;
                const double f = analysis::partialFrequency(out[output].data() + 9600, 14400, kRate, 220.0);
                EXPECT_NEAR(analysis::cents(f, 220.0), 0.0, 0.2);
            } else {
                EXPECT_LT(level(output, 0.2, 0.3), 1e-9) << "part " << part + 1 << " leaks to output " << output + 1;
            }
        }
    }
}

TEST_F(ZarvoSound, ANoteStartsOnItsSampleOffset) {
    // With a slower attack the first samples could stay under the threshold used below, and the
    // note would seem to start late.
    plugin->setParameter(244, 0.0f);  // "AE Attack" 0
    run(0.02);
    const std::size_t before = out[0].size();
    send({{0x90, 69, 127}}, 100);
    run(double(kBlock) / kRate);
    // If the block stays silent the search stops at 256, so the comparison fails instead of
    // reading past the end.
    std::size_t first = 0;
    while (first < kBlock && std::fabs(out[0][before + first]) <= 1e-6f) ++first;
    EXPECT_EQ(first, 100u);
}

// Every program of the factory bank sounds, finite and below full scale, on its active parts.
TEST_F(ZarvoSound, EveryFactoryProgramIsAudible) {
    for (int32_t program = 0; program < 8; ++program) {
        for (auto& channel : out) channel.clear();
        plugin->dispatch(effSetProgram, 0, program);
        send({{0x90, 57, 100}, {0x91, 60, 100}, {0x92, 64, 100}, {0x93, 67, 100}});
        run(1.0);
        // Controller 123 is All Notes Off. The 0.3 s that follow put the releases under the same
        // finite and peak checks as the held notes.
        send({{0xB0, 123, 0}, {0xB1, 123, 0}, {0xB2, 123, 0}, {0xB3, 123, 0}});
        run(0.3);
        double loudest = 0.0;
        for (int output = 0; output < 8; ++output) {
            // Checked before the levels, because comparisons with NaN are false and a broken
            // sample could slip through a maximum.
            for (float v : out[output]) ASSERT_TRUE(std::isfinite(v)) << "program " << program + 1;
            EXPECT_LT(analysis::peak(out[output].data(), out[output].size()), 1.0f) << "program " << program + 1;
            // The loudest output decides, as a program need not use all four parts.
            loudest = std::max(loudest, level(output, 0.1, 0.8));
        }
        EXPECT_GT(loudest, 0.003) << "program " << program + 1 << " is silent";
    }
}

}  // namespace
