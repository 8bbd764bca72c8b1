/*
 * Turns marker pixels in an image into glyph boxes, then measures and draws text by copying those
 * boxes out of the image. scanGlyphs has to run after the image is loaded; until it has filled the
 * boxes, measuring and drawing both treat a glyph as being as wide as the whole image. A finished
 * scan is recognised by the number of boxes being equal to the glyph count, so the two must change
 * together. Text with a byte of 128 or more is drawn by the context's own text call instead.
 */
#include "editor/bitmaps/CBitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cdrawcontext.h"

using namespace VSTGUI;

CBitmapFont::CBitmapFont(const CResourceDescription& description) : CBitmap(description) {}

CBitmapFont::~CBitmapFont() {
    if (fallbackFont_) fallbackFont_->forget();
}

void CBitmapFont::setFallbackFont(CFontRef font, const CColor& color) {
    // The new font is remembered before the old one is forgotten, so setting the same font again
    // cannot drop its last reference in between.
    if (font) font->remember();
    if (fallbackFont_) fallbackFont_->forget();
    fallbackFont_ = font;
    fallbackColor_ = color;
}

CColor CBitmapFont::getPixel(const CPoint& point) {
    CColor color(0, 0, 0, 255);
    // Rounding down keeps -0.5 outside the image at -1, where a plain cast would give pixel 0. The
    // black returned on failure does not pass isMarker, so an unreadable pixel ends no glyph.
    if (!CBitmap::getPixel(static_cast<int32_t>(std::floor(point.x)), static_cast<int32_t>(std::floor(point.y)), color))
        return CColor(0, 0, 0, 255);
    return color;
}

// Every row up to the last one may hold markers.
bool CBitmapFont::findMarker(CPoint& point, int32_t rows) {
    const auto width = static_cast<int32_t>(getWidth());
    const auto height = static_cast<int32_t>(getHeight());
    const auto startRow = static_cast<int32_t>(point.y);
    // The sum is made in 64 bits so that a large row count cannot overflow; a negative count
    // searches nothing.
    const int64_t limit = std::min<int64_t>(int64_t(startRow) + std::max(rows, 0), height);
    for (int64_t y = std::max(startRow, 0); y < limit; ++y) {
        // The start column counts in the first row only; later rows are read from column 0. On
        // failure the point keeps its old value.
        for (int32_t x = y == startRow ? std::max(static_cast<int32_t>(point.x), 0) : 0; x < width; ++x) {
            if (isMarker(getPixel(CPoint(x, CCoord(y))))) {
                point = CPoint(x, CCoord(y));
                return true;
            }
        }
    }
    return false;
}

void CBitmapFont::scanGlyphs(CFrame*) {
    if (!isLoaded()) return;
    const auto width = static_cast<int32_t>(getWidth());
    const auto height = static_cast<int32_t>(getHeight());
    // Without markers: a strip of 96 glyphs, never a negative height.
    glyphCount_ = 96;
    glyphHeight_ = std::max(0, height / 96 - 2);
    const auto range = static_cast<int32_t>(std::max(20.0, double(height) * double(width) * 0.003));

    CPoint first(0, 0);
    // Without a marker in the top row the strip values set above stay in force.
    if (!findMarker(first, 1)) return;
    CPoint second(0, first.y + 1);
    // The distance between two marker rows is the glyph height plus the marker row and the spare
    // row: markers in rows 0 and 14 give a height of 12.
    if (findMarker(second, range)) glyphHeight_ = std::max(0, static_cast<int32_t>(second.y - first.y) - 2);

    glyphBoxes_.clear();
    glyphCount_ = 0;
    // The height is never negative, so the step is at least 2 and the loop below ends.
    const int32_t step = glyphHeight_ + 2;
    for (int32_t y = 0; y < height; y += step) {
        CPoint marker(0, y);
        CCoord left = 0;
        while (marker.y == y && findMarker(marker, 1) && marker.y == y) {
            // A box includes its marker's column, and the next one starts right after it: markers
            // at x 5 and 11 give boxes from 0 to 6 and from 6 to 12.
            CRect box(left, y + 1, marker.x + 1, y + 1 + glyphHeight_);
            glyphBoxes_.push_back(box.normalize());
            ++glyphCount_;
            left = marker.x + 1;
            marker.x += 1;
            if (marker.x >= width) break;
        }
    }
}

