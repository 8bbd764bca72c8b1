// One function per kind of art; each returns a new Cairo image that the caller writes out.
#pragma once

#include <cairo.h>

#include "Palette.h"
#include "PanelDesign.h"

namespace art {

// A film strip of kKnobFrames images, each size x size: the track, the value arc (from the
// minimum, or from the top for bipolar knobs), the body and the pointer.
cairo_surface_t* paintKnobStrip(int size, Accent accent, bool bipolar);
// Two images, off above on.
cairo_surface_t* paintLed(Accent accent);
// The groove and scale a vertical slider's handle runs along.
cairo_surface_t* paintSliderTrack(Accent accent);
cairo_surface_t* paintSliderHandle();
// A menu field in nine parts: corners, edges and the arrow in the right margin.
cairo_surface_t* paintMenuField();
// The glyphs of codes 32 to 127 in lines of kBitmapFontColumns, each line a marker row (a green
// pixel where each glyph ends), the glyph rows and one spare row.
cairo_surface_t* paintBitmapFont();
// The whole panel behind the controls: header, sections with titles, screens and labels.
cairo_surface_t* paintBackground(const PanelDesign& panel);

}  // namespace art
