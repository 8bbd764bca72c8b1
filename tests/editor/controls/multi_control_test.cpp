// The multi-parameter view base alone, and how the editor binds such a view: values by tag in
// both directions, ranges, refreshes, and host gestures for the sub-parameter being edited.
#include <climits>
#include <string>
#include <vector>

#include "../vstgui/KitTestSupport.h"
#include "EditorFixture.h"
#include "editor/controls/CMultiParameterControl.h"

namespace {

using namespace VSTGUI;

// A view holding plain copies of its parameters and logging every per-tag call.
struct ProbeView : CMultiControl {
    // The view's own tag is -1, so a value sent through the inherited setValue() is logged under
    // -1 and can't be mistaken for one of the entries.
    ProbeView(CControlListener* listener, std::vector<int32_t> tags) : CMultiControl(CRect(0, 0, 50, 50), listener, -1) {
        for (int32_t tag : tags) entries_.push_back(SubParameterEntry{tag});
    }
    // The call is logged before the entries are searched, so a tag that no entry holds still
    // leaves a line. Each entry with the tag takes the value, duplicates included. The log cuts
    // fractions off: 41.0 is written as 41.
    void setValueForTag(int32_t tag, float value) override {
        log.push_back("value " + std::to_string(tag) + " " + std::to_string(int(value)));
        for (auto& e : entries_)
            if (e.tag == tag) e.plain = value;
    }
    float getValueForTag(int32_t tag) const override {
        for (auto& e : entries_)
            if (e.tag == tag) return e.plain;
        return 0;
    }
    void setDefaultForTag(int32_t tag, float v) override { log.push_back("default " + std::to_string(tag) + " " + std::to_string(int(v))); }
    void setMinForTag(int32_t tag, float v) override { log.push_back("min " + std::to_string(tag) + " " + std::to_string(int(v))); }
    void setMaxForTag(int32_t tag, float v) override { log.push_back("max " + std::to_string(tag) + " " + std::to_string(int(v))); }
    // The user edits one sub-parameter as the subclasses do.
    void edit(int32_t tag, float plain) {
        // The tag has to be current before beginEdit(), because the gesture is reported for the
        // current tag. valueChanged() carries no value, so the view must already hold the new one
        // when the listener is told.
        setCurrentTag(tag);
        beginEdit();
        setValueForTag(tag, plain);
        valueChanged();
        endEdit();
    }
    std::vector<std::string> log;
};

TEST(MultiControl, TheBaseHoldsTagsAndIgnoresEveryPerTagCall) {
    CMultiControl empty(CRect(0, 0, 10, 10), nullptr, 7);
    // The 99 put in beforehand shows that getTags() adds to the caller's list and doesn't clear
    // it.
    std::vector<int32_t> tags{99};
    empty.getTags(tags);
    EXPECT_EQ(tags, std::vector<int32_t>{99}) << "nothing appended";
    EXPECT_FALSE(empty.hasTag(7)) << "the construction tag is no sub-parameter";
    EXPECT_FALSE(empty.hasTag(SubParameterEntry::kUnbound));
    EXPECT_EQ(empty.getTag(), 7);
    EXPECT_TRUE(empty.isTypeOf("CMultiControl"));
    EXPECT_TRUE(empty.isTypeOf("CControl"));
    empty.setValueForTag(7, 3);
    empty.setDefaultForTag(7, 3);
    empty.setMinForTag(7, 3);
    empty.setMaxForTag(7, 3);
    // setValue() ends in setValueForTag(), which does nothing in the base, so getValue() below
    // still reads 0 and not 5.
    empty.setValue(5);
    for (float v : {empty.getValueForTag(7), empty.getDefaultForTag(7), empty.getMinForTag(7), empty.getMaxForTag(7),
                    empty.getValue()})
        EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(empty.isTagEditable(7));

    ProbeView twice(nullptr, {4, 9, 4});
    tags.clear();
    twice.getTags(tags);
    EXPECT_EQ(tags, (std::vector<int32_t>{4, 9, 4})) << "duplicates listed as often as they occur";
    EXPECT_TRUE(twice.hasTag(9));
    EXPECT_FALSE(twice.hasTag(5));
    twice.setValue(12);
    EXPECT_EQ(twice.log, std::vector<std::string>{"value -1 12"}) << "a fresh view's value lands on its construction tag";
    // ProbeView has no newCopy() of its own, so the cast goes no further than the base class. The
    // copy must carry all three entries, the duplicate too. The caller holds the reference to it
    // and gives it back with forget().
    auto* copy = static_cast<CMultiControl*>(twice.newCopy());
    EXPECT_EQ(copy->getEntries().size(), 3u);
    copy->forget();
}

TEST(MultiControl, GesturesGoToTheListenerAndToTheFrameForTheCurrentTag) {
    kittest::RecordingListener listener;
    ProbeView alone(&listener, {3});
    alone.setCurrentTag(3);
    alone.beginEdit();
    alone.endEdit();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "end"})) << "no frame: only the listener";
    // With neither a listener nor a frame, a begin and end pair still has to balance, which leaves
    // the view not editing.
    ProbeView silent(nullptr, {3});
    silent.beginEdit();
    silent.endEdit();
    EXPECT_FALSE(silent.isEditing());

    kittest::HeadlessFrame host;
    // The view is created with new and not released here, since the frame takes over the reference
    // in addView(). It shares the listener with the first view, so the earlier events are cleared
    // before this half begins.
    auto* view = new ProbeView(&listener, {3, 8});
    host.frame->addView(view);
    listener.events.clear();
    // Tag 8 is the second entry. The host gesture must name it, and neither the first entry's 3
    // nor the construction tag -1.
    view->setCurrentTag(8);
    view->beginEdit();
    EXPECT_EQ(host.frame->getFocusView(), view);
    EXPECT_TRUE(view->isEditing());
    view->endEdit();
    EXPECT_EQ(host.editor.gestures, (std::vector<std::string>{"begin 8", "end 8"}));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "end"}));
}

