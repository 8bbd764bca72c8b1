// A font drawn from an image: glyphs for the codes 32 to 127 in lines, each line a marker row
// (one marker pixel where each glyph ends: green above 239, red and blue below 15, opaque)
// followed by the glyph rows and one spare row. The scan finds the glyph boxes from the
// markers; without markers the image is a vertical strip of 96 glyphs. Texts with bytes of 128
// and above are drawn entirely with a fallback font.
#pragma once

#include <vector>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cfont.h"

namespace VSTGUI {
class CFrame;
}

class CBitmapFont : public VSTGUI::CBitmap {
public:
    // UI thread. The PNG resource of that name or number.
    explicit CBitmapFont(const VSTGUI::CResourceDescription& description);
    ~CBitmapFont() override;

    // Keeps the font (a reference is taken; null allowed) and the colour for non-ASCII text.
    virtual void setFallbackFont(VSTGUI::CFontRef font, const VSTGUI::CColor& color);
    // Pixels the text takes; control bytes and bytes above 127 add nothing once scanned.
    virtual VSTGUI::CCoord getStringWidth(const char* text);
    // horizontal: 1 centre, 2 right, else left; vertical: 32 top, 64 bottom, else middle.
    virtual void drawString(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const char* text,
                            int32_t horizontal, int32_t vertical);
    // Finds the glyph boxes from the image's own pixels (the frame is not needed).
    virtual void scanGlyphs(VSTGUI::CFrame* frame);
    // Searches rows from point (its column first, then whole rows) for a marker pixel; true and
    // the point moved there when one is found.
    virtual bool findMarker(VSTGUI::CPoint& point, int32_t rows);
    // The image's pixel at the whole-number position; opaque black when it cannot be read.
    virtual VSTGUI::CColor getPixel(const VSTGUI::CPoint& point);

    int32_t getFirstCharacter() const { return firstCharacter_; }
    int32_t getGlyphCount() const { return glyphCount_; }
    int32_t getGlyphHeight() const { return glyphHeight_; }
    const std::vector<VSTGUI::CRect>& getGlyphBoxes() const { return glyphBoxes_; }
    VSTGUI::CFontRef getFallbackFont() const { return fallbackFont_; }
    const VSTGUI::CColor& getFallbackColor() const { return fallbackColor_; }

    static bool isMarker(const VSTGUI::CColor& color) {
        return color.green > 239 && color.red < 15 && color.blue < 15 && color.alpha == 255;
    }

private:
    int32_t firstCharacter_ = 32;
    int32_t glyphCount_ = 96;
    int32_t glyphHeight_ = 0;
    std::vector<VSTGUI::CRect> glyphBoxes_;
    VSTGUI::CFontRef fallbackFont_ = nullptr;
    VSTGUI::CColor fallbackColor_{255, 255, 255, 255};
};
