// The panel's curve views in the editor's real window: a shape display's pad, an envelope's
// handle, the step sequencers' bars, each dragged with X mouse events as a user drags them,
// set their parameters.
#include <X11/Xlib.h>
// Xlib's macros collide with names in GoogleTest and the kit.
#undef None
#undef Bool
#undef Status
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "PluginHarness.h"
#include "editor/core/CEditor.h"
#include "editor/curves/CEnvelope.h"
#include "editor/curves/CShapeDisplay.h"
#include "editor/curves/CStepSequencer.h"
#include "platform/vstgui/vstgui.h"
#include "plugin/Zarvo.h"
#include "tests/framework/RequireX11.h"

namespace {

using namespace VSTGUI;

constexpr int32_t kPageParameter = 32033;  // "Internal/Page A"

// Each test opens a fresh plug-in's editor inside a plain parent window and sends events straight
// to the editor's own child window. A test sets parameters by name, finds a view through the tag
// it edits, drags along frame coordinates and reads the parameters back.
class CurveViewsInAWindow : public ::testing::Test {
protected:
    // One connection for the whole suite: a server left without clients between two tests
    // resets, and a connection made meanwhile is refused.
    static void SetUpTestSuite() {
        // At most 50 tries 20 ms apart, about a second in all. If none connects, display_ stays
        // null and SetUp's requirement check meets it.
        for (int tries = 0; tries < 50 && !display_; ++tries) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static void TearDownTestSuite() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }
    void SetUp() override {
        ZARVO_REQUIRE_X11_DISPLAY(display_);
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 800, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);
        // The constructor gets a plain callback while there is no effect yet whose user field
        // could name this recorder, so the recorder is bound during construction and reached
        // through user afterwards.
        host_.bind();
        zarvo_ = new Zarvo(&HostRecorder::callback);
        HostRecorder::unbind();
        zarvo_->getAeffect()->user = &host_;
        zarvo_->dispatcher(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        zarvo_->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        editor_ = dynamic_cast<CEditor*>(zarvo_->getEditor());
        ASSERT_NE(editor_, nullptr);
        // The window's id itself travels as the pointer's value; it is not the address of a
        // variable holding it.
        ASSERT_TRUE(editor_->open(reinterpret_cast<void*>(static_cast<uintptr_t>(parent_))));
        ASSERT_TRUE(editor_->getFrame()->isWindowed()) << editor_->getFrame()->getWindowError();
        settle();
        // The editor must have made exactly one child window. With none or several, child_ stays 0
        // and the assertion below stops the test. The list belongs to Xlib and is freed in either
        // case.
        Window root, up, *list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent_, &root, &up, &list, &count) && count == 1) child_ = list[0];
        if (list) XFree(list);
        ASSERT_NE(child_, 0u);
    }
    // This also runs after a SetUp that skipped or failed halfway, hence the checks. The editor
    // closes before the parent is destroyed, because the server destroys child windows along with
    // their parent.
    void TearDown() override {
        if (editor_) editor_->close();
        if (zarvo_) zarvo_->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        if (display_ && parent_) {
            XDestroyWindow(display_, parent_);
            XSync(display_, False);
        }
    }
    // Four rounds, at least 20 ms together: an event sent on this connection may take more than
    // one idle call to be read, handled and shown.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            editor_->idle();
            if (display_) XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Coordinates are relative to child_. The state describes modifiers and buttons as they were
    // just before the event, so a press carries the modifiers alone and a release also carries
    // Button1Mask.
    void send(int type, CPoint at, unsigned state) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display_;
        event.xbutton.window = child_;
        event.xbutton.x = static_cast<int>(at.x);
        event.xbutton.y = static_cast<int>(at.y);
        event.xbutton.button = Button1;
        event.xbutton.state = state;
        event.xbutton.same_screen = True;
        // XSendEvent delivers to clients that selected one of the mask's events on the window, so
        // the mask has to suit the event's type.
        const long mask = type == ButtonPress ? ButtonPressMask : type == ButtonRelease ? ButtonReleaseMask : PointerMotionMask;
        XSendEvent(display_, child_, False, mask, &event);
        XSync(display_, False);
        settle();
    }
    // A press, a move in steps and a release, as the server reports them.
    void dragAlong(CPoint from, CPoint to, unsigned modifiers = 0) {
        send(ButtonPress, from, modifiers);
        for (int step = 1; step <= 4; ++step) {
            // Quarter steps: a drag of 40 pixels moves at 10, 20, 30 and 40. The last move already
            // lands on the end point, so the release adds no distance.
            const CPoint at(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
            XEvent motion{};
            motion.xmotion.type = MotionNotify;
            motion.xmotion.display = display_;
            motion.xmotion.window = child_;
            motion.xmotion.x = static_cast<int>(at.x);
            motion.xmotion.y = static_cast<int>(at.y);
            motion.xmotion.state = Button1Mask | modifiers;
            motion.xmotion.same_screen = True;
            XSendEvent(display_, child_, False, PointerMotionMask, &motion);
            XSync(display_, False);
            settle();
        }
        send(ButtonRelease, to, Button1Mask | modifiers);
    }
    // The first view of class T that matches, with its page shown.
    template <typename T>
    T* find(const std::function<bool(T*)>& matches) {
        // Views of another class are skipped before matches is called, so it never gets a null
        // pointer. The result is null when nothing matches.
        for (auto& [key, view] : editor_->getViewsByTag()) {
            auto* found = dynamic_cast<T*>(view);
            if (!found || !matches(found)) continue;
            showPageOf(found);
            return found;
        }
        return nullptr;
    }
    // Climbs from the view through its parents and looks in each container below the frame for a
    // CVisibler bound to the page parameter. That control's maximum is the value that shows its
    // page. The nearest one found decides; without one the page stays as it is.
    void showPageOf(CView* view) {
        for (CView* v = view; v; v = v->getParentView()) {
            auto* container = dynamic_cast<CViewContainer*>(v);
            if (!container || container == editor_->getFrame()) continue;
            for (CView* child : container->getChildren()) {
                auto* visibler = dynamic_cast<CControl*>(child);
                if (visibler && visibler->isTypeOf("CVisibler") && visibler->getTag() == kPageParameter) {
                    zarvo_->setParameterPlain(0, kPageParameter, visibler->getMax());
                    settle();
                    return;
                }
            }
        }
    }
    // Works on a copy of the rectangle, which localToFrame changes in place; the view itself is
    // not moved.
    CRect onFrame(CView* view) {
        CRect r(view->getViewSize());
        view->localToFrame(r);
        return r;
    }
    int32_t index(const char* name) { return zarvo_->findIndexByName(-1, name); }
    float plain(const char* name) { return zarvo_->getParameterPlain(0, index(name)); }
    // Settling lets the editor take the value up before a drag starts from it.
    void set(const char* name, float value) {
        zarvo_->setParameterPlain(0, index(name), value);
        settle();
    }

    // Shared by the suite's tests and kept open between them, unlike the windows and the plug-in
    // below, which belong to one test.
    static inline Display* display_ = nullptr;
    Window parent_ = 0, child_ = 0;
    HostRecorder host_;
    Zarvo* zarvo_ = nullptr;
    CEditor* editor_ = nullptr;
};

