// The editor's buttons. CMaskedButton toggles between its minimum and maximum, shows a pressed
// image while held and draws a caption (its on or off text, else the text of its value).
// CRadioButton sets its parameter to its own value ("OnValue"); CSpinButton steps the value
// while held, repeating after 250 ms and then every 100 ms; CURLButton opens a web link.
// CMovieButtonBC is a plain 0/1 toggle without caption.
#pragma once

#include <string>

#include "editor/controls/CaptionDrawing.h"
#include "platform/vstgui/cbuttons.h"

class CBitmapFont;

namespace VSTGUI {
class CVSTGUITimer;
}

class CMaskedButton : public VSTGUI::CMovieButton {
public:
    using ValueToTextFunction = void (*)(float value, char* text);
    using ValueToTextCallback = void (*)(float value, char* text, void* user);
    static constexpr int32_t kTextBufferSize = 256;

    // UI thread. The kit movie button's arguments; one image is as high as the view.
    CMaskedButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
                  VSTGUI::CBitmap* background, const VSTGUI::CPoint& offset = VSTGUI::CPoint());
    CMaskedButton(const CMaskedButton& other);
    ~CMaskedButton() override;

    bool isTypeOf(const char* name) const override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool hitTest(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons = -1) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Up sets the maximum, down the minimum.
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    // Up and right set the maximum, down and left the minimum.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    VSTGUI::CView* newCopy() const override { return new CMaskedButton(*this); }

    virtual void setOffText(const char* text);
    const std::string& getOffText() const { return offText_; }
    virtual void setOnText(const char* text);
    const std::string& getOnText() const { return onText_; }
    virtual void setTextInset(const VSTGUI::CRect& margins);
    const VSTGUI::CRect& getTextInset() const { return inset_; }
    virtual void setTextInsetTopLeft(const VSTGUI::CPoint& point);
    VSTGUI::CPoint getTextInsetTopLeft() const { return VSTGUI::CPoint(inset_.left, inset_.top); }
    virtual void setTextInsetBottomRight(const VSTGUI::CPoint& point);
    VSTGUI::CPoint getTextInsetBottomRight() const { return VSTGUI::CPoint(inset_.right, inset_.bottom); }
    virtual void setBitmapFont(CBitmapFont* font);
    CBitmapFont* getBitmapFont() const { return bitmapFont_; }
    virtual void setClickedBitmap(VSTGUI::CBitmap* bitmap);
    VSTGUI::CBitmap* getClickedBitmap() const { return clicked_; }
    virtual void setFont(VSTGUI::CFontRef font);
    VSTGUI::CFontRef getFont() const { return font_; }
    virtual void setFontColor(const VSTGUI::CColor& colour);
    const VSTGUI::CColor& getFontColor() const { return fontColour_; }
    virtual void setBackColor(const VSTGUI::CColor& colour);
    const VSTGUI::CColor& getBackColor() const { return backColour_; }
    virtual void setFrameColor(const VSTGUI::CColor& colour);
    const VSTGUI::CColor& getFrameColor() const { return frameColour_; }
    virtual void setShadowColor(const VSTGUI::CColor& colour);
    const VSTGUI::CColor& getShadowColor() const { return shadowColour_; }
    virtual void setHoriAlign(int32_t align);
    int32_t getHoriAlign() const { return horizontal_; }
    virtual void setVertAlign(int32_t align);
    int32_t getVertAlign() const { return vertical_; }
    virtual void setStyle(int32_t style);
    int32_t getStyle() const { return style_; }
    virtual void setValueToTextCallback(ValueToTextCallback callback, void* user);
    virtual void setValueToTextFunction(ValueToTextFunction function) { valueToTextFunction_ = function; }
    virtual void setUserData(void* data) { userData_ = data; }
    bool isPressedInside() const { return pressedInside_; }
    // The caption the button shows for its value now.
    std::string caption();
    virtual void drawText(VSTGUI::CDrawContext* context, const char* text);

protected:
    // Sets the value as one edit the listener hears of, when it changes.
    void setValueAsEdit(float value);
    void drawWithValue(VSTGUI::CDrawContext* context, float shown);

    ValueToTextFunction valueToTextFunction_ = nullptr;
    ValueToTextCallback valueToTextCallback_ = nullptr;
    void* userData_ = nullptr;
    void* callbackUser_ = nullptr;
    std::string offText_;
    std::string onText_;
    VSTGUI::CBitmap* clicked_ = nullptr;
    VSTGUI::CRect inset_;
    CBitmapFont* bitmapFont_ = nullptr;
    int32_t horizontal_ = 1;
    int32_t vertical_ = 0;
    int32_t style_ = VSTGUI::kNoFrame;
    VSTGUI::CFontRef font_ = nullptr;
    VSTGUI::CColor fontColour_{0, 0, 0, 255};
    VSTGUI::CColor backColour_{127, 127, 127, 255};
    VSTGUI::CColor frameColour_{0, 0, 0, 255};
    VSTGUI::CColor shadowColour_{127, 127, 127, 255};
    bool pressedInside_ = false;
    bool pressed_ = false;
};

class CRadioButton : public CMaskedButton {
public:
    using CMaskedButton::CMaskedButton;

    bool isTypeOf(const char* name) const override;
    // On while the value equals the maximum (the button's own value).
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    // Radio buttons on one parameter each compare its value with their own: no range limit.
    void setValue(float value) override { value_ = value; }
    void bounceValue() override {}
    VSTGUI::CView* newCopy() const override { return new CRadioButton(*this); }
};

class CSpinButton : public CMaskedButton {
public:
    static constexpr int32_t kFirstRepeatMs = 250;
    static constexpr int32_t kRepeatMs = 100;

    using CMaskedButton::CMaskedButton;
    CSpinButton(const CSpinButton& other);
    ~CSpinButton() override;

    bool isTypeOf(const char* name) const override;
    // "timer fired": another step while the left button is down.
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const VSTGUI::CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    VSTGUI::CView* newCopy() const override { return new CSpinButton(*this); }

    virtual void setStep(float step) { step_ = step; }
    float getStep() const { return step_; }
    virtual void setShiftFactor(float factor) { shiftFactor_ = factor; }
    float getShiftFactor() const { return shiftFactor_; }
    // One step of the current press; nothing at the end of the range.
    virtual void stepValue();
    bool isRepeating() const { return timer_ != nullptr; }

private:
    void releaseTimer();

    float step_ = 1.0f;
    float shiftFactor_ = 1.5f;
    VSTGUI::CVSTGUITimer* timer_ = nullptr;
    bool spinning_ = false;
    float running_ = 0;
    float increment_ = 0;
};

class CURLButton : public CMaskedButton {
public:
    using CMaskedButton::CMaskedButton;

    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CView* newCopy() const override { return new CURLButton(*this); }

    virtual void setLink(const char* link) { link_ = link ? link : ""; }
    const std::string& getLink() const { return link_; }
    // Only http and https links open, in the desktop's browser (never through a shell).
    virtual bool openLink();

private:
    std::string link_;
};

class CMovieButtonBC : public VSTGUI::CMovieButton {
public:
    using VSTGUI::CMovieButton::CMovieButton;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CView* newCopy() const override { return new CMovieButtonBC(*this); }

private:
    bool pressed_ = false;
};
