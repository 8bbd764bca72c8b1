/*
 * Stress tests one adapter instance from several threads at once. An audio thread renders blocks
 * while the main thread writes parameters, pumps the controller, idles and, in the first test,
 * reads and restores both chunks; the second adds a thread that sends edit gestures through the
 * plug-in's host callback. Atomics carry the stop request and the running results, and the final
 * checks come after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "AdapterFixture.h"
#include "aax/AaxParameterIds.h"

using namespace fakeaax;

namespace {

constexpr AAX_CTypeID kState = AAX_FourCC('0', '0', '0', '1');
constexpr AAX_CTypeID kControls = AAX_FourCC('e', 'l', 'c', 'k');

// The host's audio thread renders (with MIDI program changes among its notes) while its main
// thread edits, saves and restores, as an AAX host does; nothing the main thread does may disturb
// the render or race with it.
TEST(AaxThreads, ZarvoRendersWhileTheMainThreadEditsSavesAndRestores) {
    DescribedBundle zarvo(builtBundlePath());
    ASSERT_TRUE(zarvo.ok());
    AaxInstance instance(zarvo.effect());
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        int64_t position = 0;
        // The second condition makes the thread render at least 20 blocks even when stop is set
        // early; the block count checked after the join depends on it.
        for (int i = 0; !stop.load() || i < 20; ++i) {
            const int32_t frames = i % 5 == 4 ? 1500 : 256;
            std::vector<AAX_CMidiPacket> midi;
            if (i % 8 == 0) midi.push_back(midiPacket(5, 0x90, uint8_t(40 + i % 30), 100));
            // Releases the note started four blocks earlier: block 32 starts 40 + 32 % 30 = 42,
            // and block 36 computes 40 + (36 - 4) % 30 = 42 again.
            if (i % 8 == 4) midi.push_back(midiPacket(9, 0x80, uint8_t(40 + (i - 4) % 30), 0));
            if (i % 16 == 10) midi.push_back(midiPacket(3, 0xC0, uint8_t(i % 7), 0));
            instance.transport.position = position;
            instance.render(frames, midi);
            position += frames;
            for (const auto& channel : instance.outputs)
                for (float s : channel)
                    if (!std::isfinite(s)) finite = false;
            blocks.fetch_add(1);
        }
    });
    ChunkBuffer state, controls;
    for (int round = 0; round < 6; ++round) {
        // 41 shares no factor with 2010, so the 50 writes of a round reach 50 different
        // parameters.
        for (int i = 0; i < 50; ++i)
            instance.parameters()->SetParameterNormalizedValue(makeParameterId((round * 97 + i * 41) % 2010).text, (i % 10) / 10.0);
        instance.controller.pump();
        instance.idle();
        ASSERT_EQ(instance.getChunk(kState, state), 0);
        ASSERT_EQ(instance.getChunk(kControls, controls), 0);
        ASSERT_EQ(instance.setChunk(kState, state), 0);
        ASSERT_EQ(instance.setChunk(kControls, controls), 0);
        instance.controller.pump();
    }
    stop = true;
    audio.join();
    EXPECT_GE(blocks.load(), 20);
    EXPECT_TRUE(finite.load());
}

// The plug-in's editor automates from the user-interface thread while the host's main thread
// answers and edits and the audio thread renders.
TEST(AaxThreads, EditorAutomationMeetsHostAnswersAndTheRender) {
    TestPluginConfig config = synthConfig(2, 16);
    TestSynthBundle synth(config);
    AaxInstance instance(synth.bundle.effect());
    AEffect* effect = synth.log().lastEffect;
    AAX_IEffectGUI* gui = instance.createGui();
    FakeViewContainer view;
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) instance.render(128, {midiPacket(0, 0x90, 60, 100)});
    });
    std::thread ui([&] {
        for (int i = 0; i < 2000; ++i) {
            const int32_t index = i % 16;
            synth.synth.callHost(effect, audioMasterBeginEdit, index);
            synth.synth.callHost(effect, audioMasterAutomate, index, 0, nullptr, float(i % 100) / 100.0f);
            synth.synth.callHost(effect, audioMasterEndEdit, index);
            if (i % 50 == 0) gui->TimerWakeup();
        }
    });
    for (int i = 0; i < 200; ++i) {
        instance.controller.pump();
        instance.parameters()->SetParameterNormalizedValue(makeParameterId(i % 16).text, 0.5);
        instance.idle();
    }
    // The gestures end first, so the render keeps running beside them until the last one.
    ui.join();
    stop = true;
    audio.join();
    instance.controller.pump();
    {
        // The scope frees the view's mutex before the container is detached.
        std::lock_guard lock(view.mutex);
        // 2000 gestures of three callbacks: begin, automate, end.
        EXPECT_EQ(view.events.size(), 6000u);
    }
    // The view is destroyed before the instance, so the editor has to let go of it here.
    gui->SetViewContainer(nullptr);
}

}  // namespace
