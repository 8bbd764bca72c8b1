// The envelope editor: extents and layout of relative, absolute, slave and limited stages, the
// drawn curve, drags of handles with Shift, Alt and Control, and the view as the layout builds
// it in the editor.
#include <cmath>
#include <string>
#include <vector>

#include "../vstgui/KitTestSupport.h"
#include "CurveViewFixture.h"
#include "RecordingDrawContext.h"
#include "editor/curves/CEnvelope.h"

namespace {

using namespace VSTGUI;
using Dir = CEnvelopeDirection;

// One direction of a stage as a test sets it.
struct Way {
    // The defaults describe a direction that adds nothing: relative, no offset, no bounds. A stage
    // written as {} in the tests therefore ends where it starts, which puts stage 0 at the origin.
    int32_t behaviour = Dir::kRelative;
    double offset = 0, bounds = 0;
    float value = 0;
    // With -1 no parameter is attached. The sustain stage below has an editable slope with this
    // tag, and pressing that stage opens no gesture for it.
    int32_t tag = -1;
    bool editable = true;
};

// Slope has an initializer of its own, so a stage may be written with just its horizontal and
// vertical directions.
struct StageSpec {
    Way h, v, slope = {};
};

// Copies every field through the envelope's setters. Directions are numbered 0 horizontal, 1
// vertical, 2 slope, and the array of pointers has to keep that order, since the tests read
// getStages()[j].directions by the same numbers.
void apply(CEnvelope& envelope, const std::vector<StageSpec>& stages) {
    // Comes before the loop so that each stage index the setters use already exists.
    envelope.setStageCount(static_cast<int32_t>(stages.size()));
    for (int32_t j = 0; j < static_cast<int32_t>(stages.size()); ++j) {
        const Way* ways[3] = {&stages[j].h, &stages[j].v, &stages[j].slope};
        for (int32_t d = 0; d < 3; ++d) {
            envelope.setDirectionBehaviour(j, d, ways[d]->behaviour);
            envelope.setDirectionOffset(j, d, ways[d]->offset);
            envelope.setDirectionBounds(j, d, ways[d]->bounds);
            envelope.setDirectionValue(j, d, ways[d]->value);
            envelope.setDirectionTag(j, d, ways[d]->tag);
            envelope.setDirectionEditable(j, d, ways[d]->editable);
        }
    }
}

// Offset is fixed at 0 and editable is left to its default, so a stage built this way can be
// dragged.
Way rel(double bounds, float value, int32_t tag = -1) { return {Dir::kRelative, 0, bounds, value, tag}; }
// Hides the C library's abs inside this namespace. The calls here pass at least two arguments, so
// they could not be meant for the library function.
Way abs(double bounds, float value, int32_t tag = -1) { return {Dir::kAbsolute, 0, bounds, value, tag}; }

// Each view is one pixel larger than its extents in both directions, because the drawable span is
// the size minus one. That makes the scale 1, and the expected ends can be read directly as layout
// units. Upward is negative, so a full level of 100 ends at -100.
TEST(EnvelopeLayout, StagesFollowTheirBehaviours) {
    struct Case {
        const char* name;
        std::vector<StageSpec> stages;
        CRect view;
        // In layout units, before scaling. Bounds count in full whatever the value is: two
        // relative times of 100 give a width of 200 even when the first stands at 0.5.
        CRect extents;
        std::vector<CPoint> ends;  // pixels from the left and bottom edges
    };
    // The less plain sums: an absolute time of offset 10, bounds 100 and value 0.5 ends at 10 + 50
    // = 60. The slave stage ends at the right edge, 130, and its offset of 30 puts the end of the
    // stage before it at 100 instead of 50. The limited time would reach 100 + 50 = 150 but stops
    // at 100. The limited levels go from 50 to 50 + 80 = 130, held at 100, and then to 100 - 300,
    // held at 0.
    const Case cases[] = {
        {"relative times, absolute levels",
         {{}, {rel(100, 0.5f), abs(100, 1)}, {rel(100, 1), abs(100, 0.25f)}},
         CRect(0, 0, 201, 101),
         CRect(0, 0, 200, 100),
         {{0, 0}, {50, -100}, {150, -25}}},
        {"an absolute time counts from the lowest time",
         {{}, {{Dir::kAbsolute, 10, 100, 0.5f}, abs(100, 0.5f)}},
         CRect(0, 0, 111, 101),
         CRect(0, 0, 110, 100),
         {{0, 0}, {60, -50}}},
        {"a slave stage hangs from its end and pulls the stage before it",
         {{}, {rel(100, 0.5f), abs(100, 1)}, {{Dir::kSlave, 30, 100, 1}, {Dir::kSlave}}},
         CRect(0, 0, 131, 101),
         CRect(0, 0, 130, 100),
         {{0, 0}, {100, -100}, {130, -100}}},
        {"a limited time stays within its bounds",
         {{}, {rel(100, 1), abs(100, 0)}, {{Dir::kRelativeLimit, 0, 100, 0.5f}, abs(100, 0)}},
         CRect(0, 0, 101, 101),
         CRect(0, 0, 100, 100),
         {{0, 0}, {100, 0}, {100, 0}}},
        {"a limited level stays between the lowest level and its bounds above it",
         {{}, {rel(100, 1), abs(100, 0.5f)}, {rel(100, 1), {Dir::kRelativeLimit, 0, 100, 0.8f}},
          {rel(100, 1), {Dir::kRelativeLimit, 0, 100, -3.0f}}},
         CRect(0, 0, 301, 101),
         CRect(0, 0, 300, 100),
         {{0, 0}, {100, -50}, {200, -100}, {300, 0}}},
    };
    for (const Case& c : cases) {
        CEnvelope envelope(c.view, nullptr, -1);
        apply(envelope, c.stages);
        envelope.layoutStages(c.view);
        EXPECT_EQ(envelope.getExtents(), c.extents) << c.name;
        // Fatal, because the loop below indexes the stages by the number of expected ends.
        ASSERT_EQ(envelope.getStages().size(), c.ends.size()) << c.name;
        for (std::size_t j = 0; j < c.ends.size(); ++j) {
            EXPECT_NEAR(envelope.getStages()[j].end.x, c.ends[j].x, 1e-9) << c.name << " stage " << j;
            EXPECT_NEAR(envelope.getStages()[j].end.y, c.ends[j].y, 1e-9) << c.name << " stage " << j;
            // Consecutive stages must join without a gap. Stage 0 has no predecessor, and a stage
            // that is a slave across is left out of this check.
            if (j > 0 && c.stages[j].h.behaviour != Dir::kSlave) {
                EXPECT_EQ(envelope.getStages()[j].start, envelope.getStages()[j - 1].end) << c.name;
            }
        }
    }
}

// The inset is taken off both sides. Across, 211 gives a span of 210, less 2 * 5 leaves 200 px for
// 100 units, a scale of 2; up, 60 less 2 * 10 leaves 40 px, a scale of 0.4. Stage 1 thus ends at 5
// + 200 = 205 and at -(10 + 40) = -50.
TEST(EnvelopeLayout, InsetsScaleTheStagesIntoTheRestOfTheView) {
    CEnvelope envelope(CRect(0, 0, 211, 61), nullptr, -1);
    apply(envelope, {{}, {rel(100, 1), abs(100, 1)}});
    envelope.setInset(CPoint(5, 10));
    envelope.layoutStages(CRect(0, 0, 211, 61));
    EXPECT_FLOAT_EQ(envelope.getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(envelope.getScaleY(), 0.4f);
    EXPECT_NEAR(envelope.getStages()[0].end.x, 5, 1e-6);
    EXPECT_NEAR(envelope.getStages()[0].end.y, -10, 1e-6);
    EXPECT_NEAR(envelope.getStages()[1].end.x, 205, 1e-5);
    EXPECT_NEAR(envelope.getStages()[1].end.y, -50, 1e-5);
}

// With all bounds and offsets at zero there is nothing to divide the view by, so the scale must
// come out as 0 and not as infinity or NaN. A NaN would spread from the scale into the stage ends,
// the curve coefficients and the drawn points, which is why all three are checked.
TEST(EnvelopeLayout, ZeroExtentsDrawAtTheInsetAndDragsMoveNothing) {
    kittest::HeadlessFrame host;
    kittest::RecordingListener listener;
    auto* envelope = new CEnvelope(CRect(0, 0, 100, 80), &listener, -1);
    host.frame->addView(envelope);
    apply(*envelope, {{}, {rel(0, 1), abs(0, 1)}, {rel(0, 0.5f, 7), abs(0, 0.5f, 8)}});
    RecordingDrawContext context;
    envelope->drawAll(&context, envelope->getViewSize());
    EXPECT_EQ(envelope->getScaleX(), 0.0f);
    for (const CEnvelopeStage& stage : envelope->getStages())
        EXPECT_TRUE(std::isfinite(stage.end.x) && std::isfinite(stage.end.y) && std::isfinite(stage.a) && std::isfinite(stage.b));
    for (const DrawnShape& shape : context.shapes)
        for (const CPoint& p : shape.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    // Everything has collapsed into the bottom left corner, so the press goes there to hit a
    // stage.
    host.down(0, 79);
    host.move(60, 20);
    host.up(60, 20);
    EXPECT_EQ(listener.count("changed"), 0);
    // The gestures still open and close in pairs, although the drag changes no value.
    EXPECT_EQ(host.editor.gestures, (std::vector<std::string>{"begin 7", "begin 8", "end 7", "end 8"}));
}

// The polyline of a two-stage envelope in a 101 x 101 view at (0, 0): stage 1 from (0, 0) to its end.
std::vector<CPoint> curveOf(const std::vector<StageSpec>& stages, CEnvelope* envelope = nullptr) {
    CEnvelope local(CRect(0, 0, 101, 101), nullptr, -1);
    // Tests that need the envelope afterwards can pass their own; otherwise a temporary one is
    // drawn and discarded.
    CEnvelope& e = envelope ? *envelope : local;
    apply(e, stages);
    RecordingDrawContext context;
    e.drawAll(&context, CRect(0, 0, 101, 101));
    auto polygons = context.of(DrawnShape::kPolygon);
    // Not fatal, since ASSERT macros need a function returning void. The two lines below therefore
    // cope with an empty list themselves.
    EXPECT_EQ(polygons.size(), 1u);
    // When no polygon was drawn, the filled style stands in so that the comparison fails without
    // reading polygons[0].
    EXPECT_EQ(polygons.empty() ? kDrawFilled : polygons[0].style, kDrawStroked);
    return polygons.empty() ? std::vector<CPoint>{} : polygons[0].points;
}

// Level 0 lies on y = 101, the view's bottom edge, and a full level on 101 - 100 = 1. The rise is
// one pixel per column, so all columns after the second lie on the line from (1, 100) to (100, 1)
// and can be dropped without changing the picture.
TEST(EnvelopeCurve, AStraightStageKeepsOnlyTheFirstPointsOfItsRun) {
    const auto points = curveOf({{}, {rel(100, 1), abs(100, 1)}});
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], CPoint(0, 101));
    EXPECT_EQ(points[1], CPoint(0, 101)) << "the first column, at the start level";
    EXPECT_NEAR(points[2].y, 100, 1e-9) << "the second column, one step up";
    EXPECT_EQ(points[3], CPoint(100, 1)) << "the end point";
}

// A time of 0 leaves the stage no width, yet the jump in level must still be visible. It becomes a
// vertical line at x = 0 from 101 up to 1.
TEST(EnvelopeCurve, AVerticalStageDrawsOneColumnThenItsEnd) {
    const auto points = curveOf({{}, {rel(100, 0), abs(100, 1)}});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], CPoint(0, 101));
    EXPECT_EQ(points[2], CPoint(0, 1));
}

