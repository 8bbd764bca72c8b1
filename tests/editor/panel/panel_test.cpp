// The built panel played as a musician plays it, headless, with synthetic mouse, wheel and key
// events: pages and parts, knobs, menus, fields, spin and radio buttons, the display fields,
// the pop-up panel and effect types (automation from other threads: editor-threads); and the layout's own rules (one page at a
// time, nothing overlapping, everything inside the window).
#include <functional>
#include <map>

#include "EditorFixture.h"
#include "editor/controls/CContainer.h"
#include "editor/controls/CEdit.h"
#include "editor/controls/CMaskedButton.h"
#include "editor/controls/CMenu.h"
#include "editor/controls/CVisibler.h"
#include "editor/curves/CEnvelope.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace VSTGUI;

// Index of the parameter that chooses the page: tab n writes the value n, and the page at position
// n in pages() shows.
constexpr int32_t kPage = 32033;
constexpr int32_t kAboutBox = 32018;

// Opens the editor without a window on a prepared set of programs and adds the lookups the tests
// share: radio() finds a button by what it sets, pages() the page containers, and shownControls()
// what is visible at the moment.
class PanelFixture : public EditorFixture {
protected:
    // The names, the category and the category list are set up before openHeadless(), so the views
    // are built from finished data. The control mode is set last, and the drag distances in the
    // tests depend on it.
    void SetUp() override {
        EditorFixture::SetUp();
        // Programs with names and two categories (the factory bank lives in the library file).
        for (int32_t program = 0; program < 8; ++program) {
            // setProgramName() takes no index and names the current program, so each program is
            // selected first. Program 0 is selected again after the loop.
            zarvo->setProgram(program);
            std::string name = "Program " + std::to_string(program + 1);
            zarvo->setProgramName(name.data());
        }
        zarvo->setProgramCategory(1, "Pad ");
        zarvo->setProgram(0);
        zarvo->rebuildCategoryList();
        openHeadless();
        zarvo->setParameterPlain(0, kControlModeIndex, 2);  // knobs follow the mouse linearly
    }
    // The radio button of a parameter that sets this value (a page tab, a part button).
    CRadioButton* radio(int32_t tag, float onValue) {
        // Several views can share one tag, so the whole range is searched. A radio button's
        // maximum is the value it writes, which tells the buttons of one group apart. The result
        // is null if no button sets onValue.
        auto range = editor->getViewsByTag().equal_range(tag);
        for (auto it = range.first; it != range.second; ++it)
            if (auto* r = dynamic_cast<CRadioButton*>(it->second); r && r->getMax() == onValue) return r;
        return nullptr;
    }
    void click(CView* view, CButtonState buttons = kLButton) {
        // A failed assertion leaves only this helper; the calling test goes on and fails with it.
        ASSERT_NE(view, nullptr);
        // The point is taken once, before the press, because the press may move or hide the view;
        // the release then lands where the press did.
        const CPoint at = centreOf(view);
        press(at, buttons);
        release(at, buttons);
    }
    // The page containers: the frame's containers that hold a CVisibler of the page parameter.
    std::vector<CContainer*> pages() {
        // The result keeps the frame's child order, and the tests use a container's position in it
        // as its page number.
        std::vector<CContainer*> found;
        for (CView* child : frame->getChildren()) {
            auto* page = dynamic_cast<CContainer*>(child);
            if (!page || page->isTypeOf("CSplashContainer")) continue;
            for (CView* inner : page->getChildren())
                if (auto* v = dynamic_cast<CVisibler*>(inner); v && v->getTag() == kPage) found.push_back(page);
        }
        return found;
    }
    // The shown controls below a container, in frame coordinates.
    void shownControls(CViewContainer* container, std::vector<std::pair<CControl*, CRect>>& out) {
        for (CView* child : container->getChildren()) {
            // A hidden container ends the descent here, so the controls of pages that are not
            // shown are left out even if they are visible within their own page.
            if (!child->isVisible()) continue;
            // Containers are entered but not listed themselves; otherwise each would count as
            // overlapping its own contents.
            if (auto* inner = dynamic_cast<CViewContainer*>(child)) {
                shownControls(inner, out);
            } else if (auto* control = dynamic_cast<CControl*>(child); control && !control->isTypeOf("CVisibler")) {
                // The view size is relative to the parent container, and localToFrame() shifts the
                // copy in place. Rectangles from different containers can be compared only after
                // that.
                CRect r(control->getViewSize());
                control->localToFrame(r);
                out.push_back({control, r});
            }
        }
    }
};

