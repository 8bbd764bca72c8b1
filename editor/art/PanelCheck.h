// The rules a panel design keeps, checked when the art is drawn: nothing overlaps (controls with
// their labels, captions, screens, sections), every control lies inside its section (below the
// title bar) or its variant, and every section inside the page area.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PanelDesign.h"

namespace art {

// One text per broken rule; empty when the design keeps them all. labelWidth measures a label
// as the art draws it.
std::vector<std::string> checkPanel(const PanelDesign& panel, const std::function<double(const std::string&)>& labelWidth);

}  // namespace art
