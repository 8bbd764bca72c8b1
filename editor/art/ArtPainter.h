// One function per kind of art; each returns a new Cairo image that the caller writes out.
#pragma once

#include <cairo.h>

#include <string>

#include "Palette.h"
#include "PanelDesign.h"

namespace art {

// --- controls ------------------------------------------------------------------------------------
// A film strip of kKnobFrames images, each size x size: the track, the value arc (from the
// minimum, or from the top for bipolar knobs), the body and the pointer.
cairo_surface_t* paintKnobStrip(int size, Accent accent, bool bipolar);
// Two images, off above on.
cairo_surface_t* paintLed(Accent accent);
// Two images, off above on: a button with a light at its left; the view writes the value's text.
cairo_surface_t* paintSwitch(Accent accent);
// The groove and scale a vertical slider's handle runs along.
cairo_surface_t* paintSliderTrack(Accent accent);
cairo_surface_t* paintSliderHandle();
// A bipolar bar per value, the maximum first (the slider's strip runs from its top).
cairo_surface_t* paintStepBar(Accent accent);
// The grip of a point on a curve view (envelope stages): a light ring around a dark centre.
cairo_surface_t* paintCurveHandle();
// Fields in nine parts: a menu (its arrow in the right margin; open: lit), a value, a name.
cairo_surface_t* paintMenuField(bool open);
cairo_surface_t* paintValueField();
cairo_surface_t* paintNameField();
// The glyphs of codes 32 to 127 in lines of kBitmapFontColumns, each line a marker row (a green
// pixel where each glyph ends), the glyph rows and one spare row.
cairo_surface_t* paintBitmapFont();

// A piano key's frames, each the given height: unlit above lit; a white key has a third, lit
// beside a lit key (no gap at its left).
cairo_surface_t* paintKeyStrip(bool black, int height, Accent accent);

// --- the header ---------------------------------------------------------------------------------
// Two images, off above on, of a w x h button with its caption (page tabs, part buttons, about).
cairo_surface_t* paintCaptionButton(int width, int height, const std::string& caption, bool tab);
// Two images, normal above pressed: an arrow left (down) or right (up).
cairo_surface_t* paintSpinButton(bool up);
// A button opening a menu: its caption and an arrow (open: lit).
cairo_surface_t* paintMenuButton(int width, int height, const std::string& caption, bool open);

// --- backgrounds ----------------------------------------------------------------------------------
// The window behind the pages: the header with its captions and the display's screen, the tab
// bar and the keyboard's bed.
cairo_surface_t* paintFrameBackground(const PanelDesign& panel);
// One page (the size of the page area): its sections with titles, screens, labels and captions.
cairo_surface_t* paintPageBackground(const PanelDesign& panel, const PageDesign& page);
// The labels of an effect type's controls, on a transparent image of the variant's size.
cairo_surface_t* paintVariantLabels(const VariantDesign& variant);
// The pop-up panel behind the version and the maker's texts.
cairo_surface_t* paintAboutPanel(const PanelDesign& panel);

// Pixels a label takes, as the backgrounds draw it.
double labelWidth(const std::string& label);

}  // namespace art