TEST_F(PanelFixture, TheTabsShowExactlyOnePageAtATime) {
    const auto all = pages();
    ASSERT_GE(all.size(), 8u);
    for (std::size_t n = 0; n < all.size(); ++n) {
        // Page n must have a tab that writes n; the message gives the first page without one.
        CRadioButton* tab = radio(kPage, float(n));
        ASSERT_NE(tab, nullptr) << n;
        click(tab);
        EXPECT_EQ(zarvo->getParameterPlain(0, kPage), float(n));
        int shown = 0;
        // Each page is compared with the expected one, not just counted, so a tab that opens the
        // wrong page fails even though a single page shows.
        for (std::size_t k = 0; k < all.size(); ++k) {
            if (all[k]->isVisible()) ++shown;
            EXPECT_EQ(all[k]->isVisible(), k == n) << "tab " << n << ", page " << k;
        }
        EXPECT_EQ(shown, 1);
        // A radio button is on when its value equals its maximum. Every tab is checked, so the
        // earlier one must have gone off as well.
        for (std::size_t k = 0; k < all.size(); ++k)
            EXPECT_EQ(radio(kPage, float(k))->getValue() == radio(kPage, float(k))->getMax(), k == n);
    }
}

TEST_F(PanelFixture, NothingOverlapsAndEverythingLiesInsideTheWindow) {
    const CRect window = frame->getViewSize();
    const auto all = pages();
    for (std::size_t n = 0; n < all.size(); ++n) {
        // The page is set through the parameter and not by a click, so the layout check does not
        // depend on the tabs working.
        zarvo->setParameterPlain(0, kPage, float(n));
        // Both effect slots get the same type in each round. Page 5 goes through all six types;
        // every other page leaves the loop after type 0.
        for (int32_t type = 0; type < 6; ++type) {
            zarvo->setParameterPlain(0, PartRow::FX1Type, float(type));
            zarvo->setParameterPlain(0, PartRow::FX2Type, float(type));
            std::vector<std::pair<CControl*, CRect>> shown;
            shownControls(frame, shown);
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const CRect& r = shown[i].second;
                // The edges may touch the window's border, so a control that ends exactly at
                // window.right passes.
                EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= window.right && r.bottom <= window.bottom)
                    << "tag " << shown[i].first->getTag();
                // Starting at i + 1 compares each pair once and never a control with itself.
                for (std::size_t k = i + 1; k < shown.size(); ++k)
                    EXPECT_FALSE(shown[i].second.rectOverlap(shown[k].second))
                        << "page " << n << ": tags " << shown[i].first->getTag() << " and " << shown[k].first->getTag();
            }
            if (n != 5) break;  // the effect types change only the effects page
        }
    }
}

// A stage's handle sets its time finely: a value step or less per pixel, and the 20 px
// (the whole rest of the range in a narrow editor) moves the decay by a sixth of it at most.
TEST_F(PanelFixture, AnEnvelopeHandleSetsItsStageTimeFinely) {
    for (const char* prefix : {"FE ", "AE ", "E3 ", "E4 "}) {
        const int32_t decay = zarvo->findIndexByName(-1, std::string(prefix) + "Decay");
        CEnvelope* envelope = nullptr;
        // An envelope handles several parameters and its map key need not be the decay, so each
        // envelope found is asked with hasTag().
        for (const auto& [tag, view] : editor->getViewsByTag())
            if (auto* e = dynamic_cast<CEnvelope*>(view); e && e->hasTag(decay)) envelope = e;
        ASSERT_NE(envelope, nullptr) << prefix;
        showPageOf(envelope);
        zarvo->setParameterPlain(0, decay, 64);  // the selected part's
        editor->idle();
        const CRect size(envelope->getViewSize());
        // The stages' positions are worked out from the size passed in, so the layout is done
        // before the stage is read and its handle located.
        envelope->layoutStages(size);
        const CEnvelopeStage& stage = envelope->getStages()[2];
        // Confirms that the stage at index 2 is the one whose horizontal direction sets the decay;
        // the drag below would otherwise test another parameter.
        ASSERT_EQ(stage.directions[CEnvelopeStage::kHorizontal].tag, decay) << prefix;
        // The product is the width in pixels over which the handle covers its whole range. At 127
        // or more, one pixel moves the value by one step at most.
        EXPECT_GE(envelope->getScaleX() * stage.directions[CEnvelopeStage::kHorizontal].bounds, 127.0) << prefix;
        // The stage's end point is measured from the left and bottom edges of the view. The
        // rectangle has no size; it only carries the point through localToFrame().
        CRect handle(size.left + stage.end.x, size.bottom + stage.end.y, size.left + stage.end.x, size.bottom + stage.end.y);
        envelope->localToFrame(handle);
        const float before = envelope->getValueForTag(decay);
        ASSERT_EQ(before, 64.0f) << prefix;
        press(handle.getTopLeft());
        drag(handle.getTopLeft() + CPoint(20, 0));
        release(handle.getTopLeft() + CPoint(20, 0));
        const float moved = envelope->getValueForTag(decay) - before;
        EXPECT_GT(moved, 0.0f) << prefix;
        // The limit is 128 / 6, about 21.3. With 127 pixels for 127 steps, the 20 pixel drag moves
        // the decay by 20, which is just inside it.
        EXPECT_LE(moved, 128.0f / 6) << prefix << ": " << before << " to " << before + moved;
    }
}

