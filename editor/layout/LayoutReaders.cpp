/*
 * Reads colours, rectangles, points and fonts from layout elements into kit values. Colours and
 * rectangles may be a child element or an attribute list, and the child form wins when both are
 * present. Single numbers pass through two small helpers that remove NaN before the kit sees it.
 * Each reader leaves its output alone until it has found a usable form, so a caller can preload a
 * default and ignore the result.
 */
#include "editor/layout/LayoutReaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace VSTGUI;

// Addresses of the kit's stock fonts are constants, so the table needs no run-time set-up.
const StockFontEntry kStockFontTable[9] = {
    {"kSystemFont", kSystemFont},
    {"kNormalFontVeryBig", kNormalFontVeryBig},
    {"kNormalFontBig", kNormalFontBig},
    {"kNormalFont", kNormalFont},
    {"kNormalFontSmall", kNormalFontSmall},
    {"kNormalFontSmaller", kNormalFontSmaller},
    {"kNormalFontVerySmall", kNormalFontVerySmall},
    {"kSymbolFont", kSymbolFont},
    {nullptr, nullptr},
};

namespace {

// A missing coordinate of an element form counts as 0.
double coordinate(XMLNode* element, const char* name) {
    double value = 0;
    xmlReadDouble(element, name, value);
    // NaN would make the ordering by min and max in xmlReadRect meaningless; infinities pass
    // through unchanged.
    return std::isnan(value) ? 0 : value;
}

// An absent attribute leaves the component as the caller had it. Otherwise 127.9 gives 127, 300
// gives 255 and -3 gives 0.
void readComponent(XMLNode* element, const char* name, uint8_t& component) {
    double value;
    if (!xmlReadDouble(element, name, value)) return;
    if (std::isnan(value)) value = 0;
    // Clamping comes before the cast because converting an out-of-range double to uint8_t is
    // undefined.
    component = static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0, 255.0));
}

}  // namespace

bool xmlReadColor(XMLNode* element, const char* name, CColor& color) {
    if (!element) return false;
    if (XMLNode* child = xmlFindChild(element, name)) {
        readComponent(child, "red", color.red);
        readComponent(child, "green", color.green);
        readComponent(child, "blue", color.blue);
        readComponent(child, "alpha", color.alpha);
        // The child alone decides success, even when it carries none of the four components.
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!xmlReadByteList(element, name, bytes) || bytes.size() != 4) return false;
    color = CColor(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool xmlReadRect(XMLNode* element, const char* name, CRect& rect) {
    if (!element) return false;
    double x, y, w, h;
    if (XMLNode* child = xmlFindChild(element, name)) {
        x = coordinate(child, "left");
        y = coordinate(child, "top");
        w = coordinate(child, "width");
        h = coordinate(child, "height");
    } else {
        std::vector<double> values;
        if (!xmlReadDoubleList(element, name, values) || values.size() != 4) return false;
        x = values[0];
        y = values[1];
        w = values[2];
        h = values[3];
    }
    // A negative size extends to the left or upwards: x = 10 with w = -4 gives left 6 and right
    // 10.
    rect = CRect(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h));
    return true;
}

bool xmlReadRectLTRB(XMLNode* element, const char* name, CRect& rect) {
    if (!element) return false;
    if (XMLNode* child = xmlFindChild(element, name)) {
        rect = CRect(coordinate(child, "left"), coordinate(child, "top"), coordinate(child, "right"),
                     coordinate(child, "bottom"));
        return true;
    }
    std::vector<double> values;
    if (!xmlReadDoubleList(element, name, values) || values.size() != 4) return false;
    rect = CRect(values[0], values[1], values[2], values[3]);
    return true;
}

bool xmlReadPoint(XMLNode* element, const char* name, CPoint& point) {
    XMLNode* child = xmlFindChild(element, name);
    if (!child) return false;
    point = CPoint(coordinate(child, "x"), coordinate(child, "y"));
    return true;
}

bool xmlReadFont(XMLNode* element, CFontRef& font, CColor& color) {
    XMLNode* child = xmlFindChild(element, "Font");
    if (!child) return false;
    std::string fontName = "kNormalFont";
    xmlReadString(child, "Name", fontName);
    // Null marks "no stock font matched" for the test after the loop.
    font = nullptr;
    for (const StockFontEntry* row = kStockFontTable; row->name; ++row) {
        if (fontName == row->name) {
            font = row->font;
            // The stock font is shared, so it gains a reference here; the new font below starts
            // with its own. Either way the caller has one to release.
            font->remember();
            break;
        }
    }
    if (!font) {
        double size = 12;
        xmlReadDouble(child, "Size", size);
        // Zero, negative and non-finite sizes fall back to 12, and anything above 512 is cut to
        // 512 below.
        if (!std::isfinite(size) || size <= 0) size = 12;
        font = new CFontDesc(fontName.c_str(), std::min(size, 512.0), kNormalFace);
    }
    // The colour is optional: without it the caller's value stays and the font still counts as
    // read.
    xmlReadColor(child, "Color", color);
    return true;
}
