#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effects/DcBlocker.h"

namespace {

// One channel as the blocker is defined: y = (x - x1) + retention y1, plus the offset; a part
// that does not block passes its input (plus the offset) and holds no state.
struct Reference {
    float x = 0.0f, y = 0.0f;
    float step(float in, float retention, bool on, float offset) {
        if (!on) {
            x = y = 0.0f;
            return in + offset;
        }
        y = (in - x) + retention * y;
        x = in;
        return y + offset;
    }
};

}  // namespace

// All channels run side by side, four samples at a time and the rest one by one: every sample of
// every channel must be the one-channel recursion's, over calls of every length (the state carries
// from call to call), with parts switched off and on between calls.
TEST(DcBlockers, EveryChannelIsTheOneChannelRecursionAtEveryLength) {
    constexpr int kChannels = DcBlockers::kChannels;
    const float retention = DcBlockers::retentionAt(48000.0f);
    DcBlockers blockers;
    Reference reference[kChannels];
    uint32_t seed = 12345;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f + 0.25f;  // lopsided: it has an offset
    };
    const bool patterns[][kNumParts] = {{true, true, true, true}, {true, false, true, false}, {false, true, true, true},
                                        {true, true, true, true}};
    const uint32_t lengths[] = {1, 3, 4, 7, 256, 5, 16, 2, 64, 9};
    int call = 0;
    for (const auto& blocks : patterns) {
        for (uint32_t n : lengths) {
            std::vector<float> samples(kChannels * n), expected(kChannels * n), offset(n);
            for (float& v : samples) v = noise();
            for (uint32_t i = 0; i < n; ++i) offset[i] = (i + call) % 3 == 0 ? 1e-12f : -1e-12f;
            float* channels[kChannels];
            for (int c = 0; c < kChannels; ++c) {
                channels[c] = samples.data() + c * n;
                for (uint32_t i = 0; i < n; ++i)
                    expected[c * n + i] = reference[c].step(channels[c][i], retention, blocks[c / 2], offset[i]);
            }
            blockers.process(channels, n, retention, offset.data(), blocks);
            for (std::size_t k = 0; k < samples.size(); ++k)
                ASSERT_EQ(std::memcmp(&samples[k], &expected[k], sizeof(float)), 0)
                    << "call " << call << " (" << n << " samples), channel " << k / n << ", sample " << k % n;
            ++call;
        }
    }
}

// The blocker takes a settled offset away, and a part's reset forgets what it had settled on.
TEST(DcBlockers, RemovesAnOffsetAndAResetStartsAfresh) {
    constexpr uint32_t kLength = 48000;  // a second: an offset is gone in a tenth
    const float retention = DcBlockers::retentionAt(48000.0f);
    const bool blocks[kNumParts] = {true, true, true, true};
    std::vector<std::vector<float>> buffers(DcBlockers::kChannels, std::vector<float>(kLength, 0.5f));
    const std::vector<float> offset(kLength, 0.0f);
    float* channels[DcBlockers::kChannels];
    for (int c = 0; c < DcBlockers::kChannels; ++c) channels[c] = buffers[c].data();
    DcBlockers blockers;
    blockers.process(channels, kLength, retention, offset.data(), blocks);
    EXPECT_FLOAT_EQ(buffers[0][0], 0.5f);
    EXPECT_LT(std::abs(buffers[0][kLength - 1]), 1e-6f);
    blockers.reset(0);
    for (int c = 0; c < DcBlockers::kChannels; ++c) {
        buffers[c].assign(kLength, 0.5f);
        channels[c] = buffers[c].data();
    }
    blockers.process(channels, 1, retention, offset.data(), blocks);
    EXPECT_FLOAT_EQ(buffers[0][0], 0.5f);  // part 0 meets the step afresh
    EXPECT_FLOAT_EQ(buffers[1][0], 0.5f);
    EXPECT_LT(std::abs(buffers[2][0]), 1e-6f);  // part 1 stays settled
}
