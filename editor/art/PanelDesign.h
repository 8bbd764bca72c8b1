// What the panel holds and where: sections with their titles, accents and controls, bound to
// the parameters by name. The background and the layout document are both drawn from this one
// description, so labels and controls always line up.
#pragma once

#include <string>
#include <vector>

#include "Palette.h"

namespace art {

enum class ControlKind { SmallKnob, BipolarKnob, LargeKnob, Slider, Led, Menu };

struct Rect {
    int x, y, w, h;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

struct ControlDesign {
    ControlKind kind;
    std::string label;      // drawn under the control (above a menu)
    std::string parameter;  // the parameter's name
    Rect rect;              // panel coordinates
    bool partZero = false;  // bound to part-level or internal ids: Part="0"
};

struct SectionDesign {
    std::string title;
    Accent accent;
    Rect rect;
    bool screen = false;  // a dark display area below the title, for the curve views to come
    std::vector<ControlDesign> controls;
};

struct PanelDesign {
    std::vector<SectionDesign> sections;
    std::vector<ControlDesign> headerControls;
};

const PanelDesign& zarvoPanel();

// The name of a knob strip or LED image for its kind and accent ("KnobSmallFilters" ...).
std::string artName(ControlKind kind, Accent accent);

}  // namespace art
