// Views from layout elements, continued: the curve views (shape displays, envelopes, step
// sequencers) and the scope. The shared attributes are read by createView; these read their
// own attributes and children.
#include <climits>
#include <cstring>
#include <string>

#include "editor/core/CEditor.h"
#include "editor/curves/CEnvelope.h"
#include "editor/curves/CScopeView.h"
#include "editor/curves/CShapeDisplay.h"
#include "editor/curves/CStepSequencer.h"
#include "editor/layout/LayoutReaders.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

// Builds the curve and scope views, choosing by the element's name, and returns null for other
// elements so that createView can try its next factory. Small helpers read an attribute or fall
// back to a default, and parameter names become indexes within the part that createView read. Each
// branch creates its view, sets the view-wide values and then walks the children for dirty
// parameters, stages or steps. The finished view goes back to createView, which applies the range,
// default and transparency.
bool named(XMLNode* element, const char* name) { return element && element->name && std::strcmp(element->name, name) == 0; }

// Relies on the reader leaving its target alone when the attribute is missing, so the fallback put
// in first is what comes back. The two number helpers below work the same way.
CColor colourAttribute(XMLNode* element, const char* name, const CColor& fallback) {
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

// size, tag, part and background come from createView, already read. The shape, envelope and
// sequencer views get -1 as their control tag because they hold several parameters, each bound
// through its own setter; the scope takes the tag directly.
CView* CEditor::createCurveView(XMLNode* element, CControlListener* listener, const CRect& size, int32_t tag,
                                int32_t part, CBitmap* background) {
    PlugIn* plugIn = getPlugIn();
    // A missing or unknown parameter comes back negative and is turned into INT_MAX, the value
    // createView also uses for "no parameter". Callers here test for INT_MAX, not for a negative
    // index.
    auto indexOf = [&](XMLNode* e, const char* attribute) {
        const int32_t index = parameterIndexForAttribute(e, part, attribute);
        return index < 0 ? INT_MAX : index;
    };
    if (named(element, "CShapeDisplay")) {
        auto* display = new CShapeDisplay(size, listener, -1, background);
        const int32_t x = indexOf(element, "XParameter");
        const int32_t y = indexOf(element, "YParameter");
        display->setXTag(x);
        display->setYTag(y);
        // Ranges are stored by parameter index, not by axis name, so an unbound axis has to be
        // skipped or it would store a range under INT_MAX. If both axes use one parameter, the
        // same range is simply set twice.
        for (const int32_t axis : {x, y}) {
            if (axis == INT_MAX || !plugIn) continue;
            display->setRangeMin(axis, plugIn->getParameterMin(part, axis));
            display->setRangeMax(axis, plugIn->getParameterMax(part, axis));
        }
        display->setDisplayMin(floatAttribute(element, "DisplayMin", -1.0f));
        display->setDisplayMax(floatAttribute(element, "DisplayMax", 1.0f));
        for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
            // Dirty children name further parameters the curve depends on beyond its two axes.
            // Names that lead to no parameter are left out, and children with other names are
            // passed over.
            if (!named(child, "Dirty")) continue;
            const int32_t dirty = indexOf(child, "Parameter");
            if (dirty != INT_MAX) display->addDirtyTag(dirty);
        }
        // Set only when the parameter is found, whereas the X and Y tags are set to INT_MAX when
        // theirs is not.
        if (const int32_t power = indexOf(element, "PowerParameter"); power != INT_MAX) display->setPowerTag(power);
        display->setLineColor(colourAttribute(element, "LineColor", kWhiteCColor));
        display->setLineWidth(doubleAttribute(element, "LineWidth", 1.0));
        display->setGuideColor(colourAttribute(element, "GuideColor", kRedCColor));
        display->setGuideWidth(doubleAttribute(element, "GuideWidth", 1.0));
        display->setBrightFillColor(colourAttribute(element, "BrightFillColor", kTransparentCColor));
        display->setDarkFillColor(colourAttribute(element, "DarkFillColor", kTransparentCColor));
        return display;
    }
    if (named(element, "CEnvelope")) {
        auto* envelope = new CEnvelope(size, listener, -1, background);
        envelope->setLineColor(colourAttribute(element, "LineColor", kWhiteCColor));
        envelope->setLineWidth(doubleAttribute(element, "LineWidth", 1.0));
        envelope->setGuideColor(colourAttribute(element, "GuideColor", kRedCColor));
        envelope->setGuideWidth(doubleAttribute(element, "GuideWidth", 1.0));
        CPoint inset;
        xmlReadPoint(element, "Inset", inset);
        envelope->setInset(inset);
        envelope->setOnBackground(bitmapForAttribute(element, "OnBackground"));
        envelope->setBrightFillColor(colourAttribute(element, "BrightFillColor", kTransparentCColor));
        envelope->setDarkFillColor(colourAttribute(element, "DarkFillColor", kTransparentCColor));
        std::string handleName;
        xmlReadString(element, "Handle", handleName);
        int32_t stageCount = 4;
        xmlReadInt(element, "Stages", stageCount);
        // The count comes from the Stages attribute, 4 by default, and not from the number of
        // Stage children. It is set before the loop so that the envelope has its stages when they
        // are filled in.
        envelope->setStageCount(stageCount);
        int32_t stage = 0;
        for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
            if (!named(child, "Stage")) continue;
            // ID is optional: without it the stage keeps the number carried over from the one
            // before. Three stages with no ID, ID 5 and no ID become 0, 5 and 6.
            xmlReadInt(child, "ID", stage);
            // The envelope's Handle is the default for each stage and a stage's own Handle
            // replaces it. If the name is still empty the stage gets no handle bitmap.
            std::string handle = handleName;
            xmlReadString(child, "Handle", handle);
            envelope->setStageHandle(stage, handle.empty() ? nullptr : bitmapForName(handle));
            std::string extend;
            // Extend uses the same words as Style, so it goes through the same parser. Without the
            // attribute the bits are cleared to 0.
            envelope->setStageExtend(stage, xmlReadString(child, "Extend", extend) ? parseStyle(extend) : 0);
            for (XMLNode* way = xmlFirstChild(child); way; way = xmlNextSibling(way)) {
                if (!way->name) continue;
                // The child's name selects the direction: Vertical is 1, Slope is 2, and any other
                // named child counts as direction 0. A misspelt name therefore changes direction 0
                // without notice.
                const int32_t direction = named(way, "Vertical") ? 1 : named(way, "Slope") ? 2 : 0;
                std::string word;
                xmlReadString(way, "Behaviour", word);
                // The words are compared whole and in lower case. A missing or unknown word gives
                // the relative behaviour.
                const int32_t behaviour = word == "absolute" ? CEnvelopeDirection::kAbsolute
                                          : word == "slave"  ? CEnvelopeDirection::kSlave
                                          : word == "relativelimit" ? CEnvelopeDirection::kRelativeLimit
                                                                    : CEnvelopeDirection::kRelative;
                bool editable = false, guide = false;
                xmlReadBool(way, "Editable", editable);
                xmlReadBool(way, "Guide", guide);
                const float value = floatAttribute(way, "Value", 0.0f);
                std::string parameter;
                // The tag is touched only if the attribute is there. The text read here serves
                // just as that test; indexOf reads the attribute again, and a name that leads
                // nowhere sets INT_MAX.
                if (xmlReadString(way, "Parameter", parameter)) envelope->setDirectionTag(stage, direction, indexOf(way, "Parameter"));
                envelope->setDirectionBehaviour(stage, direction, behaviour);
                envelope->setDirectionEditable(stage, direction, editable);
                envelope->setDirectionGuide(stage, direction, guide);
                envelope->setDirectionOffset(stage, direction, doubleAttribute(way, "Offset", 0.0));
                envelope->setDirectionBounds(stage, direction, doubleAttribute(way, "Bounds", 0.0));
                // The one Value attribute, 0 if missing, is both the starting position and the
                // default, so resetting a direction returns it to where the layout put it.
                envelope->setDirectionValue(stage, direction, value);
                envelope->setDirectionDefault(stage, direction, value);
            }
            // The next stage, unless the ID was out of reach (then the rest stay out of reach).
            if (stage < INT_MAX) ++stage;
        }
        return envelope;
    }
    if (named(element, "CStepSequencer")) {
        auto* sequencer = new CStepSequencer(size, listener, -1, background);
        // The tag createView settled from Index or Parameter is used for the number of steps, not
        // as the sequencer's own control tag.
        sequencer->setStepCountTag(tag);
        bool autoScale = false;
        xmlReadBool(element, "AutoScale", autoScale);
        sequencer->setAutoScale(autoScale);
        sequencer->setDisplayMin(floatAttribute(element, "DisplayMin", -1.0f));
        sequencer->setDisplayMax(floatAttribute(element, "DisplayMax", 1.0f));
        sequencer->setResolution(floatAttribute(element, "Resolution", 0.0f));
        sequencer->setSilenceMin(floatAttribute(element, "SilenceMin", 0.0f));
        sequencer->setSilenceMax(floatAttribute(element, "SilenceMax", 0.0f));
        for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
            if (!named(child, "Dirty")) continue;
            const int32_t dirty = indexOf(child, "Parameter");
            if (dirty != INT_MAX) sequencer->addDirtyTag(dirty);
        }
        // Steps are numbered among the steps alone: other children take no number.
        int32_t step = 0;
        for (XMLNode* child = xmlFirstChild(element); child; child = xmlNextSibling(child)) {
            if (!named(child, "Step")) continue;
            // As with envelope stages, a missing ID continues from the step before: with IDs of
            // none, 8 and none, the steps are 0, 8 and 9.
            xmlReadInt(child, "ID", step);
            bool editable = true;
            xmlReadBool(child, "Editable", editable);
            // Attributes on the Step element itself go to the direction kStep, which is editable
            // unless the layout says otherwise. The step's children then set up the position,
            // length and value directions separately.
            sequencer->setDirectionEditable(step, CStep::kStep, editable);
            std::string parameter;
            if (xmlReadString(child, "Parameter", parameter))
                sequencer->setDirectionTag(step, CStep::kStep, indexOf(child, "Parameter"));
            for (XMLNode* way = xmlFirstChild(child); way; way = xmlNextSibling(way)) {
                if (!way->name) continue;
                // Any named child other than Position and Length is taken as the value direction.
                const int32_t direction = named(way, "Position") ? CStep::kPosition
                                          : named(way, "Length") ? CStep::kLength
                                                                 : CStep::kValue;
                // Only the value can be edited by default; position and length need an Editable
                // attribute. The flag is set for each child present, so a Position child without
                // the attribute turns editing off for that direction.
                bool wayEditable = direction == CStep::kValue;
                xmlReadBool(way, "Editable", wayEditable);
                sequencer->setDirectionEditable(step, direction, wayEditable);
                if (xmlReadString(way, "Parameter", parameter))
                    sequencer->setDirectionTag(step, direction, indexOf(way, "Parameter"));
            }
            if (step < INT_MAX) ++step;
        }
        sequencer->setLineColor(colourAttribute(element, "LineColor", kWhiteCColor));
        sequencer->setLineWidth(doubleAttribute(element, "LineWidth", 1.0));
        sequencer->setGuideColor(colourAttribute(element, "GuideColor", kRedCColor));
        sequencer->setGuideWidth(doubleAttribute(element, "GuideWidth", 1.0));
        sequencer->setBrightFillColor(colourAttribute(element, "BrightFillColor", kTransparentCColor));
        sequencer->setDarkFillColor(colourAttribute(element, "DarkFillColor", kTransparentCColor));
        sequencer->setHighlightColor(colourAttribute(element, "HighlightColor", kTransparentCColor));
        return sequencer;
    }
    if (named(element, "CScopeView")) return new CScopeView(size, listener, tag, background);
    return nullptr;
}
