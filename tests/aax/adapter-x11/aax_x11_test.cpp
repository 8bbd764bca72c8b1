#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AdapterFixture.h"
#include "PrivateXServer.h"

using namespace fakeaax;

namespace {

// The host's window for the plug-in: a top-level X11 window on the test's display.
struct X11Window : testing::Test {
    void SetUp() override {
        if (!server.display()) {
            if (std::getenv("ZARVO_REQUIRE_X11")) FAIL() << "no X display and no Xvfb";
            GTEST_SKIP() << "no X display (install the xvfb package)";
        }
        Display* d = server.display();
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 700, 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
        view.window = reinterpret_cast<void*>(uintptr_t(window));
    }
    void TearDown() override {
        if (server.display() && window) {
            XDestroyWindow(server.display(), window);
            XSync(server.display(), False);
        }
    }
    // The windows the plug-in made inside the host's window, with their sizes.
    std::vector<std::pair<unsigned, unsigned>> children() {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<std::pair<unsigned, unsigned>> sizes;
        XSync(server.display(), False);
        if (!XQueryTree(server.display(), window, &root, &parent, &list, &count)) return sizes;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(server.display(), list[i], &attributes)) sizes.emplace_back(attributes.width, attributes.height);
        }
        if (list) XFree(list);
        return sizes;
    }
    bool windowExists() {
        XWindowAttributes attributes;
        return XGetWindowAttributes(server.display(), window, &attributes) != 0;
    }

    PrivateXServer& server = PrivateXServer::shared();
    Window window = 0;
    FakeViewContainer view;
};

TEST_F(X11Window, ThePluginsEditorOpensInTheHostsWindow) {
    TestSynthBundle synth(synthConfig(2, 4));
    AaxInstance instance(synth.bundle.effect());
    AAX_IEffectGUI* gui = instance.createGui();
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    EXPECT_EQ(synth.log().editorWindow, intptr_t(window));
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    EXPECT_EQ(synth.log().editorCloses, 1);
}

TEST_F(X11Window, ZarvosEditorLivesInTheHostsWindowUntilItCloses) {
    ZarvoEditorView zarvo;
    const AAX_Point size = zarvo.open(view);
    AAX_IEffectGUI* gui = zarvo.gui;
    ASSERT_NE(gui, nullptr);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(gui->TimerWakeup(), 0);
        XSync(server.display(), False);
    }
    // Zarvo's panel is a window of its own inside the host's, of the size the host was told.
    const auto inside = children();
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(float(inside[0].first), size.horz);
    EXPECT_EQ(float(inside[0].second), size.vert);
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(windowExists());  // the editor took its own window away, never the host's
    // Opened a second time on the same window after closing.
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    for (int i = 0; i < 5; ++i) gui->TimerWakeup();
    EXPECT_EQ(children().size(), 1u);
    zarvo.instance->releaseGui();
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(windowExists());
}

}  // namespace
