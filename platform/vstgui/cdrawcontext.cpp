/*
 * Draws lines, shapes, bitmaps and text on a Cairo surface. Setters merely change state_; each
 * drawing call then runs begin(), which rebuilds the Cairo clip, offset and line settings from it,
 * so leftovers of one call do not reach the next. Clips are kept in surface coordinates, while
 * shapes are given relative to the current offset. Text is first made valid UTF-8, then split into
 * runs by font family for both measuring and drawing. Offscreen contexts use the same calls on a
 * bitmap's surface, which copyFrom paints into another context.
 */
#include "platform/vstgui/cdrawcontext.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/textruns.h"

namespace VSTGUI {

namespace {

// Maps a byte to Cairo's 0 to 1 range: 255 gives 1.0 and 51 gives 0.2.
double channel(uint8_t value) { return value / 255.0; }

// Family names of the Windows layouts, answered by the fonts a Linux system has.
const char* familyFor(const char* name) {
    if (!name || !*name) return "DejaVu Sans";
    if (std::strcmp(name, "Arial") == 0 || std::strcmp(name, "Helvetica") == 0 || std::strcmp(name, "Tahoma") == 0 ||
        std::strcmp(name, "Verdana") == 0 || std::strcmp(name, "Segoe UI") == 0)
        return "DejaVu Sans";
    if (std::strcmp(name, "Courier New") == 0 || std::strcmp(name, "Courier") == 0) return "DejaVu Sans Mono";
    if (std::strcmp(name, "Times New Roman") == 0) return "DejaVu Serif";
    return name;
}

// Text as Cairo takes it: a byte that starts no valid UTF-8 sequence (a stray Latin-1 byte in a
// layout or a name) becomes U+FFFD. Cairo refuses such text by putting the whole context into
// an error state, and everything drawn after it in that paint would be lost.
std::string validUtf8(const char* text) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // lone continuation byte.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (int i = 1; i < length; ++i) {
            // The terminating zero is no continuation byte either, so a sequence cut off at the
            // end stops here without reading past it.
            if ((p[i] & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes E9.
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Smallest code that needs each length, indexed by length. It rejects overlong forms: C0
        // 80 decodes to 0, below 0x80. The surrogate range and codes above 0x10FFFF are refused as
        // well.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length == 0 || code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += "\xEF\xBF\xBD";
            // Just one byte is skipped, so valid characters straight after a bad byte survive: E9
            // followed by the letter a gives U+FFFD and then a.
            ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        p += length;
    }
    return out;
}

}  // namespace

// Takes its own reference to the surface, so the caller keeps the one it had.
CDrawContext::CDrawContext(cairo_surface_t* surface) : surface_(cairo_surface_reference(surface)) {
    cr_ = cairo_create(surface_);
    boundary_ = CRect(0, 0, getSurfaceWidth(), getSurfaceHeight());
    state_.clip = boundary_;
    state_.font = kNormalFont;
    state_.fontSize = kNormalFont->getSize();
}

CDrawContext::~CDrawContext() {
    if (state_.font) state_.font->forget();
    // Each saved state holds a font reference of its own, so states that were not restored must be
    // released too.
    for (State& saved : saved_)
        if (saved.font) saved.font->forget();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

CCoord CDrawContext::getSurfaceWidth() const {
    // Size is read from image surfaces alone; another surface type reports 0, which leaves an
    // empty boundary and clip.
    return cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_width(surface_) : 0;
}

CCoord CDrawContext::getSurfaceHeight() const {
    return cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_height(surface_) : 0;
}

// The boundary cannot exceed the surface. The current clip can only shrink here; resetClipRect
// widens it to the new boundary.
void CDrawContext::setBoundary(const CRect& boundary) {
    boundary_ = boundary;
    boundary_.bound(CRect(0, 0, getSurfaceWidth(), getSurfaceHeight()));
    state_.clip.bound(boundary_);
}

void CDrawContext::setFont(const CFontRef font, CCoord size, int32_t style) {
    if (!font) return;
    // The new font is remembered before the old one is released, because both may be the same
    // object. A size of 0 or less, or a negative style, selects the font's own value.
    font->remember();
    if (state_.font) state_.font->forget();
    state_.font = font;
    state_.fontSize = size > 0 ? size : font->getSize();
    state_.fontStyle = style >= 0 ? style : font->getStyle();
}

// NaN is tested first because fmax would turn it into 0 and make the drawing invisible.
void CDrawContext::setGlobalAlpha(float alpha) { state_.globalAlpha = std::isnan(alpha) ? 1.0f : std::fmin(1.0f, std::fmax(0.0f, alpha)); }

// Stored in surface coordinates: with an offset of (10, 20), a clip from (0, 0) to (50, 50)
// becomes (10, 20) to (60, 70), then is cut to the boundary. A later change of offset does not
// move it.
void CDrawContext::setClipRect(const CRect& clip) {
    state_.clip = clip;
    state_.clip.offset(state_.offset);
    state_.clip.normalize().bound(boundary_);
}

// Undoes the offset, so the result can go straight back to setClipRect. It may be smaller than the
// rectangle last set, because of the boundary.
CRect& CDrawContext::getClipRect(CRect& clip) const {
    clip = state_.clip;
    clip.offset(-state_.offset.x, -state_.offset.y);
    return clip;
}

void CDrawContext::resetClipRect() { state_.clip = boundary_; }

void CDrawContext::saveGlobalState() {
    saved_.push_back(state_);
    // Two states now point to the same font, and each needs its own reference.
    if (state_.font) state_.font->remember();
}

void CDrawContext::restoreGlobalState() {
    if (saved_.empty()) return;
    // The current state's font is released, and the saved copy's reference passes over to the
    // current state. An unmatched restore changes nothing.
    if (state_.font) state_.font->forget();
    state_ = saved_.back();
    saved_.pop_back();
}

// Must come first in a drawing call, since it discards the path and any clip narrowed by the call
// before.
cairo_t* CDrawContext::begin() {
    cairo_identity_matrix(cr_);
    // Cairo clips can only shrink by intersection, so the old one is removed before the new one is
    // set. The matrix is still the identity at this point because state_.clip already includes the
    // offset; the translation follows afterwards.
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, state_.clip.left, state_.clip.top, state_.clip.getWidth(), state_.clip.getHeight());
    cairo_clip(cr_);
    cairo_translate(cr_, state_.offset.x, state_.offset.y);
    cairo_set_antialias(cr_, state_.drawMode == kAntiAliasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr_, state_.lineWidth);
    if (state_.lineStyle == kLineOnOffDash) {
        // Dashes and gaps are as long as the line is wide, so a width of 3 gives 3 on and 3 off.
        const double dash[] = {state_.lineWidth, state_.lineWidth};
        cairo_set_dash(cr_, dash, 2, 0);
    } else {
        cairo_set_dash(cr_, nullptr, 0, 0);
    }
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    return cr_;
}

// The colour's alpha is multiplied by the global one: 51 at a global alpha of 0.5 gives 0.1.
void CDrawContext::setSourceColor(const CColor& color) {
    cairo_set_source_rgba(cr_, channel(color.red), channel(color.green), channel(color.blue),
                          channel(color.alpha) * state_.globalAlpha);
}

void CDrawContext::strokeOrFill(CDrawStyle style) {
    if (style == kDrawFilled || style == kDrawFilledAndStroked) {
        setSourceColor(state_.fillColor);
        // Filling normally consumes the path, so it is preserved when the outline is still to be
        // stroked. The stroke comes second and lies on top.
        if (style == kDrawFilledAndStroked)
            cairo_fill_preserve(cr_);
        else
            cairo_fill(cr_);
    }
    if (style == kDrawStroked || style == kDrawFilledAndStroked) {
        setSourceColor(state_.frameColor);
        cairo_stroke(cr_);
    }
}

// The pen position is kept here rather than in Cairo, whose current point is lost when begin()
// clears the path.
void CDrawContext::moveTo(const CPoint& point) { penPosition_ = point; }

void CDrawContext::lineTo(const CPoint& point) {
    drawLine(penPosition_, point);
    penPosition_ = point;
}

// Lines of odd width run through pixel centres, so a one-pixel line covers whole pixels.
void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    begin();
    // At width 1 a horizontal line at y 5 runs along 5.5 and covers 5 to 6; at width 2 it runs
    // along 5 and covers 4 to 6.
    const double half = std::fmod(std::round(state_.lineWidth), 2.0) == 1.0 ? 0.5 : 0.0;
    cairo_move_to(cr_, from.x + half, from.y + half);
    cairo_line_to(cr_, to.x + half, to.y + half);
    setSourceColor(state_.frameColor);
    cairo_stroke(cr_);
}

