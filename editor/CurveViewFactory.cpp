// Views from layout elements, continued: the curve views (shape displays, envelopes, step
// sequencers) and the scope. The shared attributes are read by createView; these read their
// own attributes and children.
#include <climits>
#include <cstring>
#include <string>

#include "editor/CEditor.h"
#include "editor/CShapeDisplay.h"
#include "editor/LayoutReaders.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// Exact, case-sensitive match; a null or nameless element matches nothing.
bool named(XMLNode* element, const char* name) { return element && element->name && std::strcmp(element->name, name) == 0; }

CColor colourAttribute(XMLNode* element, const char* name, const CColor& fallback) {
    // The fallback is written first and the reader overwrites it when the attribute is there. The
    // two helpers below work the same way.
    CColor colour = fallback;
    xmlReadColor(element, name, colour);
    return colour;
}

double doubleAttribute(XMLNode* element, const char* name, double fallback) {
    double value = fallback;
    xmlReadDouble(element, name, value);
    return value;
}

float floatAttribute(XMLNode* element, const char* name, float fallback) {
    float value = fallback;
    xmlReadFloat(element, name, value);
    return value;
}

}  // namespace

// Builds the view for a CShapeDisplay element and returns null for any other. The tag parameter is
// ignored: this view stands for two parameters, named by XParameter and YParameter, and is created
// with the tag -1.
CView* CEditor::createCurveView(XMLNode* element, CControlListener* listener, const CRect& size, int32_t /*tag*/,
                                int32_t part, CBitmap* background) {
    PlugIn* plugIn = getPlugIn();
    auto indexOf = [&](XMLNode* e, const char* attribute) {
        const int32_t index = parameterIndexForAttribute(e, part, attribute);
        // A name that is not found comes back negative and is turned into INT_MAX, the same mark
        // for no parameter that createView uses.
        return index < 0 ? INT_MAX : index;
    };
    if (named(element, "CShapeDisplay")) {
        auto* display = new CShapeDisplay(size, listener, -1, background);
        const int32_t x = indexOf(element, "XParameter");
        const int32_t y = indexOf(element, "YParameter");
        display->setXTag(x);
        display->setYTag(y);
        // Each axis takes its range from the plug-in, for this element's part. An axis without a
        // parameter is passed over, and without a plug-in the display keeps the ranges it was
        // built with.
        for (const int32_t axis : {x, y}) {
            if (axis == INT_MAX || !plugIn) continue;
            display->setRangeMin(axis, plugIn->getParameterMin(part, axis));
            display->setRangeMax(axis, plugIn->getParameterMax(part, axis));
        }
        display->setDisplayMin(floatAttribute(element, "DisplayMin", -1.0f));
        display->setDisplayMax(floatAttribute(element, "DisplayMax", 1.0f));
        // Children with other names are skipped, and so is a Dirty child whose parameter is
        // unknown, so INT_MAX is not added as a tag.
        for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
            if (!named(child, "Dirty")) continue;
            const int32_t dirty = indexOf(child, "Parameter");
            if (dirty != INT_MAX) display->addDirtyTag(dirty);
        }
        display->setLineColor(colourAttribute(element, "LineColor", kWhiteCColor));
        display->setLineWidth(doubleAttribute(element, "LineWidth", 1.0));
        display->setGuideColor(colourAttribute(element, "GuideColor", kRedCColor));
        display->setGuideWidth(doubleAttribute(element, "GuideWidth", 1.0));
        // Both fills default to transparent, so an element that names no fill colour shows just
        // its lines.
        display->setBrightFillColor(colourAttribute(element, "BrightFillColor", kTransparentCColor));
        display->setDarkFillColor(colourAttribute(element, "DarkFillColor", kTransparentCColor));
        return display;
    }
    return nullptr;
}