TEST(EnvelopeCurve, SlopesBendBothWaysAndTinySlopesStayStraight) {
    // The height reached at the middle column of a rise of 100 px over 100 columns.
    auto middle = [](float slope) {
        CEnvelope envelope(CRect(0, 0, 101, 101), nullptr, -1);
        StageSpec rise{rel(100, 1), abs(100, 1)};
        rise.slope.value = slope;
        apply(envelope, {{}, rise});
        RecordingDrawContext context;
        envelope.drawAll(&context, CRect(0, 0, 101, 101));
        const CEnvelopeStage& stage = envelope.getStages()[1];
        // Repeats the curve's recurrence: f is the part of the rise still to go, starting at 1 and
        // becoming f * a + b at each column. A straight rise over 100 columns loses 0.01 per
        // column, so 50 steps leave 0.5 and the height is 50.
        double f = 1;
        for (int i = 0; i < 50; ++i) f = f * stage.a + stage.b;
        return (1 - f) * 100;
    };
    EXPECT_NEAR(middle(0), 50, 1e-5);
    EXPECT_NEAR(middle(0.0009f), 50, 1e-5);
    EXPECT_LT(middle(0.5f), 40) << "rises late";
    EXPECT_GT(middle(-0.5f), 60) << "rises early";
    // Opposite slopes must bend by the same amount, so what one lacks at the middle the other has
    // in excess and the two heights add up to the full 100.
    EXPECT_NEAR(middle(0.5f) + middle(-0.5f), 100, 1e-3) << "mirror images";
    const auto bent = curveOf({{}, {rel(100, 1), abs(100, 1), {Dir::kRelative, 0, 0, 0.5f}}});
    EXPECT_GT(bent.size(), 10u) << "a curve keeps its points";
    EXPECT_EQ(bent.back(), CPoint(100, 1));
}

