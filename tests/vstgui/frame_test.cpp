// The frame without a window: what it paints, how it repaints only what was invalidated, and
// how mouse, key, focus and drag events find their views.
#include "KitTestSupport.h"

namespace {

using namespace kittest;

constexpr CColor kRed(255, 0, 0);
constexpr CColor kBlue(0, 0, 255);

// A view that paints itself one colour and records the events it receives.
struct ColourView : CView {
    // The rectangle is in the coordinates of the containing view, and draw fills it unchanged
    // through size_.
    ColourView(const CRect& r, CColor c) : CView(r), colour(c) {}
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(colour);
        context->drawRect(size_, kDrawFilled);
        // This draw does not call the base class, so it clears the dirty mark itself once the view
        // is painted.
        setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
        // Coordinates are cut to whole numbers so that tests can compare log entries as exact
        // text.
        log.push_back("down " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)));
        // A test can change this result to let a press pass on to the view below.
        return handles;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
        log.push_back("moved " + std::to_string(int(where.x)));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override {
        log.push_back("up");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint&, const CButtonState&) override {
        log.push_back("entered");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override {
        log.push_back("exited");
        return kMouseEventHandled;
    }
    void takeFocus() override { log.push_back("takeFocus"); }
    void looseFocus() override { log.push_back("looseFocus"); }
    int32_t onKeyDown(VstKeyCode& key) override {
        log.push_back("key " + std::to_string(key.virt));
        // 1 reports the key as used; the tests see -1 from the frame when nobody took it.
        return 1;
    }
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        log.push_back("drop " + std::to_string(drag->getCount()));
        return true;
    }
    void onDragEnter(CDragContainer*, const CPoint&) override { log.push_back("dragEnter"); }
    void onDragLeave(CDragContainer*, const CPoint&) override { log.push_back("dragLeave"); }
    CColor colour;
    // Tests compare this count before and after an update, because the first painting already adds
    // to it.
    int draws = 0;
    CMouseEventResult handles = kMouseEventHandled;
    std::vector<std::string> log;
};

struct FakeControl : CControl {
    using CControl::CControl;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override {
        // The press is counted without starting an edit, so whatever the listener records came
        // from the frame or from the test itself.
        ++presses;
        return kMouseEventHandled;
    }
    CView* newCopy() const override { return new FakeControl(*this); }
    int presses = 0;
};

// A child's rectangle is relative to its container: 5..15 inside a box that starts at 10 lands at
// 15..25. Right and bottom edges are exclusive, which is why pixel 24 is still red and 25 shows
// the box again.
TEST(Frame, PaintsContainersAndChildrenInTheirCoordinates) {
    HeadlessFrame f(100, 60);
    auto* box = new CViewContainer(CRect(10, 10, 90, 50));
    box->setBackgroundColor(kBlue);
    auto* child = new ColourView(CRect(5, 5, 15, 15), kRed);  // at 15..25 in the frame
    box->addView(child);
    f.frame->addView(box);
    EXPECT_EQ(f.pixel(2, 2), kBlackCColor);
    EXPECT_EQ(f.pixel(12, 12), kBlue);
    EXPECT_EQ(f.pixel(16, 16), kRed);
    EXPECT_EQ(f.pixel(24, 24), kRed);
    EXPECT_EQ(f.pixel(25, 25), kBlue);
    // The child's own coordinates are those of its container, so the box's origin of 10,10 is
    // added and the child's offset of 5,5 is not.
    CPoint p(0, 0);
    child->localToFrame(p);
    EXPECT_EQ(p, CPoint(10, 10));
}

TEST(Frame, RepaintsOnlyWhatWasInvalidated) {
    HeadlessFrame f(100, 60);
    auto* left = new ColourView(CRect(0, 0, 50, 60), kRed);
    auto* right = new ColourView(CRect(50, 0, 100, 60), kBlue);
    f.frame->addView(left);
    f.frame->addView(right);
    // Adding the views left them to be painted. Flushing that first gives a steady count to
    // compare against.
    f.frame->updateNow();
    const int leftDraws = left->draws, rightDraws = right->draws;
    right->colour = kRed;
    // Assigning the colour paints nothing by itself; the view has to be marked before the update
    // picks it up.
    right->invalid();
    f.frame->updateNow();
    EXPECT_EQ(left->draws, leftDraws);
    EXPECT_EQ(right->draws, rightDraws + 1);
    EXPECT_EQ(f.pixel(75, 30), kRed);
    f.frame->updateNow();
    EXPECT_EQ(right->draws, rightDraws + 1) << "nothing pending, nothing painted";
    // Hiding needs no call to invalid: the area the view leaves is painted over with the frame's
    // background.
    right->setVisible(false);
    EXPECT_EQ(f.pixel(75, 30), kBlackCColor);
}

