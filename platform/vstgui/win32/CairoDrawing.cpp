// The kit's Cairo drawing calls on Windows, through GDI+'s flat interface: a context draws into
// its image surface's own memory (a 32bppPARGB bitmap over the surface's pixels, which are
// Cairo's premultiplied ARGB32). Paths are kept in device space, transformed as they are built,
// as Cairo does; arcs become short lines. Text uses the panel's faces, DejaVu Sans (the system's
// when installed, else those embedded in the module), whatever the family asked for, as the Linux
// build answers every family of the layouts with DejaVu; letters they lack are drawn with the
// system's first family that has them (GDI tells which letters a family has). Pixels follow
// Cairo's model: pixel (x, y) covers [x, x+1] x [y, y+1].
#include "cairo.h"
#include "GdiplusStart.h"
#include "PanelFonts.h"

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Gdiplus;

struct _cairo_pattern {
    std::atomic<int> references{1};
    cairo_surface_t* surface = nullptr;  // null for a solid colour (referenced otherwise)
    ARGB colour = 0;
    cairo_extend_t extend = CAIRO_EXTEND_NONE;
    cairo_matrix_t matrix{1, 0, 0, 1, 0, 0};  // user space to the surface's
};

struct _cairo_font_options {
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
};

namespace {

// The graphics state that cairo_save and cairo_restore keep.
struct State {
    cairo_matrix_t ctm{1, 0, 0, 1, 0, 0};
    GpRegion* clip = nullptr;  // device space; null for the whole surface
    // A box around the clip, device space (left, top, right, bottom): asking GDI+ for its bounds
    // makes a region of the clip's path again.
    double clipBox[4] = {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
    bool clipIsBox = true;  // the clip is the box exactly (rectangles along the axes alone)
    cairo_pattern_t* source = nullptr;
    cairo_matrix_t sourceCtm{1, 0, 0, 1, 0, 0};  // the user space the source was set in
    double lineWidth = 2;
    std::vector<double> dashes;
    double dashOffset = 0;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
    cairo_antialias_t textAntialias = CAIRO_ANTIALIAS_DEFAULT;
    bool bold = false;
    bool italic = false;
    double fontSize = 10;
};

struct Figure {
    std::vector<PointF> points;
    bool closed = false;
};

PointF apply(const cairo_matrix_t& m, double x, double y) {
    return PointF(REAL(m.xx * x + m.xy * y + m.x0), REAL(m.yx * x + m.yy * y + m.y0));
}

// How much the matrix scales lengths (a line's width, a font's size).
double scaleOf(const cairo_matrix_t& m) { return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx)); }

ARGB argb(double red, double green, double blue, double alpha) {
    auto byte = [](double v) { return ARGB(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255)); };
    return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

cairo_pattern_t* solid(ARGB colour) {
    auto* pattern = new _cairo_pattern;
    pattern->colour = colour;
    return pattern;
}

cairo_pattern_t* reference(cairo_pattern_t* pattern) {
    if (pattern) pattern->references.fetch_add(1, std::memory_order_relaxed);
    return pattern;
}

State copyOf(const State& state) {
    State copy = state;
    copy.clip = nullptr;
    if (state.clip) DllExports::GdipCloneRegion(state.clip, &copy.clip);
    reference(copy.source);
    return copy;
}

void release(State& state) {
    if (state.clip) DllExports::GdipDeleteRegion(state.clip);
    state.clip = nullptr;
    cairo_pattern_destroy(state.source);
    state.source = nullptr;
}

// The panel's family and the text layout, made at the first text and kept while GDI+ runs;
// freed just before GDI+ shuts down. The family is the system's own when it has the panel's faces
// installed (Wine takes the Linux system's); otherwise the faces embedded in the module, in a
// private collection (GDI+ wants the font memory and the collection alive while any font made
// from them is). Wine's GDI+ never frees the faces a private collection adds, deleted or not:
// 1.4 MB a load that the system's faces spare.
// A family of the system's that letters the panel's faces lack may fall back to.
struct Fallback {
    std::wstring name;
    GpFontFamily* family = nullptr;   // made at its first use
    std::vector<unsigned char> glyphs;  // its GLYPHSET, read at the first question
    bool read = false;
};

struct PanelObjects {
    GpFontCollection* collection = nullptr;  // null when the system's faces are used
    GpFontFamily* family = nullptr;          // null when no face could be found or added
    GpStringFormat* format = nullptr;
    bool made = false;
    // GDI's view of the faces, which tells which letters a face has: the embedded faces are
    // added for this process too when the system has none of its own (removed at release).
    std::vector<HANDLE> memoryFaces;
    HDC dc = nullptr;
    std::vector<unsigned char> panelGlyphs;  // the panel's GLYPHSET
    // Made at the first letter the panel lacks: the families that may have it, the preferred
    // first, and the one found for each such letter (-1: none).
    std::vector<Fallback> fallbacks;
    bool listed = false;
    std::unordered_map<wchar_t, int> fallbackOf;
};

constexpr wchar_t kPanelFamily[] = L"DejaVu Sans";

std::mutex gPanelGuard;
PanelObjects gPanel;