TEST(EnvelopeCurve, TheFillBitmapFillsUnderTheCurveAndHandlesSitAtStageEnds) {
    auto png = kittest::makePng(9, 9, kWhiteCColor);
    CBitmap* handle = new CBitmap(CBitmap::PngData{png.data(), png.size()});
    CEnvelope envelope(CRect(10, 10, 111, 111), nullptr, -1);
    apply(envelope, {{}, {rel(100, 0.5f), abs(100, 1)}, {rel(100, 0), abs(100, 0.5f)}});
    envelope.setStageHandle(1, handle);
    envelope.setStageHandle(2, handle);
    // The stages keep the bitmap alive from here on; the test gives up only its own reference.
    handle->forget();
    // Stage 2 has a handle as well, but with both its horizontal and vertical directions locked
    // the handle must not be drawn.
    envelope.setDirectionEditable(2, 0, false);
    envelope.setDirectionEditable(2, 1, false);
    envelope.setBrightFillColor(CColor(200, 0, 0, 255));
    envelope.setDarkFillColor(CColor(0, 0, 200, 255));
    RecordingDrawContext context(200, 200);
    envelope.draw(&context);
    ASSERT_NE(envelope.getFillBitmap(), nullptr);
    CColor top, bottom;
    // The gradient runs over the bitmap's 101 rows and reaches the dark colour only past the last
    // one. Row 100 is 100/101 of the way: blue 200 * 100/101 = 198.02 becomes 198, and red 200 *
    // 1/101 = 1.98 becomes 1.
    envelope.getFillBitmap()->getPixel(0, 0, top);
    envelope.getFillBitmap()->getPixel(0, 100, bottom);
    EXPECT_EQ(top, CColor(200, 0, 0, 255));
    EXPECT_EQ(bottom, CColor(1, 0, 198, 255));
    // 200 units across 100 px: the attack rises over 25 columns, the first on the bottom edge
    // with nothing under it; the decay is one column; then the attack's handle.
    const auto bitmaps = context.of(DrawnShape::kBitmap);
    ASSERT_EQ(bitmaps.size(), 24u + 1 + 1);
    // Stops before the last bitmap, which is the handle. The others are strips one pixel wide that
    // reach down to the view's bottom edge.
    for (std::size_t i = 0; i + 1 < bitmaps.size(); ++i) {
        EXPECT_EQ(bitmaps[i].bitmap, envelope.getFillBitmap());
        EXPECT_EQ(bitmaps[i].rect.getWidth(), 1);
        EXPECT_EQ(bitmaps[i].rect.bottom, 111);
        // The source offset is the strip's position less the view's origin of 10, so the curve
        // uncovers a gradient that stays fixed to the view and does not move with the level.
        EXPECT_EQ(bitmaps[i].offset, CPoint(bitmaps[i].rect.left - 10, bitmaps[i].rect.top - 10)) << "the same place";
    }
    EXPECT_EQ(bitmaps[0].rect.left, 11);
    const DrawnShape& lastHandle = bitmaps.back();
    EXPECT_EQ(lastHandle.bitmap, envelope.getStages()[1].handle) << "only the editable stage shows its handle";
    // The attack ends at x = 10 + 25 and y = 111 - 100. Half of the 9 px handle is 4.5, and the
    // resulting 30.5 and 6.5 are rounded down.
    EXPECT_EQ(lastHandle.rect, CRect(30, 6, 39, 15)) << "centred on (35, 11)";
    envelope.setDarkFillColor(kBlackCColor);
    EXPECT_EQ(envelope.getFillBitmap(), nullptr) << "a colour change makes the gradient again";
}