// `count` blue views 20 pixels wide side by side from the frame's left, painted once.
std::vector<ColourView*> paintedStrips(HeadlessFrame& f, int count) {
    std::vector<ColourView*> views;
    for (int i = 0; i < count; ++i) {
        // View i covers 20 * i up to 20 * i + 20, so neighbours touch without overlapping. For i =
        // 8 that is 160 to 180.
        views.push_back(new ColourView(CRect(20 * i, 0, 20 * i + 20, 20), kBlue));
        f.frame->addView(views.back());
    }
    // The first painting is done here, so callers start with nothing pending.
    f.frame->updateNow();
    return views;
}

// The frame keeps several separate rectangles to repaint, joins those that touch and falls back to
// one surrounding box when there are too many. The draw counts show which of these happened.
TEST(Frame, ViewsFarApartRepaintWithoutWhatLiesBetweenThem) {
    // Nine narrow views side by side; the frame keeps up to eight rectangles apart.
    HeadlessFrame f(180, 20);
    const std::vector<ColourView*> views = paintedStrips(f, 9);
    auto drawsSince = [&](const std::vector<int>& before) {
        std::string drawn;
        // This gives one digit per view, the draws since the snapshot: "100000001" means that the
        // first and the last were drawn once and the seven between them not at all. It can show
        // counts up to 9.
        for (std::size_t i = 0; i < views.size(); ++i) drawn += char('0' + views[i]->draws - before[i]);
        return drawn;
    };
    struct Case {
        std::vector<int> invalidated;
        const char* drawn;  // how often each view is drawn by the next update
    } cases[] = {
        {{0, 8}, "100000001"},                    // far apart: not what lies between
        {{2, 4, 2}, "001010000"},                 // twice: painted once
        {{3, 4}, "000110000"},                    // side by side: one rectangle
        {{0, 2, 4, 6, 8}, "101010101"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "111111111"},
    };
    for (const Case& c : cases) {
        std::vector<int> before;
        for (ColourView* v : views) before.push_back(v->draws);
        CRect box;
        for (int i : c.invalidated) {
            // The colour is flipped so that the pixel check further down proves a real repaint. In
            // the case {2, 4, 2} view 2 is flipped twice and ends as it began, while its count
            // must still be 1.
            views[std::size_t(i)]->colour = views[std::size_t(i)]->colour == kBlue ? kRed : kBlue;
            views[std::size_t(i)]->invalid();
            box.unite(views[std::size_t(i)]->getViewSize());
        }
        // The invalid rectangle is reported as one box even when the pieces are held apart: for
        // views 0 and 8 it runs from 0 to 180 although just 40 pixels of width get painted.
        EXPECT_EQ(f.frame->getInvalidRect(), box) << c.drawn << ": the box around all of them";
        f.frame->updateNow();
        EXPECT_EQ(drawsSince(before), c.drawn);
        EXPECT_TRUE(f.frame->getInvalidRect().isEmpty());
        // Ten pixels in from the left edge is the middle of a view, clear of its neighbours.
        for (ColourView* v : views) EXPECT_EQ(f.pixel(int32_t(v->getViewSize().left) + 10, 10), v->colour) << c.drawn;
    }
    // Past eight rectangles apart they become the box around them: the strips between are
    // painted as well.
    HeadlessFrame wide(340, 20);
    const std::vector<ColourView*> strips = paintedStrips(wide, 17);
    // The even strips 0 to 16 make nine rectangles with gaps of 20 pixels, one more than the frame
    // keeps apart.
    for (int i = 0; i < 17; i += 2) strips[std::size_t(i)]->invalid();  // nine apart
    std::vector<int> before;
    for (ColourView* v : strips) before.push_back(v->draws);
    wide.frame->updateNow();
    // The odd strips were never invalidated, yet they count one more draw too, since the
    // surrounding box covers them.
    for (std::size_t i = 0; i < strips.size(); ++i) EXPECT_EQ(strips[i]->draws, before[i] + 1) << i;
}

