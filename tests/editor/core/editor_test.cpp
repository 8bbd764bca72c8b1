// The editor object: what it reads at construction, the views it builds at every open and
// throws away at close, the knob mode, keys, MIDI, and the way parameter values travel between
// the views and the plug-in in both directions.
#include <cmath>
#include <thread>

#include "EditorFixture.h"
#include "editor/bitmaps/CBitmapFont.h"
#include "editor/bitmaps/CBitmapManager.h"
#include "editor/controls/CSliderDisplay.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace VSTGUI;

// The editor is not opened at any point here, so the checks see the state before the first open:
// size and font already come from the layout, while the glyph scan and the image load are still
// pending.
TEST_F(EditorFixture, ConstructionReadsTheWindowSizeAndFontAndLeavesTheImagesToTheFirstOpen) {
    EXPECT_EQ(editor->getEditorRect().right, 1280);
    EXPECT_EQ(editor->getEditorRect().bottom, 800);
    EXPECT_EQ(editor->getDefaultFont(), kNormalFontSmall) << "the layout's Defaults";
    EXPECT_EQ(editor->getDefaultColour(), kWhiteCColor) << "the Defaults colour is not taken";
    EXPECT_TRUE(editor->isFontsPending());
    EXPECT_TRUE(editor->isBitmapsPending()) << "a host may never open the editor";
    ASSERT_NE(CEditor::getBitmapManager(), nullptr);
    EXPECT_EQ(editor->getKnobMode(), kLinearMode) << "before the first open: the binding's mode";
    EXPECT_FALSE(editor->isEditorOpen());
}

// The second plug-in is made and closed while the fixture's editor lives on. The live count
// therefore runs before, before + 1, before, and the shared manager has to outlive the instance
// that goes first.
TEST_F(EditorFixture, InstancesShareOneBitmapManagerUntilTheLastGoes) {
    CBitmapManager* shared = CEditor::getBitmapManager();
    const int32_t before = CEditor::getLiveEditorCount();
    HostRecorder otherHost;
    // The recorder is bound for the span of the constructor, because the AEffect whose user field
    // points at it can be reached only once the object exists.
    otherHost.bind();
    auto* other = new Zarvo(&HostRecorder::callback);
    HostRecorder::unbind();
    other->getAeffect()->user = &otherHost;
    EXPECT_EQ(CEditor::getLiveEditorCount(), before + 1);
    EXPECT_EQ(CEditor::getBitmapManager(), shared);
    const std::size_t images = shared->size();
    // There is no delete: effClose is the last use of other, and the live count just below shows
    // that its editor went with it.
    other->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(CEditor::getLiveEditorCount(), before);
    EXPECT_EQ(CEditor::getBitmapManager(), shared);
    // The same number of images before and after means that closing one instance neither emptied
    // the shared manager nor added to it.
    EXPECT_EQ(shared->size(), images);
}

// Counts the reads of the editor's layout document.
struct LayoutCountingZarvo : Zarvo {
    using Zarvo::Zarvo;
    // Counts a read of the layout and then passes the call on, so the editor still gets the real
    // document and its size. Reads of other names pass through uncounted.
    XMLRoot* loadDataFile(const std::string& name) override {
        if (name == CEditor::kLayoutName) ++layoutReads;
        return Zarvo::loadDataFile(name);
    }
    int layoutReads = 0;
};

TEST_F(EditorFixture, AnInstanceReadsItsLayoutOnlyOnceTheHostAsksForTheWindowSize) {
    HostRecorder otherHost;
    otherHost.bind();
    auto* other = new LayoutCountingZarvo(&HostRecorder::callback);
    HostRecorder::unbind();
    other->getAeffect()->user = &otherHost;
    // effOpen starts the plug-in but not its window, so up to here the layout must not have been
    // read.
    other->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(other->layoutReads, 0) << "a host may open many instances and show none";
    // Starts as null so that the check after the call proves the plug-in filled it in. The host
    // passes the address of a pointer, so the rectangle itself is the plug-in's storage, not the
    // host's.
    ERect* rect = nullptr;
    EXPECT_EQ(other->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 1280);
    EXPECT_EQ(rect->bottom, 800);
    other->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f);
    // Two size queries and one read: the second query is answered from what the first one kept.
    // The counter is a member of other, so it has to be read before effClose.
    EXPECT_EQ(other->layoutReads, 1);
    other->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

