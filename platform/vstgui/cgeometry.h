// Points, rectangles and colours of the kit. Rectangles hold their four edges as doubles;
// a point lies inside when left <= x < right and top <= y < bottom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VSTGUI {

using CCoord = double;

// Comparison is exact, with no tolerance. offset() changes the point in place and returns it for
// chaining, while + and - return new points.
struct CPoint {
    CCoord x = 0;
    CCoord y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(CCoord x, CCoord y) : x(x), y(y) {}

    CPoint& offset(CCoord dx, CCoord dy) {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& offset(const CPoint& by) { return offset(by.x, by.y); }
    // Only declared here: the body needs the complete CRect and follows below it.
    bool isInside(const struct CRect& rect) const;

    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const CPoint& a, const CPoint& b) { return !(a == b); }
    friend constexpr CPoint operator+(const CPoint& a, const CPoint& b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr CPoint operator-(const CPoint& a, const CPoint& b) { return {a.x - b.x, a.y - b.y}; }
    constexpr CPoint operator-() const { return {-x, -y}; }
};

struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    // Takes four edges, not a size, and stores them as given; call normalize() if they may be the
    // wrong way round.
    constexpr CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    // Origin and size (width, height).
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    // The left edge stays and the right one moves; a negative width puts right before left, which
    // isEmpty() reports as empty.
    CRect& setWidth(CCoord width) {
        right = left + width;
        return *this;
    }
    CRect& setHeight(CCoord height) {
        bottom = top + height;
        return *this;
    }
    constexpr CPoint getTopLeft() const { return {left, top}; }
    constexpr CPoint getTopRight() const { return {right, top}; }
    constexpr CPoint getBottomLeft() const { return {left, bottom}; }
    constexpr CPoint getBottomRight() const { return {right, bottom}; }
    constexpr CPoint getCenter() const { return {left + getWidth() / 2, top + getHeight() / 2}; }
    constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }

    CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& offset(const CPoint& by) { return offset(by.x, by.y); }
    // Keeps the size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& where) { return moveTo(where.x, where.y); }
    // Moves the top-left corner to 0, 0.
    CRect& originize() { return moveTo(0, 0); }
    // Each edge moves, so the width shrinks by twice dx. Nothing stops the edges from crossing:
    // 0..10 inset by 6 becomes 6..4. Negative amounts grow the rectangle, which is how extend()
    // works.
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
    // Swaps edges given in the wrong order. Without this, unite() would skip such a rectangle as
    // empty.
    CRect& normalize() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        return *this;
    }
    // Whole pixels: edges rounded outwards.
    CRect& makeIntegral() {
        // Rounding down and up, not to the nearest, keeps the old area covered: 0.2..9.1 becomes
        // 0..10, and a left edge of -0.5 becomes -1.
        left = std::floor(left);
        top = std::floor(top);
        right = std::ceil(right);
        bottom = std::ceil(bottom);
        return *this;
    }

    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // The half-open test gives a point on a shared edge to one neighbour only: x = 10 belongs to
    // 10..20, not to 0..10.
    constexpr bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // The comparisons are strict, so rectangles that only touch, such as 0..10 and 10..20, do not
    // overlap.
    constexpr bool rectOverlap(const CRect& r) const {
        return r.right > left && r.left < right && r.bottom > top && r.top < bottom;
    }
    // Intersection; an empty rectangle when the two do not overlap.
    CRect& bound(const CRect& r) {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.right);
        bottom = std::min(bottom, r.bottom);
        // Without these two lines a miss would leave crossed edges. Bounding 0..10 by 20..30 first
        // gives left 20 and right 10; right is then raised to 20, for a width of zero.
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }
    // Smallest rectangle holding both; an empty one counts as nothing.
    CRect& unite(const CRect& r) {
        // Empty rectangles are sorted out first, or a default one would pull the box to 0, 0. A
        // union can therefore start from CRect().
        if (r.isEmpty()) return *this;
        if (isEmpty()) return *this = r;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }

    // Compares the edges, so two empty rectangles at different places are not equal.
    friend constexpr bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend constexpr bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
};

inline bool CPoint::isInside(const CRect& rect) const { return rect.pointInside(*this); }

// Red, green, blue and alpha bytes, not premultiplied.
struct CColor {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;

    constexpr CColor() = default;
    constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    friend constexpr bool operator==(const CColor& a, const CColor& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    }
    friend constexpr bool operator!=(const CColor& a, const CColor& b) { return !(a == b); }
};

constexpr CColor MakeCColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
    return CColor(red, green, blue, alpha);
}

// White with alpha 0. Equality compares all four bytes, so other colours with alpha 0 do not match
// it.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};
inline constexpr CColor kYellowCColor{255, 255, 0, 255};
inline constexpr CColor kCyanCColor{0, 255, 255, 255};
inline constexpr CColor kMagentaCColor{255, 0, 255, 255};

}  // namespace VSTGUI