// Two views overlap inside a box, and the one added last lies on top. Presses are offered from the
// top down until a view handles one.
TEST(Frame, ClicksGoToTheTopmostViewUnderThePointInItsCoordinates) {
    HeadlessFrame f(100, 60);
    auto* box = new CViewContainer(CRect(20, 10, 80, 50));
    auto* below = new ColourView(CRect(0, 0, 60, 40), kRed);
    auto* above = new ColourView(CRect(10, 10, 30, 30), kBlue);
    box->addView(below);
    box->addView(above);
    f.frame->addView(box);
    // The box starts at 20,10, so frame point 35,25 arrives as 15,15. The view's own offset of
    // 10,10 is not subtracted.
    f.down(35, 25);
    ASSERT_EQ(above->log.size(), 1u);
    EXPECT_EQ(above->log[0], "down 15,15");
    EXPECT_TRUE(below->log.empty());
    f.move(36, 25);
    f.up(36, 25);
    EXPECT_EQ(above->log.back(), "up");
    // A transparent view that does not handle the click lets the one below have it.
    above->setTransparency(true);
    above->handles = kMouseEventNotHandled;
    f.down(35, 25);
    EXPECT_EQ(below->log.back(), "down 15,15");
    // Views that take no mouse never see it.
    below->setMouseEnabled(false);
    below->log.clear();
    // This is 2,2 inside the box, outside the upper view's 10..30, so the disabled lower view is
    // the only one it could reach.
    f.down(22, 12);
    EXPECT_TRUE(below->log.empty());
}

TEST(Frame, GetViewAtAndHitTestHonourVisibilityAndMouseableAreas) {
    HeadlessFrame f(100, 60);
    auto* box = new CViewContainer(CRect(20, 10, 80, 50));
    auto* inner = new ColourView(CRect(0, 0, 10, 10), kRed);
    box->addView(inner);
    f.frame->addView(box);
    // With false the search stops at the frame's direct child; with true it goes on into
    // containers. The point is 5,5 inside the box, within the inner view.
    EXPECT_EQ(f.frame->getViewAt(CPoint(25, 15), false), box);
    EXPECT_EQ(f.frame->getViewAt(CPoint(25, 15), true), inner);
    // A point with no view under it gives null, not the frame itself.
    EXPECT_EQ(f.frame->getViewAt(CPoint(5, 5), true), nullptr);
    // The view is still visible here, but 5,5 lies outside its 2 by 2 mouse area, so the container
    // behind it is found.
    inner->setMouseableArea(CRect(0, 0, 2, 2));
    EXPECT_EQ(f.frame->getViewAt(CPoint(25, 15), true), box);
    // The full area is restored first so that the next check depends on visibility alone.
    inner->setMouseableArea(inner->getViewSize());
    inner->setVisible(false);
    EXPECT_EQ(f.frame->getViewAt(CPoint(25, 15), true), box);
}