TEST_F(PanelFixture, AKnobDragsWheelsStepsAndResetsByTheRules) {
    CControl* cutoff = controlFor("F1 Cutoff");
    showPageOf(cutoff);
    const CPoint at = centreOf(cutoff);
    // One drag: the buttons held throughout, the distance from the press point, and the value
    // expected when starting from 0. Up is negative y.
    struct Drag {
        CButtonState buttons;
        CPoint by;
        float expected;
    };
    // 200 pixels make the whole range; Shift makes it 1.5 times finer.
    for (const Drag& d : {Drag{kLButton, CPoint(0, -100), 63.5f}, Drag{kLButton, CPoint(50, -50), 63.5f},
                          Drag{kLButton | kShift, CPoint(0, -150), 63.5f}, Drag{kLButton, CPoint(0, -300), 127}}) {
        // Each case starts from 0, so the expected values are plain distances: 100 of 200 pixels
        // give 63.5, 50 right and 50 up add up to the same 100, 150 with Shift count as 100, and
        // 300 stop at 127.
        zarvo->setParameterPlain(0, 86, 0);
        press(at, d.buttons);
        drag(CPoint(at.x + d.by.x, at.y + d.by.y), d.buttons);
        release(CPoint(at.x + d.by.x, at.y + d.by.y), d.buttons);
        EXPECT_NEAR(zarvo->getParameterPlain(0, 86), d.expected, 0.5f) << d.buttons << " " << d.by.y;
    }
    // Ctrl-click: the default; the wheel: one step of 128, a tenth with Shift; the arrow keys
    // step the knob that was clicked.
    press(at, kLButton | kControl);
    release(at, kLButton | kControl);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), zarvo->getParameterDefault(0, 86));
    // A known start for the steps below: one notch up gives 61, three down give 58, and two arrow
    // keys bring it back to 60.
    zarvo->setParameterPlain(0, 86, 60);
    frame->onWheel(at, 1.0f, 0);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 61);
    frame->onWheel(at, -3.0f, 0);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 58);
    // A click without movement gives the knob the focus that the arrow keys need. It must leave
    // the value at 58, or the 60 expected below would not come out.
    press(at);
    release(at);
    EXPECT_EQ(frame->getFocusView(), cutoff);
    key(VKEY_UP);
    key(VKEY_UP);
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 60);
    // Alt turns the linear drag into a circular one: a press at the top is the middle.
    press(CPoint(at.x, at.y - 27), kLButton | kAlt);
    release(CPoint(at.x, at.y - 27), kLButton | kAlt);
    // The tolerance is wider than for the linear drags, as the value now comes from the angle of
    // the press around the knob's centre.
    EXPECT_NEAR(zarvo->getParameterPlain(0, 86), 63.5f, 1.0f);
}

TEST_F(PanelFixture, ASpringKnobGoesBackWhenReleased) {
    // Replaces the panel with a small frame that holds a single knob with a spring to 64, so the
    // mouse positions below are fixed numbers.
    build(editor, "<Z><CFrame Size=\"0 0 200 100\" Parameter=\"Part Select\" Part=\"0\">"
                  "<CMaskedKnob Size=\"10 10 40 40\" Parameter=\"Pitch Mod Amount\" HasSpring=\"true\" Spring=\"64\"/>"
                  "</CFrame></Z>");
    // The editor has a new frame after build(), so the fixture's pointer is fetched again before
    // anything uses it.
    frame = editor->getFrame();
    editor->refreshAllViews();
    // Forgets the calls made while building, so the counts below cover this one drag.
    host.clear();
    press(CPoint(30, 30));
    drag(CPoint(30, -20));
    // Fifty pixels up are a quarter of the 200 pixel range: 127 / 4 = 31.75 above the 64 it starts
    // from.
    EXPECT_NEAR(zarvo->getParameterPlain(0, 55), 64 + 31.75f, 0.5f);
    release(CPoint(30, -20));
    EXPECT_EQ(zarvo->getParameterPlain(0, 55), 64.0f);
    EXPECT_EQ(hostCalls(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterEndEdit).size(), 1u);
    EXPECT_EQ(hostCalls(audioMasterAutomate).back(), 55) << "the spring's value reaches the host inside the gesture";
}