// An ADSR-like envelope on a frame: stage 1 attack (tag 10 across, 11 up), stage 2 decay
// (12 across, 13 up, its bend 14), stage 3 a slave sustain, stage 4 release (15 across).
struct Adsr {
    // Widths of 100 for attack, decay, sustain and release add up to 400 units over 400 px, a
    // scale of 1. The stages end at x = 25, 75, 175 and 225, with levels of 100, 50, 50 and 0.
    Adsr() {
        envelope = new CEnvelope(CRect(0, 0, 401, 101), &listener, -1);
        host.frame->addView(envelope);
        StageSpec sustain{{Dir::kRelative, 100, 0, 0, -1, false}, {Dir::kSlave, 0, 0, 0, -1, false}};
        StageSpec decay{rel(100, 0.5f, 12), abs(100, 0.5f, 13), {Dir::kRelative, 0, 0, 0, 14}};
        apply(*envelope, {{}, {rel(100, 0.25f, 10), abs(100, 1, 11)}, decay, sustain, {rel(100, 0.5f, 15), abs(0, 0)}});
        // A range of 0 to 100 makes one pixel of a plain drag worth one unit of the parameter.
        for (int32_t tag = 10; tag <= 15; ++tag) {
            envelope->setMinForTag(tag, 0);
            envelope->setMaxForTag(tag, 100);
            envelope->setDefaultForTag(tag, 40);
        }
        auto png = kittest::makePng(7, 7, kWhiteCColor);
        CBitmap* handle = new CBitmap(CBitmap::PngData{png.data(), png.size()});
        for (int32_t stage : {1, 2, 4}) envelope->setStageHandle(stage, handle);
        handle->forget();
        // Has to follow the loop above, which also covers tag 14 and would overwrite this range.
        envelope->setMinForTag(14, -1);
        envelope->setMaxForTag(14, 1);
        envelope->setDefaultForTag(14, 0);
        // Lets decayEnd() be asked before anything has been drawn.
        envelope->layoutStages(envelope->getViewSize());
    }
    // The decay stage's end point on the frame.
    CPoint decayEnd() const { return {envelope->getStages()[2].end.x, 101 + envelope->getStages()[2].end.y}; }
    kittest::HeadlessFrame host{500, 200};
    kittest::RecordingListener listener;
    CEnvelope* envelope;
};

