// Readers of the layout's typed attributes that produce kit values: colours, rectangles,
// points and fonts, and the table of the kit's stock fonts by name. The plain readers (text,
// numbers, flags, number lists) and the writers are in framework/XmlHelpers.h. User-interface
// thread (single numbers go through the shared expression evaluator).
#pragma once

#include "framework/xml/XmlHelpers.h"
#include "platform/vstgui/cfont.h"
#include "platform/vstgui/cgeometry.h"

struct StockFontEntry {
    const char* name;
    VSTGUI::CFontRef font;
};
// kSystemFont ... kSymbolFont, ended by a row with a null name.
extern const StockFontEntry kStockFontTable[9];

// A child element of that name with "red", "green", "blue", "alpha" (each evaluated, truncated
// and limited to 0..255; missing ones keep their value), else an attribute of exactly four
// byte-list values. False, and the colour unchanged, when neither form is there.
bool xmlReadColor(XMLNode* element, const char* name, VSTGUI::CColor& color);
// x, y, width, height: a child element with "left", "top", "width", "height" (missing ones
// count as 0), else an attribute of exactly four numbers; the corners are ordered.
bool xmlReadRect(XMLNode* element, const char* name, VSTGUI::CRect& rect);
// left, top, right, bottom as given (margins; no ordering), in the same two forms.
bool xmlReadRectLTRB(XMLNode* element, const char* name, VSTGUI::CRect& rect);
// A child element with "x" and "y" only (missing ones count as 0).
bool xmlReadPoint(XMLNode* element, const char* name, VSTGUI::CPoint& point);
// The child element "Font": a stock font by its table name (Size ignored), else a new font of
// that Name and Size (default 12); its "Color" goes into color. The font output holds a
// reference the caller releases (forget). False, and nothing changed, without a "Font" child.
bool xmlReadFont(XMLNode* element, VSTGUI::CFontRef& font, VSTGUI::CColor& color);