// Typographic layout (no padding around the text), trailing spaces counted, on one line.
GpStringFormat* makeTextFormat() {
    GpStringFormat* typographic = nullptr;
    GpStringFormat* own = nullptr;
    if (DllExports::GdipStringFormatGetGenericTypographic(&typographic) != Ok ||
        DllExports::GdipCloneStringFormat(typographic, &own) != Ok)
        return nullptr;
    DllExports::GdipSetStringFormatFlags(
        own, StringFormatFlagsMeasureTrailingSpaces | StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
    return own;
}

// Called by holders of GDI+ only (every cairo_t is one).
const PanelObjects& panelObjects() {
    std::lock_guard<std::mutex> guard(gPanelGuard);
    if (gPanel.made) return gPanel;
    gPanel.made = true;
    gPanel.format = makeTextFormat();
    BOOL bold = FALSE;
    if (DllExports::GdipCreateFontFamilyFromName(kPanelFamily, nullptr, &gPanel.family) == Ok) {
        if (DllExports::GdipIsStyleAvailable(gPanel.family, FontStyleBold, &bold) == Ok && bold) return gPanel;
        DllExports::GdipDeleteFontFamily(gPanel.family);
        gPanel.family = nullptr;
    }
    if (DllExports::GdipNewPrivateFontCollection(&gPanel.collection) != Ok) return gPanel;
    for (int i = 0; i < VSTGUI::kPanelFontCount; ++i) {
        DllExports::GdipPrivateAddMemoryFont(gPanel.collection, VSTGUI::kPanelFonts[i].data,
                                              INT(VSTGUI::kPanelFonts[i].size));
        DWORD added = 0;
        if (HANDLE face = AddFontMemResourceEx(const_cast<unsigned char*>(VSTGUI::kPanelFonts[i].data),
                                               DWORD(VSTGUI::kPanelFonts[i].size), nullptr, &added))
            gPanel.memoryFaces.push_back(face);
    }
    // A copy of its own: the list's entries belong to the collection in some implementations.
    GpFontFamily* listed = nullptr;
    INT found = 0;
    if (DllExports::GdipGetFontCollectionFamilyList(gPanel.collection, 1, &listed, &found) != Ok || found < 1 ||
        DllExports::GdipCloneFontFamily(listed, &gPanel.family) != Ok)
        gPanel.family = nullptr;
    return gPanel;
}

std::wstring wide(const char* utf8) {
    if (!utf8 || !*utf8) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring text(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
    text.pop_back();
    return text;
}

GpStringFormat* textFormat() { return panelObjects().format; }

// Families tried first for letters the panel lacks, before the rest of the system's: Windows'
// own faces for Chinese, Japanese, Korean and symbols, then those Linux systems (and so Wine)
// carry.
constexpr const wchar_t* kPreferredFallbacks[] = {
    L"Microsoft YaHei", L"Microsoft JhengHei", L"Yu Gothic", L"Meiryo", L"Malgun Gothic", L"SimSun",
    L"MS Gothic", L"Segoe UI Symbol", L"Nirmala UI", L"Ebrima", L"Arial Unicode MS", L"Noto Sans CJK SC",
    L"Noto Sans CJK JP", L"Droid Sans Fallback", L"WenQuanYi Micro Hei", L"Noto Sans",
};

// The GLYPHSET of the face GDI has by that name; empty when GDI answers the name with another
// face. Under the panel guard.
std::vector<unsigned char> glyphsOf(const std::wstring& name) {
    std::vector<unsigned char> glyphs;
    if (!gPanel.dc) gPanel.dc = CreateCompatibleDC(nullptr);
    if (!gPanel.dc || name.size() >= LF_FACESIZE) return glyphs;
    LOGFONTW description{};
    description.lfHeight = -32;
    description.lfCharSet = DEFAULT_CHARSET;
    std::copy(name.begin(), name.end(), description.lfFaceName);
    HFONT font = CreateFontIndirectW(&description);
    if (!font) return glyphs;
    HGDIOBJ before = SelectObject(gPanel.dc, font);
    wchar_t chosen[LF_FACESIZE] = {};
    if (GetTextFaceW(gPanel.dc, LF_FACESIZE, chosen) > 0 && _wcsicmp(chosen, name.c_str()) == 0) {
        const DWORD size = GetFontUnicodeRanges(gPanel.dc, nullptr);
        if (size >= sizeof(GLYPHSET)) {
            glyphs.resize(size);
            if (GetFontUnicodeRanges(gPanel.dc, reinterpret_cast<GLYPHSET*>(glyphs.data())) == 0) glyphs.clear();
        }
    }
    SelectObject(gPanel.dc, before);
    DeleteObject(font);
    return glyphs;
}

bool hasGlyph(const std::vector<unsigned char>& glyphs, wchar_t letter) {
    if (glyphs.size() < sizeof(GLYPHSET)) return false;
    const auto* set = reinterpret_cast<const GLYPHSET*>(glyphs.data());
    for (DWORD i = 0; i < set->cRanges; ++i) {
        const WCRANGE& range = set->ranges[i];
        if (letter >= range.wcLow && letter - range.wcLow < range.cGlyphs) return true;
    }
    return false;
}

int CALLBACK listFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM names) {
    auto* list = reinterpret_cast<std::vector<std::wstring>*>(names);
    if (font->lfFaceName[0] != L'@') list->emplace_back(font->lfFaceName);  // not the vertical forms
    return 1;
}

// The system's families, the preferred first. Under the panel guard.
void listFallbacks() {
    gPanel.listed = true;
    std::vector<std::wstring> names;
    if (!gPanel.dc) gPanel.dc = CreateCompatibleDC(nullptr);
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    if (gPanel.dc) EnumFontFamiliesExW(gPanel.dc, &all, listFamily, reinterpret_cast<LPARAM>(&names), 0);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const wchar_t* preferred : kPreferredFallbacks) {
        auto found = std::find(names.begin(), names.end(), std::wstring(preferred));
        if (found == names.end()) continue;
        gPanel.fallbacks.emplace_back().name = *found;
        names.erase(found);
    }
    for (std::wstring& name : names)
        if (_wcsicmp(name.c_str(), kPanelFamily) != 0) gPanel.fallbacks.emplace_back().name = std::move(name);
}