void CDrawContext::drawPolygon(const std::vector<CPoint>& points, CDrawStyle style) {
    if (points.empty()) return;
    begin();
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    strokeOrFill(style);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
    begin();
    CRect r(rect);
    r.normalize();
    if (style == kDrawFilled) {
        cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
        strokeOrFill(style);
        return;
    }
    if (style == kDrawFilledAndStroked) {
        cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
        setSourceColor(state_.fillColor);
        cairo_fill(cr_);
    }
    // The outline is inset by half its width so that its outer edge meets the rectangle: for a 10
    // by 10 square at width 2 the path runs from 1 to 9 and the stroke covers 0 to 10. The fill
    // uses the full rectangle, so the two cannot share one path.
    const double half = state_.lineWidth / 2;
    cairo_rectangle(cr_, r.left + half, r.top + half, r.getWidth() - state_.lineWidth, r.getHeight() - state_.lineWidth);
    setSourceColor(state_.frameColor);
    cairo_stroke(cr_);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style) { drawArc(rect, 0.0f, 360.0f, style); }

void CDrawContext::drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style) {
    CRect r(rect);
    r.normalize();
    // An empty rectangle would give a scale of 0, a matrix Cairo cannot invert and answers with an
    // error state.
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return;
    begin();
    cairo_save(cr_);
    cairo_translate(cr_, r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
    // A unit circle is stretched to fit the rectangle, so one arc call serves circles and
    // ellipses. Angles are in degrees and run clockwise from the right, as y grows downwards.
    cairo_scale(cr_, r.getWidth() / 2, r.getHeight() / 2);
    constexpr double kRadians = M_PI / 180.0;
    const bool full = std::fabs(endAngle - startAngle) >= 360.0f;
    // A filled part-arc is joined to the centre as a pie slice. A full turn skips this, or a line
    // to the centre would show in its outline.
    if (!full && style != kDrawStroked) cairo_move_to(cr_, 0, 0);
    cairo_arc(cr_, 0, 0, 1, startAngle * kRadians, endAngle * kRadians);
    if (!full && style != kDrawStroked) cairo_close_path(cr_);
    // The scale is undone before stroking while the path stays; otherwise the line width would be
    // stretched with the ellipse.
    cairo_restore(cr_);
    strokeOrFill(style);
}

void CDrawContext::drawPoint(const CPoint& point, const CColor& color) {
    begin();
    // Rounding down selects the unit square holding the point: (3.7, 2.2) fills the one at (3, 2).
    cairo_rectangle(cr_, std::floor(point.x), std::floor(point.y), 1, 1);
    setSourceColor(color);
    cairo_fill(cr_);
}

void CDrawContext::clearRect(const CRect& rect) {
    begin();
    // This operator makes the area fully transparent regardless of the source colour.
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_fill(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& rect, const CPoint& offset, float alpha) {
    if (!bitmap || !bitmap->getSurface()) return;
    CRect r(rect);
    r.normalize();
    if (r.isEmpty()) return;
    begin();
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr_);
    // The bitmap is shifted so that its point offset lands on the rectangle's corner: for a corner
    // at (100, 50) and offset (32, 0) its origin goes to (68, 50). The clip hides the rest, which
    // lets one bitmap hold several images.
    cairo_set_source_surface(cr_, bitmap->getSurface(), r.left - offset.x, r.top - offset.y);
    // The filter belongs to the source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    const double a = std::isnan(alpha) ? 1.0 : std::fmin(1.0, std::fmax(0.0, double(alpha)));
    cairo_paint_with_alpha(cr_, a * state_.globalAlpha);
}

void CDrawContext::drawBitmapTiled(CBitmap* bitmap, const CRect& source, const CRect& rect, float alpha) {
    if (!bitmap || !bitmap->getSurface()) return;
    CRect src(source), r(rect);
    // The tile is cut to whole pixels inside the bitmap, so no empty border gets repeated.
    src.normalize().makeIntegral().bound(CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()));
    r.normalize();
    if (src.isEmpty() || r.isEmpty()) return;
    begin();
    cairo_surface_t* part =
        cairo_surface_create_for_rectangle(bitmap->getSurface(), src.left, src.top, src.getWidth(), src.getHeight());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // A pattern matrix maps drawing coordinates to pattern coordinates, hence the minus signs:
    // with r.left at 100, x 100 reads column 0 and the first tile starts at the corner.
    cairo_matrix_init_translate(&matrix, -r.left, -r.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_rectangle(cr_, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr_);
    cairo_set_source(cr_, pattern);
    const double a = std::isnan(alpha) ? 1.0 : std::fmin(1.0, std::fmax(0.0, double(alpha)));
    cairo_paint_with_alpha(cr_, a * state_.globalAlpha);
    // The context holds its own reference to the pattern, and the pattern one to the surface, so
    // these calls just give up the local ones.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

namespace {

void selectFace(cairo_t* cr, const char* family, int32_t style) {
    cairo_select_font_face(cr, family, (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

}  // namespace

void CDrawContext::applyFont() {
    const CFontRef font = state_.font ? state_.font : kNormalFont;
    selectFace(cr_, familyFor(font->getName()), state_.fontStyle);
    cairo_set_font_size(cr_, state_.fontSize > 0 ? state_.fontSize : 12);
}

// Sums the advances of the runs, split exactly as in showText so that measured and drawn widths
// agree. applyFont must have set the size beforehand.
double CDrawContext::textAdvance(const std::string& utf8) {
    const CFontRef font = state_.font ? state_.font : kNormalFont;
    const char* family = familyFor(font->getName());
    double advance = 0;
    for (const TextRun& run : textRuns(family, state_.fontStyle & kBoldFace, state_.fontStyle & kItalicFace, utf8)) {
        selectFace(cr_, run.family.c_str(), state_.fontStyle);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, run.text.c_str(), &extents);
        advance += extents.x_advance;
    }
    // The last run may have used another family; the requested face is put back because drawString
    // reads its font extents next.
    selectFace(cr_, family, state_.fontStyle);
    return advance;
}

void CDrawContext::showText(const std::string& utf8) {
    const CFontRef font = state_.font ? state_.font : kNormalFont;
    const char* family = familyFor(font->getName());
    for (const TextRun& run : textRuns(family, state_.fontStyle & kBoldFace, state_.fontStyle & kItalicFace, utf8)) {
        selectFace(cr_, run.family.c_str(), state_.fontStyle);
        // Cairo moves the current point to the end of the shown text, so the next run continues
        // there.
        cairo_show_text(cr_, run.text.c_str());
    }
    selectFace(cr_, family, state_.fontStyle);
}

// Measuring goes through begin() too, so it also resets the Cairo path and clip.
CCoord CDrawContext::getStringWidth(const char* utf8) {
    if (!utf8 || !*utf8) return 0;
    begin();
    applyFont();
    return textAdvance(validUtf8(utf8));
}

void CDrawContext::drawString(const char* string, const CRect& rect, CHoriTxtAlign align, bool antialias) {
    if (!string || !*string) return;
    const std::string valid = validUtf8(string);
    begin();
    applyFont();
    const double advance = textAdvance(valid);
    cairo_font_extents_t font;
    cairo_font_extents(cr_, &font);
    double x = rect.left;
    // Text wider than the rectangle overhangs it: an advance of 120 centred in 100 starts 10 left
    // of the edge and is clipped on both sides.
    if (align == kCenterText)
        x = rect.left + (rect.getWidth() - advance) / 2;
    else if (align == kRightText)
        x = rect.right - advance;
    // Centres ascent plus descent in the height, then moves down to the baseline: height 20,
    // ascent 11 and descent 3 put it 14 below the top.
    const double y = rect.top + (rect.getHeight() - (font.ascent + font.descent)) / 2 + font.ascent;
    cairo_rectangle(cr_, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(cr_);
    cairo_move_to(cr_, std::round(x), std::round(y));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    setSourceColor(state_.fontColor);
    showText(valid);
    if (state_.fontStyle & kUnderlineFace) {
        cairo_set_line_width(cr_, 1);
        // With a width of 1, the 1.5 puts the underline in the middle of a pixel row, covering 1
        // to 2 below the baseline.
        cairo_move_to(cr_, std::round(x), std::round(y) + 1.5);
        cairo_rel_line_to(cr_, advance, 0);
        cairo_stroke(cr_);
    }
}

// Here the point is the left end of the baseline, with no alignment and no clip beyond the current
// one.
void CDrawContext::drawString(const char* string, const CPoint& point, bool antialias) {
    if (!string || !*string) return;
    const std::string valid = validUtf8(string);
    begin();
    applyFont();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
    cairo_move_to(cr_, point.x, point.y);
    setSourceColor(state_.fontColor);
    showText(valid);
}

// --- offscreen ------------------------------------------------------------------------

namespace {

cairo_surface_t* surfaceOf(CBitmap* bitmap) {
    // A shared 1 by 1 surface stands in for a missing bitmap, so the base class gets a real
    // surface to create its context on.
    static cairo_surface_t* empty = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return bitmap && bitmap->getSurface() ? bitmap->getSurface() : empty;
}

}  // namespace

COffscreenContext::COffscreenContext(CFrame*, CCoord width, CCoord height)
    : COffscreenContext(new CBitmap(width, height)) {
    bitmap_->forget();  // the delegated constructor took its own reference
}

COffscreenContext::COffscreenContext(CBitmap* bitmap) : CDrawContext(surfaceOf(bitmap)), bitmap_(bitmap) {
    if (bitmap_) bitmap_->remember();
}

COffscreenContext::~COffscreenContext() {
    if (bitmap_) {
        // Pending drawing is finished before the bitmap is released. The base destructor runs
        // later and still has its own reference to the surface.
        cairo_surface_flush(surface_);
        bitmap_->forget();
    }
}

CCoord COffscreenContext::getWidth() const { return bitmap_ ? bitmap_->getWidth() : 0; }

CCoord COffscreenContext::getHeight() const { return bitmap_ ? bitmap_->getHeight() : 0; }

void COffscreenContext::copyFrom(CDrawContext* destination, const CRect& destRect, const CPoint& srcOffset) {
    if (!destination || !bitmap_) return;
    // The bitmap is about to be read as a source, so pending drawing must reach it first. The
    // destination's clip, offset and global alpha apply.
    cairo_surface_flush(surface_);
    destination->drawBitmap(bitmap_, destRect, srcOffset, 1.0f);
}

// Keeps a minimal Cairo surface and context alive for the lifetime of the object; nothing is drawn
// on them here.
CDrawingServicesHold::CDrawingServicesHold()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), context_(cairo_create(surface_)) {}

CDrawingServicesHold::~CDrawingServicesHold() {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
}

}  // namespace VSTGUI