CCoord CBitmapFont::getStringWidth(const char* text) {
    if (!text) return 0;
    if (int32_t(glyphBoxes_.size()) != glyphCount_) return getWidth() * CCoord(std::strlen(text));
    CCoord width = 0;
    for (const char* p = text; *p; ++p) {
        // The cast keeps bytes above 127 from turning negative where char is signed. With a first
        // character of 32, 'A' (65) is box 33.
        const int32_t t = static_cast<unsigned char>(*p) - firstCharacter_;
        if (t >= 0 && t < glyphCount_) width += glyphBoxes_[std::size_t(t)].getWidth();
    }
    return width;
}

void CBitmapFont::drawString(CDrawContext* context, const CRect& rect, const char* text, int32_t horizontal,
                             int32_t vertical) {
    if (!context || !text) return;
    bool system = false;
    // A single byte of 128 or more sends the whole text to the fallback font, so the two kinds of
    // glyphs are not mixed in one string.
    for (const char* p = text; *p; ++p) system = system || static_cast<unsigned char>(*p) >= 128;
    CCoord width;
    if (system) {
        // The font must be set before the width is measured, since the context measures with its
        // current font.
        if (fallbackFont_) context->setFont(fallbackFont_);
        context->setFontColor(fallbackColor_);
        width = context->getStringWidth(text);
    } else {
        width = getStringWidth(text);
    }
    CCoord x = rect.left;
    if (horizontal == 1)
        x = std::floor(rect.left + rect.getWidth() * 0.5) - std::floor(width * 0.5);
    else if (horizontal == 2)
        x = std::floor(rect.right - width);
    CCoord y;
    if (vertical == 32)
        y = rect.top;
    else if (vertical == 64)
        y = std::floor(rect.bottom) - glyphHeight_;
    else
        y = std::floor(rect.getHeight() * 0.5) - std::floor((glyphHeight_ + 1) * 0.5) + std::floor(rect.top);

    CRect textRect(x, y, rect.right, y + glyphHeight_);
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(oldClip);
    clip.bound(rect);
    context->setClipRect(clip);
    if (system) {
        context->drawString(text, textRect, horizontal == 1   ? kCenterText
                                            : horizontal == 2 ? kRightText
                                                              : kLeftText,
                            true);
    } else {
        const bool scanned = int32_t(glyphBoxes_.size()) == glyphCount_ && glyphCount_ > 0;
        for (const char* p = text; *p; ++p) {
            const int32_t t = static_cast<unsigned char>(*p) - firstCharacter_;
            if (t < 0 || t >= glyphCount_) continue;
            CPoint source;
            CCoord advance;
            if (scanned && t < int32_t(glyphBoxes_.size())) {
                source = glyphBoxes_[std::size_t(t)].getTopLeft();
                advance = glyphBoxes_[std::size_t(t)].getWidth();
            } else {
                source = CPoint(0, CCoord(t) * glyphHeight_);
                advance = getWidth();
            }
            CRect destination(x, y, x + advance, y + glyphHeight_);
            CRect cut(destination);
            cut.bound(rect);
            if (!cut.isEmpty()) {
                // When the rectangle cuts a glyph, the source moves by the same amount: a glyph at
                // x 10 in a rectangle starting at 13 is read from its fourth column.
                source.offset(cut.left - destination.left, cut.top - destination.top);
                CBitmap::draw(context, cut, source, 1.0f);
            }
            x += advance;
        }
    }
    context->setClipRect(oldClip);
}
