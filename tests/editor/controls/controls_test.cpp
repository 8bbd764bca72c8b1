// The editor's own view classes driven directly on a frame without a window: containers and
// the visibility switch, menus, text fields, knobs, film-strip sliders and buttons.
#include <cmath>
#include <string>
#include <vector>

#include "../vstgui/KitTestSupport.h"
#include "editor/controls/CAnimSlider.h"
#include "editor/controls/CContainer.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMaskedButton.h"
#include "editor/controls/CMaskedKnob.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CSliderDisplay.h"
#include "editor/controls/CVisibler.h"
#include "framework/files/ShellLaunch.h"

namespace {

using namespace VSTGUI;
using kittest::HeadlessFrame;

// Records values and gestures; the modifier-click offer every press makes is left out.
struct RecordingListener : kittest::RecordingListener {
    int32_t controlModifierClicked(CControl*, CButtonState) override { return 0; }
};

// A view that records the messages it is sent.
struct MessageView : CView {
    MessageView() : CView(CRect(0, 0, 10, 10)) {}
    CMessageResult notify(CBaseObject*, IdStringPtr message) override {
        messages.push_back(message);
        return kMessageNotified;
    }
    std::vector<std::string> messages;
};

CBitmap* bitmapOf(const std::vector<uint8_t>& png) { return new CBitmap(CBitmap::PngData{png.data(), png.size()}); }

// --- containers and visibility ---------------------------------------------------------------------

TEST(Containers, TheTopmostChildWhoseOwnHitTestTakesThePointIsFound) {
    HeadlessFrame host;
    auto* outer = new CContainer(CRect(10, 10, 110, 90), host.frame);
    host.frame->addView(outer);
    auto* below = new CVisibler(CRect(0, 0, 40, 40), nullptr, 1);
    auto* above = new CVisibler(CRect(20, 20, 60, 60), nullptr, 2);
    auto* inner = new CContainer(CRect(60, 0, 100, 40), host.frame);
    auto* deep = new CVisibler(CRect(5, 5, 15, 15), nullptr, 3);
    outer->addView(below);
    outer->addView(above);
    outer->addView(inner);
    inner->addView(deep);
    EXPECT_EQ(outer->getViewAt(CPoint(35, 35)), above) << "overlap: the child added last";
    EXPECT_EQ(outer->getViewAt(CPoint(15, 15)), below);
    EXPECT_EQ(outer->getViewAt(CPoint(80, 20), false), inner);
    EXPECT_EQ(outer->getViewAt(CPoint(80, 20), true), deep) << "deep goes into the inner container";
    EXPECT_EQ(outer->getViewAt(CPoint(100, 40), true), nullptr) << "nothing of the inner container there";
    above->setVisible(false);
    EXPECT_EQ(outer->getViewAt(CPoint(35, 35)), below) << "hidden children are skipped";
    outer->setVisible(false);
    EXPECT_EQ(outer->getViewAt(CPoint(15, 15)), nullptr);
}

TEST(Containers, AClickOnATransparentCornerOfAMaskedKnobFallsThrough) {
    HeadlessFrame host;
    RecordingListener listener;
    auto png = kittest::makePng(20, 20, CColor(200, 200, 200, 255), CColor(0, 0, 0, 0));
    CBitmap* strip = bitmapOf(png);
    auto* container = new CContainer(CRect(0, 0, 100, 100), host.frame);
    host.frame->addView(container);
    auto* under = new CMovieButtonBC(CRect(0, 0, 30, 30), &listener, 7, nullptr);
    auto* knob = new CMaskedKnob(CRect(0, 0, 20, 20), &listener, 8, strip);
    container->addView(under);
    container->addView(knob);
    strip->forget();
    EXPECT_EQ(container->getViewAt(CPoint(0.5, 0.5)), under) << "the knob's corner pixel is transparent";
    EXPECT_EQ(container->getViewAt(CPoint(10, 10)), knob);
    host.down(0.5, 0.5);
    host.up(0.5, 0.5);
    EXPECT_EQ(under->getValue(), 1.0f) << "the button below took the click";
}

TEST(Containers, HidingSendsParentInvisibleOnceToEveryLevel) {
    HeadlessFrame host;
    auto* outer = new CContainer(CRect(0, 0, 100, 100), host.frame);
    auto* inner = new CContainer(CRect(0, 0, 50, 50), host.frame);
    auto* child = new MessageView;
    auto* grandchild = new MessageView;
    host.frame->addView(outer);
    outer->addView(inner);
    outer->addView(child);
    inner->addView(grandchild);
    outer->setVisible(false);
    outer->setVisible(false);
    EXPECT_EQ(child->messages, std::vector<std::string>{"parentInvisible"});
    EXPECT_EQ(grandchild->messages, std::vector<std::string>{"parentInvisible"}) << "passed on by the inner container";
    outer->setVisible(true);
    EXPECT_EQ(child->messages.back(), "parentVisible");
}

TEST(Containers, AVisiblerShowsItsContainerWhileTheValueIsItsMaximum) {
    struct Case {
        bool normal;
        float value;
        bool shown;
    };
    for (const Case& c : {Case{true, 2, true}, Case{true, 1, false}, Case{false, 2, false}, Case{false, 0, true}}) {
        HeadlessFrame host;
        auto* page = new CContainer(CRect(0, 0, 50, 50), host.frame);
        host.frame->addView(page);
        auto* visibler = new CVisibler(CRect(0, 0, 1, 1), nullptr, 5);
        page->addView(visibler);
        visibler->setMin(1);
        visibler->setMax(2);
        visibler->setNormal(c.normal);
        visibler->setValue(c.value);
        EXPECT_EQ(page->isVisible(), c.shown) << c.normal << " " << c.value;
        visibler->bounceValue();
        EXPECT_EQ(visibler->getValue(), c.value) << "no range limit";
    }
    // Directly in the frame it only keeps its value.
    HeadlessFrame host;
    auto* visibler = new CVisibler(CRect(0, 0, 1, 1), nullptr, 5);
    host.frame->addView(visibler);
    visibler->setValue(0);
    EXPECT_TRUE(host.frame->isVisible());
}

TEST(Containers, ASplashPanelClosesOnAClickOutsideItsChildren) {
    HeadlessFrame host(200, 100);
    RecordingListener listener;
    auto* splash = new CSplashContainer(CRect(50, 20, 150, 80), host.frame);
    host.frame->addView(splash);
    EXPECT_EQ(splash->getMouseableArea(), host.frame->getViewSize()) << "it catches clicks anywhere";
    auto* button = new CMovieButtonBC(CRect(10, 10, 30, 30), &listener, 3, nullptr);
    auto* visibler = new CVisibler(CRect(0, 0, 1, 1), &listener, 18);
    splash->addView(button);
    splash->addView(visibler);
    visibler->setMax(1);
    visibler->setMin(0);
    visibler->setValue(1);
    ASSERT_TRUE(splash->isVisible());
    host.down(70, 40);  // on the button inside the panel
    host.up(70, 40);
    EXPECT_TRUE(splash->isVisible());
    listener.events.clear();
    EXPECT_EQ(host.down(5, 5), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(visibler->getValue(), 0.0f);
    EXPECT_EQ(listener.events, std::vector<std::string>{"changed 0.000000"}) << "the listener sets the parameter";
    EXPECT_FALSE(splash->isVisible());
    EXPECT_NE(host.down(5, 5), kMouseDownEventHandledButDontNeedMovedOrUpEvents) << "hidden, it takes nothing";

    // Without a visibler a click outside the children is not handled.
    auto* bare = new CSplashContainer(CRect(0, 0, 20, 20), host.frame);
    host.frame->addView(bare);
    CPoint outside(100, 90);
    EXPECT_EQ(bare->onMouseDown(outside, kLButton), kMouseEventNotHandled);
}

struct DropTaker : CView {
    explicit DropTaker(bool takes) : CView(CRect(0, 0, 10, 10)), takes(takes) {}
    bool onDrop(CDragContainer*, const CPoint&) override {
        ++asked;
        return takes;
    }
    bool takes;
    int asked = 0;
};

TEST(Containers, AForwardDragContainerAsksItsChildrenInOrder) {
    HeadlessFrame host;
    auto* container = new CForwardDragContainer(CRect(0, 0, 100, 100), host.frame);
    host.frame->addView(container);
    auto* refusing = new DropTaker(false);
    auto* taking = new DropTaker(true);
    auto* never = new DropTaker(true);
    container->addView(refusing);
    container->addView(taking);
    container->addView(never);
    EXPECT_TRUE(container->onDrop(nullptr, CPoint(50, 50)));
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_EQ(taking->asked, 1);
    EXPECT_EQ(never->asked, 0);
    container->onDragLeave(nullptr, CPoint());
    EXPECT_EQ(host.frame->getCurrentCursor(), kCursorNotAllowed);
}

// --- menus ------------------------------------------------------------------------------------------

CMenu* hierarchicalMenu(RecordingListener* listener = nullptr) {
    auto* menu = new CMenu(CRect(0, 0, 80, 20), listener, 4, nullptr, nullptr, kCheckStyle);
    menu->setHierarchical(true);
    return menu;
}

TEST(Menus, PathTitlesMakeOneLevelOfSubMenus) {
    struct Case {
        std::vector<const char*> titles;
        std::vector<std::string> root;  // root titles, a sub-menu's entries after ":"
    };
    const Case cases[] = {
        {{"Filters/Low Pass", "Filters/High Pass"}, {"Filters:Low Pass,High Pass"}},
        {{"\"A/B\""}, {"A/B"}},
        {{"A\\/B"}, {"A/B"}},
        {{"", "/"}, {}},
        {{"A/B/C"}, {"A:B/C"}},
        {{"Plain", "G/x"}, {"Plain", "G:x"}},
    };
    for (const Case& c : cases) {
        CMenu* menu = hierarchicalMenu();
        for (const char* title : c.titles) menu->addEntryText(title);
        std::vector<std::string> root;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
            CMenuItem* item = menu->getEntry(i);
            std::string text = item->getTitle();
            if (auto* sub = dynamic_cast<CMenu*>(item->getSubmenu())) {
                text += ":";
                for (int32_t k = 0; k < sub->getNbEntries(); ++k) {
                    if (k) text += ",";
                    text += sub->getEntry(k)->getTitle();
                }
                EXPECT_EQ(sub->getParentMenu(), menu);
                EXPECT_EQ(sub->getRootMenu(), menu);
            }
            root.push_back(text);
        }
        EXPECT_EQ(root, c.root) << (c.titles.empty() ? "" : c.titles[0]);
        menu->forget();
    }
    // Outside hierarchical mode a path is one plain title.
    CMenu plain(CRect(0, 0, 10, 10), nullptr, 1, nullptr, nullptr, 0);
    plain.addEntryText("Filters/Low Pass");
    EXPECT_STREQ(plain.getEntry(0)->getTitle(), "Filters/Low Pass");
}

TEST(Menus, TheValueNumbersTheLeavesOfTheWholeTree) {
    HeadlessFrame host;
    RecordingListener listener;
    CMenu* menu = hierarchicalMenu(&listener);
    host.frame->addView(menu);
    for (const char* title : {"X/x0", "X/x1", "Y/y0"}) menu->addEntryText(title);
    EXPECT_EQ(menu->getLeafCount(), 3);
    std::string text;
    menu->setValue(2);
    EXPECT_TRUE(menu->selectLeafEntry(text, 2, false));
    EXPECT_EQ(text, "Y/y0");
    auto* y = dynamic_cast<CMenu*>(menu->getEntry(1)->getSubmenu());
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->getCurrentIndex(), 0);
    EXPECT_EQ(menu->getValue(), 2.0f);

