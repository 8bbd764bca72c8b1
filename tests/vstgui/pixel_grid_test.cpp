// Shapes land on the same pixels on every system: a one-pixel frame on its rectangle's edge
// pixels, a fill on exactly its rectangle, a one-pixel line on one column, antialiased or not.
#include <string>

#include "KitTestSupport.h"

namespace {

using namespace VSTGUI;

enum class Shape { Frame, Fill, Polygon, Line };

struct ShapeView : CView {
    ShapeView(Shape shape, CDrawMode mode) : CView(CRect(0, 0, 40, 40)), shape_(shape), mode_(mode) {}
    void draw(CDrawContext* context) override {
        context->setFrameColor(kWhiteCColor);
        context->setFillColor(kWhiteCColor);
        context->setLineWidth(1);
        context->setDrawMode(mode_);
        if (shape_ == Shape::Frame) context->drawRect(CRect(10, 10, 20, 20), kDrawStroked);
        if (shape_ == Shape::Fill) context->drawRect(CRect(10, 10, 20, 20), kDrawFilled);
        if (shape_ == Shape::Polygon)
            context->drawPolygon({CPoint(10, 10), CPoint(20, 10), CPoint(20, 20), CPoint(10, 20)}, kDrawFilled);
        if (shape_ == Shape::Line) context->drawLine(CPoint(10, 5), CPoint(10, 25));
        setDirty(false);
    }
    Shape shape_;
    CDrawMode mode_;
};

// Row 15 from x = 8 to 22: '#' lit, '.' dark.
std::string row15(kittest::HeadlessFrame& host) {
    std::string row;
    for (int x = 8; x < 23; ++x) row += host.pixel(x, 15).red == 255 ? '#' : host.pixel(x, 15).red == 0 ? '.' : '?';
    return row;
}

TEST(PixelGrid, ShapesCoverTheirPixelsExactly) {
    struct Case {
        const char* what;
        Shape shape;
        const char* row;
    };
    const Case cases[] = {
        {"a one-pixel frame", Shape::Frame, "..#........#..."},
        {"a filled rectangle", Shape::Fill, "..##########..."},
        {"a filled polygon", Shape::Polygon, "..##########..."},
        {"a one-pixel line", Shape::Line, "..#............"},
    };
    for (const Case& c : cases) {
        for (const CDrawMode mode : {kAliasing, kAntiAliasing}) {
            kittest::HeadlessFrame host(40, 40);
            host.frame->addView(new ShapeView(c.shape, mode));
            EXPECT_EQ(row15(host), c.row) << c.what << (mode == kAntiAliasing ? ", antialiased" : ", aliased");
        }
    }
}

}  // namespace
