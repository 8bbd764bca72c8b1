// The stock controls: knobs (linear and circular, film strips), sliders and buttons.
#include <cmath>

#include "KitTestSupport.h"

namespace {

using namespace kittest;

// A film strip of n images, each h pixels high, image i filled with grey level i.
CBitmap* makeStrip(int32_t width, int32_t height, int32_t frames) {
    // The caller owns the returned strip and must forget() it.
    auto* strip = new CBitmap(width, height * frames);
    COffscreenContext context(strip);
    for (int32_t i = 0; i < frames; ++i) {
        // The grey level is the image's index, so a pixel read from the screen tells which image
        // was drawn. This holds for up to 256 images.
        context.setFillColor(CColor(uint8_t(i), uint8_t(i), uint8_t(i)));
        context.drawRect(CRect(0, i * height, width, (i + 1) * height), kDrawFilled);
    }
    return strip;
}

// A knob with tag 5 over a strip of 101 images, so hundredths of the range match images 0 to 100.
// The fixture keeps its own reference to the strip until TearDown, while the view is added to the
// frame.
struct KnobFixture : ::testing::Test {
    void SetUp() override {
        strip = makeStrip(40, 40, 101);
        knob = new CAnimKnob(CRect(0, 0, 40, 40), &listener, 5, strip);
        f.frame->addView(knob);
    }
    void TearDown() override { strip->forget(); }
    HeadlessFrame f{200, 200};
    RecordingListener listener;
    CBitmap* strip = nullptr;
    CAnimKnob* knob = nullptr;
};

TEST_F(KnobFixture, FilmStripShowsTheFrameOfTheValue) {
    EXPECT_EQ(knob->getNumSubPixmaps(), 101);
    EXPECT_EQ(knob->getHeightOfOneImage(), 40);
    struct Case {
        float min, max, value;
        int32_t frame;
    };
    // The image is the value's share of the range times 100, rounded down: 64 / 127 gives 50.4 and
    // image 50, 63 / 127 gives 49.6 and image 49, and 63 / 126 gives exactly 50. A value below the
    // minimum shows image 0.
    for (const Case& c : {Case{0, 1, 0.5f, 50}, Case{0, 1, 1, 100}, Case{0, 1, -3, 0}, Case{0, 127, 64, 50},
                          Case{0, 127, 63, 49}, Case{0, 126, 63, 50}}) {
        knob->setMin(c.min);
        knob->setMax(c.max);
        knob->setValue(c.value);
        EXPECT_EQ(knob->getFrameIndex(), c.frame) << c.value << " of " << c.max;
    }
    knob->setMin(0);
    knob->setMax(1);
    knob->setValue(0.5f);
    knob->invalid();
    // Image 50 is filled with grey level 50, so this checks the drawn strip offset as well as the
    // index.
    EXPECT_EQ(f.pixel(20, 20).red, 50);
}

TEST_F(KnobFixture, LinearDragCoversTheRangeIn200PixelsAndShiftSlowsItDown) {
    // The knob takes its turning mode from the editor, so the mode is set there before the press.
    f.editor.knobMode = kLinearMode;
    knob->setValue(0);
    f.down(20, 20);
    f.move(120, 20);  // 100 pixels right
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6);
    f.move(120, -80);  // and 100 up: the end
    EXPECT_NEAR(knob->getValue(), 1.0f, 1e-6);
    f.up(120, -80);
    // Both moves belong to one press, so the editor sees a single begin and end, with the knob's
    // tag.
    EXPECT_EQ(f.editor.gestures, (std::vector<std::string>{"begin 5", "end 5"}));
    EXPECT_GT(listener.count("changed"), 0);

    knob->setValue(0);
    f.down(20, 20, kLButton | kShift);
    f.move(120, 20, kLButton | kShift);
    // Shift stretches the full range from 200 to 300 pixels, so 100 pixels cover a third.
    EXPECT_NEAR(knob->getValue(), 1.0f / 3.0f, 1e-6);
    // Letting go of Shift speeds up from here, without a jump.
    f.move(120, 20, kLButton);
    EXPECT_NEAR(knob->getValue(), 1.0f / 3.0f, 1e-6);
    f.move(160, 20, kLButton);
    // The 40 pixels since Shift was let go count at normal speed: 40 / 200 = 0.2 on top of the
    // third.
    EXPECT_NEAR(knob->getValue(), 1.0f / 3.0f + 0.2f, 1e-6);
    f.up(160, 20, kLButton);
}

TEST_F(KnobFixture, CircularTurningStopsAtTheEndsInsteadOfJumpingTheGap) {
    f.editor.knobMode = kCircularMode;
    // The centre is (20, 20) and y grows downwards. The range runs from lower left over the top to
    // lower right, and the gap between its ends lies at the bottom.
    CPoint lowerLeft(20 - 14, 20 + 14), top(20, 2), lowerRight(20 + 14, 20 + 14), bottom(20, 39);
    EXPECT_NEAR(knob->valueFromPoint(lowerLeft), 0.0f, 0.01f);
    EXPECT_NEAR(knob->valueFromPoint(top), 0.5f, 0.01f);
    EXPECT_NEAR(knob->valueFromPoint(lowerRight), 1.0f, 0.01f);
    knob->setValue(0);
    // The press is slightly inside the range, so the value may start a little above 0. That is why
    // the check after the drag allows 0.05.
    f.down(lowerLeft.x + 1, lowerLeft.y - 2);
    f.move(bottom.x + 3, bottom.y);  // into the gap, then past it
    f.move(lowerRight.x, lowerRight.y);
    EXPECT_NEAR(knob->getValue(), 0.0f, 0.05f);
    f.up(lowerRight.x, lowerRight.y);
    // Alt swaps to linear dragging.
    knob->setValue(0);
    f.down(20, 20, kLButton | kAlt);
    f.move(60, 20, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.2f, 1e-6);
    f.up(60, 20, kLButton | kAlt);
}