// The fallback family that draws the letter, or null for the panel's own (which has it, or
// which no family has). Under the panel guard.
GpFontFamily* fallbackFor(wchar_t letter) {
    if (gPanel.panelGlyphs.empty()) gPanel.panelGlyphs = glyphsOf(kPanelFamily);
    // Without GDI's answer for the panel's faces, every letter stays theirs.
    if (gPanel.panelGlyphs.empty() || hasGlyph(gPanel.panelGlyphs, letter)) return nullptr;
    auto known = gPanel.fallbackOf.find(letter);
    int index = -1;
    if (known != gPanel.fallbackOf.end()) {
        index = known->second;
    } else {
        if (!gPanel.listed) listFallbacks();
        for (std::size_t i = 0; i < gPanel.fallbacks.size() && index < 0; ++i) {
            Fallback& fallback = gPanel.fallbacks[i];
            if (!fallback.read) {
                fallback.read = true;
                fallback.glyphs = glyphsOf(fallback.name);
            }
            if (hasGlyph(fallback.glyphs, letter)) index = int(i);
        }
        gPanel.fallbackOf.emplace(letter, index);
    }
    if (index < 0) return nullptr;
    Fallback& fallback = gPanel.fallbacks[std::size_t(index)];
    if (!fallback.family &&
        DllExports::GdipCreateFontFamilyFromName(fallback.name.c_str(), nullptr, &fallback.family) != Ok)
        fallback.family = nullptr;
    return fallback.family;
}

struct FaceRun {
    GpFontFamily* family;  // null: the panel's
    std::wstring text;
};

// The text in runs of one family each: the panel's wherever it has the letters. A surrogate
// pair stays the panel's (GDI tells no coverage beyond the first plane).
std::vector<FaceRun> faceRuns(const std::wstring& text) {
    std::vector<FaceRun> runs;
    std::lock_guard<std::mutex> guard(gPanelGuard);
    for (wchar_t letter : text) {
        const bool surrogate = letter >= 0xD800 && letter < 0xE000;
        GpFontFamily* family = surrogate ? nullptr : fallbackFor(letter);
        if (runs.empty() || runs.back().family != family) runs.push_back(FaceRun{family, std::wstring()});
        runs.back().text += letter;
    }
    return runs;
}

}  // namespace

struct _cairo {
    cairo_surface_t* target = nullptr;
    GpBitmap* bitmap = nullptr;  // over the target's pixels
    GpGraphics* graphics = nullptr;  // null when the target has no pixels: nothing is drawn
    State state;
    std::vector<State> saved;
    std::vector<Figure> path;
    PointF current;
    bool hasCurrent = false;
    GpFont* font = nullptr;  // made for fontKey
    double fontKey[3] = {0, 0, 0};
    bool holdsGdiplus = false;  // for the context's life: its GDI+ objects and the panel's fonts
};

namespace {

void addPoint(cairo_t* cr, PointF point) {
    if (!cr->hasCurrent || cr->path.empty() || cr->path.back().closed) cr->path.push_back(Figure{{cr->current}, false});
    cr->path.back().points.push_back(point);
    cr->current = point;
    cr->hasCurrent = true;
}

GpPath* devicePath(const cairo_t* cr) {
    GpPath* path = nullptr;
    if (DllExports::GdipCreatePath(FillModeWinding, &path) != Ok) return nullptr;
    for (const Figure& figure : cr->path) {
        if (figure.points.size() < 2) continue;
        DllExports::GdipStartPathFigure(path);
        DllExports::GdipAddPathLine2(path, figure.points.data(), INT(figure.points.size()));
        if (figure.closed) DllExports::GdipClosePathFigure(path);
    }
    return path;
}

// Whether the path is one rectangle along the axes with corners on whole pixels (device space),
// and then its box (left, top, right, bottom).
bool pixelRectangle(const cairo_t* cr, double box[4]) {
    const Figure* only = nullptr;
    for (const Figure& figure : cr->path) {
        if (figure.points.size() < 2) continue;
        if (only) return false;
        only = &figure;
    }
    if (!only) return false;
    std::vector<PointF> corners = only->points;
    if (corners.size() == 5 && corners[4].X == corners[0].X && corners[4].Y == corners[0].Y) corners.pop_back();
    if (corners.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const PointF& a = corners[i];
        const PointF& b = corners[(i + 1) % 4];
        const PointF& c = corners[(i + 2) % 4];
        // Each side along one axis, the next along the other.
        if ((a.X == b.X) == (a.Y == b.Y) || (a.X == b.X) == (b.X == c.X)) return false;
        if (a.X != std::floor(a.X) || a.Y != std::floor(a.Y)) return false;
    }
    box[0] = std::min(corners[0].X, corners[2].X);
    box[1] = std::min(corners[0].Y, corners[2].Y);
    box[2] = std::max(corners[0].X, corners[2].X);
    box[3] = std::max(corners[0].Y, corners[2].Y);
    return true;
}

// The clip, antialiasing and operator of the state, on the graphics.
void prepare(cairo_t* cr) {
    GpGraphics* g = cr->graphics;
    if (cr->state.clip)
        DllExports::GdipSetClipRegion(g, cr->state.clip, CombineModeReplace);
    else
        DllExports::GdipResetClip(g);
    DllExports::GdipSetSmoothingMode(
        g, cr->state.antialias == CAIRO_ANTIALIAS_NONE ? SmoothingModeNone : SmoothingModeAntiAlias);
    DllExports::GdipSetCompositingMode(
        g, cr->state.op == CAIRO_OPERATOR_CLEAR ? CompositingModeSourceCopy : CompositingModeSourceOver);
}

// The colour a solid source paints with, times alpha; CLEAR paints transparent.
ARGB paintColour(const cairo_t* cr, double alpha) {
    if (cr->state.op == CAIRO_OPERATOR_CLEAR) return 0;
    const ARGB c = cr->state.source ? cr->state.source->colour : 0xFF000000;
    const ARGB a = ARGB(std::lround((c >> 24) * std::clamp(alpha, 0.0, 1.0)));
    return (a << 24) | (c & 0x00FFFFFF);
}

// An opaque or clearing fill of a rectangle of whole pixels in a clip of whole pixels, written
// into the surface's pixels: the colour itself, or nothing, in each pixel GDI+ would cover. Wine's
// GDI+ fills pixel by pixel through buffers of the whole rectangle (the frame's, at every full
// redraw).
bool fillPixelRectangle(cairo_t* cr) {
    const ARGB colour = paintColour(cr, 1.0);
    if (!cr->state.clipIsBox || (cr->state.op != CAIRO_OPERATOR_CLEAR && colour >> 24 != 0xFF)) return false;
    const double* clip = cr->state.clipBox;
    for (int i = 0; i < 4; ++i)
        if (std::isfinite(clip[i]) && clip[i] != std::floor(clip[i])) return false;
    double box[4];
    if (!pixelRectangle(cr, box)) return false;
    const int width = cairo_image_surface_get_width(cr->target), height = cairo_image_surface_get_height(cr->target);
    const int left = int(std::clamp(std::max(box[0], clip[0]), 0.0, double(width)));
    const int right = int(std::clamp(std::min(box[2], clip[2]), 0.0, double(width)));
    const int top = int(std::clamp(std::max(box[1], clip[1]), 0.0, double(height)));
    const int bottom = int(std::clamp(std::min(box[3], clip[3]), 0.0, double(height)));
    unsigned char* pixels = cairo_image_surface_get_data(cr->target);
    const int stride = cairo_image_surface_get_stride(cr->target);
    for (int y = top; y < bottom && left < right; ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(y) * stride) + left, right - left, uint32_t(colour));
    return true;
}

