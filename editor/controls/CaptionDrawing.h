// What the editor's menus, text fields and buttons share when they draw: the background (a
// bitmap, or the back colour with a frame or a bevel) and a caption inside an inset, drawn with
// a bitmap font when one is set and with the platform font otherwise.
#pragma once

#include "platform/vstgui/cdrawcontext.h"

class CBitmapFont;

struct CaptionLook {
    VSTGUI::CRect inset;  // left, top, right, bottom margins
    CBitmapFont* bitmapFont = nullptr;
    int32_t horizontal = 0;  // 0 left, 1 centre, 2 right
    int32_t vertical = 0;    // 0 middle, 32 top, 64 bottom (bitmap fonts)
    int32_t style = 0;       // the kit's style bits
    VSTGUI::CFontRef font = nullptr;
    VSTGUI::CColor fontColour;
    VSTGUI::CColor shadowColour;
    VSTGUI::CColor backColour;
    VSTGUI::CColor frameColour;
    bool transparent = true;
};

// UI thread. The bitmap (fully opaque, at offset) or, for an opaque view, the back colour with a
// frame unless a 3D or no-frame style says otherwise; then the 3D bevel.
void drawCaptionBack(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, VSTGUI::CBitmap* bitmap,
                     const VSTGUI::CPoint& offset, const CaptionLook& look);
// UI thread. The caption inside the inset, clipped to it; nothing with the no-text style.
void drawCaptionText(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, const char* text,
                     const CaptionLook& look);