TEST_F(PanelFixture, AMenuChoiceSetsThatValueAndTheMenuShowsIt) {
    auto* type = dynamic_cast<CMenu*>(controlFor("F1 Type"));
    ASSERT_NE(type, nullptr);
    showPageOf(type);
    EXPECT_EQ(type->getNbEntries(), 10) << "one item per filter type";
    // The handler answers in place of a popup that would wait for the user: it names the menu and
    // the entry taken, and true means a choice was made.
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        used = menu;
        index = 3;
        return true;
    });
    host.clear();
    click(type);
    // The handler is static and shared by all menus, so it is removed again before another menu or
    // test can meet it.
    COptionMenu::setPopupHandler(nullptr);
    EXPECT_EQ(zarvo->getParameterPlain(0, PartRow::F1Type), 3.0f);
    EXPECT_EQ(type->getValue(), 3.0f);
    // Comparing whole lists checks two things at once: there was exactly one begin, and it was for
    // this parameter.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{PartRow::F1Type});
    EXPECT_EQ(hostCalls(audioMasterEndEdit), std::vector<int32_t>{PartRow::F1Type});
    // The wheel walks the list too.
    frame->onWheel(centreOf(type), -1.0f, 0);
    EXPECT_EQ(zarvo->getParameterPlain(0, PartRow::F1Type), 2.0f);
}

TEST_F(PanelFixture, AValueFieldTakesATypedValueAfterADoubleClick) {
    CControl* octave = controlFor("Osc 1 Octave");
    ASSERT_TRUE(octave && octave->isTypeOf("CSliderDisplay"));
    showPageOf(octave);
    // The double-click press alone must open the edit box; no release is sent.
    press(centreOf(octave), kLButton | kDoubleClick);
    auto* field = dynamic_cast<CTextEdit*>(octave);
    ASSERT_TRUE(field->isEditBoxOpen());
    // The caret goes to the end and eight backspaces clear the old text, so the typed characters
    // replace it instead of being added to it.
    key(VKEY_END);
    for (int i = 0; i < 8; ++i) key(VKEY_BACK);
    for (char c : std::string("4'")) key(0, c);
    key(VKEY_RETURN);
    char text[256] = {};
    // The value is compared as display text, which tests the way from typed text to value and back
    // without fixing the number behind 4'.
    zarvo->getParameterDisplayText(PartRow::Osc1Octave, zarvo->getParameterPlain(0, PartRow::Osc1Octave), text);
    EXPECT_STREQ(text, "4'");
    // Dragging it sends values.
    const float before = zarvo->getParameterPlain(0, PartRow::Osc1Octave);
    press(centreOf(octave));
    drag(CPoint(centreOf(octave).x, centreOf(octave).y - 60));
    release(CPoint(centreOf(octave).x, centreOf(octave).y - 60));
    EXPECT_GT(zarvo->getParameterPlain(0, PartRow::Osc1Octave), before);
}

