// A draw context that keeps what views draw (polygons, lines, rectangles, bitmaps) with the
// colours and clip in force, so geometry can be checked without reading pixels. It also
// draws, into an image of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

// Polygons, lines, rectangles and bitmaps go into one list, so their order relative to each other
// is kept. Each draw override gets a DrawnShape from current(), which fills in the kind, colours,
// line width and clip, then adds its own geometry, appends the shape and passes the call to
// CDrawContext to be drawn. Tests read the list directly or through of(). The kind decides which
// geometry fields mean something; the others keep their defaults.
struct DrawnShape {
    enum Kind { kPolygon, kLine, kRect, kBitmap } kind = kPolygon;
    std::vector<VSTGUI::CPoint> points;  // polygon points, or a line's two ends
    VSTGUI::CRect rect;                  // rectangles and bitmap destinations
    VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked;
    VSTGUI::CColor frame, fill;
    VSTGUI::CCoord lineWidth = 0;
    VSTGUI::CRect clip;
    VSTGUI::CPoint offset;  // a bitmap's source offset
    VSTGUI::CBitmap* bitmap = nullptr;
};

class RecordingDrawContext : public VSTGUI::CDrawContext {
public:
    // Delegates because the base class needs the image's surface: base classes are constructed
    // before members, so the bitmap has to exist before the private constructor starts.
    explicit RecordingDrawContext(VSTGUI::CCoord width = 400, VSTGUI::CCoord height = 300)
        : RecordingDrawContext(new VSTGUI::CBitmap(width, height)) {}
    ~RecordingDrawContext() override { image_->forget(); }

    void drawPolygon(const std::vector<VSTGUI::CPoint>& points, VSTGUI::CDrawStyle style) override {
        DrawnShape s = current(DrawnShape::kPolygon);
        s.points = points;
        s.style = style;
        shapes.push_back(s);
        CDrawContext::drawPolygon(points, style);
    }
    void drawLine(const VSTGUI::CPoint& from, const VSTGUI::CPoint& to) override {
        DrawnShape s = current(DrawnShape::kLine);
        s.points = {from, to};
        shapes.push_back(s);
        CDrawContext::drawLine(from, to);
    }
    void drawRect(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override {
        DrawnShape s = current(DrawnShape::kRect);
        s.rect = rect;
        s.style = style;
        shapes.push_back(s);
        CDrawContext::drawRect(rect, style);
    }
    void drawBitmap(VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& rect, const VSTGUI::CPoint& offset,
                    float alpha) override {
        DrawnShape s = current(DrawnShape::kBitmap);
        s.rect = rect;
        s.offset = offset;
        s.bitmap = bitmap;
        shapes.push_back(s);
        CDrawContext::drawBitmap(bitmap, rect, offset, alpha);
    }

    // Returns copies in drawing order, so a result stays as it was when more is drawn or the list
    // is emptied.
    std::vector<DrawnShape> of(DrawnShape::Kind kind) const {
        std::vector<DrawnShape> found;
        for (const DrawnShape& s : shapes)
            if (s.kind == kind) found.push_back(s);
        return found;
    }

    std::vector<DrawnShape> shapes;

private:
    explicit RecordingDrawContext(VSTGUI::CBitmap* image) : CDrawContext(image->getSurface()), image_(image) {}
    // Reads the state at the moment of the call, so a later colour or clip change doesn't touch
    // shapes already noted. Both colours are kept whatever the style; the test picks the one that
    // the style uses.
    DrawnShape current(DrawnShape::Kind kind) {
        DrawnShape s;
        s.kind = kind;
        s.frame = getFrameColor();
        s.fill = getFillColor();
        s.lineWidth = getLineWidth();
        getClipRect(s.clip);
        return s;
    }
    // Held by the reference that came with new, which the destructor gives up through forget().
    VSTGUI::CBitmap* image_;
};
