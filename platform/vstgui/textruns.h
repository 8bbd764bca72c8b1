// The runs of a text and the family that draws each (kit-internal): the family asked for wherever
// it has the glyphs, else the nearest of the system's families that has them, so that names in any
// script draw letters, not boxes. Linux asks fontconfig (fontconfigtextruns.cpp); on Windows the
// drawing layer falls back by itself (win32/CairoDrawing.cpp) and a text is one run.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {

struct TextRun {
    std::string family;
    std::string text;  // UTF-8
};

// Any thread. utf8 must be valid UTF-8; an empty text has no runs.
std::vector<TextRun> textRuns(const char* family, bool bold, bool italic, const std::string& utf8);

}  // namespace VSTGUI