// Opens, closes and opens again, comparing the two view trees by their number of tagged views. The
// control is looked up afresh after the second open, since the first tree and every pointer into
// it are gone by then.
TEST_F(EditorFixture, OpenBuildsTheLayoutAndCloseThrowsItAway) {
    openHeadless();
    EXPECT_TRUE(editor->isEditorOpen());
    EXPECT_FALSE(editor->isBitmapsPending());
    EXPECT_FALSE(frame->isWindowed());
    EXPECT_TRUE(frame->isTypeOf("CEditorFrame"));
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1280, 800));
    EXPECT_EQ(editor->getPartSelectorTag(), kPartSelect);
    EXPECT_EQ(editor->getControlModeIndex(), kControlModeIndex);
    CControl* cutoff = controlFor("F1 Cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_TRUE(cutoff->isTypeOf("CAnimKnob"));
    // 86 is the index of F1 Cutoff within a part. Elsewhere in these tests the host's index of the
    // same parameter in part p is p * kPartParameterCount + 86, so for the first part both numbers
    // agree.
    EXPECT_EQ(cutoff->getMax(), zarvo->getParameterMax(-1, 86));
    EXPECT_EQ(cutoff->getValue(), zarvo->getParameterPlain(-1, 86));
    auto* font = dynamic_cast<CBitmapFont*>(CEditor::getBitmapManager()->find("LabelFont"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getGlyphBoxes().size(), 96u) << "fonts are scanned at open";
    const std::size_t views = editor->getViewsByTag().size();
    EXPECT_GT(views, 40u);

    // The panel is drawn: the frame's image holds the background where no control is.
    frame->updateNow();
    CColor shown, drawn;
    // The point (5, 60) lies on bare panel, so the pixel in the frame's image and the pixel in the
    // background bitmap must have the same colour. The update before it is needed, as the frame's
    // image is what gets read.
    ASSERT_TRUE(frame->getPixel(5, 60, shown));
    ASSERT_TRUE(CEditor::getBitmapManager()->find("FrameBackground")->getPixel(5, 60, drawn));
    EXPECT_EQ(shown, drawn);

    // A second open builds a new tree; changes made while closed show at the next open.
    editor->close();
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_TRUE(editor->getViewsByTag().empty());
    // Set while no view exists to be told. The 20 can reach the new knob only if building the tree
    // reads the current parameter value.
    zarvo->setParameterPlain(0, 86, 20);
    openHeadless();
    EXPECT_EQ(editor->getViewsByTag().size(), views);
    EXPECT_EQ(controlFor("F1 Cutoff")->getValue(), 20);
}

TEST_F(EditorFixture, ControlModeChoosesHowKnobsFollowTheMouse) {
    openHeadless();
    struct Case {
        float plain;
        int32_t mode;
    };
    // Modes 0 and 2 both give linear here, but for different reasons: 2 asks for it, while 0 takes
    // the host's mode, which is still linear. The switch of the host's mode further down tells the
    // two apart.
    for (const Case& c : {Case{0, kLinearMode}, Case{1, kCircularMode}, Case{2, kLinearMode}}) {
        zarvo->setParameterPlain(0, kControlModeIndex, c.plain);
        EXPECT_EQ(editor->getKnobMode(), c.mode) << c.plain;
    }
    // Mode 0 follows the host's knob mode.
    zarvo->setParameterPlain(0, kControlModeIndex, 0);
    editor->setKnobMode(kCircularMode);
    EXPECT_EQ(editor->getKnobMode(), kCircularMode);
    // Leaves the host's mode linear, as it was when the test began.
    editor->setKnobMode(kLinearMode);
}

TEST_F(EditorFixture, KeysReachTheFrameOnlyWhileOpen) {
    // The fields are character, virtual key and modifier: the Down key, with no character and
    // nothing held.
    VstKeyCode code{0, VKEY_DOWN, 0};
    EXPECT_FALSE(editor->onKeyDown(code));
    openHeadless();
    // Open but without a focus view, the frame has nobody to hand the key to, so it reports the
    // key as not taken and the host may use it.
    EXPECT_FALSE(editor->onKeyDown(code)) << "no view takes it";
    CControl* cutoff = controlFor("F1 Cutoff");
    frame->setFocusView(cutoff);
    // The knob has to stand above its minimum here, or Down could not lower it and the comparison
    // below would fail.
    const float before = cutoff->getValue();
    EXPECT_TRUE(editor->onKeyDown(code));
    EXPECT_LT(cutoff->getValue(), before);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), cutoff->getValue()) << "the key changed the parameter";
}

