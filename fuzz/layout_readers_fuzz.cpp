// links: zarvo_editor
// Every typed attribute reader of the layout on arbitrary documents: numbers, lists, flags,
// colours, rectangles, points and fonts, in attribute and element form.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "editor/layout/LayoutReaders.h"

// Runs every reader against every name on each element, whatever the attribute's real kind, so
// values of the wrong type and absent ones are met as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    XMLRoot* doc = xmlParseString(text.data(), text.size());
    int visited = 0;
    // Only the document's first 64 top-level elements are visited, which bounds the time an input
    // takes.
    for (XMLNode* element = xmlFirstChild(doc); element && visited < 64; element = xmlNextSibling(element), ++visited) {
        for (const char* name : {"Size", "Color", "Inset", "Index", "A", "B"}) {
            // Fresh for each name, so no result carries over from the one before.
            int32_t i = 0;
            float f = 0;
            double d = 0;
            bool b = false;
            std::string s;
            std::vector<double> doubles;
            std::vector<uint8_t> bytes;
            xmlReadInt(element, name, i);
            xmlReadFloat(element, name, f);
            xmlReadDouble(element, name, d);
            xmlReadBool(element, name, b);
            xmlReadString(element, name, s);
            xmlReadDoubleList(element, name, doubles);
            xmlReadByteList(element, name, bytes);
            VSTGUI::CColor colour;
            VSTGUI::CRect rect(1, 2, 3, 4);
            VSTGUI::CPoint point;
            xmlReadColor(element, name, colour);
            // A rectangle the reader accepts must not be reversed horizontally: left 10 with right
            // 5 aborts. A NaN edge has no order and passes.
            if (xmlReadRect(element, name, rect) && !std::isnan(rect.left) && rect.left > rect.right) std::abort();
            xmlReadRectLTRB(element, name, rect);
            xmlReadPoint(element, name, point);
        }
        VSTGUI::CFontRef font = nullptr;
        VSTGUI::CColor colour;
        // Success must deliver a font, and the reference that comes with it is released here.
        if (xmlReadFont(element, font, colour)) {
            if (!font) std::abort();
            font->forget();
        }
    }
    xmlFreeDocument(doc);
    return 0;
}