    // Choosing x1 in the popup answers leaf 1.
    auto* x = dynamic_cast<CMenu*>(menu->getEntry(0)->getSubmenu());
    COptionMenu::setPopupHandler([x](COptionMenu*, COptionMenu*& used, int32_t& index) {
        used = x;
        index = 1;
        return true;
    });
    host.down(10, 10);
    COptionMenu::setPopupHandler(nullptr);
    EXPECT_EQ(menu->getValue(), 1.0f);
    EXPECT_EQ(listener.count("changed"), 1);
    EXPECT_EQ(listener.events.front(), "begin");
    EXPECT_EQ(listener.events.back(), "end");

    // A root that mixes leaves and sub-menus numbers them depth first.
    CMenu* mixed = hierarchicalMenu();
    for (const char* title : {"a", "G/g0", "G/g1", "b"}) mixed->addEntryText(title);
    mixed->setValue(3);
    EXPECT_TRUE(mixed->selectLeafEntry(text, 3, false));
    EXPECT_EQ(text, "b");
    EXPECT_EQ(mixed->leafNumberOfEntry(2), 3) << "b comes after a and the two leaves of G";
    mixed->forget();
}

TEST(Menus, TheWheelStaysInsideTheMenuAndReachesEveryLeaf) {
    HeadlessFrame host;
    RecordingListener listener;
    auto* menu = new CMenu(CRect(0, 0, 80, 20), &listener, 4, nullptr, nullptr, 0);
    host.frame->addView(menu);
    for (const char* title : {"a", "b", "c", "d"}) menu->addEntry(title);
    menu->setWheelInc(1);
    menu->setValue(0);
    menu->onWheel(CPoint(5, 5), -1, 0);
    EXPECT_EQ(menu->getValue(), 0.0f);
    for (int i = 0; i < 6; ++i) menu->onWheel(CPoint(5, 5), 1, 0);
    EXPECT_EQ(menu->getValue(), 3.0f);
    menu->onWheel(CPoint(5, 5), -1, kShift);
    EXPECT_FLOAT_EQ(menu->getValue(), 2.9f) << "Shift: a tenth, the fraction kept";
    EXPECT_EQ(listener.count("begin"), listener.count("end"));

    // A hierarchical root whose entries are two groups: the wheel walks all three leaves.
    CMenu* tree = hierarchicalMenu(&listener);
    host.frame->addView(tree);
    for (const char* title : {"X/x0", "X/x1", "Y/y0"}) tree->addEntryText(title);
    tree->setWheelInc(1);
    tree->setValue(0);
    for (int i = 0; i < 5; ++i) tree->onWheel(CPoint(5, 5), 1, 0);
    EXPECT_EQ(tree->getValue(), 2.0f) << "y0, the last leaf";
    tree->setMouseEnabled(false);
    EXPECT_FALSE(tree->onWheel(CPoint(5, 5), 1, 0));
}

