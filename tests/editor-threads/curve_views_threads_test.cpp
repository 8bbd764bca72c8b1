// The panel's curve views under automation from another thread: their values follow at the
// editor's idle, on the user-interface thread only, while they are drawn.
#include <atomic>
#include <thread>

#include "CurveViewFixture.h"
#include "editor/curves/CEnvelope.h"
#include "editor/curves/CShapeDisplay.h"
#include "editor/curves/CStepSequencer.h"

namespace {

using namespace VSTGUI;

template <typename T>
T* firstView(CEditor* editor, int32_t tag) {
    for (auto& [key, view] : editor->getViewsByTag())
        if (auto* found = dynamic_cast<T*>(view); found && found->hasTag(tag)) return found;
    return nullptr;
}

// The curves are the plug-in's own, computed at every draw from values the other thread writes.
TEST_F(CurveViewFixture, CurveViewsFollowAutomationFromAnotherThreadAtTheNextIdle) {
    const int32_t wave = zarvo->findIndexByName(-1, "Osc 1 Wave");
    const int32_t attack = zarvo->findIndexByName(-1, "AE Attack");
    const int32_t step = zarvo->findIndexByName(-1, "LFO3 Step 5");
    auto* display = firstView<CShapeDisplay>(editor, wave);
    auto* envelope = firstView<CEnvelope>(editor, attack);
    auto* steps = firstView<CStepSequencer>(editor, step);
    ASSERT_TRUE(display && envelope && steps);
    CView* const curves[] = {display, envelope, steps};
    for (CView* view : curves) showPageOf(view);
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (int i = 0; !stop.load(); ++i)
            for (int32_t index : {wave, attack, step}) zarvo->setParameter(index, float(i % 128) / 127.0f);
    });
    // The curve views draw again each round while the values change: their own part of the
    // frame, as a whole panel per round made this case take minutes under Wine.
    for (int i = 0; i < 150; ++i) {
        editor->idle();
        for (CView* view : curves) frame->invalidRect(inFrame(view, view->getViewSize()));
        frame->updateNow();
    }
    stop = true;
    automation.join();
    editor->idle();
    EXPECT_EQ(display->getValueForTag(wave), zarvo->getParameterPlain(0, wave));
    EXPECT_EQ(envelope->getValueForTag(attack), zarvo->getParameterPlain(0, attack));
    EXPECT_EQ(steps->getValueForTag(step), zarvo->getParameterPlain(0, step));
}

}  // namespace