// Every way a player changes a value reaches the host as gestures: each automated value inside
// a begin...end of its own index, one pair per parameter, none left open.
TEST_F(PanelFixture, EveryWayOfChangingAValueIsOneGestureAtTheHost) {
    // Replaces the text of an open edit box and confirms it with Return; the box must already be
    // open and have the keyboard.
    const auto typeInto = [&](const std::string& text) {
        key(VKEY_END);
        for (int i = 0; i < 12; ++i) key(VKEY_BACK);
        for (char c : text) key(0, c);
        key(VKEY_RETURN);
    };
    // Moves in two halves, so that one gesture carries more than one mouse move and a begin or end
    // per move would be noticed.
    const auto dragUp = [&](CControl* c, double pixels) {
        const CPoint at = centreOf(c);
        press(at);
        drag(CPoint(at.x, at.y - pixels / 2));
        drag(CPoint(at.x, at.y - pixels));
        release(CPoint(at.x, at.y - pixels));
    };
    // Walks the view tree with a list of containers still to open instead of recursion. Unlike
    // shownControls() it enters hidden containers too, so it finds a view on a page that is not
    // showing.
    const auto allViews = [&](const char* type) {
        std::vector<CView*> found;
        std::vector<CViewContainer*> open{frame};
        while (!open.empty()) {
            CViewContainer* container = open.back();
            open.pop_back();
            for (CView* child : container->getChildren()) {
                if (auto* inner = dynamic_cast<CViewContainer*>(child)) open.push_back(inner);
                if (child->isTypeOf(type)) found.push_back(child);
            }
        }
        return found;
    };
    // One way of changing a value. The loop below prepares the named control, runs act, and then
    // reads the host's calls.
    struct Way {
        const char* name;
        const char* parameter;  // the control acted on (empty: the step sequencer)
        std::function<void(CControl*)> act;
    };
    const Way ways[] = {
        {"knob drag", "F1 Cutoff", [&](CControl* c) { dragUp(c, 60); }},
        {"knob wheel", "F1 Cutoff", [&](CControl* c) { frame->onWheel(centreOf(c), 2.0f, 0); }},
        {"knob keys", "F1 Cutoff",
         [&](CControl* c) {
             // The focus is set directly, not by a click, and the calls are cleared after it, so
             // only the key press is judged.
             frame->setFocusView(c);
             host.clear();
             key(VKEY_UP);
         }},
        {"knob default", "F1 Cutoff",
         [&](CControl* c) {
             press(centreOf(c), kLButton | kControl);
             release(centreOf(c), kLButton | kControl);
         }},
        {"knob typed value", "F1 Cutoff",
         [&](CControl* c) {
             // Here the box is opened by a full double click, press and release, before the value
             // is typed.
             press(centreOf(c), kLButton | kDoubleClick);
             release(centreOf(c), kLButton | kDoubleClick);
             typeInto("100");
         }},
        {"menu", "F1 Type", [&](CControl* c) { click(c); }},
        {"menu wheel", "F1 Type", [&](CControl* c) { frame->onWheel(centreOf(c), -1.0f, 0); }},
        {"field drag", "Osc 1 Semitone", [&](CControl* c) { dragUp(c, 10); }},
        {"field typed value", "Osc 1 Semitone",
         [&](CControl* c) {
             press(centreOf(c), kLButton | kDoubleClick);
             typeInto("7");
         }},
        {"field wheel", "Osc 1 Semitone", [&](CControl* c) { frame->onWheel(centreOf(c), 1.0f, 0); }},
        {"switch", "Osc 1 Limit Wavetable", [&](CControl* c) { click(c); }},
        {"step painting", "",
         [&](CControl*) {
             // The sequencer is found by its type because it has no single parameter to look up.
             // For the same reason it shows its own page here, which the loop does for the other
             // controls.
             auto* steps = dynamic_cast<CControl*>(allViews("CStepSequencer").front());
             showPageOf(steps);
             CRect r(steps->getViewSize());
             steps->localToFrame(r);
             // Cleared again because showing the page comes after the loop's own clear.
             host.clear();
             // The sweep starts 4 pixels inside the left edge, a quarter of the way down, and runs
             // over a third of the width in moves of 6 pixels, all under one press.
             press(CPoint(r.left + 4, r.top + r.getHeight() / 4));
             for (double x = r.left + 4; x < r.left + r.getWidth() / 3; x += 6)
                 drag(CPoint(x, r.top + r.getHeight() / 4 + (int(x) % 3)));
             release(CPoint(r.left + r.getWidth() / 3, r.top + r.getHeight() / 4));
         }},
    };
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        used = menu;
        // Picks entry 3, or 4 if 3 is already current, so the choice differs from the current
        // entry and there is a change to report.
        index = menu->getCurrentIndex() == 3 ? 4 : 3;
        return true;
    });
    for (const Way& way : ways) {
        CControl* control = nullptr;
        if (*way.parameter) {
            control = controlFor(way.parameter);
            ASSERT_NE(control, nullptr) << way.name;
            showPageOf(control);
            // Starting at 1 leaves room in both directions: the menu wheel can go down to 0 and
            // the upward drags can rise. It comes before the clear, so this write is not counted.
            zarvo->setParameterPlain(0, zarvo->findIndexByName(0, way.parameter), 1);
        }
        host.clear();
        way.act(control);
        // Idle runs before the calls are read, so whatever it sends is held to the same rules.
        editor->idle();
        // For each index, open holds the begins not yet ended, and pairs the number of begins in
        // total.
        std::map<int32_t, int> open, pairs;
        int automated = 0;
        for (const auto& call : host.calls()) {
            if (call.opcode == audioMasterBeginEdit) {
                // The old value is compared and then raised, so a begin inside an open gesture of
                // the same index fails.
                EXPECT_EQ(open[call.index]++, 0) << way.name << ": a second begin for " << call.index;
                ++pairs[call.index];
            } else if (call.opcode == audioMasterEndEdit) {
                // Again the old value is compared: it must be 1 before the end takes it back to 0.
                EXPECT_EQ(open[call.index]--, 1) << way.name << ": an end without its begin for " << call.index;
            } else if (call.opcode == audioMasterAutomate) {
                // An index that never had a begin reads as 0 here, so its value is reported as
                // lying outside a gesture.
                EXPECT_EQ(open[call.index], 1) << way.name << ": value of " << call.index << " outside a gesture";
                ++automated;
            }
        }
        // Without this, a way that did nothing at all would pass every other check.
        EXPECT_GT(automated, 0) << way.name << " changed nothing";
        for (const auto& [index, count] : open) EXPECT_EQ(count, 0) << way.name << ": " << index << " left open";
        // Step painting is left out of this count: a step may be given more than one gesture
        // during the sweep, as long as each is properly begun and ended.
        if (*way.parameter) {
            for (const auto& [index, count] : pairs) EXPECT_EQ(count, 1) << way.name << ": gestures of " << index;
        }
    }
    COptionMenu::setPopupHandler(nullptr);
}