TEST(Menus, IndexedMenusMapRowsToValues) {
    CIndexedMenu menu(CRect(0, 0, 80, 20), nullptr, 4, nullptr, nullptr, 0);
    for (float v : {0.0f, 4.0f, 8.0f}) menu.setIndexedItem(-1, v, "");
    for (int i = 0; i < 3; ++i) menu.addEntry("x");
    menu.setIndexedValue(5);
    EXPECT_EQ(menu.getValue(), 2.0f) << "the first value not below 5";
    menu.setIndexedValue(9);
    EXPECT_EQ(menu.getValue(), 2.0f) << "no entry qualifies: unchanged";
    menu.setValue(1.6f);
    EXPECT_EQ(menu.getIndexedValue(), 8.0f);
    menu.setValue(7);
    EXPECT_EQ(menu.getIndexedValue(), 0.0f);

    CIndexedMenu grown(CRect(0, 0, 80, 20), nullptr, 4, nullptr, nullptr, 0);
    grown.setIndexedItem(3, 7.5f, "last");
    ASSERT_EQ(grown.getEntryCount(), 4);
    EXPECT_EQ(grown.getNameAt(0), "");
    EXPECT_EQ(grown.getValueAt(2), 0.0f);
    EXPECT_EQ(grown.getNameAt(3), "last");
    EXPECT_EQ(grown.getValueAt(3), 7.5f);
    EXPECT_EQ(grown.getValueAt(9), 0.0f);
    grown.setIndexedItem(0, 1, "----");
    grown.buildMenuFromEntries();
    ASSERT_EQ(grown.getNbEntries(), 2) << "a separator and the named entry; unnamed ones give none";
    EXPECT_TRUE(grown.getEntry(0)->isSeparator());
}

