/*
 * Paints the two layers of a caption view from one CaptionLook: drawCaptionBack lays down the
 * bitmap or colour and the edges, and drawCaptionText puts the text over it. Both work inside the
 * given size, and the text part restores the clip it found.
 */
#include "editor/controls/CaptionDrawing.h"

#include "editor/bitmaps/CBitmapFont.h"
#include "platform/vstgui/cbitmap.h"

using namespace VSTGUI;

void drawCaptionBack(CDrawContext* context, const CRect& size, CBitmap* bitmap, const CPoint& offset,
                     const CaptionLook& look) {
    if (!context) return;
    if (bitmap) {
        bitmap->draw(context, size, offset, 1.0f);
    } else if (!look.transparent) {
        context->setFillColor(look.backColour);
        context->drawRect(size, kDrawFilled);
        // A 3D style draws its own edges below, so the plain frame is left out for it as well as
        // for kNoFrame.
        if (!(look.style & (k3DIn | k3DOut | kNoFrame))) {
            context->setLineWidth(1);
            context->setFrameColor(look.frameColour);
            context->drawRect(size, kDrawStroked);
        }
    }
    if (look.style & (k3DIn | k3DOut)) {
        CRect r(size);
        r.right -= 1;
        r.top += 1;
        r.bottom -= 1;
        context->setLineWidth(1);
        // k3DIn gives the left and top edges the back colour and the right and bottom edges the
        // frame colour; k3DOut swaps them. With both bits set, k3DIn decides.
        context->setFrameColor((look.style & k3DIn) ? look.backColour : look.frameColour);
        context->moveTo(CPoint(r.left, r.bottom));
        context->lineTo(CPoint(r.left, r.top));
        context->lineTo(CPoint(r.right, r.top));
        context->setFrameColor((look.style & k3DIn) ? look.frameColour : look.backColour);
        context->moveTo(CPoint(r.right, r.top));
        context->lineTo(CPoint(r.right, r.bottom));
        context->lineTo(CPoint(r.left, r.bottom));
    }
}

void drawCaptionText(CDrawContext* context, const CRect& size, const char* text, const CaptionLook& look) {
    if (!context || (look.style & kNoTextStyle) || !text || !*text) return;
    // A size of 0, 0, 100, 20 with margins 4, 2, 4, 2 leaves 4, 2, 96, 18. Margins that use up the
    // size leave an empty rectangle and no text.
    CRect textRect(size.left + look.inset.left, size.top + look.inset.top, size.right - look.inset.right,
                   size.bottom - look.inset.bottom);
    if (textRect.isEmpty()) return;
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(textRect);
    // Intersecting with the old clip keeps the text out of areas the caller had already excluded.
    clip.bound(oldClip);
    context->setClipRect(clip);
    if (look.bitmapFont) {
        look.bitmapFont->drawString(context, textRect, text, look.horizontal, look.vertical);
    } else {
        const auto align = look.horizontal == 1 ? kCenterText : look.horizontal == 2 ? kRightText : kLeftText;
        if (look.font) context->setFont(look.font);
        // The shadow is drawn first, one pixel right and down, so the text covers it.
        if (look.style & kShadowText) {
            CRect shadow(textRect);
            shadow.offset(1, 1);
            context->setFontColor(look.shadowColour);
            context->drawString(text, shadow, align, true);
        }
        context->setFontColor(look.fontColour);
        context->drawString(text, textRect, align, true);
    }
    context->setClipRect(oldClip);
}
