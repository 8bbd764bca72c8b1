// The step sequencer: the layout of steps and bars (AutoScale, positions, lengths, levels,
// silence), painting across steps, dragging edges and tops, hovering, and the view as the
// layout builds it in the editor.
#include <string>
#include <vector>

#include "../vstgui/KitTestSupport.h"
#include "CurveViewFixture.h"
#include "RecordingDrawContext.h"
#include "editor/curves/CStepSequencer.h"

namespace {

using namespace VSTGUI;

// Sixteen steps with values (tags 100 + i), positions (200 + i) and lengths (300 + i) used as asked.
struct Sequencer {
    // With the default 160 px each of the sixteen steps is 10 px wide. Editable positions add two
    // columns, so those tests ask for 180 px to keep the same step width.
    explicit Sequencer(bool positions = false, bool lengths = false, CCoord width = 160, CCoord height = 100) {
        view = new CStepSequencer(CRect(0, 0, width, height), &listener, -1);
        host.frame->addView(view);
        // Comes before the loop, which addresses steps 0 to 15.
        view->setStepCount(16);
        for (int32_t i = 0; i < 16; ++i) {
            view->setDirectionTag(i, CStep::kValue, 100 + i);
            view->setDirectionTag(i, CStep::kPosition, 200 + i);
            view->setDirectionTag(i, CStep::kLength, 300 + i);
            view->setDirectionEditable(i, CStep::kPosition, positions);
            view->setDirectionEditable(i, CStep::kLength, lengths);
            for (int32_t tag : {100 + i, 200 + i, 300 + i}) {
                view->setMinForTag(tag, 0);
                view->setMaxForTag(tag, 127);
            }
            // The middle of 0..127 leaves a bar in its own slot, and 127 below makes it as long as
            // the slot.
            view->setValueForTag(200 + i, 63.5f);
            view->setValueForTag(300 + i, 127);
        }
        // Until a test gives tag 7 a value, all sixteen steps count as in use.
        view->setStepCountTag(7);
    }
    // Computes slots, bars and handles without drawing, for tests that look at the geometry
    // through step().
    void layout() { view->layoutSteps(CRect(0, 0, view->getWidth(), view->getHeight())); }
    const CStep& step(int i) const { return view->getSteps()[static_cast<std::size_t>(i)]; }
    kittest::HeadlessFrame host{400, 300};
    kittest::RecordingListener listener;
    CStepSequencer* view;
};

TEST(StepSequencerLayout, StepsInUseAreDrawnAtAPartOrAllOfTheWidth) {
    for (bool autoScale : {false, true}) {
        Sequencer s;
        s.view->setValueForTag(7, 7);  // the last step in use
        s.view->setAutoScale(autoScale);
        RecordingDrawContext context;
        s.view->drawSteps(&context, CRect(0, 0, 160, 100));
        // The value 7 is an index, so eight steps are in use. AutoScale spreads them over the
        // width, 160 / 8 = 20, and the last bar starts at 7 * 20 = 140. Otherwise each keeps its
        // sixteenth, 160 / 16 = 10, and the last bar starts at 70.
        EXPECT_FLOAT_EQ(s.view->getStepWidth(), autoScale ? 20.0f : 10.0f);
        EXPECT_EQ(context.of(DrawnShape::kLine).size(), 8u) << "a guide per step in use";
        const auto rects = context.of(DrawnShape::kRect);
        ASSERT_EQ(rects.size(), 8u) << "an outline per bar in use";
        EXPECT_EQ(rects.back().rect.left, autoScale ? 140 : 70);
    }
}

TEST(StepSequencerLayout, PositionsShiftBarsAndAddAColumnAtEitherEnd) {
    Sequencer s(true, true, 180);
    s.view->setValueForTag(203, 63.5f);  // the middle: in its slot
    s.view->setValueForTag(204, 0);      // half a step early
    s.view->setValueForTag(305, 63.5f);  // half as long
    s.layout();
    EXPECT_FLOAT_EQ(s.view->getStepWidth(), 10.0f) << "16 steps and a column at either end";
    // The first column is left free for bars that start early, so step 0 begins at 10.
    EXPECT_EQ(s.step(0).slot.left, 10);
    EXPECT_EQ(s.step(3).bar.left, s.step(3).slot.left);
    // Position 0 is half a step before the slot: 5 of 10 px.
    EXPECT_EQ(s.step(4).bar.left, s.step(4).slot.left - 5);
    EXPECT_EQ(s.step(5).bar.getWidth(), 5);
    // A handle covers both the slot and the bar where they differ. Otherwise a shifted or
    // shortened bar would leave its edge, or the rest of its slot, out of reach.
    EXPECT_EQ(s.step(4).directions[CStep::kPosition].handle.left, s.step(4).bar.left) << "reaches out to the bar";
    EXPECT_EQ(s.step(5).directions[CStep::kLength].handle.right, s.step(5).slot.right) << "reaches out to the slot";
}

TEST(StepSequencerLayout, BarsRunFromTheZeroLineAndSnapToLevels) {
    struct Case {
        float resolution, plain;
        // Top is the bar's end at the value and bottom its end at the zero line, so for a value
        // below the zero line top is the larger number.
        CCoord top, bottom;
    };
    // 100 px high, -1..1: the zero line at 50; plain 127 is 1, 63.5 the middle, 0 is 0.
    const Case cases[] = {
        {0, 127, 1, 50},      {0, 63.5f, 51, 49},  {0, 0, 100, 49},     // a middle value: one level either side
        {8, 127, 0, 50},      {8, 95.25f, 25, 50}, {8, 88.9f, 25, 50},  // eighths of the height
        {8, 63.5f, 62, 37},
    };
    for (const Case& c : cases) {
        Sequencer s;
        s.view->setResolution(c.resolution);
        s.view->setValueForTag(100, c.plain);
        s.layout();
        EXPECT_EQ(s.step(0).bar.top, c.top) << c.resolution << " " << c.plain;
        EXPECT_EQ(s.step(0).bar.bottom, c.bottom) << c.resolution << " " << c.plain;
    }
}

TEST(StepSequencerLayout, SilentValuesDrawNoBarButKeepTheirGuide) {
    Sequencer s;
    s.view->setDisplayMin(0);
    s.view->setSilenceMax(0.25f);
    // On the display range 0..1, 10 / 127 is about 0.08 and falls under the silence limit of 0.25,
    // while 60 / 127 is about 0.47 and stays audible.
    s.view->setValueForTag(100, 10);
    s.view->setValueForTag(101, 60);
    RecordingDrawContext context;
    s.view->drawSteps(&context, CRect(0, 0, 160, 100));
    EXPECT_EQ(context.of(DrawnShape::kLine).size(), 16u);
    const auto rects = context.of(DrawnShape::kRect);
    ASSERT_FALSE(rects.empty());
    // The first outline starts at 10, which is the slot of the step with index 1.
    EXPECT_EQ(rects.front().rect.left, 10) << "step 1's bar is silent";
}

TEST(StepSequencerPaint, ADragAcrossStepsPaintsEachFromTheClickHeightInAGestureOfItsOwn) {
    Sequencer s;
    // The height sets the value directly: y 25 of 100 is three quarters of the range.
    s.host.down(5, 25);
    s.host.move(15, 50);
    s.host.move(25, 100);
    // Still within the third step, so the value follows the pointer and the same gesture goes on.
    s.host.move(26, 99);
    s.host.up(26, 99);
    EXPECT_FLOAT_EQ(s.view->getValueForTag(100), 127 * 0.75f);
    EXPECT_FLOAT_EQ(s.view->getValueForTag(101), 127 * 0.5f);
    EXPECT_FLOAT_EQ(s.view->getValueForTag(102), 127 * 0.01f);
    // Entering another step ends the gesture of the one before, so there are never two open during
    // painting.
    EXPECT_EQ(s.host.editor.gestures,
              (std::vector<std::string>{"begin 100", "end 100", "begin 101", "end 101", "begin 102", "end 102"}));
}

TEST(StepSequencerPaint, ValuesStayWithinTheirParametersRange) {
    Sequencer s;
    s.host.down(5, 50);
    // The pointer leaves the view above and then below, but its x stays in step 0, so the step
    // still follows it and stops at its limits.
    s.host.move(5, -300);
    EXPECT_FLOAT_EQ(s.view->getValueForTag(100), 127);
    s.host.move(5, 900);
    EXPECT_FLOAT_EQ(s.view->getValueForTag(100), 0);
    s.host.up(5, 900);
    // Limiting at the low end must give a plain zero. The float comparison above treats -0 and 0
    // as equal, so the sign shows up just in the reported text.
    for (const std::string& event : s.listener.events) EXPECT_NE(event, "changed -0.000000");
}

TEST(StepSequencerDrag, EdgesAndTopsMoveByTheSlotsWidthAndHeight) {
    struct Case {
        CCoord x, y, dx, dy;
        CButtonState buttons;
        std::vector<std::string> gestures;
        float position, length, value;  // step 3 afterwards
    };
    // Columns 10 px wide from x = 10 (positions add a column at either end); step 3's bar
    // from 40 to 50 and from 1 (its value at the top) to the zero line at 50; 100 px high.
    const Case cases[] = {
        {41, 30, 5, 0, kLButton, {"begin 203", "end 203"}, 63.5f + 63.5f, 127, 127},    // the left edge
        {49, 30, -5, 0, kLButton, {"begin 303", "end 303"}, 63.5f, 63.5f, 127},         // the right edge
        {45, 3, 0, 25, kLButton, {"begin 103", "end 103"}, 63.5f, 127, 127 * 0.75f},    // the top
        {45, 30, 0, 0, kLButton | kAlt, {"begin 103", "end 103"}, 63.5f, 127, 127 * 0.7f},  // Alt paints
        {41, 30, -50, 0, kLButton, {"begin 203", "end 203"}, 0, 127, 127},              // limited
    };
    for (const Case& c : cases) {
        Sequencer s(true, true, 180);
        // Puts the bar's top at y 1, where the third case grabs it at y 3.
        s.view->setValueForTag(103, 127);
        s.host.down(c.x, c.y, c.buttons);
        s.host.move(c.x + c.dx, c.y + c.dy, c.buttons);
        s.host.up(c.x + c.dx, c.y + c.dy, c.buttons);
        // One gesture for the direction that was grabbed; the other two keep their starting
        // values.
        EXPECT_EQ(s.host.editor.gestures, c.gestures) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(s.view->getValueForTag(203), c.position) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(s.view->getValueForTag(303), c.length) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(s.view->getValueForTag(103), c.value) << c.x << "," << c.y;
    }
}

TEST(StepSequencerHover, TheBarUnderThePointerIsLitUntilThePointerLeaves) {
    Sequencer s;
    s.view->setValueForTag(102, 127);
    s.view->setHighlightColor(CColor(1, 2, 3, 255));
    s.layout();
    // Two pixels from the top and in the middle of step 2's slot, which runs from 20 to 30.
    s.host.move(25, 2, 0);
    EXPECT_EQ(s.view->getCurrentStep(), 2);
    EXPECT_EQ(s.view->getCurrentFlags(), CStepSequencer::kValueFlag);
    EXPECT_EQ(s.view->getTag(), 102);
    RecordingDrawContext context;
    s.view->drawSteps(&context, CRect(0, 0, 160, 100));
    int lit = 0;
    // The fill style is checked as well, since outlines are also recorded as rectangles.
    for (const DrawnShape& r : context.of(DrawnShape::kRect)) lit += r.style == kDrawFilled && r.fill == CColor(1, 2, 3, 255);
    EXPECT_EQ(lit, 2) << "the bar and its value handle";
    CPoint outside(300, 200);
    // Leaving must mark the view dirty, or the highlight would stay on screen.
    s.view->onMouseExited(outside, 0);
    EXPECT_EQ(s.view->getCurrentStep(), -1);
    EXPECT_TRUE(s.view->isCurveDirty());
}

class StepSequencerInEditor : public CurveViewFixture {};

TEST_F(StepSequencerInEditor, TheLayoutNumbersStepsAmongStepsAndADragSetsThePartsSteps) {
    auto* view = place<CStepSequencer>(
        "<CStepSequencer Size=\"0 0 160 100\" Parameter=\"LFO3 Step Count\" Part=\"1\" AutoScale=\"true\">"
        "<Dirty Parameter=\"LFO3 Contour\"/><Dirty Parameter=\"No Such\"/>"
        "<Step><Value Parameter=\"LFO3 Step 1\"/></Step>"
        "<Other/>"
        "<Step><Value Parameter=\"LFO3 Step 2\"/><Position Parameter=\"No Such\"/></Step>"
        "<Step ID=\"3\" Editable=\"false\"><Value Parameter=\"LFO3 Step 4\"/></Step>"
        "</CStepSequencer>");
    ASSERT_NE(view, nullptr);
    // The first two Step elements take 0 and 1, and the third names its own index, 3. The list
    // therefore has four entries, with index 2 filled in although no element describes it.
    ASSERT_EQ(view->getSteps().size(), 4u);
    EXPECT_EQ(view->getSteps()[0].directions[CStep::kValue].tag, indexOf("LFO3 Step 1")) << "Dirty takes no number";
    EXPECT_EQ(view->getSteps()[1].directions[CStep::kValue].tag, indexOf("LFO3 Step 2"));
    // A direction whose parameter is unknown can't be edited.
    EXPECT_FALSE(view->getSteps()[1].directions[CStep::kPosition].editable);
    EXPECT_FALSE(view->getSteps()[3].directions[CStep::kStep].editable);
    EXPECT_EQ(view->getStepCountTag(), indexOf("LFO3 Step Count"));
    EXPECT_TRUE(view->hasTag(indexOf("LFO3 Contour")));

    // The value 1 is the last index in use, so with AutoScale two steps share the width at 80 px
    // each, and x 120 is the middle of the second.
    zarvo->setParameterPlain(1, indexOf("LFO3 Step Count"), 1);
    EXPECT_EQ(view->getLastStep(), 1);
    frame->redrawAll();
    EXPECT_FALSE(view->isCurveDirty());
    zarvo->setParameterPlain(1, indexOf("LFO3 Contour"), 99);
    EXPECT_TRUE(view->isCurveDirty()) << "a dirty parameter redraws the view";

    // Two steps in use over 160 px: painting the second at three quarters of the height.
    host.clear();
    press(CPoint(120, 25));
    release(CPoint(120, 25));
    EXPECT_NEAR(plain("LFO3 Step 2", 1), 127 * 0.75f, 1.0f);
    const int32_t global = zarvo->getGlobalIndex(1, indexOf("LFO3 Step 2"));
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{global});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{global});
    press(CPoint(120, 25));
    drag(CPoint(120, -400));
    release(CPoint(120, -400));
    // Far above the view the value stops at the parameter's maximum.
    EXPECT_EQ(plain("LFO3 Step 2", 1), 127);
}

