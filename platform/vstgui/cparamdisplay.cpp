/*
 * Draws a control's value as text over a background. draw() gets the string from valueText(), then
 * calls drawBack() and drawText(), and clears the dirty flag last. drawText() hands non-empty text
 * to drawPlatformText(), so the background, the style check and the text output can be overridden
 * separately. The display holds one reference to its font, which setFont() swaps and the
 * destructor gives up.
 */
#include "platform/vstgui/cparamdisplay.h"

#include <cstdio>
#include <cstring>

#include "platform/vstgui/cbitmap.h"

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, int32_t style)
    : CControl(size, nullptr, 0, background), style_(style) {
    setFont(kNormalFont);
    wantsFocus_ = false;
}

// The font is left out of the initialiser list so that font_ is still null when setFont() runs; a
// copied pointer would make setFont() forget a reference this object never took.
CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      valueToString_(other.valueToString_),
      valueToStringUserData_(other.valueToStringUserData_),
      fontColor_(other.fontColor_),
      backColor_(other.backColor_),
      frameColor_(other.frameColor_),
      shadowColor_(other.shadowColor_),
      horiTxtAlign_(other.horiTxtAlign_),
      style_(other.style_),
      antialias_(other.antialias_),
      textInset_(other.textInset_) {
    setFont(other.font_);
}

CParamDisplay::~CParamDisplay() {
    if (font_) font_->forget();
}

void CParamDisplay::setFont(CFontRef font) {
    if (!font) return;
    // Taking the new reference first keeps the font alive when the same one is set again.
    font->remember();
    if (font_) font_->forget();
    font_ = font;
    setDirty();
}

void CParamDisplay::setValueToStringProc(CParamDisplayValueToStringProc proc, void* userData) {
    valueToString_ = proc;
    valueToStringUserData_ = userData;
}

void CParamDisplay::valueText(char (&text)[256]) const {
    std::memset(text, 0, sizeof text);
    if (valueToString_) {
        if (!valueToString_(value_, text, valueToStringUserData_)) text[0] = 0;
        // Ends the text inside the buffer even if the function filled all 256 bytes.
        text[255] = 0;
    } else {
        std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(value_));
    }
}

void CParamDisplay::draw(CDrawContext* context) {
    char text[256];
    valueText(text);
    drawBack(context);
    drawText(context, text);
    setDirty(false);
}

void CParamDisplay::drawBack(CDrawContext* context, CBitmap* newBack) {
    CBitmap* back = newBack ? newBack : background_;
    if (back) {
        back->draw(context, size_, backOffset_);
    } else if (!transparent_) {
        context->setFillColor(backColor_);
        context->drawRect(size_, kDrawFilled);
        if (!(style_ & (k3DIn | k3DOut | kNoFrame))) {
            context->setLineWidth(1);
            context->setFrameColor(frameColor_);
            context->drawRect(size_, kDrawStroked);
        }
    }
    // The bevel is drawn over bitmaps and on transparent displays too. For size_ (0, 0, 100, 20),
    // r becomes (0, 1, 99, 19). k3DIn puts the back colour on the left and top edges and the frame
    // colour on the other two; k3DOut swaps them.
    if (style_ & (k3DIn | k3DOut)) {
        // Light on one side, dark on the other: the top edge one pixel in, the right one pixel left.
        CRect r(size_);
        r.right -= 1;
        r.top += 1;
        r.bottom -= 1;
        context->setLineWidth(1);
        context->setFrameColor((style_ & k3DIn) ? backColor_ : frameColor_);
        context->moveTo(CPoint(r.left, r.bottom));
        context->lineTo(CPoint(r.left, r.top));
        context->lineTo(CPoint(r.right, r.top));
        context->setFrameColor((style_ & k3DIn) ? frameColor_ : backColor_);
        context->moveTo(CPoint(r.right, r.top));
        context->lineTo(CPoint(r.right, r.bottom));
        context->lineTo(CPoint(r.left, r.bottom));
    }
}

void CParamDisplay::drawText(CDrawContext* context, const char* utf8) {
    if (!(style_ & kNoTextStyle) && utf8 && *utf8) drawPlatformText(context, utf8);
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const char* utf8) {
    CRect textRect(size_);
    textRect.inset(textInset_.x, textInset_.y);
    context->setFont(font_);
    // The shadow goes first so that the text covers it.
    if (style_ & kShadowText) {
        CRect shadow(textRect);
        shadow.offset(1, 1);
        context->setFontColor(shadowColor_);
        context->drawString(utf8, shadow, horiTxtAlign_, antialias_);
    }
    context->setFontColor(fontColor_);
    context->drawString(utf8, textRect, horiTxtAlign_, antialias_);
}

bool CParamDisplay::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CParamDisplay") == 0) || CControl::isTypeOf(name);
}

}  // namespace VSTGUI