// Parts are counted from 0 in these calls. A view without a part attribute answers with the
// selected part, and a null view with -1.
TEST_F(EditorFixture, ViewsBelongToTheirPartOrFollowTheSelectedOne) {
    openHeadless();
    EXPECT_EQ(editor->getPartOfView(nullptr), -1);
    CControl* cutoff = controlFor("F1 Cutoff");
    EXPECT_EQ(editor->getPartOfView(cutoff), 0);
    zarvo->setParameterPlain(0, kPartSelect, 2);
    EXPECT_EQ(editor->getPartOfView(cutoff), 2);
    const int32_t three = 3;
    // The attribute is stored as a raw int32_t with its size. Once it is there it takes
    // precedence: the knob answers 3 although part 2 is still the selected one.
    cutoff->setAttribute(viewAttributeId("part"), sizeof three, &three);
    EXPECT_EQ(editor->getPartOfView(cutoff), 3);
}

TEST_F(EditorFixture, AKnobDragSetsThePlainValueInsideOneHostGesture) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    zarvo->setParameterPlain(0, kControlModeIndex, 2);  // linear
    zarvo->setParameterPlain(0, kPartSelect, 2);         // the knob follows part 3
    CControl* cutoff = controlFor("F1 Cutoff");
    const float partOne = zarvo->getParameterPlain(0, 86);
    // Starts the drag from the bottom of the range, so its end can be worked out: 100 pixels up
    // must give half the maximum within 1, which makes the full range about 200 pixels of travel.
    cutoff->setValue(0);
    // Forgets what the setup calls told the host. The lists compared below may then hold the calls
    // of this one gesture only.
    host.clear();
    const CPoint at = centreOf(cutoff);
    press(at);
    drag(CPoint(at.x, at.y - 100));
    release(CPoint(at.x, at.y - 100));
    // The host counts parameters across all parts. For the third part, number 2, the knob's 86
    // becomes 2 * kPartParameterCount + 86, and that is the index the host must see.
    const int32_t global = 2 * kPartParameterCount + 86;
    // Comparing with a one-element list checks two things at once: the index is right, and the
    // gesture began exactly once. The end of the gesture is checked in the same way.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    EXPECT_FALSE(hostCalls(audioMasterAutomate).empty());
    EXPECT_EQ(zarvo->getParameterPlain(2, 86), cutoff->getValue());
    EXPECT_NEAR(cutoff->getValue(), cutoff->getMax() / 2, 1);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), partOne) << "part 1 is untouched";
}

