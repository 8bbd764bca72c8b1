// Automation and MIDI arrive on other threads while the user-interface thread idles the open
// editor; the views change only on the user-interface thread. Under ThreadSanitizer these
// tests also show that no view is touched from another thread.
#include <atomic>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/EmbeddedFiles.h"
#include "framework/XmlHelpers.h"
#include "parameters/ParameterTables.h"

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

TEST_F(EditorFixture, MenusSwitchesAndPartLevelViewsFollowAutomationAtTheNextIdle) {
    openHeadless();
    zarvo->setParameterPlain(0, 2005, 3);  // part 4 selected: the part-level view still follows
    CControl* type = controlFor("F1 Type");
    CControl* active = controlFor("F1 Active");
    const int32_t voices = zarvo->findIndexByName(0, "Number of Voices");
    auto range = editor->getViewsByTag().equal_range(voices);
    ASSERT_NE(range.first, range.second);
    auto* voicesView = dynamic_cast<CControl*>(range.first->second);
    ASSERT_NE(voicesView, nullptr);
    const int32_t part4 = 3 * kPartParameterCount;
    std::thread automation([&] {
        zarvo->setParameter(part4 + 85, zarvo->plainToNormalised(part4 + 85, 7));
        zarvo->setParameter(part4 + 84, 0.0f);
        zarvo->setParameter(voices, zarvo->plainToNormalised(voices, 40));
    });
    automation.join();
    EXPECT_NE(type->getValue(), 7.0f) << "views are the user-interface thread's";
    editor->idle();
    EXPECT_EQ(type->getValue(), 7.0f);
    EXPECT_EQ(active->getValue(), 0.0f);
    EXPECT_EQ(voicesView->getValue(), 40.0f);
}

}  // namespace
