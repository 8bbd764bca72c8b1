/*
 * Takes the built ZarvoAax bundle through a host's whole sequence: load, startup, description,
 * rendering, state copy, editor, release and shutdown. The value of canUnloadNow serves as a count
 * of the module's live objects and is checked between the stages. Each stage needs the one before
 * it, which is why most of the checks are ASSERTs that end the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AdapterFixture.h"

using namespace fakeaax;

namespace {

// The whole life of ZarvoAax in a host, on the bundle this build made.
TEST(AaxLifecycle, ZarvoFromStartupToUnload) {
    AaxModule module(builtBundlePath());
    ASSERT_TRUE(module.loaded()) << module.error();
    FakeHostObject host;
    ASSERT_EQ(module.startup(&host), 0);
    EXPECT_EQ(host.services.references(), 1);  // held until shutdown

    FakeCollection collection;
    ASSERT_EQ(describe(module, host, collection), 0);
    ASSERT_NE(collection.effect(), nullptr);
    EXPECT_EQ(module.canUnloadNow(&host), 0);  // the description keeps nothing

    {
        // The enclosing block ends the lives of both instances and of the GUI object before the
        // count is checked again outside it.
        AaxInstance instance(*collection.effect(), 44100.0f);
        ASSERT_EQ(instance.initResult(), 0);
        EXPECT_EQ(module.canUnloadNow(&host), 1);
        instance.idle();

        instance.transport.tempo = 98.0;
        instance.transport.playing = true;
        int64_t position = 0;
        float heldPeak = 0.0f;
        // Two blocks of 441 samples alternate with one of 1500, and position advances by the same
        // lengths, so the timeline has no gaps: three blocks cover 2382 samples.
        for (int block = 0; block < 40; ++block) {
            std::vector<AAX_CMidiPacket> midi;
            // Notes 48, 55, 62 and 69 start on channels 0 to 3 at sample 17 and are released in
            // block 30.
            if (block == 0)
                for (uint8_t channel = 0; channel < 4; ++channel) midi.push_back(midiPacket(17, uint8_t(0x90 | channel), uint8_t(48 + 7 * channel), 100));
            if (block == 30)
                for (uint8_t channel = 0; channel < 4; ++channel) midi.push_back(midiPacket(3, uint8_t(0x80 | channel), uint8_t(48 + 7 * channel), 0));
            instance.transport.position = position;
            instance.render(block % 3 == 2 ? 1500 : 441, midi);
            position += block % 3 == 2 ? 1500 : 441;
            for (const auto& channel : instance.outputs)
                for (float s : channel) {
                    ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 16.0f);
                    // Only blocks 1 to 29 count, in which all four notes are held from the first
                    // sample to the last.
                    if (block > 0 && block < 30) heldPeak = std::max(heldPeak, std::fabs(s));
                }
            instance.idle();
        }
        EXPECT_GT(heldPeak, 1e-3f);  // the held notes sound

        int32_t chunks = 0;
        ASSERT_EQ(instance.parameters()->GetNumberOfChunks(&chunks), 0);
        ASSERT_EQ(chunks, 2);
        // The second instance takes over each chunk of the first, as when a host restores a saved
        // state.
        AaxInstance copy(*collection.effect(), 44100.0f);
        for (int32_t i = 0; i < chunks; ++i) {
            AAX_CTypeID id = 0;
            instance.parameters()->GetChunkIDFromIndex(i, &id);
            ChunkBuffer chunk;
            ASSERT_EQ(instance.getChunk(id, chunk), 0);
            ASSERT_EQ(copy.setChunk(id, chunk), 0);
        }

        AAX_IEffectGUI* gui = instance.createGui();
        ASSERT_NE(gui, nullptr);
        FakeViewContainer view;
        ASSERT_EQ(gui->SetViewContainer(&view), 0);
        for (int i = 0; i < 5; ++i) gui->TimerWakeup();
        // Three objects are alive: the parameters objects of instance and copy, and the GUI
        // object.
        EXPECT_EQ(module.canUnloadNow(&host), 3);
        // The container is a local declared after both instances and so is destroyed before them;
        // the GUI object must let go of it here.
        ASSERT_EQ(gui->SetViewContainer(nullptr), 0);
        EXPECT_EQ(view.references(), 0);
    }
    EXPECT_EQ(module.canUnloadNow(&host), 0);
    EXPECT_EQ(module.shutdown(&host), 0);
    EXPECT_EQ(host.services.references(), 0);
    EXPECT_EQ(module.canUnloadNow(&host), 0);
    // A host may start the module again.
    EXPECT_EQ(module.startup(&host), 0);
    EXPECT_EQ(module.shutdown(&host), 0);
    // A repeated shutdown with no startup between must also succeed.
    EXPECT_EQ(module.shutdown(&host), 0);
}

}  // namespace
