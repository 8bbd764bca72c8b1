// The tree browser control (never given a tree on the panel, so its background alone shows) and
// the MIDI interface's value, which nothing in the system reads.
#include <gtest/gtest.h>

#include <vector>

#include "RecordingDrawContext.h"
#include "editor/browser/CBrowser.h"
#include "editor/core/IMIDIControl.h"
#include "framework/core/CNode.h"
#include "platform/vstgui/vstgui.h"

namespace {

using namespace VSTGUI;

TEST(TreeBrowser, WithoutATreeItShowsItsBackgroundAtItsSizeAndIgnoresValues) {
    auto* background = new CBitmap(40, 30);
    CBrowser browser(CRect(10, 20, 50, 50), nullptr, 7, background);
    background->forget();
    RecordingDrawContext context(100, 100);
    browser.draw(&context);
    ASSERT_EQ(context.shapes.size(), 1u);
    EXPECT_EQ(context.shapes[0].kind, DrawnShape::kBitmap);
    EXPECT_EQ(context.shapes[0].rect, CRect(10, 20, 50, 50));
    browser.setValue(5);
    browser.setValueForTag(-1, 5);
    EXPECT_EQ(browser.getValue(), 0.0f);
    EXPECT_EQ(browser.getValueForTag(-1), 0.0f);
    EXPECT_TRUE(browser.hasTag(-1));
    EXPECT_FALSE(browser.hasTag(7));
    CPoint p(20, 30);
    EXPECT_NE(browser.onMouseDown(p, kLButton), kMouseEventHandled) << "it takes no mouse input";
}

TEST(TreeBrowser, AGivenTreeShowsOneRowPerNodeIndentedUnderOpenParentsDownToTheViewsEnd) {
    // root: a (a1, a2), b (b1 closed), c
    CNode root;
    root.setName("root");
    std::vector<CNode*> nodes;
    auto add = [&](CNode* parent, const char* name) {
        auto* node = new CNode;
        node->setName(name);
        parent->addChild(node);
        nodes.push_back(node);
        return node;
    };
    CNode* a = add(&root, "a");
    add(a, "a1");
    add(a, "a2");
    CNode* b = add(&root, "b");
    add(b, "b1");
    add(&root, "c");
    CBrowser browser(CRect(0, 0, 100, 60), nullptr, 1, nullptr);
    browser.buildFromTree(&root, nullptr);
    ASSERT_NE(browser.getRoot(), nullptr);
    EXPECT_EQ(browser.getRoot()->getName(), "root");
    EXPECT_EQ(browser.getRoot()->getDescendantCount(), 6);
    CBrowserNode* shownB = browser.getRoot()->getChild(1);
    shownB->setSelectedRecursive(true);
    shownB->setOpen(false);
    EXPECT_FALSE(shownB->isSelected()) << "closing unselects the node and all below it";
    EXPECT_FALSE(shownB->getChild(0)->isSelected());

    RecordingDrawContext context(200, 200);
    browser.draw(&context);
    std::vector<CRect> rows;
    for (const DrawnShape& s : context.of(DrawnShape::kRect)) rows.push_back(s.rect);
    // a, a1, a2 (indented), b (closed), c: the fifth row would start at the view's end.
    EXPECT_EQ(rows, (std::vector<CRect>{CRect(0, 0, 100, 12), CRect(12, 12, 100, 24), CRect(12, 24, 100, 36),
                                        CRect(0, 36, 100, 48), CRect(0, 48, 100, 60)}));
    auto* copy = static_cast<CBrowser*>(browser.newCopy());
    EXPECT_EQ(copy->getRoot(), nullptr) << "a copy has no tree";
    EXPECT_TRUE(copy->isTypeOf("CMultiControl"));
    copy->forget();
    root.deleteChildren();
}

struct ValueView : IMIDIControl {
    void onMidiEvent(const VstMidiEvent&) override {}
    void midiValueChanged() override { ++changes; }
    int changes = 0;
};

TEST(MidiControl, AValueTellsTheViewOnlyWhenItChanges) {
    ValueView view;
    EXPECT_EQ(view.getMidiValue(), 0);
    view.setMidiValue(0);
    view.setMidiValue(5);
    view.setMidiValue(5);
    view.setMidiValue(-1);
    EXPECT_EQ(view.changes, 2);
    EXPECT_EQ(view.getMidiValue(), -1);
}

}  // namespace
