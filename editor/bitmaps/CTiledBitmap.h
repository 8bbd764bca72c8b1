// An image of the layout that can also cover a rectangle larger than itself: with tiling on,
// the image is cut into nine parts by four margins; corners are drawn once, edges repeat along
// their side and the centre in both directions, never scaled.
#pragma once

#include "platform/vstgui/cbitmap.h"

class CTiledBitmap : public VSTGUI::CBitmap {
public:
    // UI thread. The PNG resource of that name or number.
    explicit CTiledBitmap(const VSTGUI::CResourceDescription& description);

    // The opacity 0..1 becomes a whole number 0..255 for drawBitmap.
    void draw(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const VSTGUI::CPoint& offset = VSTGUI::CPoint(),
              float alpha = 1.0f) override;

    virtual void setTile(bool state) { tile_ = state; }
    virtual bool isTile() const { return tile_; }
    // Margins: left, top, right and bottom widths in pixels.
    virtual void setTileRect(const VSTGUI::CRect& margins) { margins_ = margins; }
    virtual const VSTGUI::CRect& getTileRect() const { return margins_; }
    // Nine parts with tiling on, else the plain image at the offset; opacity 0..255.
    virtual void drawBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const VSTGUI::CPoint& offset,
                            int32_t opacity);
    virtual void drawNineParts(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int32_t opacity);
    // Top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
    virtual void calcNineParts(const VSTGUI::CRect& bounds, const VSTGUI::CRect& margins, VSTGUI::CRect parts[9]) const;
    // The source part repeated over the destination from its top-left corner, cut at its edges.
    virtual void drawTiledPart(VSTGUI::CDrawContext* context, const VSTGUI::CRect& source, const VSTGUI::CRect& dest,
                               int32_t opacity);

private:
    bool tile_ = false;
    VSTGUI::CRect margins_;
};