// Values between a parameter's steps are taken at the nearest step: the host records that
// step, the value getParameter answers, for a drag and for a fine step with Shift+Down.
TEST_F(EditorFixture, TheHostRecordsTheValueTheParameterHolds) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    zarvo->setParameterPlain(0, kControlModeIndex, 2);  // linear
    CControl* cutoff = controlFor("F1 Cutoff");
    host.clear();
    const CPoint at = centreOf(cutoff);
    press(at);
    // An odd distance, so the mouse may well stop between two steps of the parameter.
    drag(CPoint(at.x, at.y - 37));
    release(CPoint(at.x, at.y - 37));
    auto automated = host.callsOf(audioMasterAutomate);
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.back().index, 86);
    // Compared without a tolerance: the host must get the very number getParameter returns, not
    // the finer position the mouse reached, or recorded automation would differ from the held
    // value.
    EXPECT_EQ(automated.back().opt, zarvo->getParameter(86)) << "after a drag";

    CSliderDisplay* field = nullptr;
    int32_t index = -1;
    // Looks for the first number field whose tag leads to a parameter the host knows. A range
    // above 20 leaves room to step. The break keeps index at that field's parameter, and if
    // nothing is found the assertion after the loop stops the test before index is used.
    for (const auto& [tag, view] : editor->getViewsByTag()) {
        auto* slider = dynamic_cast<CSliderDisplay*>(view);
        index = zarvo->getGlobalIndex(0, tag);
        if (slider && index >= 0 && index < zarvo->getAeffect()->numParams && slider->getMax() > 20) {
            field = slider;
            break;
        }
    }
    ASSERT_NE(field, nullptr) << "a number field of a host parameter";
    showPageOf(field);
    // The middle of the range, rounded to a whole step, is far enough from both ends that a step
    // down cannot be cut off. The record is cleared afterwards because this setup call is not part
    // of what is measured.
    zarvo->setParameterPlain(0, index, std::round((field->getMin() + field->getMax()) / 2));
    host.clear();
    VstKeyCode shiftDown{0, VKEY_DOWN, MODIFIER_SHIFT};
    ASSERT_EQ(field->onKeyDown(shiftDown), 1);
    automated = host.callsOf(audioMasterAutomate);
    // One key press is one change, so exactly one automation call is expected, carrying the
    // stepped value.
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, index);
    EXPECT_EQ(automated[0].opt, zarvo->getParameter(index)) << "after Shift+Down";
}

TEST_F(EditorFixture, AutomationMovesTheViewsOfItsPartOnly) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    // The index is past the first part's parameters, so this changes part 2 while the knob shows
    // part 1. The check after it needs the two parts to hold different cutoffs, as a view that
    // wrongly followed would otherwise go unseen.
    zarvo->setParameter(kPartParameterCount + 86, 0.5f);  // part 2
    EXPECT_NE(cutoff->getValue(), zarvo->getParameterPlain(1, 86));
    zarvo->setParameter(86, 0.25f);  // part 1, the selected one
    EXPECT_EQ(cutoff->getValue(), zarvo->getParameterPlain(0, 86));
    // Selecting another part is a part switch: every view follows it.
    zarvo->setParameter(kPartSelect, 1.0f / 3.0f);
    EXPECT_EQ(cutoff->getValue(), zarvo->getParameterPlain(1, 86));
}

TEST_F(EditorFixture, ChangesFromOtherThreadsReachTheViewsAtTheNextIdle) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    const float before = cutoff->getValue();
    std::thread automation([&] { zarvo->setParameter(86, 0.75f); });
    // Joining before the check means the parameter has certainly changed by then. If the view
    // still shows the old value, the change is waiting for idle and not for the thread.
    automation.join();
    EXPECT_EQ(cutoff->getValue(), before) << "views are the user-interface thread's";
    editor->idle();
    EXPECT_EQ(cutoff->getValue(), zarvo->getParameterPlain(0, 86));
    // Makes sure that 0.75 was a real change. Had the knob stood there already, the checks above
    // would pass without the change being carried over.
    EXPECT_NE(cutoff->getValue(), before);
}

TEST_F(EditorFixture, ADoubleClickOpensAValueEntryThatCommitsAsOneEdit) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    CControl* cutoff = controlFor("F1 Cutoff");
    host.clear();
    press(centreOf(cutoff), kLButton | kDoubleClick);
    CTextEdit* entry = editor->getValueEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEditBoxOpen());
    EXPECT_EQ(frame->getFocusView(), entry);
    EXPECT_EQ(entry->getWidth(), 56) << "as wide as the knob, between 36 and 72";
    EXPECT_EQ(entry->getHeight(), 16);
    EXPECT_TRUE(hostCalls(audioMasterBeginEdit).empty()) << "the host hears of the gesture with its value";
    // The editor has its gesture open from the double click on, while the host has heard nothing
    // yet. Begin, value and end then reach the host together at the commit.
    EXPECT_EQ(editor->getOpenGestureCount(), 1u);
    // Typed characters go in with no virtual key. Return, below, is the opposite: a virtual key
    // with no character.
    for (char c : std::string("100")) key(0, c);
    key(VKEY_RETURN);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 100);
    EXPECT_EQ(cutoff->getValue(), 100);
    std::vector<int32_t> order;
    // Keeps only the three gesture opcodes, so any other call the plug-in makes to the host cannot
    // disturb the order being checked.
    for (const auto& call : host.calls())
        if (call.opcode == audioMasterBeginEdit || call.opcode == audioMasterAutomate || call.opcode == audioMasterEndEdit)
            order.push_back(call.opcode);
    EXPECT_EQ(order, (std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{86});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{86});
    // The pointer may still be used here: a committed field leaves the view tree but is not freed
    // until the next press or the close.
    EXPECT_FALSE(entry->isAttached()) << "committed: out of the tree until the next press";
    // The field is freed at close (the sanitizer build checks that nothing leaks).
    editor->close();
    EXPECT_EQ(editor->getValueEntry(), nullptr);

    // Buttons and menus keep their own double click.
    openHeadless();
    showPageOf(controlFor("Osc 1 Active"));
    press(centreOf(controlFor("Osc 1 Active")), kLButton | kDoubleClick);
    // A double click on a switch must not open a field, so the editor still has no entry after it.
    EXPECT_EQ(editor->getValueEntry(), nullptr);
}