// --- text fields -------------------------------------------------------------------------------------

struct TagWatcher : RecordingListener {
    void controlTagWillChange(CControl*) override { ++tagChanges; }
    void controlTagDidChange(CControl*) override { ++tagChanges; }
    int tagChanges = 0;
};

TEST(TextFields, CallbacksLabelsAndTeardown) {
    HeadlessFrame host;
    TagWatcher listener;
    auto* edit = new CEdit(CRect(0, 0, 60, 16), &listener, 9, "start");
    host.frame->addView(edit);
    edit->setValueToTextCallback([](float, char*, void*) {}, nullptr);
    host.frame->redrawAll();
    EXPECT_STREQ(edit->getText(), " ") << "a callback that writes nothing shows one blank";
    edit->setMax(1);
    edit->setValue(300);
    EXPECT_EQ(edit->getValue(), 300.0f) << "no range limit";

    auto* label = new CLabel(CRect(0, 20, 60, 36), &listener, -99, "Label");
    host.frame->addView(label);
    EXPECT_FALSE(label->getMouseEnabled());
    EXPECT_FALSE(label->wantsFocus());
    listener.events.clear();
    host.down(10, 25);
    EXPECT_TRUE(listener.events.empty()) << "a label never takes a press";

    host.frame->removeAll(true);
    EXPECT_EQ(listener.tagChanges, 0) << "teardown does not call the listener";
}