// The value being changed shows beside its control while it is touched, and goes with the touch.
TEST_F(PanelFixture, TheValueBeingChangedShowsBesideItsControl) {
    CLabel* readout = editor->getReadout();
    ASSERT_NE(readout, nullptr);
    // Nothing is being touched yet, so the label must start hidden.
    EXPECT_FALSE(readout->isVisible());
    CControl* cutoff = controlFor("F1 Cutoff");
    showPageOf(cutoff);
    // From 10, the 40 pixel drag adds about 25, well inside the range, so the value really
    // changes.
    zarvo->setParameterPlain(0, PartRow::F1Cutoff, 10);
    const CPoint at = centreOf(cutoff);
    press(at);
    drag(CPoint(at.x, at.y - 40));
    ASSERT_TRUE(readout->isVisible());
    char text[64] = {};
    zarvo->getParameterDisplayText(PartRow::F1Cutoff, zarvo->getParameterPlain(0, PartRow::F1Cutoff), text);
    // Finding the text at position 0 is a test for the beginning only; the label may carry more
    // after the value.
    EXPECT_EQ(std::string(readout->getText()).rfind(text, 0), 0u) << readout->getText() << " shows " << text;
    CRect knob(cutoff->getViewSize()), shown(readout->getViewSize());
    // The knob's rectangle is relative to its page, so it is converted before it is compared with
    // the label's.
    cutoff->localToFrame(knob);
    EXPECT_LT(std::abs(shown.getCenter().x - knob.getCenter().x), 1.0) << "under the knob, not in the header";
    EXPECT_LT(std::abs(shown.top - knob.bottom), 8.0);
    release(CPoint(at.x, at.y - 40));
    EXPECT_FALSE(readout->isVisible());
    // A menu shows its own value.
    COptionMenu::setPopupHandler([&](COptionMenu*, COptionMenu*&, int32_t&) {
        // Runs while the menu is being opened, when the label must be hidden. Returning false
        // means that nothing was chosen.
        EXPECT_FALSE(readout->isVisible());
        return false;
    });
    click(controlFor("F1 Type"));
    COptionMenu::setPopupHandler(nullptr);
}

