// Automation and MIDI arrive on other threads while the user-interface thread idles the open
// editor; the views change only on the user-interface thread. Under ThreadSanitizer these
// tests also show that no view is touched from another thread.
#include <atomic>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "editor/controls/CKeyboard.h"
#include "editor/controls/CMenu.h"
#include "editor/core/EmbeddedFiles.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/EffectTypeTable.h"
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

struct NoteView : CView, IMIDIControl {
    NoteView() : CView(CRect(0, 0, 10, 10)) {}
    void onMidiEvent(const VstMidiEvent& event) override {
        if ((event.midiData[0] & 0xF0) == 0x90) ++noteOns;
    }
    int noteOns = 0;
};

// Keys of the on-screen keyboard played on the user-interface thread while the host renders and
// sends its own events on the audio thread: each side keeps to its own end of the queues.
TEST_F(EditorFixture, NotesPlayedOnTheKeyboardReachTheAudioThreadWhileItRenders) {
    openHeadless();
    auto* view = new NoteView;
    editor->addView(view, frame);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> buffers(8 * 64);
        float* outputs[8];
        for (int c = 0; c < 8; ++c) outputs[c] = buffers.data() + c * 64;
        // The host's own notes on another part's channel, a few (the editor's ring keeps the
        // newest 256 between two idle calls).
        VstMidiEvent hostNote{};
        hostNote.type = kVstMidiType;
        hostNote.midiData[0] = char(0x91);
        hostNote.midiData[1] = char(60);
        hostNote.midiData[2] = char(90);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&hostNote);
        for (int block = 0; !stop.load(); ++block) {
            if (block < 64) {
                hostNote.midiData[0] = char(block % 2 ? 0x81 : 0x91);
                zarvo->processEvents(&events);
            }
            zarvo->processReplacing(nullptr, outputs, 64);
            blocks.fetch_add(1);
        }
    });
    // The panel's keyboard, played with the mouse: a key pressed and let go, one after another.
    CKeyboard* keyboard = nullptr;
    for (IMIDIControl* midi : editor->getMidiViews())
        if (auto* found = dynamic_cast<CKeyboard*>(midi)) keyboard = found;
    ASSERT_NE(keyboard, nullptr);
    keyboard->keyForNote(36);  // laid out
    std::vector<CPoint> keys;
    for (const CKey& key : keyboard->getKeys()) {
        if (!key.bitmap || key.black) continue;
        CRect r(key.rect);
        r.offset(keyboard->getViewSize().getTopLeft());
        keyboard->getParentView()->localToFrame(r);
        keys.push_back(CPoint(r.left + 2, r.bottom - 2));
    }
    ASSERT_FALSE(keys.empty());
    constexpr int kNotes = 200;
    for (int i = 0; i < kNotes; ++i) {
        CPoint at = keys[std::size_t(i) % keys.size()];
        frame->onMouseDown(at, kLButton);
        frame->onMouseUp(at, kLButton);
        editor->idle();
        // Keep the queue from filling: wait for the audio thread now and then.
        if (i % 64 == 63)
            for (const int seen = blocks.load(); blocks.load() < seen + 2;) std::this_thread::yield();
    }
    for (const int seen = blocks.load(); blocks.load() < seen + 2;) std::this_thread::yield();
    stop = true;
    audio.join();
    editor->idle();
    EXPECT_EQ(view->noteOns, kNotes) << "every note played came back through the audio thread";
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

// A new effect type brings back the values last used with it: every one of the slot's views
// follows, at once on the user-interface thread and at the next idle from another thread.
TEST_F(EditorFixture, EveryValueAnEffectTypeBringsBackIsShown) {
    openHeadless();
    const int32_t type = PartRow::FX1Type;  // part 1, the part shown
    auto set = [&](int32_t index, float plain) { zarvo->setParameter(index, zarvo->plainToNormalised(index, plain)); };
    set(type, 4.0f);  // delay
    for (int32_t k = 1; k < kEffectSlotParameters; ++k) set(type + k, float(20 + 5 * k));
    set(type, 5.0f);  // reverb: its own values
    auto viewsFollow = [&](const char* when) {
        int32_t shown = 0;
        for (int32_t k = 1; k < kEffectSlotParameters; ++k) {
            auto range = editor->getViewsByTag().equal_range(type + k);
            for (auto it = range.first; it != range.second; ++it) {
                auto* control = dynamic_cast<CControl*>(it->second);
                if (!control) continue;
                SCOPED_TRACE(std::string(when) + ", row " + std::to_string(k));
                EXPECT_EQ(control->getValue(), zarvo->getParameterPlain(0, type + k));
                ++shown;
            }
        }
        EXPECT_GE(shown, kEffectSlotParameters - 1) << when;
    };
    viewsFollow("the reverb, set on the user-interface thread");
    std::thread automation([&] { set(type, 4.0f); });
    automation.join();
    editor->idle();
    EXPECT_FLOAT_EQ(zarvo->getParameterPlain(0, type + 5), 45.0f) << "the delay's own value is back";
    viewsFollow("the delay, automated from another thread");
}

// The shown part's views that differ from the plug-in's values, named for the message.
std::string viewsThatDiffer(CEditor& editor, Zarvo& zarvo) {
    std::string differ;
    for (const auto& [tag, view] : editor.getViewsByTag()) {
        auto* control = dynamic_cast<CControl*>(view);
        if (!control || tag < 0 || tag >= kPartParameterCount || editor.getPartOfView(control) != 0) continue;
        if (control->isTypeOf("CRadioButton") || control->isTypeOf("CVisibler")) continue;
        auto* menu = dynamic_cast<CIndexedMenu*>(control);
        const float shown = menu ? menu->getIndexedValue() : control->getValue();
        const float value = zarvo.getParameterPlain(0, tag);
        if (shown == value) continue;
        char name[64] = {};
        zarvo.getParameterName(tag, name);
        differ += std::string(name) + " shows " + std::to_string(shown) + " of " + std::to_string(value) + "; ";
    }
    return differ;
}

// Program changes by MIDI on the audio thread while the host idles, closes and opens the editor
// on its own thread: once both rest, every view shows the program the plug-in holds.
TEST_F(EditorFixture, ProgramChangesByMidiWhileTheEditorIdlesAndReopensEndShown) {
    // Programs 0 to 7 differ in every value of part 1.
    for (int32_t program = 0; program < 8; ++program) {
        zarvo->setProgram(program);
        for (int32_t row = 0; row < kPartParameterCount; ++row)
            zarvo->setParameter(row, float((row + program) % 9) / 8.0f);
    }
    zarvo->setProgram(0);
    ASSERT_EQ(zarvo->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        VstMidiEvent change{};
        change.type = kVstMidiType;
        change.midiData[0] = char(0xC0);
        VstEvents events{1, 0, {reinterpret_cast<VstEvent*>(&change), nullptr}};
        for (int block = 0; !stop.load(); ++block) {
            if (block % 3 == 0) {
                change.midiData[1] = char((block / 3) % 8);
                zarvo->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
            }
            renderBlock();
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i) {
        zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
        if (i % 50 == 49) {
            zarvo->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
            zarvo->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f);
        }
        for (const int seen = blocks.load(); blocks.load() < seen + 1 && !stop.load();) std::this_thread::yield();
    }
    stop = true;
    audio.join();
    zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(viewsThatDiffer(*editor, *zarvo), "") << "program " << zarvo->getProgram();
    zarvo->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