void fillDevicePath(cairo_t* cr, GpPath* path) {
    GpSolidFill* brush = nullptr;
    if (DllExports::GdipCreateSolidFill(paintColour(cr, 1.0), &brush) != Ok) return;
    DllExports::GdipFillPath(cr->graphics, brush, path);
    DllExports::GdipDeleteBrush(brush);
}

// The source surface painted through the clip (tiled when it repeats), nearest pixels, times alpha.
void paintSurface(cairo_t* cr, double alpha) {
    const cairo_pattern_t* pattern = cr->state.source;
    cairo_surface_t* source = pattern->surface;
    const int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
    if (width <= 0 || height <= 0 || alpha <= 0) return;
    GpBitmap* image = nullptr;
    if (DllExports::GdipCreateBitmapFromScan0(width, height, cairo_image_surface_get_stride(source),
                                              PixelFormat32bppPARGB, cairo_image_surface_get_data(source),
                                              &image) != Ok)
        return;
    GpImageAttributes* attributes = nullptr;
    if (alpha < 1) {
        ColorMatrix fade{};
        for (int i = 0; i < 5; ++i) fade.m[i][i] = 1;
        fade.m[3][3] = REAL(alpha);
        DllExports::GdipCreateImageAttributes(&attributes);
        DllExports::GdipSetImageAttributesColorMatrix(attributes, ColorAdjustTypeDefault, TRUE, &fade, nullptr,
                                                      ColorMatrixFlagsDefault);
    }
    // The pattern matrix moves the surface only (the kit never scales a pattern); the user space
    // it was set in places and scales it.
    const cairo_matrix_t& ctm = cr->state.sourceCtm;
    const PointF origin = apply(ctm, -pattern->matrix.x0, -pattern->matrix.y0);
    const REAL w = REAL(width * ctm.xx), h = REAL(height * ctm.yy);
    auto draw = [&](REAL x, REAL y) {
        DllExports::GdipDrawImageRectRect(cr->graphics, image, x, y, w, h, 0, 0, REAL(width), REAL(height), UnitPixel,
                                          attributes, nullptr, nullptr);
    };
    if (pattern->extend == CAIRO_EXTEND_REPEAT && w > 0 && h > 0) {
        RectF area;
        DllExports::GdipGetClipBounds(cr->graphics, &area);
        const double surfaceWidth = cairo_image_surface_get_width(cr->target);
        const double surfaceHeight = cairo_image_surface_get_height(cr->target);
        const double left = std::max<double>(area.X, 0), top = std::max<double>(area.Y, 0);
        const double right = std::min<double>(area.X + area.Width, surfaceWidth);
        const double bottom = std::min<double>(area.Y + area.Height, surfaceHeight);
        for (double y = origin.Y + std::floor((top - origin.Y) / h) * h; y < bottom; y += h)
            for (double x = origin.X + std::floor((left - origin.X) / w) * w; x < right; x += w) draw(REAL(x), REAL(y));
    } else if (ctm.xx == 1 && ctm.yy == 1 && ctm.xy == 0 && ctm.yx == 0) {
        // Only the source pixels under the clip, a pixel either side, at the same place: Wine's
        // GDI+ converts and resamples a draw's whole source and destination, whatever the clip
        // leaves (a knob's strip of frames, or the panel's background, for one knob's repaint).
        const double* box = cr->state.clipBox;
        const double left = std::max(box[0], 0.0), top = std::max(box[1], 0.0);
        const double right = std::min<double>(box[2], cairo_image_surface_get_width(cr->target));
        const double bottom = std::min<double>(box[3], cairo_image_surface_get_height(cr->target));
        auto pixel = [](double v, int size) { return int(std::clamp(v, 0.0, double(size))); };
        const int x0 = pixel(std::floor(left - origin.X) - 1, width), x1 = pixel(std::ceil(right - origin.X) + 1, width);
        const int y0 = pixel(std::floor(top - origin.Y) - 1, height), y1 = pixel(std::ceil(bottom - origin.Y) + 1, height);
        if (x0 < x1 && y0 < y1)
            DllExports::GdipDrawImageRectRect(cr->graphics, image, origin.X + REAL(x0), origin.Y + REAL(y0), REAL(x1 - x0),
                                              REAL(y1 - y0), REAL(x0), REAL(y0), REAL(x1 - x0), REAL(y1 - y0), UnitPixel,
                                              attributes, nullptr, nullptr);
    } else {
        draw(origin.X, origin.Y);
    }
    if (attributes) DllExports::GdipDisposeImageAttributes(attributes);
    DllExports::GdipDisposeImage(image);
}