TEST_F(PanelFixture, APartButtonShowsThatPartsValuesEverywhere) {
    CControl* cutoff = controlFor("F1 Cutoff");
    CControl* volume = controlFor("Part Volume");
    // The two parts get different cutoffs, so the view's value tells which part it shows.
    zarvo->setParameterPlain(0, 86, 90);
    zarvo->setParameterPlain(1, 86, 30);
    zarvo->setParameterPlain(1, PartRow::PartVolume, 77);
    // Brings the drawing up to date first, so the area compared below comes from the click on the
    // part button.
    frame->updateNow();
    click(radio(kPartSelect, 1));
    // Parts count from 0, so the button that sets 1 selects the second part.
    EXPECT_EQ(zarvo->getSelectedPart(), 1);
    EXPECT_EQ(cutoff->getValue(), 30.0f);
    EXPECT_EQ(volume->getValue(), 77.0f);
    EXPECT_EQ(frame->getInvalidRect(), frame->getViewSize()) << "the whole panel is redrawn";
    EXPECT_TRUE(radio(kPartSelect, 1)->getValue() == 1.0f);
    // Edits now go to part 2.
    host.clear();
    showPageOf(cutoff);
    press(centreOf(cutoff));
    drag(CPoint(centreOf(cutoff).x, centreOf(cutoff).y - 20));
    release(CPoint(centreOf(cutoff).x, centreOf(cutoff).y - 20));
    // At the host the parts' parameters follow one another: 86 is the cutoff of part 0, and
    // kPartParameterCount + 86 that of the next part.
    EXPECT_EQ(hostCalls(audioMasterBeginEdit), std::vector<int32_t>{kPartParameterCount + 86});
    // The first part keeps its 90, so the drag did not reach both parts.
    EXPECT_EQ(zarvo->getParameterPlain(0, 86), 90.0f);
}

TEST_F(PanelFixture, SpinButtonsStepThroughTheProgramsAndRepeatWhileHeld) {
    // Both spin buttons carry the program's tag, so they are told apart by the sign of their step.
    auto spin = [&](float step) -> CSpinButton* {
        auto range = editor->getViewsByTag().equal_range(InternalId::Program);
        for (auto it = range.first; it != range.second; ++it)
            if (auto* s = dynamic_cast<CSpinButton*>(it->second); s && s->getStep() == step) return s;
        return nullptr;
    };
    CSpinButton* up = spin(1);
    CSpinButton* down = spin(-1);
    ASSERT_TRUE(up && down);
    // Program 2 sounds otherwise: its views follow the program change.
    zarvo->setProgram(1);
    // Gives program 1 a cutoff of 12 against the 100 of program 0, so a view that missed the
    // program change would still show 100.
    zarvo->setParameterPlain(0, 86, 12);
    zarvo->setProgram(0);
    zarvo->setParameterPlain(0, 86, 100);
    uint64_t now = 5000;
    // The timers read the local variable through this reference, so the test moves time by
    // assigning to it and never waits.
    CVSTGUITimer::setClock([&now] { return now; });
    click(up);
    EXPECT_EQ(zarvo->getProgram(), 1);
    EXPECT_EQ(controlFor("F1 Cutoff")->getValue(), 12.0f);
    auto* name = dynamic_cast<CTextEdit*>(editor->getViewsByTag().find(InternalId::ProgramName)->second);
    // The name is read after a redraw, so the field has had the chance to take up the new
    // program's name.
    frame->redrawAll();
    char expected[64] = {};
    zarvo->getProgramNameIndexed(0, 1, expected);
    EXPECT_STREQ(name->getText(), expected) << "the name field follows";
    // Held: one step now, then at 250 ms and every 100 ms.
    press(centreOf(up));
    // Time runs in steps of 10 ms up to 460, with an idle after each. The press steps at 0, and
    // the repeats come at 250, 350 and 450, which makes four steps, from program 1 to 5.
    for (int t = 0; t <= 460; t += 10) {
        now = 5000 + t;
        frame->idle();
    }
    release(centreOf(up));
    // Must be undone before the test ends, because the clock refers to a local variable.
    CVSTGUITimer::setClock(nullptr);
    EXPECT_EQ(zarvo->getProgram(), 1 + 4);
    click(down);
    EXPECT_EQ(zarvo->getProgram(), 4);
}

TEST_F(PanelFixture, TheDisplayFieldsFollowTheControlUnderTheMouse) {
    CControl* wave = controlFor("Osc 1 Wave");
    showPageOf(wave);
    // A drag with no button is a plain mouse move, which is enough to make the fields follow.
    drag(centreOf(wave), 0);
    frame->redrawAll();
    auto text = [&](int32_t id) {
        return std::string(dynamic_cast<CTextEdit*>(editor->getViewsByTag().find(id)->second)->getText());
    };
    char value[256] = {};
    zarvo->getParameterDisplayText(PartRow::Osc1Wave, wave->getValue(), value);
    EXPECT_EQ(text(InternalId::DisplayParameter), "Osc 1 Wave");
    // The field after the parameter's name shows the value, in the same text the display function
    // gives.
    EXPECT_EQ(text(InternalId::DisplayParameter + 1), value);
    EXPECT_EQ(text(InternalId::DisplayController), "33");
    // The page tabs are internal: the fields go blank over them.
    drag(centreOf(radio(kPage, 1)), 0);
    frame->redrawAll();
    // A blank field holds a single space, not an empty string.
    EXPECT_EQ(text(InternalId::DisplayParameter), " ");
}

