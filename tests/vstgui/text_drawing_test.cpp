// Text that is not valid UTF-8 (a stray Latin-1 byte in a layout or a name) is drawn with a
// replacement character and spoils nothing drawn after it.
#include <string>

#include "KitTestSupport.h"

namespace {

using namespace VSTGUI;

struct Painter : CView {
    Painter(const CRect& size, std::string text) : CView(size), text_(std::move(text)) {}
    void draw(CDrawContext* context) override {
        if (!text_.empty()) {
            context->setFontColor(kWhiteCColor);
            widths.push_back(context->getStringWidth(text_.c_str()));
            context->drawString(text_.c_str(), getViewSize());
            context->drawString(text_.c_str(), CPoint(getViewSize().left, getViewSize().bottom));
        } else {
            context->setFillColor(kRedCColor);
            context->drawRect(getViewSize(), kDrawFilled);
        }
        setDirty(false);
    }
    std::string text_;
    std::vector<CCoord> widths;
};

TEST(TextDrawing, BrokenUtf8SpoilsNothingDrawnAfterIt) {
    const char* texts[] = {"of\x84", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "ok \xE2\x82\xAC"};
    for (const char* text : texts) {
        kittest::HeadlessFrame host(100, 40);
        auto* label = new Painter(CRect(0, 0, 60, 20), text);
        host.frame->addView(label);
        host.frame->addView(new Painter(CRect(70, 0, 90, 20), ""));
        EXPECT_EQ(host.pixel(80, 10), kRedCColor) << "after \"" << text << "\"";
        ASSERT_FALSE(label->widths.empty());
        EXPECT_GT(label->widths.back(), 0) << text;
    }
}

// Widths as Cairo measures DejaVu Sans on Linux (hinted advances, whole pixels): Windows draws
// with the same face, embedded, and must lay text out the same.
struct Measurer : CView {
    Measurer() : CView(CRect(0, 0, 10, 10)) {}
    void draw(CDrawContext* context) override {
        for (Case& c : cases) {
            context->setFont(kNormalFont, c.size, c.bold ? kBoldFace : kNormalFace);
            c.measured = context->getStringWidth(c.text);
        }
        setDirty(false);
    }
    struct Case {
        const char* text;
        CCoord size;
        bool bold;
        CCoord width;
        CCoord measured = -1;
    };
    std::vector<Case> cases = {
        {"Saw Lead", 9, false, 45},   {"LFO1*ModWhl", 10, false, 71}, {"WAVE AMT", 12, false, 65},
        {"Porta", 14, false, 37},     {"ZARVO 123 iiii mmmm", 12, false, 137},
        {"Saw Lead", 10, true, 53},   {"Saw Lead", 14, true, 75},
    };
};

TEST(TextDrawing, ThePanelFontMeasuresAsOnLinux) {
    kittest::HeadlessFrame host(20, 20);
    auto* measurer = new Measurer;
    host.frame->addView(measurer);
    host.pixel(1, 1);  // paints
    for (const Measurer::Case& c : measurer->cases)
        EXPECT_EQ(c.measured, c.width) << "\"" << c.text << "\" at " << c.size << (c.bold ? " bold" : "");
}

// Letters the panel's faces lack (Chinese and Japanese here) are drawn with a face of the
// system's that has them: each its own glyph, where a face without them draws one box for all.
TEST(TextDrawing, LettersThePanelFontLacksDrawTheirGlyphsNotBoxes) {
    const char* letters[] = {"\xE9\x9F\xB3", "\xE6\xA5\xBD", "\xE4\xB8\xAD"};  // 音 楽 中
    std::vector<std::string> pictures;
    for (const char* letter : letters) {
        kittest::HeadlessFrame host(40, 40);
        auto* label = new Painter(CRect(0, 0, 40, 20), letter);
        host.frame->addView(label);
        std::string picture;
        int lit = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const CColor c = host.pixel(x, y);
                picture += char(c.red / 64 + '0');
                lit += c.red > 128;
            }
        EXPECT_GT(lit, 10) << letter << " draws nothing";
        ASSERT_FALSE(label->widths.empty());
        EXPECT_GT(label->widths.back(), 8) << letter;
        for (const std::string& other : pictures) EXPECT_NE(picture, other) << letter << " draws as a box";
        pictures.push_back(picture);
    }
}

}  // namespace
