/*
 * Checks what CVst2Host does when a plug-in calls back from the audio thread while the main thread
 * is busy with hosts of its own. One test renders and asks for the time while other hosts are
 * created and destroyed; the other raises display updates during event processing and lets the
 * main thread apply them through idle. Atomics collect the results, which are judged after the
 * join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestVst.h"
#include "aax/Vst2Host.h"

namespace {

TEST(Vst2HostThreads, AudioThreadCallbacksNeverWaitForTheRegistry) {
    TestVstModule module("good");
    ASSERT_TRUE(module.ok());
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(48000.0f);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);
    AEffect* effect = plugin->getEffect();
    const intptr_t own = reinterpret_cast<intptr_t>(&host.getTimeInfo());
    // Counts registry searches that took the lock. It is read after loading, so the final
    // comparison covers just the callbacks made while both threads run.
    const uint64_t lookups = CVst2Host::getLockedLookupCount();

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread audio([&] {
        float left[64], right[64];
        float* outputs[2] = {left, right};
        while (!stop.load()) {
            if (module.callHost(effect, audioMasterGetTime) != own) wrong.fetch_add(1);
            plugin->processReplacing(nullptr, outputs, 64);
        }
    });
    // Instances come and go on the main thread while the audio thread runs.
    for (int i = 0; i < 100; ++i) {
        // Lives for one round, so a host joins and leaves 100 times during the render.
        CVst2Host other;
        other.setBlockSize(64);
        other.setSampleRate(44100.0f);
        CVst2Plugin* p = other.loadPlugin(module.path().c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(module.callHost(p->getEffect(), audioMasterGetTime), reinterpret_cast<intptr_t>(&other.getTimeInfo()));
    }
    stop = true;
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(CVst2Host::getLockedLookupCount(), lookups);
}

// Remembers the thread that constructs it as the main thread, so it must be created there.
struct RefreshSpy : IMainHost {
    std::atomic<int> refreshes{0};
    std::atomic<int> offMainThread{0};
    std::thread::id mainThread = std::this_thread::get_id();
    void automate(int32_t, float) override {}
    void refreshAll() override {
        refreshes.fetch_add(1);
        if (std::this_thread::get_id() != mainThread) offMainThread.fetch_add(1);
    }
};

TEST(Vst2HostThreads, DisplayUpdatesFromTheAudioThreadAreAppliedOnTheMainThread) {
    TestPluginConfig config;
    config.updateDisplayInEvents = 1;
    TestVstModule module("good", config);
    CVst2Host host;
    host.setBlockSize(64);
    host.setSampleRate(48000.0f);
    RefreshSpy spy;
    host.setMainHost(&spy);
    CVst2Plugin* plugin = host.loadPlugin(module.path().c_str());
    ASSERT_NE(plugin, nullptr);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        VstMidiEvent change{};
        change.midiData[0] = static_cast<char>(0xC0);
        float left[64], right[64];
        float* outputs[2] = {left, right};
        for (int i = 0; i < 2000; ++i) {
            change.midiData[1] = static_cast<char>(i % 4);
            plugin->processEvents(&change, 1);
            plugin->processReplacing(nullptr, outputs, 64);
        }
        done = true;
    });
    while (!done.load()) {
        host.idle();
        std::this_thread::yield();
    }
    audio.join();
    // Picks up an update raised after the loop's last idle.
    host.idle();
    // Updates raised between two idles may merge into one refresh, so the count can be far below
    // 2000.
    EXPECT_GE(spy.refreshes.load(), 1);
    EXPECT_EQ(spy.offMainThread.load(), 0);
    host.setMainHost(nullptr);
}

}  // namespace
