// The view factory: its class table and word tables, the attributes every element shares, the
// range and wheel rules, and what each class reads of its own.
#include <climits>
#include <cmath>
#include <memory>

#include "EditorFixture.h"
#include "editor/controls/CAnimSlider.h"
#include "editor/controls/CContainer.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMaskedButton.h"
#include "editor/controls/CMaskedKnob.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CSliderDisplay.h"
#include "editor/controls/CVisibler.h"

namespace {

using namespace VSTGUI;

// One element made into a view, without registering it; the view goes with the struct.
struct Made {
    // The document is freed as soon as the view exists, so whatever the view needs from the
    // element has to be taken over during createView.
    Made(CEditor* editor, const std::string& xml, int32_t tagOffset = 0) {
        XMLRoot* doc = xmlParseCopy(xml.data(), xml.size());
        view = editor->createView(doc, editor, tagOffset);  // the root is the element
        xmlFreeDocument(doc);
    }
    ~Made() {
        if (view) view->forget();
    }
    // Null when the element made no view or one of another class, so a test can check the class
    // and reach its methods in one step.
    template <typename T>
    T* as() const {
        return dynamic_cast<T*>(view);
    }
    CView* view = nullptr;
};

TEST_F(EditorFixture, TheClassTableNamesEveryViewClassExactly) {
    // The rows follow no strict order of index (9 stands before 8, 12 before 11), so each number
    // is checked by name and not by position. The last four rows show that a name must match in
    // full: another case, an empty text, a trailing space and an unknown name all give -1.
    const std::pair<const char*, int32_t> rows[] = {
        {"CFrame", 0}, {"CForwardDragContainer", 1}, {"CViewContainer", 2}, {"CVisibler", 3}, {"CTabView", 4},
        {"CAnimKnob", 5}, {"CVerticalKnob", 6}, {"CHorizontalKnob", 7}, {"CAlwaysCircularKnob", 9},
        {"CMaskedKnob", 8}, {"CKickButton", 10}, {"CButton", 12}, {"CMovieButton", 11}, {"CMaskedButton", 13},
        {"CRadioButton", 14}, {"CMaskedRadioButton", 15}, {"CIncButton", 16}, {"CDecButton", 17},
        {"CRockerSwitch", 18}, {"CHorizontalSlider", 19}, {"CVerticalSlider", 20}, {"CAnimSlider", 21},
        {"CHorizontalAnimSlider", 22}, {"CVerticalAnimSlider", 23}, {"CMenu", 24}, {"CIndexedMenu", 25},
        {"COptionMenu", 26}, {"CLabel", 27}, {"CEdit", 28}, {"CNameEdit", 29}, {"CSliderDisplay", 30},
        {"CShapeDisplay", 31}, {"CEnvelope", 32}, {"CStepSequencer", 33}, {"CKeyboard", 34}, {"CTable", 35},
        {"CProgramTable", 36}, {"CBrowser", 37}, {"CFileBrowser", 38}, {"CSearchFieldContainer", 39},
        {"CSearchRecentMenu", 40}, {"CSearchEdit", 41}, {"CSearchClearButton", 42}, {"CFileBrowserFilterMenu", 43},
        {"CScopeView", 44}, {"CScrollView", 45}, {"CSplashContainer", 46}, {"CURLButton", 47},
        {"cframe", -1}, {"", -1}, {"CFrame ", -1}, {"Unknown", -1},
    };
    for (const auto& [name, index] : rows) EXPECT_EQ(editor->classIndexForName(name), index) << name;
    EXPECT_EQ(editor->classIndexForName(nullptr), -1);
}

TEST_F(EditorFixture, StyleWordsAreWholeWordsRunTogetherOrApart) {
    // The same text goes through both parsers, and each picks out only the words it knows.
    // NoFrame, for one, is 0x4000 as a style and 0x4 for a browser.
    struct Case {
        const char* text;
        int32_t style;
        int32_t browser;
    };
    // Longer words are not taken for the shorter ones inside them: MultipleCheck is 0x8000 without
    // the 0x400 of Check, and HorizontalScrollbar does not set the 0x1 of Horizontal. Words run
    // together still count one by one: NoFrameLeft is 0x4000 + 0x8. Unknown and empty texts give
    // 0.
    for (const Case& c : {Case{"NoFrameLeft", 0x4008, 0x4}, Case{"MultipleCheck", 0x8000, 0},
                          Case{"Check MultipleCheck", 0x8400, 0}, Case{"HorizontalScrollbar", 0, 0x1},
                          Case{"Horizontal VerticalScrollbar", 0x1, 0x2}, Case{"Vertical, Bottom", 0x42, 0},
                          Case{"3DIn", 0x80, 0}, Case{"3DOut", 0x100, 0}, Case{"ShadowText NoText", 0x804, 0},
                          Case{"RowLines ColLines Header NoFrame", 0x4000, 0x74}, Case{"DoubleClick", 0x2000, 0},
                          Case{"popup", 0, 0}, Case{"", 0, 0}}) {
        EXPECT_EQ(editor->parseStyle(c.text), c.style) << c.text;
        EXPECT_EQ(editor->parseBrowserStyle(c.text), c.browser) << c.text;
    }
    // Where two words are present, Left wins over Bottom: BottomLeft is 0, not 3. An empty text
    // gives the same position as Top.
    for (const auto& [text, position] : {std::pair{"BottomLeft", 0}, std::pair{"Right", 1}, std::pair{"Bottom", 3},
                                         std::pair{"Top", 2}, std::pair{"", 2}})
        EXPECT_EQ(editor->parseTabPosition(text), position) << text;
}

TEST_F(EditorFixture, SharedAttributesTagsAndDefaults) {
    openHeadless();
    {
        // With neither Index nor Parameter the tag is INT_MAX, and the offset of 10 is not added
        // to it. A missing Size gives 32 by 32.
        Made plain(editor, "<CMaskedKnob/>", 10);
        ASSERT_TRUE(plain.as<CControl>());
        EXPECT_EQ(plain.view->getViewSize(), CRect(0, 0, 32, 32));
        EXPECT_EQ(plain.as<CControl>()->getTag(), INT_MAX);
        EXPECT_EQ(plain.as<CControl>()->getWheelInc(), 0.01f) << "an unbound knob: a hundredth, no division by zero";
    }
    // The offset is added to an Index of 5 (5 + 10 = 15) but not to the negative one, which stays
    // -5. The temporary Made lives until the end of the full expression, so its view is still
    // there when the getter runs.
    EXPECT_EQ(Made(editor, "<CMaskedKnob Index=\"-5\"/>", 10).as<CControl>()->getTag(), -5);
    EXPECT_EQ(Made(editor, "<CMaskedKnob Index=\"5\"/>", 10).as<CControl>()->getTag(), 15);
    EXPECT_EQ(Made(editor, "<CMaskedKnob Index=\"5\" Parameter=\"F1 Cutoff\"/>").as<CControl>()->getTag(), 86)
        << "Parameter wins";
    // An unknown Parameter does not fall back to the Index beside it: the control stays unbound.
    EXPECT_EQ(Made(editor, "<CMaskedKnob Index=\"5\" Parameter=\"No Such Thing\"/>").as<CControl>()->getTag(), INT_MAX);
    {
        Made knob(editor, "<CMaskedKnob Parameter=\"F1 Cutoff\" Part=\"2\" Transparent=\"false\" Enabled=\"false\"/>");
        auto* control = knob.as<CControl>();
        // 128 values lie 127 steps apart, so a notch is 1/127 of the knob's travel. The slider
        // below counts in plain values instead, and its notch is 1.
        EXPECT_EQ(control->getWheelInc(), 1.0f / 127) << "128 steps";
        EXPECT_EQ(control->getDefaultValue(), zarvo->getParameterDefaultAt(86));
        EXPECT_EQ(editor->getPartOfView(control), 2);
        EXPECT_FALSE(control->getTransparency());
        EXPECT_FALSE(control->getMouseEnabled());
    }
    {
        Made slider(editor, "<CVerticalSlider Parameter=\"F1 Cutoff\" Size=\"0 0 20 100\" MinPos=\"0\" MaxPos=\"90\"/>");
        EXPECT_EQ(slider.as<CControl>()->getWheelInc(), 1.0f) << "a 0..127 slider moves one value per notch";
        EXPECT_EQ(Made(editor, "<CVerticalSlider/>").as<CControl>()->getWheelInc(), 0.01f);
    }
    // An unbounded maximum leaves the control its own.
    EXPECT_EQ(Made(editor, "<CMaskedKnob Parameter=\"Internal/Page A\"/>").as<CControl>()->getMax(), 1.0f);
    {
        // Align carries a horizontal and a vertical word in one text, and each sets its own
        // property. The font comes from a child element, the colours from attributes.
        Made menu(editor, "<CMenu Parameter=\"F1 Type\" Align=\"Right Bottom\" ForeColor=\"1 2 3 255\" "
                          "BackColor=\"4 5 6 255\"><Font Name=\"kNormalFontBig\"/></CMenu>");
        auto* display = menu.as<CMenu>();
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->getHoriAlign(), kRightText);
        EXPECT_EQ(display->getVertAlign(), kBottom);
        EXPECT_EQ(display->getFontColor(), CColor(1, 2, 3, 255));
        EXPECT_EQ(display->getBackColor(), CColor(4, 5, 6, 255));
        EXPECT_EQ(display->getFont(), kNormalFontBig);
    }
    {
        Made tiled(editor, "<CMenu Background=\"MenuField\"/>");
        EXPECT_EQ(tiled.as<CMenu>()->getTextInset(), CRect(6, 6, 20, 6)) << "the tile margins of the background";
    }
}

