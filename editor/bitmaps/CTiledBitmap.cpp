/*
 * Draws an image either plainly or as nine repeated parts, depending on the tile flag. draw turns
 * the opacity into a whole number, drawBitmap picks the way, and the nine-part path cuts image and
 * target with the same margins so that parts of equal index belong together.
 */
#include "editor/bitmaps/CTiledBitmap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/vstgui/cdrawcontext.h"

using namespace VSTGUI;

CTiledBitmap::CTiledBitmap(const CResourceDescription& description) : CBitmap(description) {}

void CTiledBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
    // clamp lets NaN through, and converting that to an integer is undefined, so NaN counts as
    // opaque. An alpha of 0.5 becomes 128.
    const float a = std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f);
    drawBitmap(context, rect, offset, static_cast<int32_t>(a * 255.0f + 0.5f));
}

// The caller's opacity holds for tiled and plain drawing alike.
void CTiledBitmap::drawBitmap(CDrawContext* context, const CRect& rect, const CPoint& offset, int32_t opacity) {
    if (tile_)
        drawNineParts(context, rect, opacity);
    else
        CBitmap::draw(context, rect, offset, float(std::clamp(opacity, 0, 255)) / 255.0f);
}

void CTiledBitmap::drawNineParts(CDrawContext* context, const CRect& rect, int32_t opacity) {
    CRect sources[9], destinations[9];
    calcNineParts(CRect(0, 0, getWidth(), getHeight()), margins_, sources);
    calcNineParts(rect, margins_, destinations);
    for (int i = 0; i < 9; ++i) drawTiledPart(context, sources[i], destinations[i], opacity);
}

void CTiledBitmap::calcNineParts(const CRect& bounds, const CRect& margins, CRect parts[9]) const {
    CCoord x[4] = {bounds.left, bounds.left + margins.left, bounds.right - margins.right, bounds.right};
    CCoord y[4] = {bounds.top, bounds.top + margins.top, bounds.bottom - margins.bottom, bounds.bottom};
    // Margins wider than the bounds cross over: a width of 15 with margins of 10 and 10 gives 10
    // and 5, swapped to columns 0-5, 5-10 and 10-15.
    if (x[1] > x[2]) std::swap(x[1], x[2]);
    if (y[1] > y[2]) std::swap(y[1], y[2]);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            CRect part(x[column], y[row], x[column + 1], y[row + 1]);
            parts[row * 3 + column] = part.normalize();
        }
    }
}

void CTiledBitmap::drawTiledPart(CDrawContext* context, const CRect& source, const CRect& dest, int32_t opacity) {
    // A margin of zero leaves its parts empty, and they are skipped here.
    if (source.getWidth() <= 0 || source.getHeight() <= 0 || dest.getWidth() <= 0 || dest.getHeight() <= 0) return;
    // One repeating pattern instead of a call per tile: small centres over large panels
    // would otherwise cost thousands of calls.
    if (context) context->drawBitmapTiled(this, source, dest, float(std::clamp(opacity, 0, 255)) / 255.0f);
}
