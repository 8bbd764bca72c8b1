// A draw context that notes the primitives a view draws (and draws them into an image of its
// own), so tests can check geometry without looking at pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"

// Each overridden draw call first appends its arguments to the vector for that kind of primitive,
// with the colour and line width in force where they apply, and then passes the same call to
// COffscreenContext, which does the drawing. Tests draw into the context and read the vectors,
// each of which is in call order; the order between different kinds is not kept. Calling clear()
// between passes empties the vectors but leaves the image as drawn.
struct RecordingContext : VSTGUI::COffscreenContext {
    struct Blit {
        VSTGUI::CBitmap* bitmap;
        VSTGUI::CRect rect;
        VSTGUI::CPoint source;
    };
    struct Fill {
        VSTGUI::CRect rect;
        VSTGUI::CColor colour;
        VSTGUI::CDrawStyle style;
    };
    struct Line {
        VSTGUI::CPoint from, to;
        VSTGUI::CColor colour;
        VSTGUI::CCoord width;
    };
    struct Text {
        std::string text;
        VSTGUI::CRect rect;
        VSTGUI::CHoriTxtAlign align;
    };

    RecordingContext(VSTGUI::CCoord width, VSTGUI::CCoord height) : COffscreenContext(nullptr, width, height) {}

    void drawBitmap(VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& rect, const VSTGUI::CPoint& offset,
                    float alpha) override {
        blits.push_back({bitmap, rect, offset});
        COffscreenContext::drawBitmap(bitmap, rect, offset, alpha);
    }
    void drawRect(const VSTGUI::CRect& rect, VSTGUI::CDrawStyle style) override {
        // Only one colour is kept: the frame colour for a purely stroked rectangle, the fill
        // colour for every other style.
        fills.push_back({rect, style == VSTGUI::kDrawStroked ? getFrameColor() : getFillColor(), style});
        COffscreenContext::drawRect(rect, style);
    }
    void drawLine(const VSTGUI::CPoint& from, const VSTGUI::CPoint& to) override {
        lines.push_back({from, to, getFrameColor(), getLineWidth()});
        COffscreenContext::drawLine(from, to);
    }
    void drawString(const char* utf8, const VSTGUI::CRect& rect, VSTGUI::CHoriTxtAlign align, bool antialias) override {
        // A std::string can't be built from a null pointer, so null is noted as an empty text; the
        // base still gets the original pointer.
        texts.push_back({utf8 ? utf8 : "", rect, align});
        COffscreenContext::drawString(utf8, rect, align, antialias);
    }
    void clear() {
        blits.clear();
        fills.clear();
        lines.clear();
        texts.clear();
    }

    std::vector<Blit> blits;
    std::vector<Fill> fills;
    std::vector<Line> lines;
    std::vector<Text> texts;
};