TEST_F(EditorFixture, ControlsReadTheirOwnAttributes) {
    openHeadless();
    {
        // A label without an Index gets the tag -99, not the INT_MAX of the unbound knob above.
        Made label(editor, "<CLabel Text=\"Hello\"/>");
        EXPECT_EQ(label.as<CLabel>()->getTag(), -99);
        EXPECT_STREQ(label.as<CLabel>()->getText(), "Hello");
    }
    // The class's default style holds only while there is no Style attribute. 3DIn replaces all of
    // 0x4800 and leaves 0x80 alone.
    EXPECT_EQ(Made(editor, "<CButton/>").as<CMaskedButton>()->getStyle(), 0x4800);
    EXPECT_EQ(Made(editor, "<CButton Style=\"3DIn\"/>").as<CMaskedButton>()->getStyle(), 0x80);
    {
        Made masked(editor, "<CMaskedButton OffText=\"Off\" OnText=\"On\"/>");
        EXPECT_TRUE(masked.view->getMask());
        EXPECT_EQ(masked.as<CMaskedButton>()->getOnText(), "On");
        EXPECT_EQ(masked.as<CMaskedButton>()->getOffText(), "Off");
    }
    // For sliders the class supplies the direction and Style only the rest: Right is 0x10, and the
    // horizontal bit 0x1 makes it 0x11. Without a Style the horizontal slider adds Left (0x1 + 0x8
    // = 0x9) and the vertical one Bottom (0x2 + 0x40 = 0x42).
    EXPECT_EQ(Made(editor, "<CHorizontalSlider Style=\"Right\"/>").as<CSlider>()->getStyle(), 0x11);
    EXPECT_EQ(Made(editor, "<CHorizontalSlider/>").as<CSlider>()->getStyle(), 0x9);
    EXPECT_EQ(Made(editor, "<CVerticalAnimSlider/>").as<CSlider>()->getStyle(), 0x42);
    EXPECT_EQ(Made(editor, "<CVerticalAnimSlider Style=\"Top\"/>").as<CSlider>()->getStyle(), 0x22);
    // Both elements make the same class and differ only in the sign of the step.
    EXPECT_EQ(Made(editor, "<CIncButton/>").as<CSpinButton>()->getStep(), 1.0f);
    EXPECT_EQ(Made(editor, "<CDecButton/>").as<CSpinButton>()->getStep(), -1.0f);
    {
        // The Value lies above the parameter's own 0 to 127, so the maximum is raised to 300 with
        // it; otherwise the value could not stand at 300.
        Made edit(editor, "<CEdit Parameter=\"F1 Cutoff\" Value=\"300\"/>");
        EXPECT_EQ(edit.as<CEdit>()->getMax(), 300.0f);
        EXPECT_EQ(edit.as<CEdit>()->getValue(), 300.0f);
    }
    {
        // OnValue becomes the maximum and the value one below it the minimum: 3 gives the range 2
        // to 3, and 2 gives 1 to 2 for the radio button.
        Made visibler(editor, "<CVisibler Parameter=\"Internal/Page A\" OnValue=\"3\" Normal=\"false\"/>");
        auto* v = visibler.as<CVisibler>();
        EXPECT_EQ(v->getMin(), 2.0f);
        EXPECT_EQ(v->getMax(), 3.0f);
        EXPECT_FALSE(v->getNormal());
        Made radio(editor, "<CRadioButton Parameter=\"Internal/Page A\" OnValue=\"2\"/>");
        EXPECT_EQ(radio.as<CRadioButton>()->getMin(), 1.0f);
        EXPECT_EQ(radio.as<CRadioButton>()->getMax(), 2.0f);
    }
    {
        // The angles are written in degrees and kept in radians. A start of -90 comes back as plus
        // pi / 2, so its sign must not be expected to survive, while a range of 180 is plainly pi.
        Made knob(editor, "<CVerticalKnob StartAngle=\"-90\" RangeAngle=\"180\" HasSpring=\"true\" Spring=\"64\"/>");
        auto* k = knob.as<CMaskedKnob>();
        EXPECT_EQ(k->getMouseMode(), 2);
        EXPECT_FALSE(k->getMask());
        EXPECT_NEAR(k->getStartAngle(), M_PI / 2, 1e-6);
        EXPECT_NEAR(k->getRangeAngle(), M_PI, 1e-6);
        EXPECT_TRUE(k->getHasSpring());
        EXPECT_EQ(k->getSpringValue(), 64.0f);
        // The element's name alone chooses the mouse mode: 2 for the vertical knob above, 1 for
        // the horizontal and 0x10000 for the circular one.
        EXPECT_EQ(Made(editor, "<CHorizontalKnob/>").as<CMaskedKnob>()->getMouseMode(), 1);
        EXPECT_EQ(Made(editor, "<CAlwaysCircularKnob/>").as<CMaskedKnob>()->getMouseMode(), 0x10000);
        EXPECT_TRUE(Made(editor, "<CMaskedKnob/>").view->getMask());
    }
    {
        // An Entry needs a Value but no Name, and other elements are passed over. Of the four
        // children the first and the last remain, so index 1 is the entry with the value 5.
        Made indexed(editor, "<CIndexedMenu><Entry Value=\"0\" Name=\"Zero\"/><Entry Name=\"skipped\"/>"
                             "<Other Value=\"1\"/><Entry Value=\"5\"/></CIndexedMenu>");
        auto* menu = indexed.as<CIndexedMenu>();
        // Asserted, as the lines below index into the entries.
        ASSERT_EQ(menu->getEntryCount(), 2);
        EXPECT_EQ(menu->getNameAt(0), "Zero");
        EXPECT_EQ(menu->getValueAt(1), 5.0f);
    }
    {
        Made fine(editor, "<CSliderDisplay Parameter=\"F1 Cutoff\"/>");
        // For a maximum of 127 the root of 1/127 times 127 is about 11.27, and 80 / 11.27 gives a
        // zoom of about 7.1. A coarse step is then about 0.141 and a fine one a tenth of that.
        const float zoom = 80.0f / (std::sqrt(1.0f / 127) * 127);
        EXPECT_NEAR(fine.as<CSliderDisplay>()->getCoarseStep(), 1 / zoom, 1e-6);
        EXPECT_NEAR(fine.as<CSliderDisplay>()->getFineStep(), 1 / (10 * zoom), 1e-7);
        Made wide(editor, "<CSliderDisplay Parameter=\"Number of Voices\" Part=\"0\"/>");
        EXPECT_EQ(wide.as<CSliderDisplay>()->getCoarseStep(), 1.0f) << "a maximum of 256 and more: 1 and 10";
        EXPECT_EQ(wide.as<CSliderDisplay>()->getFineStep(), 0.1f);
    }
    // The type reported need not be the element's name: CViewContainer makes a view that answers
    // to CContainer.
    EXPECT_TRUE(Made(editor, "<CViewContainer/>").view->isTypeOf("CContainer"));
    EXPECT_TRUE(Made(editor, "<CSplashContainer/>").view->isTypeOf("CSplashContainer"));
    EXPECT_TRUE(Made(editor, "<CForwardDragContainer/>").view->isTypeOf("CForwardDragContainer"));
    EXPECT_STREQ(Made(editor, "<CURLButton Link=\"https://example.org\"/>").as<CURLButton>()->getLink().c_str(),
                 "https://example.org");
}

}  // namespace

