// The layout document "zarvo_editor.xml" for the panel: defaults, the bitmaps by name and the
// view tree with every control bound to its parameter.
#pragma once

#include <string>
#include <vector>

#include "PanelDesign.h"

namespace art {

struct ImageEntry {
    std::string name;  // the name views use
    std::string file;  // the PNG resource
    std::string extra; // further attributes of the entry (tiling, font)
    std::string child; // a child element of the entry (the fallback font)
};

std::string writeLayout(const PanelDesign& panel, const std::vector<ImageEntry>& images);

}  // namespace art