TEST_F(CurveViewsInAWindow, TheOscillatorsPadMovesItsWaveAndTheFiltersPadItsCutoffAndResonance) {
    set("Osc 1 Wave", 20);
    auto* wave = find<CShapeDisplay>([&](CShapeDisplay* d) { return d->getCurveTag() == index("Osc 1 Wave"); });
    ASSERT_NE(wave, nullptr);
    const CRect r = onFrame(wave);
    dragAlong(r.getCenter(), CPoint(r.getCenter().x + 40, r.getCenter().y));
    // The pad is relative: 128 pixels cover the range of 127, so 40 pixels to the right add about
    // 39.7 to the 20 set before, wherever the press landed.
    EXPECT_NEAR(plain("Osc 1 Wave"), 20 + 127 * 40 / 128.0f, 1.0f);

    set("F1 Cutoff", 40);
    set("F1 Resonance", 40);
    auto* filter = find<CShapeDisplay>([&](CShapeDisplay* d) { return d->getCurveTag() == index("F1 Cutoff"); });
    ASSERT_NE(filter, nullptr);
    const CRect f = onFrame(filter);
    // With Shift 512 pixels cover the range: 20 to the right take the cutoff from 40 to about 45,
    // and 30 upwards, where y falls, take the resonance to about 47.4.
    dragAlong(f.getCenter(), CPoint(f.getCenter().x + 20, f.getCenter().y - 30), ShiftMask);
    EXPECT_NEAR(plain("F1 Cutoff"), 40 + 127 * 20 / 512.0f, 1.0f) << "Shift: four times finer";
    EXPECT_NEAR(plain("F1 Resonance"), 40 + 127 * 30 / 512.0f, 1.0f);
    EXPECT_EQ(editor_->getOpenGestureCount(), 0u);
}