void paint(cairo_t* cr, double alpha) {
    if (!cr->graphics) return;
    prepare(cr);
    if (cr->state.source && cr->state.source->surface && cr->state.op != CAIRO_OPERATOR_CLEAR) {
        paintSurface(cr, alpha);
    } else {
        GpSolidFill* brush = nullptr;
        if (DllExports::GdipCreateSolidFill(paintColour(cr, alpha), &brush) != Ok) return;
        DllExports::GdipFillRectangleI(cr->graphics, brush, 0, 0, cairo_image_surface_get_width(cr->target),
                                       cairo_image_surface_get_height(cr->target));
        DllExports::GdipDeleteBrush(brush);
    }
    DllExports::GdipFlush(cr->graphics, FlushIntentionSync);
}

void fill(cairo_t* cr, bool preserve) {
    if (cr->graphics) {
        if (GpPath* path = devicePath(cr)) {
            if (cr->state.source && cr->state.source->surface && cr->state.op != CAIRO_OPERATOR_CLEAR) {
                // A surface through the path: the path narrows the clip for the painting.
                GpRegion* before = cr->state.clip;
                GpRegion* narrowed = nullptr;
                if (before ? DllExports::GdipCloneRegion(before, &narrowed) == Ok
                           : DllExports::GdipCreateRegion(&narrowed) == Ok) {
                    DllExports::GdipCombineRegionPath(narrowed, path, CombineModeIntersect);
                    cr->state.clip = narrowed;
                    paint(cr, 1.0);
                    cr->state.clip = before;
                    DllExports::GdipDeleteRegion(narrowed);
                }
            } else if (!fillPixelRectangle(cr)) {
                prepare(cr);
                fillDevicePath(cr, path);
                DllExports::GdipFlush(cr->graphics, FlushIntentionSync);
            }
            DllExports::GdipDeletePath(path);
        }
    }
    if (!preserve) cairo_new_path(cr);
}

// The face of the state's size and style, made again only when they change.
GpFont* currentFont(cairo_t* cr) {
    if (!cr->holdsGdiplus) return nullptr;
    const PanelObjects& fonts = panelObjects();
    if (!fonts.family) return nullptr;
    const double size = cr->state.fontSize * scaleOf(cr->state.ctm);
    const double key[3] = {size, double(cr->state.bold), double(cr->state.italic)};
    if (cr->font && std::equal(key, key + 3, cr->fontKey)) return cr->font;
    if (cr->font) DllExports::GdipDeleteFont(cr->font);
    cr->font = nullptr;
    const INT style = (cr->state.bold ? FontStyleBold : 0) | (cr->state.italic ? FontStyleItalic : 0);
    if (size <= 0 || DllExports::GdipCreateFont(fonts.family, REAL(size), style, UnitPixel, &cr->font) != Ok)
        return cr->font = nullptr;
    std::copy(key, key + 3, cr->fontKey);
    return cr->font;
}

// The style the state asks for, as the family has it.
INT styleIn(const cairo_t* cr, GpFontFamily* family) {
    const INT style = (cr->state.bold ? FontStyleBold : 0) | (cr->state.italic ? FontStyleItalic : 0);
    BOOL available = FALSE;
    return DllExports::GdipIsStyleAvailable(family, style, &available) == Ok && available ? style : FontStyleRegular;
}

// A family's ascent and descent at the state's size, in device pixels.
void familyMetrics(cairo_t* cr, GpFontFamily* family, INT style, double& ascent, double& descent,
                   double& lineSpacing) {
    ascent = descent = lineSpacing = 0;
    UINT16 em = 0, up = 0, down = 0, spacing = 0;
    DllExports::GdipGetEmHeight(family, style, &em);
    DllExports::GdipGetCellAscent(family, style, &up);
    DllExports::GdipGetCellDescent(family, style, &down);
    DllExports::GdipGetLineSpacing(family, style, &spacing);
    if (em == 0) return;
    const double size = cr->state.fontSize * scaleOf(cr->state.ctm);
    ascent = size * up / em;
    descent = size * down / em;
    lineSpacing = size * spacing / em;
}

// The panel family's ascent and descent at the state's size, in device pixels.
void faceMetrics(cairo_t* cr, double& ascent, double& descent, double& lineSpacing) {
    ascent = descent = lineSpacing = 0;
    if (!cr->holdsGdiplus) return;
    const PanelObjects& fonts = panelObjects();
    if (!fonts.family) return;
    const INT style = (cr->state.bold ? FontStyleBold : 0) | (cr->state.italic ? FontStyleItalic : 0);
    familyMetrics(cr, fonts.family, style, ascent, descent, lineSpacing);
}

