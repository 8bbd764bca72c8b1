// The shape display: the curve's polygon for display ranges and sizes, its image, the pad's
// drags with Shift and Control, hovering, and the view as the layout places it in the editor.
#include <cmath>
#include <string>
#include <vector>

#include "../vstgui/KitTestSupport.h"
#include "CurveViewFixture.h"
#include "RecordingDrawContext.h"
#include "editor/curves/CShapeDisplay.h"

namespace {

using namespace VSTGUI;

// Draws into a recording context instead of a frame, so that exact points can be compared. The
// count is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
// When no polygon was drawn, the empty result avoids indexing an empty list.
std::vector<CPoint> polygonOf(CShapeDisplay* display, const CRect& rect) {
    RecordingDrawContext context;
    display->drawCurve(&context, rect);
    auto polygons = context.of(DrawnShape::kPolygon);
    EXPECT_EQ(polygons.size(), 1u);
    return polygons.empty() ? std::vector<CPoint>{} : polygons[0].points;
}

class ShapeDisplay : public CurveViewFixture {
protected:
    // Children are raw layout text placed inside the element, which is how a test adds Dirty
    // entries.
    CShapeDisplay* placeDisplay(const std::string& attributes, const std::string& children = "") {
        return place<CShapeDisplay>("<CShapeDisplay " + attributes + ">" + children + "</CShapeDisplay>");
    }
};

TEST_F(ShapeDisplay, ThePolygonRunsFromTheZeroLineThroughOnePointPerColumn) {
    struct Case {
        const char* range;
        std::vector<float> curve;
        std::vector<double> ys;  // per column
        double zero;
    };
    // A view 4 wide and 40 high at (10, 20).
    const Case cases[] = {
        {"", {1, -1, 0, 0.5f}, {21, 59, 40, 30.5}, 40},
        {"DisplayMin=\"0\" DisplayMax=\"1\"", {1, 0, 0.5f, 0.25f}, {21, 60, 40.5, 50.25}, 60},
        {"DisplayMin=\"0.5\" DisplayMax=\"0.5\"", {1, -1, 0, 0}, {21, 59, 40, 40}, 40},  // an empty range draws as -1..1
    };
    for (const Case& c : cases) {
        curves->curve = c.curve;
        auto* display = placeDisplay(std::string("Size=\"10 20 4 40\" XParameter=\"Osc 1 Wave\" ") + c.range);
        ASSERT_NE(display, nullptr);
        const auto points = polygonOf(display, display->getViewSize());
        // One point per column plus three: the start on the zero line, the end on the zero line
        // and the closing point, so 4 + 3 = 7.
        ASSERT_EQ(points.size(), 7u) << c.range;
        EXPECT_EQ(points[0], CPoint(10.5, c.zero)) << c.range;
        for (int i = 0; i < 4; ++i) {
            // Columns are drawn at pixel centres, hence the half: 10.5, 11.5, 12.5 and 13.5.
            EXPECT_DOUBLE_EQ(points[1 + i].x, 10.5 + i) << c.range;
            EXPECT_NEAR(points[1 + i].y, c.ys[i], 1e-4) << c.range << " column " << i;
        }
        // The curve comes down at the view's right edge, 14, and not at the last column's centre,
        // so the fill reaches the edge.
        EXPECT_EQ(points[5], CPoint(14, c.zero));
        EXPECT_EQ(points[6], points[0]);
    }
}

TEST_F(ShapeDisplay, AZeroWidthViewAndWildValuesStillDrawAPolygonOnTheView) {
    curves->curve = {NAN, INFINITY, -1e30f};
    auto* display = placeDisplay("Size=\"10 20 0 40\" XParameter=\"Osc 1 Wave\"");
    ASSERT_NE(display, nullptr);
    const auto flat = polygonOf(display, display->getViewSize());
    // With no columns, just the three points on the zero line remain.
    ASSERT_EQ(flat.size(), 3u);
    for (const CPoint& p : flat) EXPECT_EQ(p.y, 40);
    // The rectangle handed to drawCurve decides the number of columns, not the view's own size:
    // this view is 0 wide, yet 10 to 13 gives three columns and 3 + 3 points.
    const auto wild = polygonOf(display, CRect(10, 20, 13, 60));
    ASSERT_EQ(wild.size(), 6u);
    // Infinity and -1e30 must be limited before they become coordinates.
    for (const CPoint& p : wild) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_EQ(wild[1].y, 40) << "not a number draws on the zero line";
}

TEST_F(ShapeDisplay, TheCurveOfTheXParameterElseTheYParameterIsAskedAtEveryDraw) {
    auto* display = placeDisplay("Size=\"0 0 60 30\" XParameter=\"LFO1 Shape\" Part=\"2\"");
    ASSERT_NE(display, nullptr);
    // Forgets whatever was asked while the view was placed, so that the counts below belong to the
    // redraws.
    curves->log.clear();
    frame->redrawAll();
    // The entry holds the width in columns, the part and the curve's tag.
    EXPECT_EQ(curves->logged("curve"), std::vector<std::string>{"curve 60 2 176"});
    frame->redrawAll();
    // Nothing changed between the two redraws, yet the curve is asked for again.
    EXPECT_EQ(curves->logged("curve").size(), 2u);
    // Without an XParameter the Y axis supplies the curve's tag.
    auto* yOnly = placeDisplay("Size=\"0 0 60 30\" YParameter=\"F1 Cutoff\"");
    EXPECT_EQ(yOnly->getCurveTag(), indexOf("F1 Cutoff"));
    auto* none = placeDisplay("Size=\"0 0 60 30\"");
    curves->log.clear();
    frame->redrawAll();
    // An unbound axis has the tag INT_MAX, which is 2147483647, and a view without a Part asks for
    // part 0. The single entry also shows that the displays placed before this one no longer draw.
    EXPECT_EQ(curves->logged("curve"), std::vector<std::string>{"curve 60 0 2147483647"}) << "a flat line: no curve has it";
    EXPECT_NE(none->getOffscreen(), nullptr);
}

TEST_F(ShapeDisplay, ItsImageFollowsTheViewsSizeAndShowsTheCurve) {
    curves->curve = {1.0f};
    auto* display = placeDisplay("Size=\"0 0 50 40\" XParameter=\"Osc 1 Wave\" Transparent=\"false\" DarkFillColor=\"0 0 0 255\" "
                                 "LineColor=\"0 255 0 255\"");
    frame->redrawAll();
    ASSERT_NE(display->getOffscreen(), nullptr);
    EXPECT_EQ(display->getOffscreen()->getWidth(), 50);
    CColor top, bottom;
    // The view is 40 high, so the zero line is at y 20 and a value of 1 reaches up to y 1. The
    // pixel at y 10 lies inside the filled shape and the one at y 35 lies outside it.
    frame->getPixel(25, 10, top);
    frame->getPixel(25, 35, bottom);
    EXPECT_EQ(top, CColor(0, 255, 0, 255)) << "between the zero line and +1: filled";
    EXPECT_EQ(bottom, CColor(0, 0, 0, 255)) << "below the zero line: the background";
    // The image is checked after the next redraw, and in both dimensions, because a stale image
    // would have the old 50 by 40.
    display->setViewSize(CRect(0, 0, 70, 30));
    frame->redrawAll();
    EXPECT_EQ(display->getOffscreen()->getWidth(), 70);
    EXPECT_EQ(display->getOffscreen()->getHeight(), 30);
}

TEST(ShapeDisplayAlone, WithoutTheEditorAsListenerOnlyTheBackgroundIsDrawn) {
    kittest::RecordingListener listener;
    // This display is never added to a frame, so it can live on the stack with no other owner.
    CShapeDisplay display(CRect(0, 0, 20, 20), &listener, -1);
    display.setTransparency(false);
    RecordingDrawContext context;
    display.drawBackground(&context, CRect(0, 0, 20, 20));
    EXPECT_TRUE(context.of(DrawnShape::kPolygon).empty());
    ASSERT_EQ(context.of(DrawnShape::kRect).size(), 1u);
    EXPECT_EQ(context.of(DrawnShape::kRect)[0].fill, display.getDarkFillColor());
}

// The pad alone on a frame: X is tag 11 over 0..127, Y tag 13 over -64..63.
struct Pad {
    // Both axes start at the low end of their range, so a drag up or right has the whole range
    // ahead of it. The defaults, 127 for X and 0 for Y, differ from these starting values, so a
    // reset shows as a change on either axis.
    Pad() {
        display = new CShapeDisplay(CRect(0, 0, 200, 200), &listener, -1);
        host.frame->addView(display);
        display->setXTag(11);
        display->setYTag(13);
        display->setRangeMin(11, 0);
        display->setRangeMax(11, 127);
        display->setRangeMin(13, -64);
        display->setRangeMax(13, 63);
        display->setDefaultForTag(13, 0);
        display->setDefaultForTag(11, 127);
        display->setValueForTag(11, 0);
        display->setValueForTag(13, -64);
    }
    kittest::HeadlessFrame host{300, 300};
    kittest::RecordingListener listener;
    // The frame takes over the reference made by new, so this is a plain pointer that must not be
    // released here.
    CShapeDisplay* display;
};

// The whole range takes 128 px of travel, although the pad is 200 px high. Up 64 px gives -64 +
// 127 * 64 / 128 = -0.5. With Shift, 128 px count as 32, which gives -64 + 31.75 = -32.25, and 512
// px count as 128, again the whole range.
TEST(ShapeDisplayPad, DragsMoveBothAxesByTheirScaleAndStopAtTheEnds) {
    struct Case {
        CButtonState buttons;
        // A negative dy is a move up, which raises Y.
        CCoord dx, dy;
        float x, y;  // plain values afterwards
    };
    const Case cases[] = {
        {kLButton, 0, -64, 0, -0.5f},             // up half of 128 px: half the range
        {kLButton, 0, -128, 0, 63},               // the whole range
        {kLButton, 0, -500, 0, 63},               // and no further
        {kLButton, 64, 0, 63.5f, -64},            // right
        {kLButton, -30, 30, 0, -64},              // down and left: at the bottom already
        {kLButton | kShift, 0, -128, 0, -32.25f}, // a quarter as far with Shift
        {kLButton | kShift, 512, -512, 127, 63},
    };
    for (const Case& c : cases) {
        // A new pad for each case, since the expected values count from the low ends.
        Pad pad;
        pad.host.down(100, 100, c.buttons);
        pad.host.move(100 + c.dx, 100 + c.dy, c.buttons);
        pad.host.up(100 + c.dx, 100 + c.dy, c.buttons);
        EXPECT_FLOAT_EQ(pad.display->getValueForTag(11), c.x) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(pad.display->getValueForTag(13), c.y) << c.dx << "," << c.dy;
        // The press opens a gesture for both axes, Y first, even if just one of them moves or
        // neither does. The release closes them in the same order.
        EXPECT_EQ(pad.host.editor.gestures, (std::vector<std::string>{"begin 13", "begin 11", "end 13", "end 11"}));
    }
}

TEST(ShapeDisplayPad, PressingShiftMidwayGoesOnFromTheValueReached) {
    Pad pad;
    pad.host.down(100, 150);
    pad.host.move(100, 86);  // +0.5
    // The same point with another modifier: the drag takes the value reached so far as its new
    // start. If the scale were applied to the whole distance from the press, the 64 px already
    // travelled would shrink to a quarter and the value would fall back.
    pad.host.move(100, 86, kLButton | kShift);
    EXPECT_FLOAT_EQ(pad.display->getValueForTag(13), -0.5f) << "no jump when the scale changes";
    pad.host.move(100, 22, kLButton | kShift);  // 64 px at a quarter: +0.125
    EXPECT_FLOAT_EQ(pad.display->getValueForTag(13), -0.5f + 127 * 0.125f);
    // Letting go of Shift at the same point starts afresh once more, so the next 12 px count in
    // full and the 64 slow ones keep their quarter: -0.5 + 15.875 + 11.906 = 27.281.
    pad.host.move(100, 22);
    pad.host.move(100, 10);  // 12 px at full scale again
    EXPECT_NEAR(pad.display->getValueForTag(13), -0.5f + 127 * (0.125f + 12 / 128.0f), 1e-3);
    pad.host.up(100, 10);
    // Every change was reported with the Y axis as the tag.
    EXPECT_GE(pad.listener.count("changed"), 3);
}

TEST(ShapeDisplayPad, ControlClickResetsEachBoundAxisInAGestureOfItsOwn) {
    Pad pad;
    pad.host.down(50, 50, kLButton | kControl);
    pad.host.up(50, 50, kLButton | kControl);
    EXPECT_FLOAT_EQ(pad.display->getValueForTag(13), 0);
    EXPECT_FLOAT_EQ(pad.display->getValueForTag(11), 127);
    // Unlike a drag, the reset closes Y's gesture before it opens X's.
    EXPECT_EQ(pad.host.editor.gestures, (std::vector<std::string>{"begin 13", "end 13", "begin 11", "end 11"}));
    EXPECT_EQ(pad.listener.count("changed"), 2);
}

TEST(ShapeDisplayPad, UnboundAxesMoveOnlyTheViewAndAHiddenOrRightClickedPadIgnoresThePress) {
    Pad pad;
    // INT_MAX marks the axis as unbound, so the horizontal drag below has no parameter to move.
    pad.display->setXTag(INT_MAX);
    pad.host.down(100, 100);
    pad.host.move(150, 100);
    pad.host.up(150, 100);
    EXPECT_EQ(pad.host.editor.gestures, (std::vector<std::string>{"begin 13", "end 13"}));
    EXPECT_EQ(pad.listener.count("changed"), 0) << "Y did not move; X is bound to nothing";
    // Emptied so that the last check covers just the two ignored presses.
    pad.host.editor.gestures.clear();
    CPoint where(10, 10);
    // The handler is called directly because its return value matters: the press must be left for
    // others to handle.
    EXPECT_EQ(pad.display->onMouseDown(where, kRButton), kMouseEventNotHandled);
    pad.display->setVisible(false);
    EXPECT_EQ(pad.display->onMouseDown(where, kLButton), kMouseEventNotHandled);
    EXPECT_TRUE(pad.host.editor.gestures.empty());
}

TEST(ShapeDisplayPad, HoveringPicksTheAxisThePointerMovesAlong) {
    Pad pad;
    // Gives the following moves a point to measure from. The next goes 10 px across and 3 down,
    // which picks X; the one after goes 2 across and 17 down, which picks Y.
    pad.host.move(100, 100, 0);
    pad.host.move(110, 103, 0);
    EXPECT_EQ(pad.display->getTag(), 11);
    pad.host.move(112, 120, 0);
    EXPECT_EQ(pad.display->getTag(), 13);
    pad.display->setYTag(INT_MAX);
    pad.host.move(112, 140, 0);
    EXPECT_EQ(pad.display->getTag(), 13) << "an unbound axis never becomes current";
}

TEST_F(ShapeDisplay, TheLayoutBindsItsAxesAndDirtyParametersAndADragSetsThePart) {
    auto* display = placeDisplay("Size=\"0 0 128 64\" XParameter=\"Osc 1 Wave\" YParameter=\"Osc 1 Startphase\" "
                                 "Part=\"1\" DisplayMin=\"0\" LineColor=\"1 2 3 255\"",
                                 "<Dirty Parameter=\"Osc 1 Shape\"/><Dirty Parameter=\"No Such\"/><Other/>");
    ASSERT_NE(display, nullptr);
    std::vector<int32_t> tags;
    display->getTags(tags);
    // The order is X, Y, then the dirty parameters. An unknown parameter name and an unknown
    // element add nothing.
    EXPECT_EQ(tags, (std::vector<int32_t>{indexOf("Osc 1 Wave"), indexOf("Osc 1 Startphase"), indexOf("Osc 1 Shape")}));
    EXPECT_EQ(display->getMaxForTag(indexOf("Osc 1 Wave")), 127);
    EXPECT_EQ(display->getDisplayMin(), 0);
    EXPECT_EQ(display->getDisplayMax(), 1);
    EXPECT_EQ(display->getLineColor(), CColor(1, 2, 3, 255));
    EXPECT_EQ(display->getDarkFillColor(), kTransparentCColor);

    // A change of a dirty parameter of its part redraws the curve.
    frame->redrawAll();
    // The redraw clears the flag, without which the checks that follow would prove nothing.
    EXPECT_FALSE(display->isCurveDirty());
    zarvo->setParameterPlain(0, indexOf("Osc 1 Shape"), 5);
    EXPECT_FALSE(display->isCurveDirty()) << "part 1 is another part";
    zarvo->setParameterPlain(1, indexOf("Osc 1 Shape"), 5);
    EXPECT_TRUE(display->isCurveDirty());

    // Dragging right moves part 2's wave and tells the host of one gesture per axis.
    zarvo->setParameterPlain(1, indexOf("Osc 1 Wave"), 10);
    host.clear();
    press(CPoint(60, 30));
    drag(CPoint(124, 30));
    release(CPoint(124, 30));
    // 64 px of the 128 for a whole range is half of 127, added to the starting 10.
    EXPECT_NEAR(plain("Osc 1 Wave", 1), 10 + 63.5f, 0.5f);
    // The host knows a parameter by its global index, which depends on the part as well as on the
    // parameter.
    const int32_t wave = zarvo->getGlobalIndex(1, indexOf("Osc 1 Wave"));
    const int32_t phase = zarvo->getGlobalIndex(1, indexOf("Osc 1 Startphase"));
    // The Y axis, the phase, comes first here too, and it gets its gesture although the drag was
    // level.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), (std::vector<int32_t>{phase, wave}));
    EXPECT_EQ(hostCalls(audioMasterEndEdit), (std::vector<int32_t>{phase, wave}));
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
}

TEST_F(ShapeDisplay, ADoubleClickTypesTheValueOfTheAxisItsPointerMovesAlong) {
    auto* display = placeDisplay("Size=\"0 0 128 64\" XParameter=\"Osc 1 Wave\" YParameter=\"Osc 1 Startphase\"");
    ASSERT_NE(display, nullptr);
    zarvo->setParameterPlain(0, indexOf("Osc 1 Wave"), 30);
    // A drag with no button held is a hover, and it settles which axis the double click will edit.
    drag(CPoint(40, 30), 0);
    drag(CPoint(60, 31), 0);  // across: the wave
    press(CPoint(60, 31), kLButton | kDoubleClick);
    ASSERT_NE(editor->getValueEntry(), nullptr);
    char expected[256] = {};
    zarvo->getParameterDisplayText(indexOf("Osc 1 Wave"), 30, expected);
    // Position 0 means that the entry's text begins with the parameter's display text; more may
    // follow it.
    EXPECT_EQ(std::string(editor->getValueEntry()->getText()).find(expected), 0u) << "the wave's own value, as text";
    for (char c : std::string("99")) key(0, c);
    key(VKEY_RETURN);
    // The result is exactly 99, so the typed digits take the place of the text that was there.
    EXPECT_EQ(plain("Osc 1 Wave"), 99);
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);