namespace {

TEST_F(EditorFixture, ScrollViewsAndTabViewsTakeTheirWords) {
    openHeadless();
    {
        // The container is larger than the view in both directions, and the style asks for both
        // bars, which the assertion below needs before they are measured.
        Made scroll(editor, "<CScrollView Size=\"0 0 100 80\" ContainerSize=\"0 0 400 400\" ScrollbarSize=\"10\""
                            " Style=\"HorizontalScrollbar VerticalScrollbar NoFrame\" ScrollbarHandleColor=\"1 2 3 255\"/>");
        auto* view = scroll.as<CScrollView>();
        ASSERT_NE(view, nullptr);
        CScrollbar* vertical = view->getVerticalScrollbar();
        CScrollbar* horizontal = view->getHorizontalScrollbar();
        ASSERT_TRUE(vertical && horizontal);
        EXPECT_EQ(vertical->getWidth(), 11) << "10 wide, one pixel more outward without a frame";
        EXPECT_EQ(horizontal->getHeight(), 11);
        EXPECT_EQ(vertical->getScrollerColor(), CColor(1, 2, 3, 255));
    }
    // The same word as in the parser's test, now followed through to the finished view: BottomLeft
    // ends as the left position.
    Made tabs(editor, "<CTabView Size=\"0 0 100 80\" TabPosition=\"BottomLeft\"/>");
    ASSERT_NE(tabs.as<CTabView>(), nullptr);
    EXPECT_EQ(tabs.as<CTabView>()->getTabPosition(), CTabView::kPositionLeft);
}

TEST_F(EditorFixture, HostileAttributesBuildAPanelThatPlaysAndLeavesNoGestureOpen) {
    openHeadless();
    // Reversed and empty ranges, missing bitmaps, unknown names and classes, absurd numbers.
    build(editor,
          "<Z><CFrame Size=\"0 0 300 200\" Parameter=\"Part Select\" Part=\"0\">"
          "<CMaskedKnob Size=\"10 10 -40 -40\" Parameter=\"No Such\" Background=\"Missing\" RangeAngle=\"0\"/>"
          "<CVerticalAnimSlider Size=\"60 10 20 80\" MinPos=\"90\" MaxPos=\"10\" HandleSize=\"5 5 -9 -9\"/>"
          "<CHorizontalSlider Size=\"100 10 80 20\" MinPos=\"500\" MaxPos=\"-500\" Parameter=\"F1 Cutoff\"/>"
          "<CSliderDisplay Size=\"0 100 60 16\" Index=\"2147483647\"/>"
          "<CIndexedMenu Size=\"0 120 80 20\" Parameter=\"F1 Type\"><Entry Value=\"nan\"/><Entry Value=\"1e30\"/></CIndexedMenu>"
          "<CEdit Size=\"0 140 80 16\" Value=\"1e38\" Parameter=\"Osc 1 Wave\"/>"
          "<CIncButton Size=\"100 100 20 20\" Parameter=\"Internal/Page A\" Part=\"0\"/>"
          "<CVisibler Size=\"0 0 1 1\" Parameter=\"Internal/About Box\" OnValue=\"-1e30\"/>"
          "<CNoSuchView><CMaskedKnob/></CNoSuchView></CFrame></Z>");
    // The panel was built anew, so the frame is fetched again from the editor before the input
    // below is sent to it.
    frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    editor->refreshAllViews();
    // The controls are gathered first, so that the presses, keys and idles below do not run in the
    // middle of a walk over the tag map.
    std::vector<CControl*> controls;
    for (const auto& [tag, view] : editor->getViewsByTag())
        if (auto* control = dynamic_cast<CControl*>(view)) controls.push_back(control);
    // The frame holds eight control elements of known classes. Bad attributes must not make one of
    // them vanish, and without this check an empty list would let the loop pass unnoticed.
    EXPECT_GE(controls.size(), 8u);
    for (CControl* control : controls) {
        // The view's rectangle is turned into frame coordinates, as the pointer input goes to the
        // frame.
        CRect r(control->getViewSize());
        control->localToFrame(r);
        const CPoint at = r.getCenter();
        release(at);  // a release without its press
        press(at);
        drag(CPoint(at.x - 900, at.y + 900));  // out of the window
        // The wheel turns while the button is still down, so two kinds of input meet on one
        // control before the release.
        frame->onWheel(at, 1e30f, kShift);
        release(CPoint(at.x - 900, at.y + 900));
        key(VKEY_UP);
        key(VKEY_ESCAPE);  // a menu's list stays open (its gesture with it) until dismissed
        editor->idle();
        // Checked after each control and labelled with its tag, so a gesture left open is pinned
        // to the control that opened it.
        EXPECT_EQ(editor->getOpenGestureCount(), 0u) << control->getTag();
    }
    frame->redrawAll();
    press(CPoint(20, 20));
    // No release follows the press, so closing has to end whatever it began.
    editor->close();  // the window closes while the button is held
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
    // Over the whole test the host must have seen as many ends as begins. The count of open
    // gestures alone would miss a begin or an end that was sent twice.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), hostCalls(audioMasterEndEdit).size());
}

}  // namespace