// The font of a run at the state's size: the context's own for the panel's (kept), a new one
// for a fallback family (the caller deletes it).
GpFont* runFont(cairo_t* cr, GpFontFamily* family) {
    if (!family) return currentFont(cr);
    const double size = cr->state.fontSize * scaleOf(cr->state.ctm);
    GpFont* font = nullptr;
    if (size <= 0 || DllExports::GdipCreateFont(family, REAL(size), styleIn(cr, family), UnitPixel, &font) != Ok)
        return nullptr;
    return font;
}

double measure(cairo_t* cr, GpFont* font, const std::wstring& text) {
    const RectF unbounded(0, 0, 0, 0);
    RectF box;
    INT characters = 0, lines = 0;
    if (DllExports::GdipMeasureString(cr->graphics, text.c_str(), INT(text.size()), font, &unbounded, textFormat(),
                                      &box, &characters, &lines) != Ok)
        return 0;
    return box.Width;
}

// The advance of the text in device pixels, each run in its own family.
double advanceOf(cairo_t* cr, const std::wstring& text) {
    if (!currentFont(cr) || text.empty() || !cr->graphics || !textFormat()) return 0;
    double advance = 0;
    for (const FaceRun& run : faceRuns(text)) {
        GpFont* font = runFont(cr, run.family);
        if (!font) continue;
        advance += measure(cr, font, run.text);
        if (run.family) DllExports::GdipDeleteFont(font);
    }
    return advance;
}

}  // namespace

extern "C" {

cairo_t* cairo_create(cairo_surface_t* target) {
    auto* cr = new _cairo;
    cr->target = cairo_surface_reference(target);
    cr->state.source = solid(0xFF000000);
    cr->holdsGdiplus = VSTGUI::holdGdiplus();
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS && width > 0 && height > 0 && cr->holdsGdiplus &&
        DllExports::GdipCreateBitmapFromScan0(width, height, cairo_image_surface_get_stride(target),
                                              PixelFormat32bppPARGB, cairo_image_surface_get_data(target),
                                              &cr->bitmap) == Ok) {
        if (DllExports::GdipGetImageGraphicsContext(cr->bitmap, &cr->graphics) != Ok) cr->graphics = nullptr;
    }
    if (cr->graphics) {
        // Cairo's pixel grid and nearest-pixel images.
        DllExports::GdipSetPixelOffsetMode(cr->graphics, PixelOffsetModeHalf);
        DllExports::GdipSetInterpolationMode(cr->graphics, InterpolationModeNearestNeighbor);
        DllExports::GdipSetPageUnit(cr->graphics, UnitPixel);
    }
    return cr;
}

void cairo_destroy(cairo_t* cr) {
    if (!cr) return;
    release(cr->state);
    for (State& state : cr->saved) release(state);
    if (cr->font) DllExports::GdipDeleteFont(cr->font);
    if (cr->graphics) DllExports::GdipDeleteGraphics(cr->graphics);
    if (cr->bitmap) DllExports::GdipDisposeImage(cr->bitmap);
    if (cr->holdsGdiplus) VSTGUI::releaseGdiplus();
    cairo_surface_destroy(cr->target);
    delete cr;
}

void cairo_save(cairo_t* cr) { cr->saved.push_back(copyOf(cr->state)); }

void cairo_restore(cairo_t* cr) {
    if (cr->saved.empty()) return;
    release(cr->state);
    cr->state = cr->saved.back();
    cr->saved.pop_back();
}

void cairo_identity_matrix(cairo_t* cr) { cr->state.ctm = cairo_matrix_t{1, 0, 0, 1, 0, 0}; }

void cairo_translate(cairo_t* cr, double tx, double ty) {
    cairo_matrix_t& m = cr->state.ctm;
    m.x0 += m.xx * tx + m.xy * ty;
    m.y0 += m.yx * tx + m.yy * ty;
}

void cairo_scale(cairo_t* cr, double sx, double sy) {
    cairo_matrix_t& m = cr->state.ctm;
    m.xx *= sx;
    m.yx *= sx;
    m.xy *= sy;
    m.yy *= sy;
}

void cairo_reset_clip(cairo_t* cr) {
    if (cr->state.clip) DllExports::GdipDeleteRegion(cr->state.clip);
    cr->state.clip = nullptr;
    cr->state.clipBox[0] = cr->state.clipBox[1] = -HUGE_VAL;
    cr->state.clipBox[2] = cr->state.clipBox[3] = HUGE_VAL;
    cr->state.clipIsBox = true;
}

void cairo_clip(cairo_t* cr) {
    if (GpPath* path = devicePath(cr)) {
        if (cr->state.clip || DllExports::GdipCreateRegion(&cr->state.clip) == Ok) {
            DllExports::GdipCombineRegionPath(cr->state.clip, path, CombineModeIntersect);
            double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
            for (const Figure& figure : cr->path) {
                if (figure.points.size() < 2) continue;
                for (const PointF& point : figure.points) {
                    box[0] = std::min<double>(box[0], point.X);
                    box[1] = std::min<double>(box[1], point.Y);
                    box[2] = std::max<double>(box[2], point.X);
                    box[3] = std::max<double>(box[3], point.Y);
                }
            }
            double rectangle[4];
            if (!pixelRectangle(cr, rectangle)) cr->state.clipIsBox = false;
            double* clipBox = cr->state.clipBox;
            clipBox[0] = std::max(clipBox[0], box[0]);
            clipBox[1] = std::max(clipBox[1], box[1]);
            clipBox[2] = std::min(clipBox[2], box[2]);
            clipBox[3] = std::min(clipBox[3], box[3]);
        }
        DllExports::GdipDeletePath(path);
    }
    cairo_new_path(cr);
}

void cairo_new_path(cairo_t* cr) {
    cr->path.clear();
    cr->hasCurrent = false;
}