    // A view whose axes are both unbound has nothing to type.
    auto* none = placeDisplay("Size=\"0 0 128 64\"");
    ASSERT_NE(none, nullptr);
    drag(CPoint(40, 30), 0);
    drag(CPoint(60, 31), 0);
    press(CPoint(60, 31), kLButton | kDoubleClick);
    EXPECT_EQ(editor->getValueEntry(), nullptr);
    release(CPoint(60, 31), kLButton);
}

}  // namespace

namespace {

TEST_F(ShapeDisplay, WhatIsSwitchedOffIsDrawnDimmedAndRedrawsWhenSwitched) {
    auto* display = placeDisplay("Size=\"0 0 128 64\" XParameter=\"F1 Cutoff\" PowerParameter=\"F1 Active\" "
                                 "LineColor=\"200 100 50 150\"");
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getPowerTag(), indexOf("F1 Active"));
    // Draws afresh on each call, past the view's image, so it shows the parameter's present state.
    // The -1 for no polygon can't be mistaken for an alpha.
    const auto drawnAlpha = [&] {
        RecordingDrawContext context;
        display->drawCurve(&context, CRect(0, 0, 128, 64));
        const auto polygons = context.of(DrawnShape::kPolygon);
        return polygons.empty() ? -1 : int(polygons[0].fill.alpha);
    };
    zarvo->setParameterPlain(0, indexOf("F1 Active"), 1);
    EXPECT_EQ(drawnAlpha(), 150);
    // Clears the dirty flag, so that the switch alone can set it again.
    frame->redrawAll();
    zarvo->setParameterPlain(0, indexOf("F1 Active"), 0);
    EXPECT_TRUE(display->isCurveDirty()) << "switching redraws";
    // Switched off, the line colour keeps a third of its alpha: 150 becomes 50.
    EXPECT_EQ(drawnAlpha(), 50);
}

}  // namespace