TEST_F(CurveViewsInAWindow, AnEnvelopesHandleMovesItsTimeAndLevel) {
    set("AE Attack", 20);
    set("AE Attack Level", 64);
    auto* envelope = find<CEnvelope>([&](CEnvelope* e) { return e->hasTag(index("AE Attack")); });
    ASSERT_NE(envelope, nullptr);
    const CRect r = onFrame(envelope);
    // The stages are laid out for the view's present size before their end points are read.
    envelope->layoutStages(envelope->getViewSize());
    const CEnvelopeStage& attack = envelope->getStages()[1];
    // A stage's end is an offset from the view's lower left corner, so x adds to the left edge and
    // y to the bottom.
    const CPoint handle(r.left + attack.end.x, r.bottom + attack.end.y);
    const float pixelsPerStep = envelope->getScaleY();  // 127 layout units for 0..127
    dragAlong(handle, CPoint(handle.x, handle.y - 20));
    // The scale turns pixels into steps: at 0.5, for example, 20 pixels would be 40 steps and the
    // level would go from 64 to 104.
    EXPECT_NEAR(plain("AE Attack Level"), 64 + 20 / pixelsPerStep, 1.5f);
    EXPECT_NEAR(plain("AE Attack"), 20, 0.5f) << "an upward drag keeps the time";
    EXPECT_EQ(editor_->getOpenGestureCount(), 0u);
}

TEST_F(CurveViewsInAWindow, StepBarsArePaintedAcrossTheSteps) {
    set("LFO3 Step Count", 15);
    auto* steps = find<CStepSequencer>([&](CStepSequencer* s) { return s->getStepCountTag() == index("LFO3 Step Count"); });
    ASSERT_NE(steps, nullptr);
    const CRect r = onFrame(steps);
    // A step count value of 15 goes with sixteen columns.
    const double column = r.getWidth() / 16;
    // A quarter of the height below the top is three quarters of the range: 127 * 0.75 is about
    // 95.
    const double y = r.top + r.getHeight() / 4;
    // From the middle of the first column to the middle of the third, the moves come half a column
    // apart, so none of the three is jumped over.
    dragAlong(CPoint(r.left + column / 2, y), CPoint(r.left + 2.5 * column, y));
    for (const char* step : {"LFO3 Step 1", "LFO3 Step 2", "LFO3 Step 3"}) EXPECT_NEAR(plain(step), 95, 2) << step;

    auto* pattern = find<CStepSequencer>([&](CStepSequencer* s) { return s->getStepCountTag() == index("Arp Pattern Length"); });
    ASSERT_NE(pattern, nullptr);
    const CRect p = onFrame(pattern);
    const double bottom = p.bottom - 2;
    // A thirty-second of the width is the middle of the first of sixteen columns. The drag stops 2
    // pixels above the bottom and must still reach the lowest value exactly, which for an accent
    // is 60 and not 0.
    dragAlong(CPoint(p.left + p.getWidth() / 32, p.top + 4), CPoint(p.left + p.getWidth() / 32, bottom), Mod1Mask);
    EXPECT_EQ(plain("Accent 1"), 60) << "Alt paints: the accent to its lowest";
    EXPECT_EQ(editor_->getOpenGestureCount(), 0u);
}

}  // namespace
