// The adapter's editor in a real Win32 window (Windows only; the X11 suite holds Linux's): Zarvo's
// panel opens as a child of the host's window, of the size the host was told, and goes with it,
// never taking the host's window along.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AdapterFixture.h"

using namespace fakeaax;

namespace {

struct Win32Window : testing::Test {
    void SetUp() override {
        window = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << "no windows here (Wine shows them on an X display)";
        view.window = window;
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
    }
    // The host's loop.
    static void pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The sizes of the windows the plug-in made inside the host's window.
    std::vector<std::pair<long, long>> children() {
        std::vector<std::pair<long, long>> sizes;
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT area;
            if (GetClientRect(child, &area)) sizes.emplace_back(area.right - area.left, area.bottom - area.top);
        }
        return sizes;
    }

    HWND window = nullptr;
    FakeViewContainer view;
};

TEST_F(Win32Window, ZarvosEditorLivesInTheHostsWindowUntilItCloses) {
    ZarvoEditorView zarvo;
    const AAX_Point size = zarvo.open(view);
    AAX_IEffectGUI* gui = zarvo.gui;
    ASSERT_NE(gui, nullptr);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(gui->TimerWakeup(), 0);
        pump();
    }
    const auto inside = children();
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(float(inside[0].first), size.horz);
    EXPECT_EQ(float(inside[0].second), size.vert);
    EXPECT_EQ(gui->SetViewContainer(nullptr), 0);
    pump();
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(IsWindow(window));
    // Opened a second time on the same window after closing.
    ASSERT_EQ(gui->SetViewContainer(&view), 0);
    for (int i = 0; i < 3; ++i) {
        gui->TimerWakeup();
        pump();
    }
    EXPECT_EQ(children().size(), 1u);
    zarvo.instance->releaseGui();
    pump();
    EXPECT_TRUE(children().empty());
    EXPECT_TRUE(IsWindow(window));
}

}  // namespace

#endif
