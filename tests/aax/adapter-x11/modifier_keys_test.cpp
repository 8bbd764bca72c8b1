// The mask that edit gestures carry comes from the X server's pointer and key state, as a user
// holds keys and buttons down (pressed here through the X test extension).
// GoogleTest comes first: Xlib defines None as a macro.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "PrivateXServer.h"
#include "aax/Vst2Host.h"
#include "tests/framework/RequireTools.h"

namespace {

struct Press {
    enum Kind { Key, Button } kind;
    unsigned code;  // a key symbol or a button number
};

struct HeldCase {
    const char* name;
    std::vector<Press> held;
    int32_t mask;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class ModifierKeysOnX11 : public testing::TestWithParam<HeldCase> {
protected:
    void SetUp() override {
        if (!server.display()) {
            if (std::getenv("ZARVO_REQUIRE_X11")) FAIL() << "no X display and no Xvfb";
            GTEST_SKIP() << "no X display (install the xvfb package)";
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(server.display(), &event, &error, &major, &minor))
            ZARVO_SKIP_WITHOUT_TOOL("the X server has no XTEST extension");
        setModifierKeySource(nullptr);
    }
    void set(const std::vector<Press>& presses, bool down) {
        Display* d = server.display();
        for (const Press& p : presses) {
            if (p.kind == Press::Key) XTestFakeKeyEvent(d, XKeysymToKeycode(d, p.code), down, CurrentTime);
            else XTestFakeButtonEvent(d, p.code, down, CurrentTime);
        }
        XSync(d, False);
    }

    PrivateXServer& server = PrivateXServer::shared();
};

TEST_P(ModifierKeysOnX11, AreReadFromTheServer) {
    const HeldCase& c = GetParam();
    set(c.held, true);
    const int32_t held = getModifierMask();
    set(c.held, false);
    EXPECT_EQ(held, c.mask);
    EXPECT_EQ(getModifierMask(), 4) << "released";
}

INSTANTIATE_TEST_SUITE_P(
    Held, ModifierKeysOnX11,
    testing::Values(HeldCase{"nothing", {}, 4}, HeldCase{"Shift", {{Press::Key, XK_Shift_L}}, 5},
                    HeldCase{"Control", {{Press::Key, XK_Control_L}}, 12}, HeldCase{"Alt", {{Press::Key, XK_Alt_L}}, 20},
                    HeldCase{"RightButton", {{Press::Button, 3}}, 20},
                    HeldCase{"RightButtonAndAlt", {{Press::Button, 3}, {Press::Key, XK_Alt_L}}, 20},
                    HeldCase{"ShiftAndControl", {{Press::Key, XK_Shift_L}, {Press::Key, XK_Control_L}}, 13}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
