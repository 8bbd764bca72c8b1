// Automation and MIDI arrive on other threads while the user-interface thread idles the open
// editor; the views change only on the user-interface thread. Under ThreadSanitizer these
// tests also show that no view is touched from another thread.
#include <atomic>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/EmbeddedFiles.h"
#include "framework/XmlHelpers.h"

namespace {

using namespace VSTGUI;

TEST_F(EditorFixture, AutomationFromAnotherThreadIsShownByIdle) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (int i = 0; !stop.load(); ++i) {
            zarvo->setParameter(86, float(i % 128) / 127.0f);
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.midiData[0] = char(0x90);
            note.midiData[1] = char(i % 128);
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            zarvo->processEvents(&events);
        }
    });
    for (int i = 0; i < 200; ++i) {
        editor->idle();
        frame->updateNow();
    }
    stop = true;
    automation.join();
    editor->idle();
    EXPECT_EQ(cutoff->getValue(), zarvo->getParameterPlain(0, 86));
}

TEST(EmbeddedFilesThreads, ConcurrentFirstLookupsUnscrambleOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> parsed{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            XMLRoot* doc = findEmbeddedFile("/nowhere", "zarvo_editor.xml");
            if (doc && xmlError(doc)[0] == 0 && xmlFindChild(doc, "CFrame")) ++parsed;
            xmlFreeDocument(doc);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(parsed.load(), 8);
}

TEST(MidiEventRingThreads, TwoWritersAndOneReaderLoseNothingThatFits) {
    auto ring = std::make_unique<MidiEventRing>();
    constexpr int kEach = 20000;
    std::atomic<int> writersDone{0};
    auto writer = [&](int channel) {
        for (int i = 0; i < kEach;) {
            VstMidiEvent event{};
            event.midiData[0] = char(0x90 | channel);
            event.noteLength = i;
            if (ring->push(event)) ++i;
        }
        ++writersDone;
    };
    std::thread audio(writer, 0), editor(writer, 1);
    int next[2] = {0, 0};
    bool ordered = true;
    int taken = 0;
    while (taken < 2 * kEach) {
        VstMidiEvent event;
        if (!ring->pop(event)) continue;
        const int channel = event.midiData[0] & 0x0F;
        ordered = ordered && event.noteLength == next[channel];
        next[channel] = event.noteLength + 1;
        ++taken;
    }
    audio.join();
    editor.join();
    EXPECT_TRUE(ordered) << "each writer's events arrive in its order";
    VstMidiEvent none;
    EXPECT_FALSE(ring->pop(none));
}

}  // namespace