TEST(Frame, AControlsListenerMayTakeAPressBeforeTheControl) {
    HeadlessFrame f;
    RecordingListener listener;
    auto* control = new FakeControl(CRect(0, 0, 50, 50), &listener, 7);
    f.frame->addView(control);
    // The recorded number is the button state, 2 for the left button plus 1024 for the double
    // click. The listener is asked first and by default lets the press through to the control.
    f.down(10, 10, kLButton | kDoubleClick);
    EXPECT_EQ(listener.events, std::vector<std::string>{"modifier 1026"});
    EXPECT_EQ(control->presses, 1);
    listener.takeModifierClicks = 1;
    // Now the listener takes the press. The control does not see it, and the result tells the
    // caller that no moves or release need to follow.
    EXPECT_EQ(f.down(10, 10, kLButton | kDoubleClick), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(control->presses, 1);
}

TEST(Frame, EditGesturesReachTheListenerAndThenTheEditor) {
    HeadlessFrame f;
    RecordingListener listener;
    auto* control = new FakeControl(CRect(0, 0, 50, 50), &listener, 42);
    f.frame->addView(control);
    // A single call is seen by two recorders: the listener the control was made with, and the
    // editor behind the frame, which gets the control's tag 42 as well.
    control->beginEdit();
    control->endEdit();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(f.editor.gestures, (std::vector<std::string>{"begin 42", "end 42"}));
}

TEST(Frame, HoverEntersAndExitsAndMovesReachTheViewUnderTheMouse) {
    HeadlessFrame f;
    auto* a = new ColourView(CRect(0, 0, 50, 50), kRed);
    auto* b = new ColourView(CRect(50, 0, 100, 50), kBlue);
    f.frame->addView(a);
    f.frame->addView(b);
    // The last argument is the button state. With 0 this is hovering and not the continuation of a
    // press.
    f.move(10, 10, 0);
    // Crossing from one view to the other makes the frame tell the first it was left; the second
    // is told it was entered before it gets the move.
    f.move(60, 10, 0);
    CPoint out(150, 10);
    // Leaving the frame has to end the hover too, or the second view would go on believing the
    // mouse is over it.
    f.frame->onMouseExited(out, 0);
    EXPECT_EQ(a->log, (std::vector<std::string>{"entered", "moved 10", "exited"}));
    EXPECT_EQ(b->log, (std::vector<std::string>{"entered", "moved 60", "exited"}));
}

TEST(Frame, KeysGoToTheFocusViewAndAClickElsewhereTakesTheFocusAway) {
    HeadlessFrame f;
    auto* a = new ColourView(CRect(0, 0, 50, 50), kRed);
    auto* b = new ColourView(CRect(50, 0, 100, 50), kBlue);
    f.frame->addView(a);
    f.frame->addView(b);
    // Without a focus view nobody uses the key, and -1 says so.
    EXPECT_EQ(f.key(VKEY_UP), -1);
    f.frame->setFocusView(a);
    EXPECT_EQ(f.key(VKEY_UP), 1);
    f.down(10, 10);
    EXPECT_EQ(f.frame->getFocusView(), a) << "a click inside keeps the focus";
    // The clicked view never asked for focus, so the focus goes nowhere instead of moving to it.
    f.down(60, 10);
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
    EXPECT_EQ(a->log, (std::vector<std::string>{"takeFocus", "key " + std::to_string(VKEY_UP), "down 10,10", "looseFocus"}));
    // A view that leaves the tree stops being the focus view.
    f.frame->setFocusView(b);
    // Removing the view also gives up the frame's hold on it, so a focus pointer left behind would
    // dangle. The test does not touch the view afterwards either.
    f.frame->removeView(b);
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
}

TEST(Frame, ViewAttributesKeepBytesByFourCharacterKey) {
    CView view(CRect(0, 0, 1, 1));
    const CViewAttributeID part = viewAttributeId("part");
    const int32_t value = 3;
    EXPECT_TRUE(view.setAttribute(part, sizeof value, &value));
    uint32_t size = 0;
    EXPECT_TRUE(view.getAttributeSize(part, size));
    EXPECT_EQ(size, 4u);
    int32_t read = 0;
    uint32_t outSize = 0;
    // The caller passes the room it has and receives the stored size separately. A key that was
    // never set makes the call return false, as the next check shows.
    EXPECT_TRUE(view.getAttribute(part, sizeof read, &read, outSize));
    EXPECT_EQ(read, 3);
    EXPECT_FALSE(view.getAttribute(viewAttributeId("row "), sizeof read, &read, outSize));
    // The attributes travel with a copy. It comes with a reference of its own, which is given back
    // below.
    CView* copy = view.newCopy();
    EXPECT_TRUE(copy->getAttribute(part, sizeof read, &read, outSize));
    copy->forget();
    EXPECT_TRUE(view.removeAttribute(part));
    EXPECT_FALSE(view.getAttributeSize(part, size));
}

TEST(Frame, DropsFindTheViewUnderTheMouse) {
    HeadlessFrame f;
    auto* a = new ColourView(CRect(0, 0, 50, 50), kRed);
    auto* b = new ColourView(CRect(50, 0, 100, 50), kBlue);
    f.frame->addView(a);
    f.frame->addView(b);
    CDropSource source;
    const char path[] = "/tmp/x.fxp";
    // The size includes the closing zero, 10 characters plus 1, so the stored bytes can be read
    // back as a C string. The 5 for "text" counts the same way.
    source.add(path, sizeof path, CDragContainer::kFile);
    source.add("text", 5, CDragContainer::kText);
    // Each step reports only what changed: entering the first view, then leaving it for the
    // second. The drop sends a leave to the second view before the drop itself, so a highlight
    // shown during the drag can be removed in one place.
    f.frame->dragTo(&source, CPoint(10, 10));
    f.frame->dragTo(&source, CPoint(60, 10));
    EXPECT_TRUE(f.frame->dropAt(&source, CPoint(60, 10)));
    EXPECT_EQ(a->log, (std::vector<std::string>{"dragEnter", "dragLeave"}));
    EXPECT_EQ(b->log, (std::vector<std::string>{"dragEnter", "dragLeave", "drop 2"}));
    int32_t size, type;
    // first starts from the beginning and next walks on from there; the null pointer marks the end
    // after two items.
    EXPECT_STREQ(static_cast<const char*>(source.first(size, type)), "/tmp/x.fxp");
    EXPECT_EQ(type, CDragContainer::kFile);
    EXPECT_EQ(size, int32_t(sizeof path));
    source.next(size, type);
    EXPECT_EQ(type, CDragContainer::kText);
    EXPECT_EQ(source.next(size, type), nullptr);

    // Without a window a drag is refused unless a test answers it.
    EXPECT_EQ(f.frame->doDrag(&source), kDragRefused);
    // The handler is shared by all frames, so it is taken away at the end of the test; otherwise
    // later tests would have their drags answered by it.
    CFrame::setDragHandler([](CFrame& frame, CDropSource* drop) {
        return frame.dropAt(drop, CPoint(10, 10)) ? kDragCopied : kDragRefused;
    });
    EXPECT_EQ(f.frame->doDrag(&source), kDragCopied);
    CFrame::setDragHandler(nullptr);
}

TEST(Frame, ModalViewsTakeEveryEvent) {
    HeadlessFrame f;
    auto* a = new ColourView(CRect(0, 0, 50, 50), kRed);
    auto* modal = new ColourView(CRect(100, 0, 200, 50), kBlue);
    f.frame->addView(a);
    f.frame->addView(modal);
    f.frame->setModalView(modal);
    // The point is over the other view and outside the modal one's 100..200, yet the modal view
    // gets the press. Together with the key that makes its two log entries.
    f.down(10, 10);
    EXPECT_EQ(f.key(VKEY_DOWN), 1);
    EXPECT_TRUE(a->log.empty());
    EXPECT_EQ(modal->log.size(), 2u);
    f.frame->removeView(modal);
    EXPECT_EQ(f.frame->getModalView(), nullptr);
}

TEST(Timer, FiresOnIdleByTheInjectedClock) {
    uint64_t now = 1000;
    // The clock reads a local variable by reference, so it must be replaced before this test
    // returns.
    CVSTGUITimer::setClock([&] { return now; });
    struct Counter : CBaseObject {
        CMessageResult notify(CBaseObject*, IdStringPtr message) override {
            // This compares addresses, not text, so it relies on the sender using the same
            // constant.
            if (message == kMsgTimerFired) ++fired;
            return kMessageNotified;
        }
        int fired = 0;
    } counter;
    auto* timer = new CVSTGUITimer(&counter, 250, true);
    CVSTGUITimer::fireDueTimers();
    EXPECT_EQ(counter.fired, 0);
    // The timer is due once the full interval has passed, at 1250; before that the call above
    // fired nothing.
    now += 250;
    CVSTGUITimer::fireDueTimers();
    EXPECT_EQ(counter.fired, 1);
    // The new interval counts from 1250, the current time. At 1349 nothing is due, and at 1350 it
    // fires.
    timer->setFireTime(100);
    now += 99;
    CVSTGUITimer::fireDueTimers();
    EXPECT_EQ(counter.fired, 1);
    now += 1;
    HeadlessFrame f;
    f.frame->idle();  // the frame's idle drives the timers
    EXPECT_EQ(counter.fired, 2);
    // The clock then jumps far past the interval, so an unchanged count shows that the timer is
    // really off.
    timer->stop();
    now += 1000;
    CVSTGUITimer::fireDueTimers();
    EXPECT_EQ(counter.fired, 2);
    timer->forget();
    CVSTGUITimer::setClock(nullptr);
}

}  // namespace