TEST(EnvelopeDrag, HandlesMoveByBoundsTimesScalePerWholeRange) {
    struct Case {
        CButtonState buttons;
        CCoord dx, dy;
        float time, level, bend;  // tags 12, 13, 14 afterwards
    };
    // 100 layout units across are 100 px, up 100 px.
    const Case cases[] = {
        {kLButton, 50, 0, 100, 50, 0},        {kLButton, -20, -30, 30, 80, 0},   {kLButton, 0, 200, 50, 0, 0},
        {kLButton | kShift, 100, -100, 75, 75, 0}, {kLButton | kAlt, 100, -50, 50, 50, 100 / 401.0f},
        {kLButton | kAlt, -900, 0, 50, 50, -1},
    };
    for (const Case& c : cases) {
        // A fresh envelope for each case, so neither values nor recorded gestures carry over.
        Adsr adsr;
        const CPoint at = adsr.decayEnd();
        adsr.host.down(at.x, at.y, c.buttons);
        adsr.host.move(at.x + c.dx, at.y + c.dy, c.buttons);
        adsr.host.up(at.x + c.dx, at.y + c.dy, c.buttons);
        EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(12), c.time) << c.dx << "," << c.dy;
        EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(13), c.level) << c.dx << "," << c.dy;
        EXPECT_NEAR(adsr.envelope->getValueForTag(14), c.bend, 1e-6) << c.dx << "," << c.dy;
        // All three directions are opened at the press, whichever of them the drag goes on to
        // change, and stay open until the release.
        EXPECT_EQ(adsr.host.editor.gestures,
                  (std::vector<std::string>{"begin 12", "begin 13", "begin 14", "end 12", "end 13", "end 14"}));
    }
}

