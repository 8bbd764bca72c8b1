// The scope view: a place in the panel that draws nothing, a sample buffer that keeps its
// length, and its link with the engine's scope.
#include <gtest/gtest.h>

#include "CurveViewFixture.h"
#include "RecordingDrawContext.h"
#include "editor/curves/CScopeView.h"

namespace {

using namespace VSTGUI;

TEST(ScopeView, CopiesAsManySamplesAsBothBuffersHoldAndDrawsNothing) {
    CScopeView view;
    EXPECT_EQ(view.getViewSize(), CRect(0, 0, 16, 16));
    Buffer source;
    source.resize(4);
    for (int i = 0; i < 4; ++i) *source.at(i) = float(i + 1);
    view.setSamples(source);
    EXPECT_EQ(view.getSamples().size(), 0) << "a fresh view copies nothing";
    view.getSamples().resize(6);
    view.setSamples(source);
    EXPECT_EQ(view.getSamples().size(), 6);
    EXPECT_EQ(*view.getSamples().at(3), 4.0f);
    EXPECT_EQ(*view.getSamples().at(4), 0.0f);
    source.resize(2);
    *source.at(0) = 9;
    view.setSamples(source);
    EXPECT_EQ(*view.getSamples().at(0), 9.0f);
    EXPECT_EQ(*view.getSamples().at(2), 3.0f) << "beyond the shorter buffer nothing changes";
    RecordingDrawContext context;
    view.setTransparency(false);
    view.draw(&context);
    EXPECT_TRUE(context.shapes.empty());
}

TEST(ScopeView, ItsScopeCapturesForItUntilTheViewGoes) {
    Scope scope;
    std::vector<float> block(Scope::kLength + 64, 0.5f);
    const float* channels[1] = {block.data()};
    {
        CScopeView view;
        view.setProducer(&scope);
        auto* copy = static_cast<CScopeView*>(view.newCopy());
        EXPECT_EQ(copy->getProducer(), &scope);
        copy->forget();  // the copy leaves the link alone
        scope.capture(channels, static_cast<int64_t>(block.size()));
        EXPECT_NE(scope.state(), Scope::kCapturing) << "handed over and never held up";
    }
    // The view is gone: the scope captures on without it.
    scope.capture(channels, static_cast<int64_t>(block.size()));
    SUCCEED();
}

class ScopeInEditor : public CurveViewFixture {};

TEST_F(ScopeInEditor, TheLayoutPlacesItWithItsIndex) {
    auto* view = place<CScopeView>("<CScopeView Size=\"5 6 70 40\" Index=\"3\"/>");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getTag(), 3);
    EXPECT_EQ(view->getViewSize(), CRect(5, 6, 75, 46));
    frame->redrawAll();
}

}  // namespace