// The press on the second knob has two jobs in a fixed order: commit the open field, then start
// its own drag. The wrong order would nest one gesture inside the other for the host.
TEST_F(EditorFixture, APressElsewhereCommitsTheEntryBeforeItIsHandled) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    CControl* cutoff = controlFor("F1 Cutoff");
    CControl* drive = controlFor("F1 Drive");
    press(centreOf(cutoff), kLButton | kDoubleClick);
    for (char c : std::string("50")) key(0, c);
    // Cleared after the typing and before the commit. That \"begin 86\" still turns up in the list
    // below shows the host had not been told of the gesture until the text was committed.
    host.clear();
    const CPoint at = centreOf(drive);
    press(at);
    drag(CPoint(at.x, at.y - 20));
    release(CPoint(at.x, at.y - 20));
    EXPECT_EQ(editor->getValueEntry(), nullptr);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 50);
    // The entry's gesture ended before the drive knob's began.
    const auto calls = host.calls();
    // Begins and ends are written as words with their index, so one comparison covers both order
    // and owner. The entry's pair has to be complete before the drive knob's pair starts.
    std::vector<std::string> order;
    for (const auto& call : calls) {
        if (call.opcode == audioMasterBeginEdit) order.push_back("begin " + std::to_string(call.index));
        if (call.opcode == audioMasterEndEdit) order.push_back("end " + std::to_string(call.index));
    }
    // Both knobs act on the first part, so the index within the part is also the index the host
    // sees.
    const std::string driveIndex = std::to_string(zarvo->findIndexByName(-1, "F1 Drive"));
    EXPECT_EQ(order, (std::vector<std::string>{"begin 86", "end 86", "begin " + driveIndex, "end " + driveIndex}));
}

// Escape drops the typed text and ends the entry's gesture at once; a press that changes
// nothing (the first click of every double click) is no gesture for the host.
TEST_F(EditorFixture, EscapeEndsTheEntryAndAnEmptyPressTellsTheHostNothing) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    CControl* cutoff = controlFor("F1 Cutoff");
    const float before = zarvo->getParameterPlain(0, 86);
    host.clear();
    // Press and release at the same point, without a drag between them, leave the value as it was.
    // The host must then see neither a begin nor an end.
    press(centreOf(cutoff));
    release(centreOf(cutoff));
    EXPECT_TRUE(host.callsOf(audioMasterBeginEdit).empty());
    EXPECT_TRUE(host.callsOf(audioMasterEndEdit).empty());
    press(centreOf(cutoff), kLButton | kDoubleClick);
    CTextEdit* entry = editor->getValueEntry();
    ASSERT_NE(entry, nullptr);
    for (char c : std::string("12")) key(0, c);
    // Escape must close the editor's own gesture too. Were it left open, the count checked next
    // would stay at 1 until some later press.
    key(VKEY_ESCAPE);
    EXPECT_EQ(editor->getOpenGestureCount(), 0u) << "ended without waiting for the next press";
    EXPECT_FALSE(entry->isAttached());
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), before);
    EXPECT_TRUE(host.callsOf(audioMasterBeginEdit).empty());
    EXPECT_TRUE(host.callsOf(audioMasterEndEdit).empty());
    EXPECT_TRUE(host.callsOf(audioMasterAutomate).empty());
    // The next press frees the cancelled field and works as any other.
    const CPoint at = centreOf(cutoff);
    press(at);
    drag(CPoint(at.x, at.y - 30));
    release(CPoint(at.x, at.y - 30));
    EXPECT_EQ(editor->getValueEntry(), nullptr);
    // Exactly one begin and one end: the cancelled entry has left nothing behind that would add to
    // the new drag's gesture.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{86});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{86});
}

