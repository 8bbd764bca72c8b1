// The rules a panel design keeps, checked when the art is drawn: nothing overlaps (controls with
// their labels, captions, screens, sections), every control lies inside its section (below the
// title bar) or its variant, and every section inside the page area; and every text the built
// panel can show fits its box.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PanelDesign.h"

namespace art {

// One text per broken rule; empty when the design keeps them all. labelWidth measures a label
// as the art draws it.
std::vector<std::string> checkPanel(const PanelDesign& panel, const std::function<double(const std::string&)>& labelWidth);

// A place of the panel that shows text, the width its text may take, and every text it can show
// (every value of its parameter, every program name).
struct TextBox {
    std::string where;
    double room = 0;
    std::vector<std::string> texts;
};

// One line per text wider than its box's room, as `width` measures it in the box's font.
std::vector<std::string> checkTexts(const std::vector<TextBox>& boxes, const std::function<double(const std::string&)>& width);

}  // namespace art
