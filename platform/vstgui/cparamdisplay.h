// A control that shows its value as text: a background (bitmap or colour with a frame or a
// bevel) and the text in the font colour, optionally with a shadow. The text comes from a
// value-to-string function, or "%2.2f" of the value.
#pragma once

#include "platform/vstgui/ccontrol.h"
#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

// Writes the text of a value (UTF-8, 256 bytes with the terminator); false leaves it empty.
using CParamDisplayValueToStringProc = bool (*)(float value, char utf8String[256], void* userData);

class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    CParamDisplay(const CParamDisplay& other);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    virtual void setFont(CFontRef font);
    CFontRef getFont() const { return font_; }
    virtual void setFontColor(const CColor& color) { fontColor_ = color; setDirty(); }
    const CColor& getFontColor() const { return fontColor_; }
    virtual void setBackColor(const CColor& color) { backColor_ = color; setDirty(); }
    const CColor& getBackColor() const { return backColor_; }
    virtual void setFrameColor(const CColor& color) { frameColor_ = color; setDirty(); }
    const CColor& getFrameColor() const { return frameColor_; }
    virtual void setShadowColor(const CColor& color) { shadowColor_ = color; setDirty(); }
    const CColor& getShadowColor() const { return shadowColor_; }
    // kLeftText, kCenterText or kRightText.
    virtual void setHoriAlign(CHoriTxtAlign align) { horiTxtAlign_ = align; setDirty(); }
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign_; }
    virtual void setStyle(int32_t style) { style_ = style; setDirty(); }
    int32_t getStyle() const { return style_; }
    virtual void setValueToStringProc(CParamDisplayValueToStringProc proc, void* userData = nullptr);
    virtual void setAntialias(bool state) { antialias_ = state; }
    bool getAntialias() const { return antialias_; }
    // Margins between the view's edges and the text.
    virtual void setTextInset(const CPoint& inset) { textInset_ = inset; }
    const CPoint& getTextInset() const { return textInset_; }

    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CParamDisplay(*this); }

protected:
    // The background bitmap, or the back colour with a frame or the bevel of the 3D styles.
    virtual void drawBack(CDrawContext* context, CBitmap* newBack = nullptr);
    // The text unless the style says no text.
    virtual void drawText(CDrawContext* context, const char* utf8);
    // The text in the font (and a shadow one pixel right and down for kShadowText).
    virtual void drawPlatformText(CDrawContext* context, const char* utf8);
    // The text of the current value.
    void valueText(char (&text)[256]) const;

    CParamDisplayValueToStringProc valueToString_ = nullptr;
    void* valueToStringUserData_ = nullptr;
    CFontRef font_ = nullptr;
    CColor fontColor_ = kWhiteCColor;
    CColor backColor_ = kBlackCColor;
    CColor frameColor_ = kBlackCColor;
    CColor shadowColor_ = kRedCColor;
    CHoriTxtAlign horiTxtAlign_ = kCenterText;
    int32_t style_ = 0;
    bool antialias_ = true;
    CPoint textInset_;
};

}  // namespace VSTGUI