// The editor binds a multi-parameter view by the tags it holds, within its part.
class MultiBinding : public EditorFixture {
protected:
    // The base SetUp() comes first because it provides the editor and the plug-in used below. A
    // name that isn't found fails an assertion here, and the test body then doesn't run with a bad
    // index.
    void SetUp() override {
        EditorFixture::SetUp();
        openHeadless();
        build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\"/></Z>");
        frame = editor->getFrame();
        cutoff = zarvo->findIndexByName(-1, "F1 Cutoff");
        resonance = zarvo->findIndexByName(-1, "F1 Resonance");
        ASSERT_GE(cutoff, 0);
        ASSERT_GE(resonance, 0);
    }
    // The part attribute must be set before addView(), which binds the view and sends it the
    // ranges of that part at once. The editor is also the view's listener, so edits made in the
    // view come back to it.
    ProbeView* place(std::vector<int32_t> tags, int32_t part) {
        auto* view = new ProbeView(editor, std::move(tags));
        view->setAttribute(viewAttributeId("part"), sizeof part, &part);
        editor->addView(view, frame);
        return view;
    }
    int32_t cutoff = -1, resonance = -1;
};

TEST_F(MultiBinding, RangesAtPlacementAndValuesOfItsOwnPartOnly) {
    auto* view = place({cutoff, SubParameterEntry::kUnbound, resonance}, 2);
    // The global index combines part and tag. The ranges are read by it, but the view receives
    // them under the plain tag it holds.
    const int32_t global = zarvo->getGlobalIndex(2, cutoff);
    const auto expected = std::vector<std::string>{
        "default " + std::to_string(cutoff) + " " + std::to_string(int(zarvo->getParameterDefaultAt(global))),
        "min " + std::to_string(cutoff) + " " + std::to_string(int(zarvo->getParameterMinAt(global))),
        "max " + std::to_string(cutoff) + " " + std::to_string(int(zarvo->getParameterMaxAt(global)))};
    ASSERT_EQ(view->log.size(), 6u) << "two bound tags, three range calls each; the unbound one is skipped";
    // The calls come entry by entry in the order default, min, max, so the first three lines
    // belong to the cutoff.
    EXPECT_EQ(std::vector<std::string>(view->log.begin(), view->log.begin() + 3), expected);

    view->log.clear();
    zarvo->setParameterPlain(1, cutoff, 40);
    EXPECT_TRUE(view->log.empty()) << "another part's cutoff";
    zarvo->setParameterPlain(2, cutoff, 41);
    EXPECT_EQ(view->log, std::vector<std::string>{"value " + std::to_string(cutoff) + " 41"});

    view->log.clear();
    zarvo->setParameterPlain(2, resonance, 17);
    // A refresh sends values in the order of the entries, cutoff before resonance, whichever of
    // them changed last.
    editor->refreshAllViews();
    EXPECT_EQ(view->log, (std::vector<std::string>{"value " + std::to_string(resonance) + " 17",
                                                   "value " + std::to_string(cutoff) + " 41",
                                                   "value " + std::to_string(resonance) + " 17"}))
        << "the change, then every bound tag at the refresh; ranges untouched";
}

TEST_F(MultiBinding, AnEditSetsTheCurrentSubParameterOfItsPartAndTellsTheHost) {
    auto* view = place({cutoff, resonance}, 3);
    // Placement may already have reached the host, so its record is emptied and the lists below
    // hold the edit's calls alone.
    host.clear();
    view->edit(resonance, 90);
    EXPECT_EQ(zarvo->getParameterPlain(3, resonance), 90.0f);
    // Part 0 starts at offset 0, so the plain tag serves as its global index here.
    EXPECT_EQ(zarvo->getParameterPlain(0, resonance), zarvo->getParameterDefaultAt(resonance)) << "part 1 untouched";
    const int32_t global = zarvo->getGlobalIndex(3, resonance);
    // The view knows the plain tag and no more. Begin, automate and end must each reach the host
    // once with the index of part 3.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterAutomate), std::vector<int32_t>{global});
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
}

}  // namespace
