/*
 * Draws small glyphs with cairo paths, without any image files. The paint functions get a fresh
 * surface and its context from one helper, fill or stroke their shapes in colours of the shared
 * palette, destroy the context and return the surface, which then belongs to the caller. Where one
 * surface holds two states, the second is the same shape moved down by one image height.
 */
#include "BrowserArt.h"

#include <cmath>

#include "Palette.h"

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;

void setColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// A new ARGB32 surface starts out transparent, so the glyphs keep clear surroundings. The caller
// has to destroy the context as well.
cairo_surface_t* newImage(int width, int height, cairo_t** cr) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    *cr = cairo_create(image);
    cairo_set_antialias(*cr, CAIRO_ANTIALIAS_BEST);
    return image;
}

void triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

cairo_surface_t* paintDisclosure(bool pressed) {
    cairo_t* cr;
    constexpr int s = kDisclosureSize;
    cairo_surface_t* image = newImage(s, 2 * s, &cr);
    setColour(cr, pressed ? accentColour(Accent::Sources) : kTextLabel);
    triangle(cr, 5, 4, 11.5, 8, 5, 12);               // closed
    // Adding s, which is 16, puts this triangle in the lower image, from y 21 to 27.5.
    triangle(cr, 4, s + 5, 12, s + 5, 8, s + 11.5);   // open
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintSearchClear() {
    cairo_t* cr;
    constexpr int s = kSearchButton;
    cairo_surface_t* image = newImage(s, 2 * s, &cr);
    for (int state = 0; state < 2; ++state) {
        // With s at 22 the centres are (11, 11) and (11, 33).
        const double cx = s / 2.0, cy = s / 2.0 + state * s;
        cairo_arc(cr, cx, cy, 7, 0, 2 * kPi);
        setColour(cr, state ? accentColour(Accent::Sources) : kTextDim);
        cairo_fill(cr);
        setColour(cr, kScreen);
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, cx - 3, cy - 3);
        cairo_line_to(cr, cx + 3, cy + 3);
        cairo_move_to(cr, cx + 3, cy - 3);
        cairo_line_to(cr, cx - 3, cy + 3);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintSearchRecent(bool open) {
    cairo_t* cr;
    constexpr int s = kSearchButton;
    cairo_surface_t* image = newImage(s, s, &cr);
    setColour(cr, open ? accentColour(Accent::Sources) : kMenuArrow);
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, 9, 9, 4.5, 0, 2 * kPi);
    cairo_stroke(cr);
    // The ring's edge on the diagonal is at 9 + 4.5 * 0.707, about 12.18, so the handle starts
    // right on it.
    cairo_move_to(cr, 12.2, 12.2);
    cairo_line_to(cr, 15.5, 15.5);
    cairo_stroke(cr);
    triangle(cr, 15, 6, 20, 6, 17.5, 9);
    cairo_destroy(cr);
    return image;
}

}  // namespace art
