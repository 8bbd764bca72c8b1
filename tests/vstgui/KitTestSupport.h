// Helpers for driving kit views without a window: a frame drawn into an image, a listener
// and an editor interface that record what they are told, and PNG images made on the fly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vstgui/vstgui.h"

namespace kittest {

using namespace VSTGUI;

struct RecordingListener : CControlListener {
    void valueChanged(CControl* control) override { events.push_back("changed " + std::to_string(control->getValue())); }
    int32_t controlModifierClicked(CControl*, CButtonState buttons) override {
        events.push_back("modifier " + std::to_string(buttons));
        return takeModifierClicks;
    }
    void controlBeginEdit(CControl*) override { events.push_back("begin"); }
    void controlEndEdit(CControl*) override { events.push_back("end"); }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& e : events)
            if (e.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
    std::vector<std::string> events;
    int32_t takeModifierClicks = 0;
};

struct RecordingEditor : VSTGUIEditorInterface {
    int32_t getKnobMode() const override { return knobMode; }
    void beginEdit(int32_t index) override { gestures.push_back("begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { gestures.push_back("end " + std::to_string(index)); }
    int32_t knobMode = kLinearMode;
    std::vector<std::string> gestures;
};

// A frame without a window; views added to it draw into its image.
struct HeadlessFrame {
    explicit HeadlessFrame(CCoord width = 200, CCoord height = 100) {
        frame = new CFrame(CRect(0, 0, width, height), nullptr, &editor);
        frame->setBackgroundColor(kBlackCColor);
    }
    ~HeadlessFrame() { frame->forget(); }
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    CColor pixel(int32_t x, int32_t y) {
        frame->updateNow();
        CColor c(1, 2, 3, 4);
        EXPECT_TRUE(frame->getPixel(x, y, c));
        return c;
    }
    CMouseEventResult down(CCoord x, CCoord y, CButtonState buttons = kLButton) {
        CPoint p(x, y);
        return frame->onMouseDown(p, buttons);
    }
    CMouseEventResult move(CCoord x, CCoord y, CButtonState buttons = kLButton) {
        CPoint p(x, y);
        return frame->onMouseMoved(p, buttons);
    }
    CMouseEventResult up(CCoord x, CCoord y, CButtonState buttons = kLButton) {
        CPoint p(x, y);
        return frame->onMouseUp(p, buttons);
    }
    int32_t key(unsigned char virt, int32_t character = 0, unsigned char modifier = 0) {
        VstKeyCode code{character, virt, modifier};
        return frame->onKeyDown(code);
    }

    RecordingEditor editor;
    CFrame* frame;
};

// PNG bytes of an image w x h filled with one colour, the top-left pixel in another.
inline std::vector<uint8_t> makePng(int32_t width, int32_t height, const CColor& fill,
                                    const CColor& corner = CColor(0, 0, 0, 0)) {
    CBitmap target(width, height);
    {
        COffscreenContext context(&target);
        context.setFillColor(fill);
        context.drawRect(CRect(0, 0, width, height), kDrawFilled);
        context.clearRect(CRect(0, 0, 1, 1));
        context.setFillColor(corner);
        context.drawRect(CRect(0, 0, 1, 1), kDrawFilled);
    }
    std::vector<uint8_t> png;
    EXPECT_TRUE(target.encodePng(png));
    return png;
}

}  // namespace kittest