// A bare view that can receive MIDI and writes down what reaches it. Two vectors are filled in
// step, so statuses[i] and notes[i] belong to the same event.
struct MidiView : CView, IMIDIControl {
    MidiView() : CView(CRect(0, 0, 10, 10)) {}
    void onMidiEvent(const VstMidiEvent& event) override {
        statuses.push_back(static_cast<unsigned char>(event.midiData[0]));
        // The bytes are plain char, which may be signed, so each goes through unsigned char first;
        // a status such as 0x91 would otherwise come out negative. The shift binds tighter than
        // the or: note 5 with velocity 2 gives 5 + 512 = 517.
        notes.push_back(static_cast<unsigned char>(event.midiData[1]) | static_cast<unsigned char>(event.midiData[2]) << 8);
    }
    std::vector<int> statuses;
    std::vector<int> notes;  // note | velocity << 8
};

// Two receivers are compared: one tied to part 1 by its attribute, one without a part that follows
// the selection, here part 0. Events then take three ways to them: a direct call, the plug-in's
// ring, and a call from the audio thread.
TEST_F(EditorFixture, MidiGoesToTheViewsOfThePartOnItsChannel) {
    openHeadless();
    const std::size_t panelViews = editor->getMidiViews().size();  // the panel's own keyboard
    auto* partTwo = new MidiView;
    const int32_t one = 1;
    partTwo->setAttribute(viewAttributeId("part"), sizeof one, &one);
    auto* following = new MidiView;
    // From here the frame owns both views and frees them with the tree, which is why the test does
    // not delete them.
    editor->addView(partTwo, frame);
    editor->addView(following, frame);
    ASSERT_EQ(editor->getMidiViews().size(), panelViews + 2);
    VstMidiEvent event{};
    // The low four bits of the status are the channel counted from 0, and the channel picks the
    // part: 0x91 goes to part 1, 0x90 to part 0.
    event.midiData[0] = char(0x91);
    editor->routeMidiToViews(&event);
    event.midiData[0] = char(0x90);
    editor->routeMidiToViews(&event);
    EXPECT_EQ(partTwo->statuses, std::vector<int>{0x91});
    EXPECT_EQ(following->statuses, std::vector<int>{0x90}) << "the selected part, part 1";

    // Events the plug-in received wait in its ring for the next idle, in order.
    VstMidiEvent notes[20] = {};
    VstEvents events{};
    for (int i = 0; i < 20; ++i) {
        notes[i].type = kVstMidiType;
        notes[i].byteSize = sizeof(VstMidiEvent);
        notes[i].midiData[0] = char(0x91);
        notes[i].midiData[1] = char(i);
        // One event per call, since VstEvents as declared has room for only two pointers. The 20
        // calls still have to add up in the ring.
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&notes[i]);
        zarvo->processEvents(&events);
    }
    // Drops the 0x91 recorded from the direct call, so the count after idle is that of the ring
    // alone.
    partTwo->statuses.clear();
    editor->idle();
    EXPECT_EQ(partTwo->statuses.size(), 20u);

    // From the audio thread the routing waits for idle too.
    std::thread audio([&] {
        // Marks this thread as the audio thread for as long as the object lives. The routing then
        // has to queue the event instead of calling into a view from the wrong thread.
        PlugIn::AudioThreadScope scope;
        editor->routeMidiToViews(&event);
    });
    audio.join();
    // Still the single event from the direct call, after the thread has ended: what it sent is
    // queued. None of the 20 events for the other channel came here either.
    EXPECT_TRUE(following->statuses.size() == 1);
    editor->idle();
    EXPECT_EQ(following->statuses.size(), 2u);

    // A view's own events go out on its part's channel; system messages unchanged. They wait
    // for the audio thread's next call, which takes them in as the host's events.
    VstMidiEvent played{};
    played.type = kVstMidiType;
    // A position that must not survive. The event is checked below to start at frame 0, as a
    // view's timing has no meaning inside the next audio block.
    played.deltaFrames = 1000;
    played.midiData[0] = char(0x90);
    editor->sendMidiFromControl(partTwo, played);
    // 0xF8 is a system message, whose low four bits are part of its meaning and not a channel.
    // Writing the view's part into them would turn it into another message.
    played.midiData[0] = char(0xF8);
    editor->sendMidiFromControl(partTwo, played);
    VstMidiEvent taken;
    EXPECT_FALSE(zarvo->popMidiEvent(taken)) << "nothing reaches the plug-in on the user-interface thread";
    renderBlock();
    ASSERT_TRUE(zarvo->popMidiEvent(taken));
    EXPECT_EQ(static_cast<unsigned char>(taken.midiData[0]), 0x91);
    EXPECT_EQ(taken.deltaFrames, 0) << "at the start of the block";
    ASSERT_TRUE(zarvo->popMidiEvent(taken));
    EXPECT_EQ(static_cast<unsigned char>(taken.midiData[0]), 0xF8);
    // Two events were sent and two were taken, so the ring has to be empty now.
    EXPECT_FALSE(zarvo->popMidiEvent(taken));
}