TEST(TextFields, ASliderDisplayDragsWheelsAndTypes) {
    HeadlessFrame host;
    RecordingListener listener;
    auto* display = new CSliderDisplay(CRect(0, 0, 60, 16), &listener, 9, nullptr, kDoubleClickStyle);
    host.frame->addView(display);
    display->setMin(0);
    display->setMax(1);
    display->setValue(0.5f);
    host.down(30, 8);
    host.move(30, -2);
    EXPECT_NEAR(display->getValue(), 0.5f + 10.0f / 126, 1e-6);
    host.move(60, -2);
    EXPECT_NEAR(display->getValue(), 0.5f + 10.0f / 126, 1e-6) << "horizontal movement alone changes nothing";
    // Shift from here on: finer, without a jump.
    host.move(60, -12, kLButton | kShift);
    EXPECT_NEAR(display->getValue(), 0.5f + 10.0f / 126 + 10.0f / 504, 1e-6);
    host.up(60, -12);
    EXPECT_EQ(listener.count("begin"), 1);
    EXPECT_EQ(listener.count("end"), 1);
    EXPECT_FALSE(display->isEditBoxOpen()) << "a single click never opens the edit box";

    listener.events.clear();
    display->setWheelInc(0.1f);
    display->onWheel(CPoint(5, 5), 1, 0);
    EXPECT_NEAR(display->getValue(), 0.5f + 10.0f / 126 + 10.0f / 504 + 0.1f, 1e-6);
    EXPECT_EQ(listener.events.size(), 3u) << "begin, changed, end";

    host.down(30, 8, kLButton | kDoubleClick);
    EXPECT_TRUE(display->isEditBoxOpen());
    display->setZoomFactors(0, -1);
    EXPECT_NEAR(display->getCoarseStep(), 1.0f / 126, 1e-7) << "a zero factor keeps the step";
}

// --- knobs and sliders ----------------------------------------------------------------------------------

TEST(Knobs, TheMaskTakesClicksWhereTheImageIsOpaqueEnough) {
    for (const auto& [alpha, hit] : {std::pair{uint8_t(15), false}, std::pair{uint8_t(16), true}}) {
        auto png = kittest::makePng(20, 20, CColor(200, 200, 200, 255), CColor(0, 0, 0, alpha));
        CBitmap* strip = bitmapOf(png);
        CMaskedKnob knob(CRect(10, 10, 30, 30), nullptr, 1, strip);
        strip->forget();
        EXPECT_EQ(knob.hitTest(CPoint(10.5, 10.5)), hit) << int(alpha);
        EXPECT_TRUE(knob.hitTest(CPoint(20, 20)));
        EXPECT_FALSE(knob.hitTest(CPoint(40, 20))) << "outside the view";
        knob.setMask(false);
        EXPECT_TRUE(knob.hitTest(CPoint(10.5, 10.5))) << "without its mask the whole view counts";
    }
    CMaskedKnob bare(CRect(0, 0, 20, 20), nullptr, 1, nullptr);
    EXPECT_TRUE(bare.hitTest(CPoint(0.5, 0.5)));
}

