/*
 * Draws the editor's artwork with cairo: control images, fields, buttons, a bitmap font and the
 * panel backgrounds. Each painter that returns a surface creates a new image, draws into it,
 * destroys the context and leaves the surface to the caller, who must destroy it. Images with
 * several states stack their frames downwards in one surface. The helpers draw into the context
 * they are given, so font, colour, line width and any path not yet consumed carry over from one
 * call to the next, and the order of calls matters.
 */
#include "ArtPainter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace art {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cairo's y axis points down, so growing angles turn clockwise: 0 is right, 90 is down, -90 is up.
double radians(double degrees) { return degrees * kPi / 180.0; }

void setColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// t = 0 gives a and t = 1 gives b; 0.35 keeps 65 percent of a. Alpha is mixed too, and t is not
// clamped.
Colour mix(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Sets the source for the next fill and paints nothing itself. Beyond top and bottom the end
// colours continue, as cairo pads gradients by default.
void verticalGradient(cairo_t* cr, double top, double bottom, const Colour& from, const Colour& to) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgba(gradient, 0, from.r, from.g, from.b, from.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, to.r, to.g, to.b, to.a);
    cairo_set_source(cr, gradient);
    // The context holds its own reference to the pattern, so this one can go at once.
    cairo_pattern_destroy(gradient);
}

// Adds a closed path, clockwise from the top right corner; cairo joins the four arcs with straight
// lines. The radius should not exceed half of either side, or the corners overlap.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, radians(-90), 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, radians(90));
    cairo_arc(cr, x + r, y + h - r, r, radians(90), radians(180));
    cairo_arc(cr, x + r, y + r, r, radians(180), radians(270));
    cairo_close_path(cr);
}

// The choice stays in the context until it is changed, so callers set the font before they measure
// or draw text.
void useFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Text with its baseline at y, centred on x (or starting at x).
void text(cairo_t* cr, const std::string& s, double x, double y, bool centred, double spacing = 0) {
    // Without spacing, one call draws the whole string. Its start is rounded so that text begins
    // on a whole pixel.
    if (spacing == 0) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, s.c_str(), &e);
        cairo_move_to(cr, std::round(centred ? x - e.x_advance / 2 : x), std::round(y));
        cairo_show_text(cr, s.c_str());
        return;
    }
    // Letter-spaced: one character (all bytes of its UTF-8 sequence) at a time.
    std::vector<std::string> characters;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence, which is what the mask 0xC0 tests. For
    // the bytes C3 A9, the second gives 0x80, so n becomes 2 and both stay together.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        characters.push_back(s.substr(i, n));
        i += n;
    }
    // Counts the spacing after each character, the last one included.
    double width = 0;
    for (const std::string& one : characters) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, one.c_str(), &e);
        width += e.x_advance + spacing;
    }
    // The spacing after the last character is not seen, so it is left out of the centring. Three
    // characters of advance 8 with spacing 1 make a width of 27; the text is centred as 26 and
    // starts at x - 13.
    double pen = centred ? x - (width - spacing) / 2 : x;
    for (const std::string& one : characters) {
        // The drawn position is rounded but pen is not, so rounding errors do not add up along the
        // string.
        cairo_move_to(cr, std::round(pen), std::round(y));
        cairo_show_text(cr, one.c_str());
        cairo_text_extents_t e;
        cairo_text_extents(cr, one.c_str(), &e);
        pen += e.x_advance + spacing;
    }
}

// The image starts fully transparent. The caller gets two objects: the context in cr, to be
// destroyed when the drawing is done, and the surface, which outlives it.
cairo_surface_t* newImage(int width, int height, cairo_t** cr) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    *cr = cairo_create(image);
    cairo_set_antialias(*cr, CAIRO_ANTIALIAS_BEST);
    return image;
}


