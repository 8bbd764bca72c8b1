// Rendering through the adapter, on a new audio thread, neither allocates, locks nor makes a
// system call: not in the first block, not when a block is split, not with a full event list,
// nor with more events at one sample, or past the block, than one list carries.
#include <gtest/gtest.h>

#include <thread>

#include "AdapterFixture.h"
#include "tools/validate/RealtimeGuard.h"

using namespace fakeaax;

namespace {

void expectRealTimeSafe(AaxInstance& instance) {
    std::vector<AAX_CMidiPacket> full;
    for (int i = 0; i < 320; ++i) full.push_back(midiPacket(uint32_t(i * 3), uint8_t(0x90 | (i & 3)), uint8_t(36 + i % 48), uint8_t(i % 2 ? 0 : 100)));
    std::vector<AAX_CMidiPacket> crowded;
    for (int i = 0; i < 700; ++i) crowded.push_back(midiPacket(100, 0xA0, 0, 0));
    for (int i = 0; i < 700; ++i) crowded.push_back(midiPacket(900, 0xA0, 0, 0));
    RealtimeGuard::reset();
    std::thread audio([&] {
        int64_t position = 0;
        for (int32_t frames : {256, 2048, 1024, 64, 3000, 512}) {
            instance.transport.position = position;
            instance.prepare(frames, frames == 2048  ? full
                                     : frames == 512 ? crowded
                                                     : std::vector<AAX_CMidiPacket>{midiPacket(1, 0x90, 60, 90)});
            {
                RealtimeGuard::Scope guard;
                instance.process();
            }
            position += frames;
        }
    });
    audio.join();
    const RealtimeGuard::Counts counts = RealtimeGuard::read();
    EXPECT_EQ(counts.calls[RealtimeGuard::kAllocation], 0u) << counts.first[RealtimeGuard::kAllocation];
    std::string why;
    if (RealtimeGuard::canWatch(RealtimeGuard::kLock, why)) {
        EXPECT_EQ(counts.calls[RealtimeGuard::kLock], 0u) << counts.first[RealtimeGuard::kLock];
    }
    if (RealtimeGuard::canWatch(RealtimeGuard::kSystemCall, why)) {
        EXPECT_EQ(counts.calls[RealtimeGuard::kSystemCall], 0u) << counts.first[RealtimeGuard::kSystemCall];
    }
}

TEST(AaxRealTime, TheTestSynthThroughTheAdapter) {
    TestSynthBundle synth(synthConfig(8, 4));
    AaxInstance instance(synth.bundle.effect());
    expectRealTimeSafe(instance);
    EXPECT_GT(synth.log().eventsReceived, 0);
}

TEST(AaxRealTime, ZarvoThroughTheAdapter) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok());
    AaxInstance instance(zarvo.effect());
    expectRealTimeSafe(instance);
}

}  // namespace