TEST(EnvelopeDrag, ShiftPressedMidwayGoesOnWithoutAJump) {
    Adsr adsr;
    const CPoint at = adsr.decayEnd();
    adsr.host.down(at.x, at.y);
    adsr.host.move(at.x + 20, at.y);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(12), 70);
    // Same point, only Shift is new. Scaling the whole distance from the press would drop the
    // value to 50 + 20 / 4 = 55; it must stay at 70, and only the next 40 px count a quarter,
    // giving 80.
    adsr.host.move(at.x + 20, at.y, kLButton | kShift);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(12), 70);
    adsr.host.move(at.x + 60, at.y, kLButton | kShift);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(12), 80);
    adsr.host.up(at.x + 60, at.y);
}

TEST(EnvelopeDrag, ControlClickResetsTheStagesDirectionsEachInAGestureOfItsOwn) {
    Adsr adsr;
    const CPoint at = adsr.decayEnd();
    adsr.host.down(at.x, at.y, kLButton | kControl);
    adsr.host.up(at.x, at.y, kLButton | kControl);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(12), 40);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(13), 40);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(14), 0);
    // Unlike in a drag, each gesture is closed before the next one begins.
    EXPECT_EQ(adsr.host.editor.gestures, (std::vector<std::string>{"begin 12", "end 12", "begin 13", "end 13",
                                                                   "begin 14", "end 14"}));
    EXPECT_EQ(adsr.listener.count("changed"), 3);
}