// The layouts cover no steps at all, indices far too large or negative, an empty display range, a
// view of no size, and a negative resolution with a limit that is not a number. Each must survive
// a redraw and a drag.
TEST_F(StepSequencerInEditor, HostileAttributesGiveAUsableView) {
    const char* layouts[] = {
        "<CStepSequencer Size=\"0 0 100 50\"/>",
        ("<CStepSequencer Size=\"0 0 100 50\" Resolution=\"1e30\" SilenceMax=\"1e30\" DisplayMin=\"1\" DisplayMax=\"1\">"
         "<Step ID=\"2000000000\"/><Step ID=\"-3\"/><Step/></CStepSequencer>"),
        "<CStepSequencer Size=\"0 0 0 0\" AutoScale=\"true\"><Step><Position Editable=\"true\"/></Step></CStepSequencer>",
        "<CStepSequencer Size=\"0 0 100 50\" Resolution=\"-4\" SilenceMin=\"nan\"><Step ID=\"127\"/></CStepSequencer>",
    };
    for (const char* layout : layouts) {
        auto* view = place<CStepSequencer>(layout);
        ASSERT_NE(view, nullptr) << layout;
        // The cap keeps a huge ID from growing the list to match it.
        EXPECT_LE(view->getSteps().size(), std::size_t(CStepSequencer::kMaxSteps)) << layout;
        frame->redrawAll();
        press(CPoint(10, 10));
        // Alt is pressed only after the button went down and is let go before the release, so the
        // modifiers change in mid-drag.
        drag(CPoint(60, 40), kLButton | kAlt);
        release(CPoint(60, 40));
        // A gesture left open would keep the host waiting for its end, whatever the layout said.
        EXPECT_EQ(editor->getOpenGestureCount(), 0u) << layout;
    }
}

}  // namespace