struct KnobFixture : ::testing::Test {
    void SetUp() override {
        knob = new CMaskedKnob(CRect(0, 0, 40, 40), &listener, 3, nullptr);
        host.frame->addView(knob);
        knob->setMin(0);
        knob->setMax(100);
    }
    HeadlessFrame host{100, 100};
    RecordingListener listener;
    CMaskedKnob* knob = nullptr;
};

TEST_F(KnobFixture, CircularTurningStopsAtTheEndItCameFrom) {
    host.editor.knobMode = kCircularMode;
    // Just above the minimum at the lower left, then counter-clockwise into the gap below.
    knob->setValue(2);
    host.down(5, 36);
    const float nearMin = knob->getValue();
    EXPECT_LT(nearMin, 10.0f);
    host.move(14, 39);
    host.move(20, 39);
    host.move(26, 39);
    EXPECT_EQ(knob->getValue(), 0.0f);
    host.up(26, 39);
    // Near the maximum at the lower right, then clockwise into the gap.
    host.down(35, 36);
    EXPECT_GT(knob->getValue(), 90.0f);
    host.move(26, 39);
    host.move(20, 39);
    host.move(14, 39);
    EXPECT_EQ(knob->getValue(), 100.0f);
    host.up(14, 39);
    // The top is the middle of the range.
    host.down(20, 0);
    EXPECT_NEAR(knob->getValue(), 50.0f, 0.5f);
    host.up(20, 0);
}

TEST_F(KnobFixture, LinearDraggingMovesHalfTheRangeIn100Pixels) {
    host.editor.knobMode = kLinearMode;
    knob->setValue(0);
    host.down(20, 20);
    host.move(70, 20);
    host.move(70, -30);
    EXPECT_NEAR(knob->getValue(), 50.0f, 1e-3) << "right and up add up";
    host.up(70, -30);
    knob->setValue(0);
    host.down(20, 20, kLButton | kShift);
    host.move(120, 20, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 100.0f / 3, 1e-3) << "Shift: the zoom factor 1.5";
    // Releasing Shift: no jump where the change is noticed, full speed from there on.
    host.move(140, 20, kLButton);
    EXPECT_NEAR(knob->getValue(), 40.0f, 1e-3) << "120 pixels at the speed it had";
    host.move(160, 20, kLButton);
    EXPECT_NEAR(knob->getValue(), 50.0f, 1e-3);
    host.up(160, 20);
    // Alt swaps the frame's mode: circular now, the press at the top gives the middle.
    host.down(20, 0, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 50.0f, 0.5f);
    host.up(20, 0);
}