TEST_F(PanelFixture, TheAboutPanelOpensAndAClickOutsideClosesIt) {
    // The panel is a direct child of the frame, so one pass over the children finds it, or gives
    // null.
    auto* splash = [&]() -> CSplashContainer* {
        for (CView* child : frame->getChildren())
            if (auto* s = dynamic_cast<CSplashContainer*>(child)) return s;
        return nullptr;
    }();
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(splash->isVisible());
    click(radio(kAboutBox, 1));
    EXPECT_TRUE(splash->isVisible());
    // The last child lies on top, so the open panel must have been moved to the end of the list.
    EXPECT_EQ(frame->getChildren().back(), splash) << "above the pages";
    // A click on a knob outside the panel only closes it.
    CControl* volume = controlFor("Part Volume");
    const float before = volume->getValue();
    // Only a press is sent: the panel must close on the press itself, without waiting for the
    // release.
    press(centreOf(volume));
    EXPECT_FALSE(splash->isVisible());
    // The parameter goes back to 0 along with the panel, so the two agree about its being closed.
    EXPECT_EQ(zarvo->getParameterPlain(0, kAboutBox), 0.0f);
    // The press was used up by closing the panel and did not reach the knob under it.
    EXPECT_EQ(volume->getValue(), before);
}

TEST_F(PanelFixture, AnEffectTypeShowsItsOwnControls) {
    CControl* fxType = controlFor("FX1 Type");
    showPageOf(fxType);
    for (int32_t type = 0; type < 6; ++type) {
        zarvo->setParameterPlain(0, PartRow::FX1Type, float(type));
        int shown = 0;
        for (const auto& [tag, view] : editor->getViewsByTag()) {
            auto* v = dynamic_cast<CVisibler*>(view);
            // Each type's controls sit in a container with a CVisibler on this parameter, whose
            // maximum is the type it stands for. The container's visibility is what is checked.
            if (!v || tag != PartRow::FX1Type) continue;
            const bool visible = v->getParentView()->isVisible();
            EXPECT_EQ(visible, v->getMax() == float(type));
            shown += visible;
        }
        // The loop would also pass if no container stood for this type, so exactly one shown is
        // required.
        EXPECT_EQ(shown, 1) << type;
    }
    // Reverb: its size knob is the slot's first row.
    zarvo->setParameterPlain(0, PartRow::FX1Type, 5);
    std::vector<std::pair<CControl*, CRect>> controls;
    // Starting at the frame, this lists only what is visible now, so the size knob must be on the
    // page shown and in the container shown.
    shownControls(frame, controls);
    bool sizeShown = false;
    for (auto& [control, rect] : controls) sizeShown |= control->getTag() == PartRow::FX1Mix + 1;
    EXPECT_TRUE(sizeShown);
}

TEST_F(PanelFixture, TheProgramNameAndCategoryAreEditedInTheHeader) {
    auto* name = dynamic_cast<CNameEdit*>(editor->getViewsByTag().find(InternalId::ProgramName)->second);
    ASSERT_NE(name, nullptr);
    // One click opens the name's edit box, whereas the value field above is opened with a double
    // click.
    click(name);
    ASSERT_TRUE(name->isEditBoxOpen());
    key(VKEY_HOME);
    // Clears the old name from the front, with more deletes than the names given in SetUp() have
    // characters.
    for (int i = 0; i < 40; ++i) key(VKEY_DELETE);
    for (char c : std::string("Night Pad")) key(0, c);
    key(VKEY_RETURN);
    char text[64] = {};
    zarvo->getProgramName(text);
    EXPECT_STREQ(text, "Night Pad");
    auto* category = dynamic_cast<CMenu*>(editor->getViewsByTag().find(InternalId::CategoryList)->second);
    ASSERT_NE(category, nullptr);
    // Entry 1 must exist, as the handler chooses it and its title is read at the end.
    ASSERT_GT(category->getNbEntries(), 1);
    COptionMenu::setPopupHandler([](COptionMenu* menu, COptionMenu*& used, int32_t& index) {
        used = menu;
        index = 1;
        return true;
    });
    click(category);
    COptionMenu::setPopupHandler(nullptr);
    char chosen[8] = {};
    // Reads back the category of the current program, which the menu choice must have changed to
    // the title of the entry taken.
    zarvo->getProgramCategory(zarvo->getProgram(), chosen);
    EXPECT_STREQ(category->getEntry(1)->getTitle(), chosen);
}

}  // namespace