void cairo_close_path(cairo_t* cr) {
    if (cr->path.empty() || cr->path.back().closed) return;
    cr->path.back().closed = true;
    cr->current = cr->path.back().points.front();
}

void cairo_move_to(cairo_t* cr, double x, double y) {
    cr->current = apply(cr->state.ctm, x, y);
    cr->hasCurrent = true;
    cr->path.push_back(Figure{{cr->current}, false});
}

void cairo_line_to(cairo_t* cr, double x, double y) {
    if (!cr->hasCurrent) return cairo_move_to(cr, x, y);
    addPoint(cr, apply(cr->state.ctm, x, y));
}

void cairo_rel_line_to(cairo_t* cr, double dx, double dy) {
    if (!cr->hasCurrent) return;
    const cairo_matrix_t& m = cr->state.ctm;
    addPoint(cr, PointF(cr->current.X + REAL(m.xx * dx + m.xy * dy), cr->current.Y + REAL(m.yx * dx + m.yy * dy)));
}

void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + width, y);
    cairo_line_to(cr, x + width, y + height);
    cairo_line_to(cr, x, y + height);
    cairo_close_path(cr);
}

// In short lines, fine enough that no point lies a tenth of a pixel off the circle.
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2) {
    if (!std::isfinite(angle1) || !std::isfinite(angle2) || !std::isfinite(radius)) return;
    if (angle2 < angle1) angle2 = angle1 + std::fmod(angle2 - angle1, 2 * std::numbers::pi) + 2 * std::numbers::pi;
    const cairo_matrix_t& m = cr->state.ctm;
    const double deviceRadius = std::fabs(radius) * std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
    const double step = deviceRadius > 0.1 ? 2 * std::acos(1 - 0.1 / std::max(deviceRadius, 0.1)) : std::numbers::pi / 2;
    const int segments = std::clamp(int(std::ceil((angle2 - angle1) / step)), 1, 4096);
    for (int i = 0; i <= segments; ++i) {
        const double a = angle1 + (angle2 - angle1) * i / segments;
        const double x = xc + radius * std::cos(a), y = yc + radius * std::sin(a);
        if (i == 0 && !cr->hasCurrent)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
}

void cairo_set_antialias(cairo_t* cr, cairo_antialias_t antialias) { cr->state.antialias = antialias; }
void cairo_set_line_width(cairo_t* cr, double width) { cr->state.lineWidth = std::max(0.0, width); }

void cairo_set_dash(cairo_t* cr, const double* dashes, int count, double offset) {
    cr->state.dashes.assign(dashes, dashes + std::max(count, 0));
    cr->state.dashOffset = offset;
}

void cairo_set_operator(cairo_t* cr, cairo_operator_t op) { cr->state.op = op; }

void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
    cairo_pattern_t* colour = solid(argb(red, green, blue, alpha));
    cairo_set_source(cr, colour);
    cairo_pattern_destroy(colour);
}

void cairo_set_source_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_init_translate(&pattern->matrix, -x, -y);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

void cairo_set_source(cairo_t* cr, cairo_pattern_t* source) {
    if (!source) return;
    reference(source);
    cairo_pattern_destroy(cr->state.source);
    cr->state.source = source;
    cr->state.sourceCtm = cr->state.ctm;
}

cairo_pattern_t* cairo_get_source(cairo_t* cr) { return cr->state.source; }

void cairo_fill(cairo_t* cr) { fill(cr, false); }
void cairo_fill_preserve(cairo_t* cr) { fill(cr, true); }

void cairo_stroke(cairo_t* cr) {
    const double width = cr->state.lineWidth * scaleOf(cr->state.ctm);
    GpPath* path = cr->graphics && width > 0 ? devicePath(cr) : nullptr;
    GpPen* pen = nullptr;
    if (path && DllExports::GdipCreatePen1(paintColour(cr, 1.0), REAL(width), UnitPixel, &pen) == Ok) {
        // Cairo's defaults: butt caps, mitred joins up to 10 times the width.
        DllExports::GdipSetPenLineCap197819(pen, LineCapFlat, LineCapFlat, DashCapFlat);
        DllExports::GdipSetPenLineJoin(pen, LineJoinMiter);
        DllExports::GdipSetPenMiterLimit(pen, 10);
        const std::vector<double>& dashes = cr->state.dashes;
        if (!dashes.empty()) {
            // GDI+ counts dashes in line widths; an odd count repeats, as Cairo reads it.
            std::vector<REAL> pattern;
            for (int round = 0; round < (dashes.size() % 2 ? 2 : 1); ++round)
                for (double d : dashes) pattern.push_back(REAL(std::max(d * scaleOf(cr->state.ctm) / width, 1e-3)));
            DllExports::GdipSetPenDashArray(pen, pattern.data(), INT(pattern.size()));
            DllExports::GdipSetPenDashOffset(pen, REAL(cr->state.dashOffset * scaleOf(cr->state.ctm) / width));
        }
        // The outline of the stroke is filled: pens do not keep to the pixel grid of fills
        // everywhere (Wine draws them half a pixel off), fills do.
        prepare(cr);
        if (DllExports::GdipWidenPath(path, pen, nullptr, 0.1f) == Ok) {
            DllExports::GdipSetPathFillMode(path, FillModeWinding);
            fillDevicePath(cr, path);
        }
        DllExports::GdipFlush(cr->graphics, FlushIntentionSync);
        DllExports::GdipDeletePen(pen);
    }
    if (path) DllExports::GdipDeletePath(path);
    cairo_new_path(cr);
}

