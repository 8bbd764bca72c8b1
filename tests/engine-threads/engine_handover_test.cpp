// Changes from other threads while the audio thread renders: they take effect between blocks,
// in the order made, and the render never meets a half-made change or a freed effect.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "EngineRig.h"

namespace {

// Renders blocks on its own thread until stopped, with notes on every part.
class AudioThread {
public:
    // The thread starts inside the constructor and holds the rig by reference, so declare the rig
    // first: it is then destroyed only after this object has joined its thread.
    explicit AudioThread(EngineRig& rig, bool changesOfItsOwn = false)
        : thread_([this, &rig, changesOfItsOwn] {
              float* outputs[SynthEngine::kOutputCount];
              std::vector<float> buffers[SynthEngine::kOutputCount];
              for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
                  buffers[c].assign(128, 0.0f);
                  outputs[c] = buffers[c].data();
              }
              for (int n = 0; !stop_.load(); ++n) {
                  // One note starts per block and is released 20 blocks later on the same channel:
                  // block 0 starts note 36 on channel 0, and block 20 sends the off for 36 + 60 %
                  // 60 = 36, also on channel 0.
                  uint8_t on[4] = {static_cast<uint8_t>(0x90 | (n % 5)), static_cast<uint8_t>(36 + n % 60), 100, 0};
                  uint8_t off[4] = {static_cast<uint8_t>(0x80 | (n % 5)), static_cast<uint8_t>(36 + (n + 40) % 60), 0, 0};
                  rig.engine->queueMidiEvent(n % 128, on);
                  rig.engine->queueMidiEvent(127, off);
                  if (changesOfItsOwn) rig.control->setParameterNow(n % 4, PartRow::FX1Mix, (n % 128) / 128.0f);
                  rig.engine->render(outputs, nullptr, 128, rig.time);
                  for (int c = 0; c < SynthEngine::kOutputCount; ++c)
                      for (float v : buffers[c])
                          if (!std::isfinite(v)) finite_ = false;
                  // Counted after the render and its check, so a waiter sees finished blocks only.
                  blocks_.fetch_add(1);
              }
          }) {}
    ~AudioThread() { stop(); }
    // May be called twice, as the destructor calls it again. Once it returns no block is being
    // rendered, so the test can read the engine's state from its own thread.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // The first block counted may have begun before the call, so ask for more than one to get a
    // block that starts afterwards. Call it before stop(), or the count is never reached.
    void waitBlocks(int count) {
        const int target = blocks_.load() + count;
        while (blocks_.load() < target) std::this_thread::yield();
    }
    bool finite() const { return finite_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> finite_{true};
    std::atomic<int> blocks_{0};
    // Declared last: the thread reads the flags and the counter at once, so they must be
    // initialised before it starts.
    std::thread thread_;
};

TEST(EngineHandover, ChangesFromAnotherThreadArriveInOrder) {
    EngineRig rig;
    for (int part = 0; part < 4; ++part) rig.activate(part);
    AudioThread audio(rig, true);
    for (int round = 0; round < 300; ++round) {
        for (int part = 0; part < 4; ++part) {
            // A byte n is sent as n / 128. The last round sends (299 + part) % 128, so part 0 must
            // end at 43.
            rig.control->setParameter(part, PartRow::PartVolume, ((round + part) % 128) / 128.0f);
            rig.control->setParameter(part, PartRow::FX1Active, 1 / 128.0f);
            rig.control->setParameter(part, PartRow::FX1Type, ((round + part) % 6) / 128.0f);
            rig.control->setParameter(part, PartRow::FX2Active, (round % 2) / 128.0f);
            rig.control->setParameter(part, PartRow::FX2Type, ((round * 7 + part) % 6) / 128.0f);
        }
        // The last reset comes in round 250, and later rounds write every value checked below
        // again.
        if (round % 50 == 0) rig.control->resetPart(round % 4);
        // The latch plays into the arpeggiator: only ever from the render's thread.
        rig.control->setParameter(round % 4, PartRow::ArpActive, (round % 3 != 0) / 128.0f);
        rig.control->setParameter(round % 4, 140, (round % 2) / 128.0f);
    }
    // Gives the render blocks in which to take up the last changes before the checks.
    audio.waitBlocks(3);
    audio.stop();
    EXPECT_TRUE(audio.finite());
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(rig.engine->partBytes(part)[PartRow::PartVolume], (299 + part) % 128) << part;
        const int type = (299 + part) % 6;
        // Part 0 ends on type 299 % 6 = 5, the reverb; parts 1 to 3 end on types 0 to 2, which
        // equal their kinds.
        EXPECT_EQ(rig.engine->effectKind(part, 0), type == 5 ? EffectKind::Reverb : type) << part;
        EXPECT_EQ(rig.engine->effectKind(part, 1), 299 % 2 ? ((299 * 7 + part) % 6 == 5 ? 5 : (299 * 7 + part) % 6)
                                                           : EffectKind::PassThrough);
    }
}

TEST(EngineHandover, WholeProgramsWhileRendering) {
    EngineRig rig;
    AudioThread audio(rig);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float values[kPartParameterCount];
    for (int round = 0; round < 60; ++round) {
        for (float& v : values) v = unit(random);
        values[PartRow::PartActive] = 1 / 128.0f;
        // The volume carries the round number, which shows whose program arrived last.
        values[PartRow::PartVolume] = round / 128.0f;
        rig.control->setPartProgram(round % 4, values);
        if (round % 10 == 0) rig.control->setParameter(SynthEngine::kPartLevelPart, PartLevelRow::NumberOfVoices, unit(random));
    }
    audio.waitBlocks(3);
    audio.stop();
    EXPECT_TRUE(audio.finite());
    // Rounds 56 to 59 are the last for parts 0 to 3.
    for (int part = 0; part < 4; ++part) EXPECT_EQ(rig.engine->partBytes(part)[PartRow::PartVolume], 56 + part);
}

// With no render running (the host suspended processing) the queue fills; changes keep coming
// and are applied by the thread that makes them.
TEST(EngineHandover, ProducersKeepGoingWhileNothingRenders) {
    EngineRig rig;
    float values[kPartParameterCount] = {};
    for (int round = 0; round < 40; ++round) {
        values[PartRow::PartVolume] = (round % 100) / 128.0f;
        for (int part = 0; part < 4; ++part) rig.control->setPartProgram(part, values);
    }
    // Applies what is still queued before the bytes are read; round 39 was the last.
    rig.render(16);
    for (int part = 0; part < 4; ++part) EXPECT_EQ(rig.engine->partBytes(part)[PartRow::PartVolume], 39);
}

}  // namespace