TEST(EnvelopeDrag, AClickOutsideEveryStageStartsNothingAndSlaveStagesGiveTheirMasters) {
    Adsr adsr;
    // The release ends at x = 225, so this point lies to the right of the whole curve. The result
    // tells the frame not to send moves or a release for this press.
    EXPECT_EQ(adsr.host.down(399, 2), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(adsr.host.editor.gestures.empty());
    // The sustain stage (3) runs level from the decay's end (75) for 100 px: its area is a 4 px
    // band there.
    const CEnvelope::Hit hit = adsr.envelope->stageAt(CPoint(125, adsr.decayEnd().y + 1));
    EXPECT_EQ(hit.slope, 3);
    EXPECT_EQ(hit.vertical, 2) << "its level is the decay's";
    EXPECT_EQ(hit.horizontal, 3);
    adsr.host.down(125, adsr.decayEnd().y);
    adsr.host.move(125, adsr.decayEnd().y - 10);
    adsr.host.up(125, adsr.decayEnd().y - 10);
    EXPECT_FLOAT_EQ(adsr.envelope->getValueForTag(13), 60) << "dragging the sustain moves the decay's level";
    // Only the decay's level has a parameter here; the sustain's own time and slope have tag -1.
    EXPECT_EQ(adsr.host.editor.gestures, (std::vector<std::string>{"begin 13", "end 13"}));
}

class EnvelopeInEditor : public CurveViewFixture {};

TEST_F(EnvelopeInEditor, TheLayoutBuildsStagesAndTheirDirectionsAndADragSetsThePart) {
    // The third and fourth numbers of Size are width and height. Stages without an ID are numbered
    // in order, an element with another name uses up no number, and ID 5 raises the count beyond
    // the 2 asked for.
    auto* envelope = place<CEnvelope>(
        "<CEnvelope Size=\"10 10 201 101\" Stages=\"2\" Part=\"2\" LineColor=\"0 255 0 255\">"
        "<Stage/>"
        "<Stage><Horizontal Parameter=\"FE Attack\" Bounds=\"100\" Editable=\"true\"/>"
        "<Vertical Behaviour=\"absolute\" Parameter=\"FE Attack Level\" Bounds=\"100\" Editable=\"true\"/></Stage>"
        "<Other/>"
        "<Stage><X Parameter=\"FE Decay\" Bounds=\"100\" Editable=\"1\"/>"
        "<Vertical Behaviour=\"absolute\" Parameter=\"FE Sustain\" Bounds=\"100\" Editable=\"true\" Guide=\"true\"/>"
        "<Slope Value=\"-0.5\" Parameter=\"No Such Parameter\"/></Stage>"
        "<Stage ID=\"5\" Extend=\"Right Bottom\"><Vertical Behaviour=\"bogus\" Offset=\"3\"/></Stage>"
        "</CEnvelope>");
    ASSERT_NE(envelope, nullptr);
    ASSERT_EQ(envelope->getStages().size(), 6u) << "stages 0, 1, 2, then ID 5";
    const CEnvelopeStage& decay = envelope->getStages()[2];
    EXPECT_EQ(decay.directions[0].tag, indexOf("FE Decay")) << "any other name is the horizontal direction";
    EXPECT_TRUE(decay.directions[1].guide);
    EXPECT_FLOAT_EQ(decay.directions[2].value, -0.5f);
    EXPECT_EQ(decay.directions[2].tag, INT_MAX) << "an unknown parameter binds nothing";
    EXPECT_EQ(envelope->getStages()[5].extend, kRight | kBottom);
    EXPECT_EQ(envelope->getStages()[5].directions[1].behaviour, Dir::kRelative);
    std::vector<int32_t> tags;
    envelope->getTags(tags);
    // Stage by stage, horizontal before vertical. Directions without a known parameter are left
    // out, the slope with INT_MAX among them.
    EXPECT_EQ(tags, (std::vector<int32_t>{indexOf("FE Attack"), indexOf("FE Attack Level"), indexOf("FE Decay"),
                                          indexOf("FE Sustain")}));

    // The parameters' values and ranges reach it: 127 of 0..127 is the whole bounds.
    zarvo->setParameterPlain(2, indexOf("FE Attack Level"), 127);
    zarvo->setParameterPlain(2, indexOf("FE Attack"), 127);
    // Part counts from 0, so this goes to another part than the view's and must leave its value at
    // 1.
    zarvo->setParameterPlain(0, indexOf("FE Attack"), 0);
    EXPECT_FLOAT_EQ(envelope->getStages()[1].directions[1].value, 1.0f);
    EXPECT_FLOAT_EQ(envelope->getStages()[1].directions[0].value, 1.0f) << "part 1's change is not this view's";
    EXPECT_FLOAT_EQ(envelope->getMaxForTag(indexOf("FE Attack")), 127);

    // Dragging the decay's end point to the left shortens part 3's decay.
    envelope = place<CEnvelope>(
        "<CEnvelope Size=\"10 10 201 101\" Stages=\"3\" Part=\"2\">"
        "<Stage/><Stage><X Parameter=\"FE Attack\" Bounds=\"100\" Editable=\"true\"/>"
        "<Vertical Behaviour=\"absolute\" Parameter=\"FE Attack Level\" Bounds=\"100\" Editable=\"true\"/></Stage>"
        "<Stage><X Parameter=\"FE Decay\" Bounds=\"100\" Editable=\"1\"/>"
        "<Vertical Behaviour=\"absolute\" Parameter=\"FE Sustain\" Bounds=\"100\" Editable=\"true\"/></Stage>"
        "</CEnvelope>");
    zarvo->setParameterPlain(2, indexOf("FE Decay"), 64);
    zarvo->setParameterPlain(2, indexOf("FE Sustain"), 64);
    // Drawing lays the stages out with the new values, so the end point read next is where the
    // handle really is.
    frame->redrawAll();
    const CPoint end(10 + envelope->getStages()[2].end.x, 111 + envelope->getStages()[2].end.y);
    // Drops the host calls made so far, so that the first begin-edit found below belongs to this
    // drag.
    host.clear();
    press(end);
    drag(CPoint(end.x - 25, end.y));
    release(CPoint(end.x - 25, end.y));
    // Two times of 100 units fill 200 px, so 25 px are a quarter of the decay's range: 64 - 31.75
    // = 32.25. The tolerance of 1 leaves room for rounding to whole parameter steps.
    EXPECT_NEAR(plain("FE Decay", 2), 64 - 127 * 0.25f, 1.0f);
    EXPECT_EQ(plain("FE Sustain", 2), 64);
    const int32_t global = zarvo->getGlobalIndex(2, indexOf("FE Decay"));
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).front(), global);
    EXPECT_EQ(editor->getOpenGestureCount(), 0u);
}