// Follows 300 events through two queues of 256 with different rules: the editor's queue refuses
// new events when full, and the plug-in's ring gives up its oldest.
TEST_F(EditorFixture, ViewEventsWaitInOrderUntilTheAudioThreadRunsAndAFullQueueDropsTheRest) {
    openHeadless();
    auto* view = new MidiView;
    editor->addView(view, frame);
    VstMidiEvent played{};
    played.type = kVstMidiType;
    played.byteSize = sizeof played;
    played.midiData[0] = char(0x90);
    for (int i = 0; i < 300; ++i) {
        // Number and velocity together identify the event: i = 255 gives 127 and 2, i = 256 gives
        // 0 and 3. A checked entry can therefore be traced back to the one send it came from.
        played.midiData[1] = char(i % 128);
        played.midiData[2] = char(1 + i / 128);
        editor->sendMidiFromControl(view, played);
    }
    // Events the host sends in that block come after the editor's.
    VstMidiEvent host{};
    // Inside this test the name hides the fixture's recorder, which is also called host.
    host.type = kVstMidiType;
    host.midiData[0] = char(0x80);
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&host);
    // Takes in the 256 queued view events, 0 to 255, and then the host's one. That is 257 for a
    // ring of 256, so event 0 goes, event 1 becomes the first and the host's event lands at
    // position 255.
    zarvo->processEvents(&events);
    view->statuses.clear();
    editor->idle();
    ASSERT_EQ(view->statuses.size(), 256u) << "the plug-in's ring holds the newest 256";
    EXPECT_EQ(view->statuses.back(), 0x80);
    EXPECT_EQ(view->notes[254], 127 | 2 << 8) << "the 256th event sent is the last one queued";
    EXPECT_EQ(view->notes[0], 1 | 1 << 8) << "the first one the editor's ring dropped";

    // Once taken in, the queue has room again.
    editor->sendMidiFromControl(view, played);
    renderBlock();
    view->statuses.clear();
    editor->idle();
    EXPECT_EQ(view->statuses, std::vector<int>{0x90});
}

// The editor is not opened here, so idle has no view to hand the event to and must still take it
// out. Left in the ring, old notes would wait for a later open.
TEST_F(EditorFixture, IdleOnAClosedEditorStillDrainsTheRing) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.midiData[0] = char(0x90);
    zarvo->pushMidiEvent(event);
    editor->idle();
    VstMidiEvent taken;
    EXPECT_FALSE(zarvo->popMidiEvent(taken));
    zarvo->setParameter(86, 0.3f);  // and changes nothing
    // With no views to update, this call only has to come back cleanly; there is no value to
    // check.
    editor->idle();
}

}  // namespace