void cairo_paint(cairo_t* cr) { paint(cr, 1.0); }
void cairo_paint_with_alpha(cairo_t* cr, double alpha) { paint(cr, std::isnan(alpha) ? 1.0 : alpha); }

cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface) {
    auto* pattern = new _cairo_pattern;
    pattern->surface = cairo_surface_reference(surface);
    return pattern;
}

void cairo_pattern_destroy(cairo_pattern_t* pattern) {
    if (!pattern || pattern->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    cairo_surface_destroy(pattern->surface);
    delete pattern;
}

void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
    if (pattern) pattern->extend = extend;
}

// Images are always drawn with the nearest pixel, the only filter the kit asks for.
void cairo_pattern_set_filter(cairo_pattern_t*, cairo_filter_t) {}

void cairo_pattern_set_matrix(cairo_pattern_t* pattern, const cairo_matrix_t* matrix) {
    if (pattern && matrix) pattern->matrix = *matrix;
}

void cairo_matrix_init_translate(cairo_matrix_t* matrix, double tx, double ty) {
    *matrix = cairo_matrix_t{1, 0, 0, 1, tx, ty};
}

// Every family is the embedded one (see the top of this file); the style picks its face.
void cairo_select_font_face(cairo_t* cr, const char*, cairo_font_slant_t slant, cairo_font_weight_t weight) {
    cr->state.bold = weight == CAIRO_FONT_WEIGHT_BOLD;
    cr->state.italic = slant == CAIRO_FONT_SLANT_ITALIC;
}

void cairo_set_font_size(cairo_t* cr, double size) { cr->state.fontSize = size; }

void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
    double ascent, descent, lineSpacing;
    faceMetrics(cr, ascent, descent, lineSpacing);
    const double scale = scaleOf(cr->state.ctm);
    const double advance = scale > 0 ? advanceOf(cr, wide(utf8)) / scale : 0;
    *extents = cairo_text_extents_t{0, -ascent / std::max(scale, 1e-9), advance, (ascent + descent) / std::max(scale, 1e-9),
                                    advance, 0};
}

void cairo_font_extents(cairo_t* cr, cairo_font_extents_t* extents) {
    double ascent, descent, lineSpacing;
    faceMetrics(cr, ascent, descent, lineSpacing);
    const double scale = std::max(scaleOf(cr->state.ctm), 1e-9);
    *extents = cairo_font_extents_t{ascent / scale, descent / scale, lineSpacing / scale, cr->state.fontSize, 0};
}

// Drawn with its baseline on the current point, which then moves past the text.
void cairo_show_text(cairo_t* cr, const char* utf8) {
    const std::wstring text = wide(utf8);
    GpFont* font = currentFont(cr);
    if (!cr->graphics || !cr->hasCurrent || text.empty() || !font || !textFormat()) return;
    prepare(cr);
    DllExports::GdipSetTextRenderingHint(cr->graphics, cr->state.textAntialias == CAIRO_ANTIALIAS_NONE
                                                           ? TextRenderingHintSingleBitPerPixelGridFit
                                                           : TextRenderingHintAntiAliasGridFit);
    GpSolidFill* brush = nullptr;
    if (DllExports::GdipCreateSolidFill(paintColour(cr, 1.0), &brush) != Ok) return;
    // Each run on the one baseline, from where the last ended.
    for (const FaceRun& run : faceRuns(text)) {
        GpFont* runsFont = runFont(cr, run.family);
        if (!runsFont) continue;
        double ascent, descent, lineSpacing;
        if (run.family)
            familyMetrics(cr, run.family, styleIn(cr, run.family), ascent, descent, lineSpacing);
        else
            faceMetrics(cr, ascent, descent, lineSpacing);
        const RectF box(cr->current.X, REAL(cr->current.Y - ascent), 0, 0);
        DllExports::GdipDrawString(cr->graphics, run.text.c_str(), INT(run.text.size()), runsFont, &box, textFormat(),
                                   brush);
        cr->current.X += REAL(measure(cr, runsFont, run.text));
        if (run.family) DllExports::GdipDeleteFont(runsFont);
    }
    DllExports::GdipDeleteBrush(brush);
    DllExports::GdipFlush(cr->graphics, FlushIntentionSync);
}

cairo_font_options_t* cairo_font_options_create(void) { return new _cairo_font_options{}; }
void cairo_font_options_destroy(cairo_font_options_t* options) { delete options; }

void cairo_font_options_set_antialias(cairo_font_options_t* options, cairo_antialias_t antialias) {
    if (options) options->antialias = antialias;
}

// GDI+ hints glyphs its own way (grid-fitted); the hint style is Cairo's alone.
void cairo_font_options_set_hint_style(cairo_font_options_t*, cairo_hint_style_t) {}

void cairo_set_font_options(cairo_t* cr, const cairo_font_options_t* options) {
    if (options) cr->state.textAntialias = options->antialias;
}

}  // extern "C"

namespace VSTGUI {

// Under the GDI+ guard, as GDI+ is about to shut down: no drawing context is left.
void releaseGdiplusObjects() {
    std::lock_guard<std::mutex> guard(gPanelGuard);
    if (gPanel.family) DllExports::GdipDeleteFontFamily(gPanel.family);
    if (gPanel.format) DllExports::GdipDeleteStringFormat(gPanel.format);
    if (gPanel.collection) DllExports::GdipDeletePrivateFontCollection(&gPanel.collection);
    for (Fallback& fallback : gPanel.fallbacks)
        if (fallback.family) DllExports::GdipDeleteFontFamily(fallback.family);
    for (HANDLE face : gPanel.memoryFaces) RemoveFontMemResourceEx(face);
    if (gPanel.dc) DeleteDC(gPanel.dc);
    gPanel = PanelObjects{};
}

}  // namespace VSTGUI