TEST_F(EnvelopeInEditor, HostileAttributesGiveAUsableView) {
    // Counts far too large and negative, negative and huge IDs, bounds near the limit of a double,
    // a NaN value and a view without any area. In the last layout a stage without an ID follows
    // one at the largest int32_t, where simply adding one would overflow.
    const char* layouts[] = {
        "<CEnvelope Size=\"0 0 100 50\" Stages=\"2000000000\"/>",
        "<CEnvelope Size=\"0 0 100 50\" Stages=\"-4\"><Stage ID=\"-9\"><Vertical Bounds=\"1e308\"/></Stage></CEnvelope>",
        ("<CEnvelope Size=\"0 0 0 0\"><Stage ID=\"63\"><X Bounds=\"-50\" Value=\"nan\" Editable=\"true\"/></Stage>"
         "<Stage><X Bounds=\"10\"/></Stage></CEnvelope>"),
        "<CEnvelope Size=\"0 0 100 50\" Inset=\"1 2\"><Stage ID=\"2147483647\"/><Stage/></CEnvelope>",
    };
    for (const char* layout : layouts) {
        auto* envelope = place<CEnvelope>(layout);
        ASSERT_NE(envelope, nullptr) << layout;
        EXPECT_LE(envelope->getStages().size(), std::size_t(CEnvelope::kMaxStages)) << layout;
        frame->redrawAll();
        // Whether or not the press hits a stage, the release must leave no gesture open.
        press(CPoint(10, 10));
        drag(CPoint(40, 30), kLButton | kShift);
        release(CPoint(40, 30));
        EXPECT_EQ(editor->getOpenGestureCount(), 0u) << layout;
    }
}

}  // namespace