TEST_F(KnobFixture, ControlClickSetsTheDefaultAndWheelAndKeysStep) {
    knob->setDefaultValue(0.25f);
    knob->setValue(0.9f);
    f.down(20, 20, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    // 34 is the left button (2) plus Control (32). Setting the default has its own begin and end
    // inside those of the press, and the listener gets one change.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modifier 34", "begin", "begin", "changed 0.250000", "end", "end"}));
    knob->setWheelInc(0.1f);
    CPoint p(20, 20);
    f.frame->onWheel(p, 1.0f, 0);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.35f);
    f.frame->onWheel(p, -1.0f, kShift);
    // With Shift a step is a tenth of the wheel increment, here 0.01. The arrow keys below use the
    // same two step sizes.
    EXPECT_FLOAT_EQ(knob->getValue(), 0.34f);
    f.frame->setFocusView(knob);
    EXPECT_EQ(f.key(VKEY_DOWN), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.24f);
    EXPECT_EQ(f.key(VKEY_UP, 0, MODIFIER_SHIFT), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.25f);
    // A key the knob has no use for returns -1, where a handled one returns 1.
    EXPECT_EQ(f.key(VKEY_HOME), -1);
}

TEST(Slider, DragsTheHandleAndJumpsToAClick) {
    HeadlessFrame f(200, 100);
    RecordingListener listener;
    // A horizontal slider whose 10-pixel handle travels 100 pixels from x = 10.
    auto* slider = new CHorizontalSlider(CRect(0, 0, 120, 20), &listener, 3, 10, 110, nullptr, nullptr);
    f.frame->addView(slider);
    slider->setValue(0);
    f.down(15, 10);  // on the handle, 5 pixels into it
    f.move(65, 10);
    // The handle moved 50 of its 100 pixels. Where inside the handle the mouse took hold does not
    // change the result.
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6);
    f.move(500, 10);
    EXPECT_FLOAT_EQ(slider->getValue(), 1.0f);
    f.up(500, 10);
    // Beside the handle (a 6-pixel bar without a bitmap) the handle's middle jumps to the mouse.
    f.down(60, 10);
    // The bar's left edge goes to 60 - 3 = 57, which is 47 pixels along the 100-pixel travel.
    EXPECT_NEAR(slider->getValue(), 0.47f, 1e-6);
    f.up(60, 10);
    // Shift: ten times finer.
    slider->setValue(0.5f);
    // At 0.5 the bar starts at x = 60, so this press takes hold of it without a jump. The 20
    // pixels then count as 2: 0.5 + 0.02.
    f.down(65, 10, kLButton | kShift);
    f.move(85, 10, kLButton | kShift);
    EXPECT_NEAR(slider->getValue(), 0.52f, 1e-5);
    f.up(85, 10, kLButton | kShift);
    // Right to left: the maximum is at the left.
    auto* inverse = new CHorizontalSlider(CRect(0, 40, 120, 60), &listener, 4, 10, 110, nullptr, nullptr, CPoint(), kRight);
    f.frame->addView(inverse);
    inverse->setValue(0);
    f.down(15, 50);
    f.up(15, 50);
    // The bar's left edge lands at 12, 2 pixels from the left end where the maximum is, so the
    // value is 1 - 0.02.
    EXPECT_NEAR(inverse->getValue(), 0.98f, 1e-6);
    EXPECT_TRUE(inverse->isTypeOf("CSlider"));
    EXPECT_FALSE(inverse->isTypeOf("CVerticalSlider"));
}

TEST(Buttons, MovieButtonTogglesOnReleaseInsideAndKickButtonSpringsBack) {
    HeadlessFrame f(200, 100);
    RecordingListener listener;
    auto* movie = new CMovieButton(CRect(0, 0, 20, 20), &listener, 1, nullptr);
    auto* kick = new CKickButton(CRect(50, 0, 70, 20), &listener, 2, nullptr);
    auto* rocker = new CRockerSwitch(CRect(100, 0, 140, 20), &listener, 3, nullptr);
    f.frame->addView(movie);
    f.frame->addView(kick);
    f.frame->addView(rocker);
    f.down(10, 10);
    // A press alone tells the listener of no change. Leaving the button cancels it, and only a
    // release inside toggles the value.
    f.move(40, 40);  // dragged out: the old value comes back
    f.up(40, 40);
    EXPECT_EQ(movie->getValue(), 0);
    EXPECT_EQ(listener.count("changed"), 0);
    f.down(10, 10);
    f.up(10, 10);
    EXPECT_EQ(movie->getValue(), 1);
    EXPECT_EQ(listener.count("changed"), 1);

    listener.events.clear();
    f.down(60, 10);
    EXPECT_EQ(kick->getValue(), 1);
    f.up(60, 10);
    EXPECT_EQ(kick->getValue(), 0);
    // The kick button reports both the press and the spring back, within one begin and end.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"modifier 2", "begin", "changed 1.000000", "changed 0.000000", "end"}));

    // The rocker spans 100 to 140: its left half gives -1, its right half 1, and a release returns
    // it to 0.
    f.down(105, 10);
    EXPECT_EQ(rocker->getValue(), -1);
    f.up(105, 10);
    EXPECT_EQ(rocker->getValue(), 0);
    f.down(135, 10);
    EXPECT_EQ(rocker->getValue(), 1);
    f.up(135, 10);
    // A right press is not a click for any of them.
    EXPECT_EQ(f.down(10, 10, kRButton), kMouseEventNotHandled);
}

}  // namespace
