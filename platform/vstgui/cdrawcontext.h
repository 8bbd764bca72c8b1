// Drawing of the kit, on Cairo. A context draws into a surface (the frame's image, an
// offscreen image); its state is the colours, font, line width, anti-aliasing, the global
// alpha, the offset (containers translate) and the clip rectangle. Coordinates are those of
// the view being drawn; the offset turns them into surface coordinates.
//
// The primitives are virtual, so a test can record what views draw.
#pragma once

#include <string>
#include <vector>

#include "platform/vstgui/cbase.h"
#include "platform/vstgui/cfont.h"
#include "platform/vstgui/cgeometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CBitmap;
class CFrame;

enum CDrawMode : int32_t { kAliasing = 0, kAntiAliasing = 1 };
enum CDrawStyle : int32_t { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CLineStyle : int32_t { kLineSolid = 0, kLineOnOffDash };
enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText, kRightText };

class CDrawContext : public CBaseObject {
public:
    // UI thread. Draws into the surface (a reference is taken); its size bounds the clip.
    explicit CDrawContext(cairo_surface_t* surface);
    ~CDrawContext() override;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    // --- state -------------------------------------------------------------------------
    void setFrameColor(const CColor& color) { state_.frameColor = color; }
    const CColor& getFrameColor() const { return state_.frameColor; }
    void setFillColor(const CColor& color) { state_.fillColor = color; }
    const CColor& getFillColor() const { return state_.fillColor; }
    void setFontColor(const CColor& color) { state_.fontColor = color; }
    const CColor& getFontColor() const { return state_.fontColor; }
    // size 0 keeps the font's own size, style -1 its own style. A reference is taken.
    void setFont(const CFontRef font, CCoord size = 0, int32_t style = -1);
    CFontRef getFont() const { return state_.font; }
    CCoord getFontSize() const { return state_.fontSize; }
    int32_t getFontStyle() const { return state_.fontStyle; }
    void setLineWidth(CCoord width) { state_.lineWidth = width; }
    CCoord getLineWidth() const { return state_.lineWidth; }
    void setLineStyle(CLineStyle style) { state_.lineStyle = style; }
    CLineStyle getLineStyle() const { return state_.lineStyle; }
    void setDrawMode(CDrawMode mode) { state_.drawMode = mode; }
    CDrawMode getDrawMode() const { return state_.drawMode; }
    // 0..1, multiplied into everything drawn.
    void setGlobalAlpha(float alpha);
    float getGlobalAlpha() const { return state_.globalAlpha; }

    // The clip rectangle in the current coordinates; setting it replaces the last one, but
    // drawing never leaves the area the context was opened for.
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();
    // The translation from the current coordinates to the surface's.
    void setOffset(const CPoint& offset) { state_.offset = offset; }
    const CPoint& getOffset() const { return state_.offset; }
    // Saves or restores the whole state above.
    void saveGlobalState();
    void restoreGlobalState();

    // --- primitives ---------------------------------------------------------------------
    virtual void moveTo(const CPoint& point);
    // A line in the frame colour from the current point, which then moves there.
    virtual void lineTo(const CPoint& point);
    virtual void drawLine(const CPoint& from, const CPoint& to);
    // Closed polygon through the points.
    virtual void drawPolygon(const std::vector<CPoint>& points, CDrawStyle style = kDrawStroked);
    // Stroked: a line of the line width just inside the rectangle.
    virtual void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    virtual void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    // Degrees, clockwise from 3 o'clock.
    virtual void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style = kDrawStroked);
    virtual void drawPoint(const CPoint& point, const CColor& color);
    // Makes the rectangle transparent.
    virtual void clearRect(const CRect& rect);
    // The image part at offset, drawn into rect unscaled; alpha is combined with the global alpha.
    virtual void drawBitmap(CBitmap* bitmap, const CRect& rect, const CPoint& offset, float alpha);
    // The image part source repeated over rect from its top-left corner, unscaled.
    virtual void drawBitmapTiled(CBitmap* bitmap, const CRect& source, const CRect& rect, float alpha);
    // UTF-8 text in the font colour, vertically centred in rect.
    virtual void drawString(const char* utf8, const CRect& rect, CHoriTxtAlign align = kCenterText,
                            bool antialias = true);
    // UTF-8 text with its baseline starting at point.
    virtual void drawString(const char* utf8, const CPoint& point, bool antialias = true);
    virtual CCoord getStringWidth(const char* utf8);

    // The surface drawn into (kit use).
    cairo_surface_t* getSurface() const { return surface_; }
    CCoord getSurfaceWidth() const;
    CCoord getSurfaceHeight() const;
    // The area outside which nothing is drawn, in surface coordinates (kit use: the frame
    // sets the part of the window being redrawn).
    void setBoundary(const CRect& boundary);

protected:
    // Prepares Cairo for drawing in the current coordinates with the current clip.
    cairo_t* begin();
    void setSourceColor(const CColor& color);
    void applyFont();
    // The text's advance, and the text drawn from the current point, each run of it in the
    // family that has its glyphs (the font applied is the text's own).
    double textAdvance(const std::string& utf8);
    void showText(const std::string& utf8);
    void strokeOrFill(CDrawStyle style);

    struct State {
        CColor frameColor = kBlackCColor;
        CColor fillColor = kWhiteCColor;
        CColor fontColor = kBlackCColor;
        CFontRef font = nullptr;
        CCoord fontSize = 12;
        int32_t fontStyle = kNormalFace;
        CCoord lineWidth = 1;
        CLineStyle lineStyle = kLineSolid;
        CDrawMode drawMode = kAliasing;
        float globalAlpha = 1.0f;
        CPoint offset;
        CRect clip;  // surface coordinates
    };

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    State state_;
    std::vector<State> saved_;
    CRect boundary_;
    CPoint penPosition_;
};

// Drawing into an image of its own; the image can be copied into another context or
// handed out as a bitmap (drag images, cached curves).
class COffscreenContext : public CDrawContext {
public:
    // UI thread. A transparent image of that size; the frame is not needed here.
    COffscreenContext(CFrame* frame, CCoord width, CCoord height);
    // Draws into the bitmap's own image.
    explicit COffscreenContext(CBitmap* bitmap);
    static COffscreenContext* create(CFrame* frame, CCoord width, CCoord height) {
        return new COffscreenContext(frame, width, height);
    }
    ~COffscreenContext() override;

    // The image (owned by the context; remember() it to keep it longer).
    CBitmap* getBitmap() const { return bitmap_; }
    CCoord getWidth() const;
    CCoord getHeight() const;
    // Copies the image part at srcOffset into destRect of another context.
    void copyFrom(CDrawContext* destination, const CRect& destRect, const CPoint& srcOffset = CPoint());

private:
    CBitmap* bitmap_ = nullptr;
};

// While one lives, the system's drawing services stay up from one drawing to the next, with the
// faces they loaded for text; they go with the last drawing context once no hold is left (on
// Windows GDI+ and the panel's embedded faces, which a module unloaded must not leave behind).
// Every drawing context holds them for its own life; this holds them for no drawing.
class CDrawingServicesHold {
public:
    // UI thread.
    CDrawingServicesHold();
    ~CDrawingServicesHold();
    CDrawingServicesHold(const CDrawingServicesHold&) = delete;
    CDrawingServicesHold& operator=(const CDrawingServicesHold&) = delete;

private:
    cairo_surface_t* surface_;
    cairo_t* context_;
};

}  // namespace VSTGUI