TEST_F(KnobFixture, ForcedModesCtrlClickAndSpring) {
    host.editor.knobMode = kCircularMode;
    for (int32_t mode : {1, 2}) {
        knob->setMouseMode(mode);
        knob->setValue(0);
        host.down(20, 20);
        host.move(45, -5);
        EXPECT_NEAR(knob->getValue(), 25.0f, 1e-3) << "mode " << mode << " drags linearly";
        host.up(45, -5);
    }
    knob->setMouseMode(CMaskedKnob::kAlwaysCircular);
    host.editor.knobMode = kLinearMode;
    host.down(20, 0);
    EXPECT_NEAR(knob->getValue(), 50.0f, 0.5f) << "always circular, whatever the frame says";
    host.up(20, 0);

    knob->setDefaultValue(30);
    listener.events.clear();
    EXPECT_EQ(host.down(20, 20, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(knob->getValue(), 30.0f);
    EXPECT_EQ(listener.count("begin"), listener.count("end"));

    knob->setMouseMode(1);
    knob->setHasSpring(true);
    knob->setSpringValue(50);
    knob->setValue(10);
    host.down(20, 20);
    host.up(20, 20);
    EXPECT_EQ(knob->getValue(), 50.0f) << "a click without movement springs back too";
    host.up(20, 20);  // a release without a press changes nothing
    EXPECT_EQ(listener.count("begin"), listener.count("end"));
}

TEST(Sliders, AFilmStripSliderShowsTheFrameOfItsValue) {
    auto png = kittest::makePng(10, 101 * 10, CColor(100, 100, 100, 255));
    CBitmap* strip = bitmapOf(png);
    CAnimSlider slider(CRect(0, 0, 10, 10), nullptr, 1, 0, 100, strip, kVertical | kTop);
    CAnimSlider inverted(CRect(0, 0, 10, 10), nullptr, 1, 0, 100, strip, kVertical | kBottom);
    strip->forget();
    ASSERT_EQ(slider.getNumSubPixmaps(), 101);
    slider.setMin(0);
    slider.setMax(2);
    struct Case {
        float value;
        int32_t frame;
    };
    for (const Case& c : {Case{1, 50}, Case{2, 100}, Case{-1, 0}}) {
        slider.setValue(c.value);
        EXPECT_EQ(slider.getFrameIndex(), c.frame) << c.value;
    }
    EXPECT_FALSE(slider.isInverted());
    EXPECT_TRUE(inverted.isInverted()) << "bottom style";
    inverted.setMin(0);
    inverted.setMax(2);
    inverted.setValue(2);
    EXPECT_EQ(inverted.getFrameIndex(), 0) << "the strip runs the other way";
    slider.setMax(0);
    slider.setValue(0);
    EXPECT_EQ(slider.getFrameIndex(), 0) << "an empty range divides by nothing";
}

TEST(Sliders, DraggingAFilmStripSliderIsRelativeAndRightPressesStartNothing) {
    HeadlessFrame host(100, 200);
    RecordingListener listener;
    auto* slider = new CAnimSlider(CRect(0, 0, 20, 100), &listener, 1, 0, 100, nullptr, kVertical | kBottom);
    host.frame->addView(slider);
    slider->setMin(0);
    slider->setMax(100);
    slider->setValue(20);
    EXPECT_EQ(host.down(10, 50, kRButton), kMouseEventNotHandled);
    EXPECT_TRUE(listener.events.empty()) << "no edit for a right press";
    host.down(10, 50);
    host.move(10, 30);
    EXPECT_NEAR(slider->getValue(), 40.0f, 1e-4) << "20 pixels up, 100 pixels for the range";
    host.up(10, 30);
    EXPECT_EQ(listener.count("begin"), 1);
    EXPECT_EQ(listener.count("end"), 1);
    // No travel: the value stays.
    auto* flat = new CAnimSlider(CRect(30, 0, 50, 100), &listener, 2, 0, 0, nullptr, kVertical);
    host.frame->addView(flat);
    flat->setValue(0.5f);
    host.down(40, 50);
    host.move(40, 10);
    host.up(40, 10);
    EXPECT_EQ(flat->getValue(), 0.5f);
}

// --- buttons -------------------------------------------------------------------------------------------

TEST(Buttons, TheCaptionComesFromTheTextsOrTheValue) {
    CMaskedButton button(CRect(0, 0, 40, 20), nullptr, 1, nullptr);
    button.setValueToTextCallback([](float value, char* text, void*) { std::snprintf(text, 256, "v%g", value); }, nullptr);
    button.setValue(1);
    EXPECT_EQ(button.caption(), "v1") << "no texts: the callback";
    button.setOffText("off");
    EXPECT_EQ(button.caption(), "off") << "value 1, an empty on text: the off text";
    button.setOnText("on");
    EXPECT_EQ(button.caption(), "on");
    button.setValue(0);
    EXPECT_EQ(button.caption(), "off");
    EXPECT_EQ(button.getStyle(), kNoFrame);
}

TEST(Buttons, DraggingOutOfAPressedButtonRestoresIt) {
    HeadlessFrame host;
    RecordingListener listener;
    auto* button = new CMaskedButton(CRect(0, 0, 40, 20), &listener, 1, nullptr);
    host.frame->addView(button);
    host.down(10, 10);
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_TRUE(button->isPressedInside());
    host.move(80, 10);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_FALSE(button->isPressedInside()) << "the background again, not the pressed image";
    host.up(80, 10);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "changed 1.000000", "changed 0.000000", "end"}));
    // The wheel and the keys set the maximum or the minimum.
    button->setMin(0);
    button->setMax(3);
    button->onWheel(CPoint(), 1, 0);
    EXPECT_EQ(button->getValue(), 3.0f);
    VstKeyCode down{0, VKEY_DOWN, 0};
    EXPECT_EQ(button->onKeyDown(down), 1);
    EXPECT_EQ(button->getValue(), 0.0f);
    VstKeyCode other{'a', 0, 0};
    EXPECT_EQ(button->onKeyDown(other), -1);
}