// A section: panel with a soft drop shadow, a border, a lit top edge and a dark title bar.
void paintSectionFrame(cairo_t* cr, const Rect& r, const std::string& title, Accent accent) {
    const Colour colour = accentColour(accent);
    // The shadow is the panel's own shape one pixel lower. It must be painted first, as the panel
    // then covers all of it but the lower edge.
    roundedRect(cr, r.x + 0.5, r.y + 1.5, r.w - 1, r.h - 1, kSectionRadius);
    setColour(cr, rgb(0, 0, 0, 0.35));
    cairo_fill(cr);
    // Half-pixel offsets keep the border sharp: a line one pixel wide centred on 10.5 covers
    // exactly the pixel from 10 to 11.
    roundedRect(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1, kSectionRadius);
    verticalGradient(cr, r.y, r.bottom(), kSectionTop, kSectionBottom);
    // The path is kept so that the same outline can be stroked as the border.
    cairo_fill_preserve(cr);
    setColour(cr, kSectionBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_save(cr);
    // Clips to the inside of the border, so that the square title bar takes on the rounded corners
    // and leaves the border visible. A clip can only shrink, hence the save before and the restore
    // after.
    roundedRect(cr, r.x + 1, r.y + 1, r.w - 2, r.h - 2, kSectionRadius - 1);
    cairo_clip(cr);
    setColour(cr, kTitleBar);
    cairo_rectangle(cr, r.x, r.y, r.w, kTitleBarHeight);
    cairo_fill(cr);
    // A tinted line on the bar's last pixel row separates it from the section below.
    setColour(cr, mix(colour, kTitleBar, 0.35));
    cairo_rectangle(cr, r.x, r.y + kTitleBarHeight - 1, r.w, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    useFont(cr, kTitleSize, true);
    setColour(cr, colour);
    // The y given is the baseline, so 4 is added to the bar's middle to make the capitals look
    // centred.
    text(cr, title, r.x + 12, r.y + kTitleBarHeight / 2.0 + 4, false, 1.5);
}

// A recessed screen (with a faint grid for curves): the place of a view that comes later.
void paintScreen(cairo_t* cr, const Rect& r, int columns) {
    roundedRect(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1, 3);
    setColour(cr, kScreen);
    cairo_fill_preserve(cr);
    setColour(cr, kKnobRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Zero columns means a plain screen, without the middle line as well.
    if (columns <= 0) return;
    setColour(cr, kScreenGrid);
    // Draws the inner divisions alone, as the border closes both sides: 8 columns make 7 lines.
    for (int i = 1; i < columns; ++i) {
        const double x = std::round(r.x + r.w * double(i) / columns) + 0.5;
        cairo_move_to(cr, x, r.y + 3);
        cairo_line_to(cr, x, r.bottom() - 3);
    }
    // The level line in the middle joins the same path, so one stroke draws the whole grid.
    cairo_move_to(cr, r.x + 3, std::round(r.y + r.h / 2.0) + 0.5);
    cairo_line_to(cr, r.right() - 3, std::round(r.y + r.h / 2.0) + 0.5);
    cairo_stroke(cr);
}

// dx and dy are the panel position of the image's top left corner, or 0 when the context works in
// panel coordinates. A control at x 340, 48 wide, in an image that starts at 300 gets its label
// centred on 64.
void paintLabel(cairo_t* cr, const ControlDesign& control, double dx, double dy) {
    if (control.label.empty()) return;
    useFont(cr, kLabelSize, true);
    setColour(cr, kTextLabel);
    text(cr, control.label, control.rect.x + control.rect.w / 2.0 - dx, control.rect.bottom() + kLabelGap - dy, true, 0.5);
}

// A field's nine-part image: rounded, dark, with a border.
cairo_surface_t* field(int width, int height, const Colour& top, const Colour& bottom, const Colour& border) {
    // The context is created and destroyed here; a caller that wants to add to the image has to
    // open a new one on the surface.
    cairo_t* cr;
    cairo_surface_t* image = newImage(width, height, &cr);
    roundedRect(cr, 0.5, 0.5, width - 1, height - 1, 4);
    verticalGradient(cr, 0, height, top, bottom);
    cairo_fill_preserve(cr);
    setColour(cr, border);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return image;
}

// Two stacked w x h images of a button: up (normal or off) above down (pressed or on).
void paintButtonFace(cairo_t* cr, double y, int width, int height, bool down, const Colour& accent) {
    // Paints one face whose top is at y; callers go through the states and move y on by the
    // height. The accent shows when down is set and has no effect otherwise.
    roundedRect(cr, 0.5, y + 0.5, width - 1, height - 1, 4);
    verticalGradient(cr, y, y + height, down ? mix(kKnobBodyLight, accent, 0.25) : kKnobBodyLight,
                     down ? mix(kKnobBodyDark, accent, 0.2) : kKnobBodyDark);
    cairo_fill_preserve(cr);
    setColour(cr, down ? mix(accent, kKnobRim, 0.3) : kKnobRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// --- knobs ----------------------------------------------------------------------------------------

void paintKnob(cairo_t* cr, double size, double n, const Colour& accent, bool bipolar) {
    // n runs from 0 to 1 over the knob's turn. The ring's outer edge ends one pixel inside the
    // image, and 3 pixels separate ring and body. For size 48 with a ring 3 wide, c is 24,
    // arcRadius 21.5 and bodyRadius 17.
    const double c = size / 2;
    const double arcWidth = size >= kLargeKnob ? 4.0 : 3.0;
    const double arcRadius = c - arcWidth / 2 - 1;
    const double bodyRadius = arcRadius - arcWidth / 2 - 3;
    const double start = kKnobStartDegrees, range = kKnobRangeDegrees;
    const double angle = start + n * range;

    // Flat caps end the ring exactly at its angles; round ones would reach past them.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, arcWidth);
    setColour(cr, kKnobTrack);
    cairo_arc(cr, c, c, arcRadius, radians(start), radians(start + range));
    cairo_stroke(cr);

    // A bipolar knob fills its ring from the middle of the range, others from the start.
    const double from = bipolar ? start + range / 2 : start;
    // At the starting value there is no arc to draw. The tolerance takes up rounding, as angle and
    // from are computed in different ways.
    if (std::fabs(angle - from) > 0.01) {
        setColour(cr, accent);
        // Below the middle of a bipolar knob the arc has to run backwards. cairo_arc would raise
        // the end angle by full turns until it passed the start, and so go round the other way. At
        // n = 0.25 the arc covers a quarter of the range, counter-clockwise from the middle.
        if (angle > from)
            cairo_arc(cr, c, c, arcRadius, radians(from), radians(angle));
        else
            cairo_arc_negative(cr, c, c, arcRadius, radians(from), radians(angle));
        cairo_stroke(cr);
    }

    // The body: lit from the upper left, with a dark rim and a soft shadow below.
    setColour(cr, rgb(0, 0, 0, 0.35));
    // The shadow is half a pixel larger and 1.5 pixels lower than the body, which is painted over
    // it.
    cairo_arc(cr, c, c + 1.5, bodyRadius + 0.5, 0, 2 * kPi);
    cairo_fill(cr);
    // The inner circle sits up and to the left of the centre, which places the highlight there.
    // The outer one is a tenth larger than the body, so the darkest tone falls just outside the
    // edge.
    cairo_pattern_t* body = cairo_pattern_create_radial(c - bodyRadius * 0.4, c - bodyRadius * 0.5, bodyRadius * 0.1,
                                                        c, c, bodyRadius * 1.1);
    cairo_pattern_add_color_stop_rgb(body, 0, kKnobBodyLight.r, kKnobBodyLight.g, kKnobBodyLight.b);
    cairo_pattern_add_color_stop_rgb(body, 1, kKnobBodyDark.r, kKnobBodyDark.g, kKnobBodyDark.b);
    cairo_set_source(cr, body);
    cairo_arc(cr, c, c, bodyRadius, 0, 2 * kPi);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    setColour(cr, kKnobRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size >= kLargeKnob ? 2.5 : 2.0);
    setColour(cr, kKnobPointer);
    const double a = radians(angle);
    // The pointer runs along the value's angle from 30 to 88 percent of the body's radius, which
    // leaves room for the round cap inside the rim.
    cairo_move_to(cr, c + std::cos(a) * bodyRadius * 0.3, c + std::sin(a) * bodyRadius * 0.3);
    cairo_line_to(cr, c + std::cos(a) * bodyRadius * 0.88, c + std::sin(a) * bodyRadius * 0.88);
    cairo_stroke(cr);
}

// --- the bitmap font --------------------------------------------------------------------------------

constexpr int kFirstGlyph = 32;
// Codes 32 to 127. The last is a control code without a shape; paintBitmapFont measures it as a
// space and leaves its cell blank.
constexpr int kGlyphs = 96;

}  // namespace

// Frame i shows the value i / (kKnobFrames - 1), so the first is exactly 0 and the last exactly 1;
// five frames would show 0, 0.25, 0.5, 0.75 and 1. The frame count must be greater than 1.
cairo_surface_t* paintKnobStrip(int size, Accent accent, bool bipolar) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(size, size * kKnobFrames, &cr);
    for (int i = 0; i < kKnobFrames; ++i) {
        // Each frame is drawn as if it stood at the origin. The clip keeps it out of its
        // neighbours, and the restore takes back both the move and the clip.
        cairo_save(cr);
        cairo_translate(cr, 0, double(i) * size);
        cairo_rectangle(cr, 0, 0, size, size);
        cairo_clip(cr);
        paintKnob(cr, size, double(i) / (kKnobFrames - 1), accentColour(accent), bipolar);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return image;
}

// The dark image is above and the lit one below. The body's radius leaves 2.5 pixels around it for
// the glow.
cairo_surface_t* paintLed(Accent accent) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kLedSize, kLedSize * 2, &cr);
    const double c = kLedSize / 2.0, r = kLedSize / 2.0 - 2.5;
    for (int lit = 0; lit < 2; ++lit) {
        const double cy = c + lit * kLedSize;
        const Colour colour = lit ? accentColour(accent) : kLedOff;
        if (lit) {
            // The glow fades to nothing at distance c, the edge of the frame, so it does not run
            // into the dark image above. It comes before the body, which covers its centre.
            cairo_pattern_t* glow = cairo_pattern_create_radial(c, cy, r * 0.5, c, cy, c);
            cairo_pattern_add_color_stop_rgba(glow, 0, colour.r, colour.g, colour.b, 0.55);
            cairo_pattern_add_color_stop_rgba(glow, 1, colour.r, colour.g, colour.b, 0.0);
            cairo_set_source(cr, glow);
            cairo_arc(cr, c, cy, c, 0, 2 * kPi);
            cairo_fill(cr);
            cairo_pattern_destroy(glow);
        }
        cairo_pattern_t* body = cairo_pattern_create_radial(c - r * 0.3, cy - r * 0.4, 0.5, c, cy, r);
        // A lit lamp gets a much whiter highlight than a dark one, 60 percent against 15.
        const Colour highlight = mix(colour, rgb(255, 255, 255), lit ? 0.6 : 0.15);
        cairo_pattern_add_color_stop_rgb(body, 0, highlight.r, highlight.g, highlight.b);
        cairo_pattern_add_color_stop_rgb(body, 1, colour.r, colour.g, colour.b);
        cairo_set_source(cr, body);
        cairo_arc(cr, c, cy, r, 0, 2 * kPi);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(body);
        setColour(cr, kKnobRim);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintSliderTrack(Accent accent) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kSliderWidth, kSliderHeight, &cr);
    const double c = kSliderWidth / 2.0;
    // The scale begins and ends half a handle from the image's edges, so a handle centred on
    // either end still lies within the image.
    const double top = kSliderHandleHeight / 2.0, bottom = kSliderHeight - kSliderHandleHeight / 2.0;
    cairo_set_line_width(cr, 1);
    // Nine ticks make eight equal steps. Ticks 0, 4 and 8 mark the ends and the middle, and are
    // longer and brighter.
    for (int i = 0; i <= 8; ++i) {
        const double y = std::round(top + (bottom - top) * i / 8.0) + 0.5;
        setColour(cr, i % 4 == 0 ? kTextLabel : kTextDim);
        const double length = i % 4 == 0 ? 5 : 3;
        cairo_move_to(cr, 1, y);
        cairo_line_to(cr, 1 + length, y);
        // The same tick mirrored at the right edge; the groove runs between the two rows.
        cairo_move_to(cr, kSliderWidth - 1 - length, y);
        cairo_line_to(cr, kSliderWidth - 1, y);
        cairo_stroke(cr);
    }
    // The groove reaches 2 pixels past the scale at both ends. It is stroked with the line width
    // of 1 set before the ticks.
    roundedRect(cr, c - 3, top - 2, 6, bottom - top + 4, 3);
    setColour(cr, kSliderGroove);
    cairo_fill_preserve(cr);
    setColour(cr, mix(accentColour(accent), kSliderGroove, 0.55));
    cairo_stroke(cr);
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintSliderHandle() {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kSliderHandleWidth, kSliderHandleHeight, &cr);
    // The handle is 2.5 pixels narrower than its image on each side and uses nearly the full
    // height.
    roundedRect(cr, 2.5, 0.5, kSliderHandleWidth - 5, kSliderHandleHeight - 1, 2.5);
    verticalGradient(cr, 0, kSliderHandleHeight, kSliderHandleTop, kSliderHandleBottom);
    cairo_fill_preserve(cr);
    setColour(cr, kKnobRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    setColour(cr, kKnobRim);
    // A line across the middle marks the point that is read against the scale.
    cairo_move_to(cr, 5, kSliderHandleHeight / 2.0);
    cairo_line_to(cr, kSliderHandleWidth - 5, kSliderHandleHeight / 2.0);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintSwitch(Accent accent) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kSwitchWidth, kSwitchHeight * 2, &cr);
    for (int on = 0; on < 2; ++on) {
        const double y = on * kSwitchHeight;
        // Both states use the raised face; what tells them apart is the light alone.
        paintButtonFace(cr, y, kSwitchWidth, kSwitchHeight, false, accentColour(accent));
        // The light: a small bar, dark when off, lit and glowing when on.
        const double lx = 5, ly = y + 6, lw = 6, lh = kSwitchHeight - 12;
        if (on) {
            const Colour c = accentColour(accent);
            // The light's centre is at x = 8 and the glow has a radius of 8, so it fades out at x
            // = 0 and x = 16.
            cairo_pattern_t* glow = cairo_pattern_create_radial(lx + lw / 2, ly + lh / 2, 1, lx + lw / 2, ly + lh / 2, 8);
            cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, 0.5);
            cairo_pattern_add_color_stop_rgba(glow, 1, c.r, c.g, c.b, 0.0);
            cairo_set_source(cr, glow);
            // Filling just the left margin of this frame keeps the glow away from the other frame
            // and from the rest of the face.
            cairo_rectangle(cr, 0, y, kSwitchLedMargin, kSwitchHeight);
            cairo_fill(cr);
            cairo_pattern_destroy(glow);
        }
        roundedRect(cr, lx, ly, lw, lh, 1.5);
        setColour(cr, on ? mix(accentColour(accent), rgb(255, 255, 255), 0.2) : kLedOff);
        cairo_fill_preserve(cr);
        setColour(cr, kKnobRim);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return image;
}

// The frames run from the highest value down to the lowest, the opposite of the knob strip. The
// frame count must be greater than 1.
cairo_surface_t* paintStepBar(Accent accent) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kStepBarWidth, kStepBarHeight * kStepBarFrames, &cr);
    const Colour colour = accentColour(accent);
    for (int i = 0; i < kStepBarFrames; ++i) {
        const double y = double(i) * kStepBarHeight;
        const double n = 1.0 - double(i) / (kStepBarFrames - 1);  // the maximum first
        roundedRect(cr, 0.5, y + 0.5, kStepBarWidth - 1, kStepBarHeight - 1, 3);
        setColour(cr, kScreen);
        cairo_fill_preserve(cr);
        setColour(cr, kKnobRim);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // level is the height of the value inside a 3 pixel edge. In a frame 66 high, inner is 60
        // and middle is y + 33; n = 1 puts level at y + 3, n = 0 at y + 63.
        const double inner = kStepBarHeight - 6, middle = y + 3 + inner / 2;
        const double level = y + 3 + inner * (1.0 - n);
        setColour(cr, kScreenGrid);
        cairo_rectangle(cr, 3, std::round(middle), kStepBarWidth - 6, 1);
        cairo_fill(cr);
        setColour(cr, mix(colour, kScreen, 0.15));
        // The bar grows from the middle, upwards or downwards. At n = 0.5 its length would be 0,
        // so it is drawn at least one pixel high and stays visible.
        cairo_rectangle(cr, 4, std::min(level, middle), kStepBarWidth - 8, std::max(1.0, std::fabs(level - middle)));
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintCurveHandle() {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kCurveHandleSize, kCurveHandleSize, &cr);
    const double c = kCurveHandleSize / 2.0;
    cairo_arc(cr, c, c, c - 1.5, 0, 2 * 3.14159265358979);
    setColour(cr, kKnobRim);
    cairo_fill_preserve(cr);
    setColour(cr, kSliderHandleTop);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return image;
}

// Both states have the same size and differ in the colours of border and arrow.
cairo_surface_t* paintMenuField(bool open) {
    cairo_surface_t* image = field(kMenuFieldWidth, kMenuFieldHeight, kMenuFieldTop, kMenuFieldBottom,
                                   open ? accentColour(Accent::Sources) : kMenuFieldBorder);
    // field has destroyed its context, so a second one is opened on the same surface, and the
    // antialiasing has to be set again.
    cairo_t* cr = cairo_create(image);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
    // The arrow and its divider live in the right margin, which is never repeated sideways.
    const double divider = kMenuFieldWidth - kMenuFieldArrowMargin + 0.5;
    setColour(cr, kMenuFieldBorder);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, divider, 5);
    cairo_line_to(cr, divider, kMenuFieldHeight - 5);
    cairo_stroke(cr);
    // The arrow, 8 wide and 5 high, points down and is centred in the right margin.
    const double ax = kMenuFieldWidth - kMenuFieldArrowMargin / 2.0, ay = kMenuFieldHeight / 2.0 + 1;
    setColour(cr, open ? kTextBright : kMenuArrow);
    cairo_move_to(cr, ax - 4, ay - 2);
    cairo_line_to(cr, ax + 4, ay - 2);
    cairo_line_to(cr, ax, ay + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintValueField() {
    // The fill shades from the screen colour halfway to the menu field's lower colour, in the menu
    // field's size and border.
    return field(kMenuFieldWidth, kMenuFieldHeight, kScreen, mix(kScreen, kMenuFieldBottom, 0.5), kMenuFieldBorder);
}

cairo_surface_t* paintNameField() {
    // The same colour at top and bottom makes a flat field.
    return field(kMenuFieldWidth, kMenuFieldHeight, kScreen, kScreen, kMenuFieldBorder);
}

// Lays the glyphs out in lines of kBitmapFontColumns cells of varying width. Each line has a
// marker row on top, then the glyph rows, then an empty row. A green pixel in the marker row shows
// where each glyph ends, so the widths can be read back from the image.
cairo_surface_t* paintBitmapFont() {
    // Measure first: each glyph is as wide as its advance, each line as high as the font.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    // Text can only be measured with a context, and the image's size depends on the result, hence
    // a surface of one pixel that is thrown away.
    cairo_t* measure = cairo_create(scratch);
    useFont(measure, kBitmapFontSize, false);
    cairo_font_extents_t font;
    cairo_font_extents(measure, &font);
    int widths[kGlyphs];
    for (int g = 0; g < kGlyphs; ++g) {
        const char s[2] = {char(kFirstGlyph + g), 0};
        cairo_text_extents_t e;
        cairo_text_extents(measure, g == kGlyphs - 1 ? " " : s, &e);
        // Rounded up to whole pixels, and at least 1, as each glyph needs a column for its marker.
        widths[g] = std::max(1, int(std::ceil(e.x_advance)));
    }
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    const int glyphHeight = int(std::ceil(font.ascent + font.descent));
    // Division rounded up, so an incomplete last line still counts: 96 glyphs in 20 columns give
    // 115 / 20 = 5 lines, the last with 16 glyphs.
    const int lines = (kGlyphs + kBitmapFontColumns - 1) / kBitmapFontColumns;
    int width = 1;
    for (int line = 0; line < lines; ++line) {
        int lineWidth = 0;
        for (int g = line * kBitmapFontColumns; g < std::min(kGlyphs, (line + 1) * kBitmapFontColumns); ++g)
            lineWidth += widths[g];
        // The widest line sets the image's width; shorter ones stay transparent at their right
        // end.
        width = std::max(width, lineWidth);
    }
    cairo_t* cr;
    cairo_surface_t* image = newImage(width, lines * (glyphHeight + 2), &cr);
    // Must be the font measured above, or the glyphs would not fit their cells.
    useFont(cr, kBitmapFontSize, false);
    for (int line = 0; line < lines; ++line) {
        const int top = line * (glyphHeight + 2);
        int x = 0;
        for (int g = line * kBitmapFontColumns; g < std::min(kGlyphs, (line + 1) * kBitmapFontColumns); ++g) {
            // The glyph rows of this line only: ink never touches a marker row.
            cairo_save(cr);
            cairo_rectangle(cr, x, top + 1, widths[g], glyphHeight);
            cairo_clip(cr);
            setColour(cr, kFontInk);
            if (g != kGlyphs - 1) {
                const char s[2] = {char(kFirstGlyph + g), 0};
                // The baseline lies one ascent below the marker row, so that tall letters start at
                // the first glyph row.
                cairo_move_to(cr, x, top + 1 + font.ascent);
                cairo_show_text(cr, s);
            }
            // The clip must be gone before the marker is drawn, as it shuts out the marker row.
            cairo_restore(cr);
            // x moves on first, so x - 1 below is the last column of the glyph just drawn and x
            // the start of the next.
            x += widths[g];
            // The marker: pure green in the glyph's last column.
            cairo_rectangle(cr, x - 1, top, 1, 1);
            // The one-pixel rectangle lies on whole coordinates, so the colour is not blended at
            // its edges and can be compared exactly.
            cairo_set_source_rgba(cr, 0, 1, 0, 1);
            cairo_fill(cr);
        }
    }
    cairo_destroy(cr);
    return image;
}


// Off above on, each width by height. A tab and a plain button differ in face, type size, letter
// spacing and the colour of the lit caption.
cairo_surface_t* paintCaptionButton(int width, int height, const std::string& caption, bool tab) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(width, height * 2, &cr);
    const Colour accent = accentColour(Accent::Sources);
    for (int on = 0; on < 2; ++on) {
        const double y = on * height;
        if (tab) {
            // A tab: flat when off; lit, with an accent line at its foot, when on.
            roundedRect(cr, 0.5, y + 0.5, width - 1, height - 1, 4);
            setColour(cr, on ? kSectionTop : kTitleBar);
            cairo_fill_preserve(cr);
            setColour(cr, on ? kSectionBorder : kKnobRim);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (on) {
                setColour(cr, accent);
                // The line stands 6 pixels in from both sides and covers the second and third rows
                // from the bottom, which leaves the border free.
                cairo_rectangle(cr, 6, y + height - 3, width - 12, 2);
                cairo_fill(cr);
            }
        } else {
            paintButtonFace(cr, y, width, height, on, accent);
        }
        useFont(cr, tab ? kTitleSize : 11, true);
        setColour(cr, on ? (tab ? accent : kTextBright) : kTextLabel);
        // The baseline is the middle of this frame plus 4, as in the section titles.
        text(cr, caption, width / 2.0, y + height / 2.0 + 4, true, tab ? 1.5 : 0);
    }
    cairo_destroy(cr);
    return image;
}

// The released image is above the pressed one.
cairo_surface_t* paintSpinButton(bool up) {
    constexpr int kWidth = 20, kHeight = 24;
    cairo_t* cr;
    cairo_surface_t* image = newImage(kWidth, kHeight * 2, &cr);
    for (int pressed = 0; pressed < 2; ++pressed) {
        const double y = pressed * kHeight;
        paintButtonFace(cr, y, kWidth, kHeight, pressed, accentColour(Accent::Sources));
        const double cx = kWidth / 2.0, cy = y + kHeight / 2.0;
        setColour(cr, pressed ? kTextBright : kMenuArrow);
        // The triangle points right for up and left otherwise.
        if (up) {
            cairo_move_to(cr, cx - 3, cy - 5);
            cairo_line_to(cr, cx + 4, cy);
            cairo_line_to(cr, cx - 3, cy + 5);
        } else {
            cairo_move_to(cr, cx + 3, cy - 5);
            cairo_line_to(cr, cx - 4, cy);
            cairo_line_to(cr, cx + 3, cy + 5);
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return image;
}

// Paints a single state; a caller that needs both calls it once with open false and once with it
// true.
cairo_surface_t* paintMenuButton(int width, int height, const std::string& caption, bool open) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(width, height, &cr);
    paintButtonFace(cr, 0, width, height, open, accentColour(Accent::Sources));
    // Without a caption the arrow takes the middle; with one it moves to 10 pixels from the right
    // edge.
    const double arrow = caption.empty() ? width / 2.0 : width - 10;
    if (!caption.empty()) {
        // Centred in what the arrow leaves, with air before it.
        useFont(cr, 10, true);
        setColour(cr, open ? kTextBright : kTextLabel);
        // For a width of 100 the arrow's centre is at 90 and its left tip at 86; the caption is
        // centred on 42, in the space from 0 to 84.
        text(cr, caption, (arrow - 6) / 2.0, height / 2.0 + 4, true, 0.5);
    }
    setColour(cr, open ? kTextBright : kMenuArrow);
    cairo_move_to(cr, arrow - 4, height / 2.0 - 1);
    cairo_line_to(cr, arrow + 4, height / 2.0 - 1);
    cairo_line_to(cr, arrow, height / 2.0 + 4);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    return image;
}

// Painted from back to front: background, header, logo and captions, display screen, tab line,
// keyboard bed. Later parts cover earlier ones, so the order counts.
cairo_surface_t* paintFrameBackground(const PanelDesign& panel) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(kPanelWidth, kPanelHeight, &cr);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    // The gradient spans the whole panel; paintPageBackground uses the same span so that pages
    // blend into it.
    verticalGradient(cr, 0, kPanelHeight, kBackgroundTop, kBackgroundBottom);
    cairo_fill(cr);

    cairo_rectangle(cr, 0, 0, kPanelWidth, kHeaderHeight);
    verticalGradient(cr, 0, kHeaderHeight, kHeaderTop, kHeaderBottom);
    cairo_fill(cr);
    setColour(cr, kSectionBorder);
    cairo_rectangle(cr, 0, kHeaderHeight - 1, kPanelWidth, 1);
    cairo_fill(cr);
    useFont(cr, kLogoSize, true);
    setColour(cr, kTextBright);
    text(cr, "ZARVO", kMargin + 2, 44, false, 4);
    useFont(cr, kLabelSize, true);
    setColour(cr, kTextLabel);
    for (const CaptionDesign& c : panel.headerCaptions) text(cr, c.text, c.x, c.y, c.centred, 1);

    // The display fields' screen.
    const Rect& d = panel.display;
    roundedRect(cr, d.x + 0.5, d.y + 0.5, d.w - 1, d.h - 1, 4);
    setColour(cr, kScreen);
    cairo_fill_preserve(cr);
    setColour(cr, kMenuFieldBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // The tab bar's line, and the keyboard's bed.
    setColour(cr, kSectionBorder);
    cairo_rectangle(cr, 0, kPageTop - 1, kPanelWidth, 1);
    cairo_fill(cr);
    // The keyboard's title bar names the octaves, each over its C (C1 to C6, as the keys run).
    paintSectionFrame(cr, panel.keyboardBed, "", Accent::Amplifier);
    // The key area is worked out by keyboardKeys from the panel design, so the octave names below
    // follow it when the design moves.
    const Rect keys = keyboardKeys(panel);
    paintScreen(cr, keys, 0);
    // paintSectionFrame has left the title font in the context, so the label font is chosen again.
    useFont(cr, kLabelSize, true);
    // Runs for as long as an octave begins left of the keys' right end. With keys 500 wide and
    // octaves of 98, the starts are 0 to 490 and the names C1 to C6. The octave width must be
    // positive or the loop would not end.
    for (int octave = 0; keys.x + octave * kKeyboardOctaveWidth < keys.right(); ++octave) {
        const double x = keys.x + octave * kKeyboardOctaveWidth;
        setColour(cr, mix(accentColour(Accent::Amplifier), kTitleBar, 0.5));
        cairo_rectangle(cr, x, panel.keyboardBed.y + 6, 1, kTitleBarHeight - 12);
        cairo_fill(cr);
        setColour(cr, kTextLabel);
        text(cr, "C" + std::to_string(octave + 1), x + 5, panel.keyboardBed.y + kTitleBarHeight / 2.0 + 4, false, 1);
    }
    cairo_destroy(cr);
    return image;
}

// Frame 0 is the key at rest, the others are lit. White keys have a third frame, lit but without
// the line at the left edge, for a key beside another lit one.
cairo_surface_t* paintKeyStrip(bool black, int height, Accent accent) {
    const int width = black ? kBlackKeyWidth : kWhiteKeyWidth;
    const int frames = black ? 2 : 3;
    cairo_t* cr;
    cairo_surface_t* image = newImage(width, height * frames, &cr);
    const Colour lit = accentColour(accent);
    for (int frame = 0; frame < frames; ++frame) {
        const double y = frame * height;
        const bool on = frame > 0;
        // The shapes below begin above the frame on purpose; the clip cuts them off and keeps them
        // out of the frame before.
        cairo_save(cr);
        cairo_rectangle(cr, 0, y, width, height);
        cairo_clip(cr);
        if (black) {
            // Starting 3 pixels higher puts the upper round corners, of radius 2.5, outside the
            // clip. The key is square at the top and round at the bottom.
            roundedRect(cr, 0.5, y - 3, width - 1, height + 2.5, 2.5);
            verticalGradient(cr, y, y + height, on ? mix(lit, kKnobBodyDark, 0.35) : rgb(58, 62, 72),
                             on ? mix(lit, kKnobBodyDark, 0.1) : rgb(14, 16, 20));
            cairo_fill_preserve(cr);
            setColour(cr, kKnobRim);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // The lit top edge of a raised key.
            setColour(cr, rgb(255, 255, 255, on ? 0.25 : 0.12));
            cairo_rectangle(cr, 3, y + height - 6, width - 6, 2);
            cairo_fill(cr);
            // The white key's part of the loop is skipped, so the save is undone here.
            cairo_restore(cr);
            continue;
        }
        // A white key: its left edge is the gap to the key before, except beside another lit key.
        roundedRect(cr, 1, y - 4, width - 1, height + 3, 3);
        verticalGradient(cr, y, y + height, on ? mix(lit, kTextBright, 0.45) : rgb(236, 238, 242),
                         on ? lit : rgb(196, 200, 208));
        cairo_fill(cr);
        setColour(cr, on ? mix(lit, kKnobRim, 0.4) : rgb(120, 126, 138));
        cairo_rectangle(cr, 0, y, 1, height);
        // Frame 2 leaves the line out, so the lit colours of two neighbouring keys meet.
        if (frame < 2) cairo_fill(cr);
        // Restore does not bring back the path, so a rectangle left unfilled is dropped here.
        cairo_new_path(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return image;
}

// The image is as large as the page area, but the design gives panel coordinates; the translation
// below brings the two together.
cairo_surface_t* paintPageBackground(const PanelDesign& panel, const PageDesign& page) {
    cairo_t* cr;
    const Rect& area = panel.pageArea;
    cairo_surface_t* image = newImage(area.w, area.h, &cr);
    cairo_rectangle(cr, 0, 0, area.w, area.h);
    // Still in image coordinates, so the panel's gradient is shifted up by the area's top. With
    // area.y at 100 it starts at -100, and row 0 of the page gets the colour the frame has at row
    // 100.
    verticalGradient(cr, -area.y, kPanelHeight - area.y, kBackgroundTop, kBackgroundBottom);
    cairo_fill(cr);
    cairo_translate(cr, -area.x, -area.y);
    for (const SectionDesign& section : page.sections) {
        paintSectionFrame(cr, section.rect, section.title, section.accent);
        // Shape and response screens get a grid of 8 columns, envelopes and steps 4, and other
        // roles no grid.
        for (const ScreenDesign& s : section.screens)
            paintScreen(cr, s.rect,
                        s.role == ScreenRole::Shape || s.role == ScreenRole::Response ? 8
                        : s.role == ScreenRole::Envelope || s.role == ScreenRole::Steps ? 4
                                                                                           : 0);
        for (const ControlDesign& control : section.controls) paintLabel(cr, control, 0, 0);
        // Set again because paintLabel returns early for an empty label: in a section without
        // labels the title's font and colour would still be in use.
        useFont(cr, kLabelSize, true);
        setColour(cr, kTextLabel);
        for (const CaptionDesign& c : section.captions) text(cr, c.text, c.x, c.y, c.centred, 0.5);
    }
    cairo_destroy(cr);
    return image;
}

// A transparent image with the labels alone, to lie over a page. The variant's corner is
// subtracted from each position, and a label outside the variant's rectangle is cut off.
cairo_surface_t* paintVariantLabels(const VariantDesign& variant) {
    cairo_t* cr;
    cairo_surface_t* image = newImage(variant.rect.w, variant.rect.h, &cr);
    for (const ControlDesign& control : variant.controls) paintLabel(cr, control, variant.rect.x, variant.rect.y);
    cairo_destroy(cr);
    return image;
}

cairo_surface_t* paintAboutPanel(const PanelDesign& panel) {
    cairo_t* cr;
    const Rect& r = panel.about;
    cairo_surface_t* image = newImage(r.w, r.h, &cr);
    // The frame is drawn at 0, 0, as this image holds nothing but the panel; the panel's own
    // position plays no part here.
    paintSectionFrame(cr, {0, 0, r.w, r.h}, "ABOUT", Accent::Sources);
    useFont(cr, kLogoSize, true);
    setColour(cr, kTextBright);
    text(cr, "ZARVO", r.w / 2.0, 80, true, 4);
    useFont(cr, kLabelSize, true);
    setColour(cr, kTextLabel);
    text(cr, "4-PART WAVETABLE SYNTHESIZER", r.w / 2.0, 100, true, 1);
    text(cr, "CLICK ANYWHERE TO CLOSE", r.w / 2.0, r.h - 14, true, 1);
    cairo_destroy(cr);
    return image;
}

// Measures a label as paintLabel draws it: same font, same split into UTF-8 characters, same
// spacing of 0.5. The two must be changed together, or layouts based on this width no longer fit.
double labelWidth(const std::string& label) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    useFont(cr, kLabelSize, true);
    double width = 0;
    for (std::size_t i = 0; i < label.size();) {
        std::size_t n = 1;
        while (i + n < label.size() && (static_cast<unsigned char>(label[i + n]) & 0xC0) == 0x80) ++n;
        cairo_text_extents_t e;
        cairo_text_extents(cr, label.substr(i, n).c_str(), &e);
        width += e.x_advance + 0.5;
        i += n;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // Takes off the spacing after the last character: four characters of advance 6 give 26 - 0.5 =
    // 25.5. An empty label has no such spacing and would come out as -0.5, hence the separate
    // case.
    return label.empty() ? 0 : width - 0.5;
}

}  // namespace art