TEST(Buttons, RadioButtonsOnOneParameterShowWhichValueIsChosen) {
    HeadlessFrame host(200, 40);
    RecordingListener listener;
    std::vector<CRadioButton*> radios;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new CRadioButton(CRect(i * 50, 0, i * 50 + 40, 20), &listener, 5, nullptr);
        radio->setMin(float(i) - 1);
        radio->setMax(float(i));
        host.frame->addView(radio);
        radios.push_back(radio);
    }
    for (CRadioButton* radio : radios) radio->setValue(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->getValue() == radios[i]->getMax(), i == 1);
    radios[2]->bounceValue();
    EXPECT_EQ(radios[2]->getValue(), 1.0f) << "no range limit";
    host.down(110, 10);
    host.up(110, 10);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "changed 2.000000", "end"}));
}

TEST(Buttons, ASpinButtonRepeatsAfter250AndThenEvery100Milliseconds) {
    uint64_t now = 1000;
    CVSTGUITimer::setClock([&now] { return now; });
    HeadlessFrame host;
    RecordingListener listener;
    auto* spin = new CSpinButton(CRect(0, 0, 20, 20), &listener, 1, nullptr);
    host.frame->addView(spin);
    spin->setMin(0);
    spin->setMax(5);
    spin->setWheelInc(1);
    spin->setValue(0);
    host.down(10, 10);
    EXPECT_EQ(spin->getValue(), 1.0f) << "one step at the press";
    std::vector<float> seen;
    for (uint64_t t = 0; t <= 1000; t += 10) {
        now = 1000 + t;
        const float before = spin->getValue();
        host.frame->idle();
        if (spin->getValue() != before) seen.push_back(float(t));
    }
    EXPECT_EQ(seen, (std::vector<float>{250, 350, 450, 550})) << "then silent at the maximum";
    EXPECT_EQ(spin->getValue(), 5.0f);
    EXPECT_EQ(listener.count("changed"), 5);
    host.up(10, 10);
    EXPECT_FALSE(spin->isRepeating());
    EXPECT_EQ(listener.count("begin"), listener.count("end"));

    // With Shift each step is one and a half increments; a decrement button goes the other way.
    auto* down = new CSpinButton(CRect(30, 0, 50, 20), &listener, 1, nullptr);
    host.frame->addView(down);
    down->setStep(-1);
    down->setMin(0);
    down->setMax(10);
    down->setWheelInc(1);
    down->setValue(6);
    host.down(40, 10, kLButton | kShift);
    host.up(40, 10);
    EXPECT_EQ(down->getValue(), 4.5f);
    CVSTGUITimer::setClock(nullptr);
}

TEST(Buttons, ALinkButtonOpensOnlyWebLinksAndOnlyWhenReleasedInside) {
    std::vector<std::vector<std::string>> launched;
    setLaunchHandlerForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    HeadlessFrame host;
    auto* link = new CURLButton(CRect(0, 0, 40, 20), nullptr, 1, nullptr);
    host.frame->addView(link);
    link->setLink("https://example.org/zarvo");
    host.down(10, 10);
    host.up(90, 90);
    EXPECT_TRUE(launched.empty()) << "released outside";
    host.down(10, 10);
    host.up(10, 10);
    ASSERT_EQ(launched.size(), 1u);
#ifdef _WIN32
    const char* opener = "open";  // the shell's verb
#else
    const char* opener = "xdg-open";
#endif
    EXPECT_EQ(launched[0], (std::vector<std::string>{opener, "https://example.org/zarvo"}));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "; rm -rf ~", ""}) {
        link->setLink(refused);
        EXPECT_FALSE(link->openLink()) << refused;
    }
    EXPECT_EQ(launched.size(), 1u);
    setLaunchHandlerForTesting(nullptr);
}

}  // namespace
