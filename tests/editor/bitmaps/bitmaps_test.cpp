// The bitmap manager, bitmap fonts (glyph boxes from marker pixels, widths, alignment and the
// fallback font) and nine-part tiled bitmaps, on images made here and on the generated art.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/bitmaps/CBitmapManager.h"
#include "editor/bitmaps/CTiledBitmap.h"
#include "editor/core/EditorArt.h"
#include "framework/system/Resources.h"
#include "framework/xml/XmlHelpers.h"
#include "platform/vstgui/vstgui.h"

namespace {

using namespace VSTGUI;

// Checks bitmap fonts, tiled bitmaps and the bitmap manager against small images whose every pixel
// is known. images() draws them, encodes them as PNG and registers them once as resources, after
// which the tests load them by name just as the editor loads its art. A test that uses these
// images must therefore call images() first, directly or through the Fonts fixture. Expected
// numbers follow from the drawn geometry: a font has marker pixels at the right edge of its
// glyphs, and the nine-part image has one colour for each part.
constexpr CColor kMarker(0, 255, 0, 255);
constexpr CColor kInk(255, 255, 255, 255);

// Test images become module resources of type "PNG" under their names.
class TestImages {
public:
    void add(const std::string& name, CBitmap& image) {
        auto png = std::make_unique<std::vector<uint8_t>>();
        ASSERT_TRUE(image.encodePng(*png));
        // The name sits in its own heap string because a short std::string keeps its characters
        // inside the object, and they would move when names_ grows. The PNG pointer is taken
        // before the vector's owner is moved into pngs_; that move leaves the bytes where they
        // are.
        entries_.push_back({"PNG", names_.emplace_back(std::make_unique<std::string>(name))->c_str(), 0, png->data(),
                            png->size()});
        pngs_.push_back(std::move(png));
    }
    void publish() {
        table_ = std::make_unique<ResourceTable>(ResourceTable{entries_.data(), entries_.size(), nullptr});
        registerResourceTable(table_.get());
    }

private:
    std::vector<std::unique_ptr<std::string>> names_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> pngs_;
    std::vector<ResourceEntry> entries_;
    std::unique_ptr<ResourceTable> table_;
};

// Six lines of sixteen 12-pixel glyphs, each line a marker row and 12 glyph rows (14 apart),
// every glyph filled with ink.
void drawFont(CBitmap& image, int32_t lines, int32_t columns, int32_t glyphWidth, int32_t glyphHeight) {
    COffscreenContext context(&image);
    for (int32_t line = 0; line < lines; ++line) {
        const int32_t top = line * (glyphHeight + 2);
        for (int32_t k = 0; k < columns; ++k) {
            context.setFillColor(kMarker);
            context.drawRect(CRect((k + 1) * glyphWidth - 1, top, (k + 1) * glyphWidth, top + 1), kDrawFilled);
            context.setFillColor(kInk);
            context.drawRect(CRect(k * glyphWidth, top + 1, (k + 1) * glyphWidth, top + 1 + glyphHeight), kDrawFilled);
        }
    }
}

// Built on the first call and never deleted, so the registered table stays valid until the process
// ends. The inner braces end each drawing context before its image is encoded.
TestImages& images() {
    static TestImages* made = [] {
        auto* all = new TestImages;
        // Six lines of 14 rows use 84 of the 100 rows, and sixteen glyphs use 192 of the 200
        // columns, so the image's size is not a multiple of the glyph's.
        CBitmap font(200, 100);
        drawFont(font, 6, 16, 12, 12);
        all->add("TESTFONT.PNG", font);
        CBitmap plain(20, 150);  // no markers at all
        {
            COffscreenContext context(&plain);
            context.setFillColor(kInk);
            context.drawRect(CRect(0, 0, 20, 150), kDrawFilled);
        }
        all->add("PLAINFONT.PNG", plain);
        CBitmap lastRow(40, 21);  // the second marker row is the image's last row
        {
            COffscreenContext context(&lastRow);
            context.setFillColor(kMarker);
            context.drawRect(CRect(9, 0, 10, 1), kDrawFilled);
            context.drawRect(CRect(9, 20, 10, 21), kDrawFilled);
        }
        all->add("LASTROWFONT.PNG", lastRow);
        // A 30 x 30 image in nine colours: its 10-pixel corners, edges and centre.
        CBitmap nine(30, 30);
        {
            COffscreenContext context(&nine);
            for (int32_t row = 0; row < 3; ++row)
                for (int32_t column = 0; column < 3; ++column) {
                    // Red gives the column and green the row (10, 50 or 90), so a single pixel
                    // tells which part it came from: (50, 10, 200) is the top edge.
                    context.setFillColor(CColor(uint8_t(40 * column + 10), uint8_t(40 * row + 10), 200));
                    context.drawRect(CRect(column * 10, row * 10, column * 10 + 10, row * 10 + 10), kDrawFilled);
                }
        }
        all->add("NINE.PNG", nine);
        all->publish();
        return all;
    }();
    return *made;
}

struct Fonts : ::testing::Test {
    void SetUp() override { images(); }
};

TEST_F(Fonts, MarkerRowsGiveTheGlyphBoxesAndHeight) {
    // The resource was added as "TESTFONT.PNG", so this also checks that the lookup ignores case.
    CBitmapFont font(CResourceDescription("testfont.png"));
    ASSERT_TRUE(font.isLoaded());
    EXPECT_EQ(font.getStringWidth("AB"), 200 * 2) << "unscanned: the image's width per byte";
    font.scanGlyphs(nullptr);
    EXPECT_EQ(font.getGlyphCount(), 96);
    EXPECT_EQ(font.getGlyphHeight(), 12);
    // An ASSERT, because the checks below index up to 95 and would read past the end of a shorter
    // vector.
    ASSERT_EQ(font.getGlyphBoxes().size(), 96u);
    EXPECT_EQ(font.getGlyphBoxes()[0], CRect(0, 1, 12, 13));
    // Glyph 17 is the second glyph of the second line: left is 1 * 12, and top is 1 * 14 plus 1
    // for the marker row, which gives 15.
    EXPECT_EQ(font.getGlyphBoxes()[17], CRect(12, 15, 24, 27));
    EXPECT_EQ(font.getGlyphBoxes()[95], CRect(180, 71, 192, 83));
    EXPECT_EQ(font.getStringWidth("AB"), 24);
    EXPECT_EQ(font.getStringWidth("A\nB\xC3\xA9"), 24) << "line feeds and bytes above 127 add nothing";
    EXPECT_EQ(font.getStringWidth(nullptr), 0);
}

TEST_F(Fonts, ImagesWithoutMarkersOrWithMarkersInTheLastRow) {
    CBitmapFont plain(CResourceDescription("PLAINFONT.PNG"));
    plain.scanGlyphs(nullptr);
    EXPECT_EQ(plain.getGlyphCount(), 96);
    EXPECT_EQ(plain.getGlyphHeight(), 0) << "150 / 96 - 2 would be negative";
    EXPECT_TRUE(plain.getGlyphBoxes().empty());
    // Without glyph boxes the width is still the image's width per byte, 2 * 20.
    EXPECT_EQ(plain.getStringWidth("ab"), 40);

    CBitmapFont last(CResourceDescription("LASTROWFONT.PNG"));
    last.scanGlyphs(nullptr);
    // The markers are in rows 0 and 20, and 20 - 2 is 18, just as a step of 14 gives 12 in the
    // test font.
    EXPECT_EQ(last.getGlyphHeight(), 18) << "the marker in the last row counts";
    EXPECT_EQ(last.getGlyphBoxes().size(), 2u);
    // The two calls sit on either side of the limit for green: 240 still counts, even with some
    // blue, and 239 does not.
    EXPECT_EQ(CBitmapFont::isMarker(CColor(0, 240, 14, 255)), true);
    EXPECT_EQ(CBitmapFont::isMarker(CColor(0, 239, 0, 255)), false);
    EXPECT_EQ(last.getPixel(CPoint(500, 500)), CColor(0, 0, 0, 255)) << "outside: opaque black";
}

// Whether the text image was drawn at (x, y) of the target.
bool inked(CBitmap& target, int32_t x, int32_t y) {
    CColor c;
    return target.getPixel(x, y, c) && c == kInk;
}

TEST_F(Fonts, TextIsAlignedHorizontallyAndVertically) {
    CBitmapFont font(CResourceDescription("TESTFONT.PNG"));
    font.scanGlyphs(nullptr);
    struct Case {
        int32_t horizontal, vertical;
        int32_t x, y;
    };
    // "AB" is 24 x 12 in a 100 x 40 rectangle.
    for (const Case& c : {Case{0, 32, 0, 0}, Case{1, 32, 38, 0}, Case{2, 32, 76, 0}, Case{0, 64, 0, 28},
                          Case{0, 0, 0, 14}}) {
        CBitmap target(100, 40);
        {
            COffscreenContext context(&target);
            font.drawString(&context, CRect(0, 0, 100, 40), "AB", c.horizontal, c.vertical);
        }
        EXPECT_TRUE(inked(target, c.x, c.y)) << c.horizontal << "/" << c.vertical;
        // The text's last pixel is inked and its neighbours outside the box are not, which fixes
        // both position and size.
        EXPECT_TRUE(inked(target, c.x + 23, c.y + 11));
        EXPECT_FALSE(inked(target, c.x + 24, c.y + 11));
        if (c.x > 0) {
            EXPECT_FALSE(inked(target, c.x - 1, c.y));
        }
        if (c.y > 0) {
            EXPECT_FALSE(inked(target, c.x, c.y - 1));
        }
    }
}

TEST_F(Fonts, CodesOutsideTheGlyphsAndNonAsciiText) {
    CBitmapFont font(CResourceDescription("TESTFONT.PNG"));
    font.scanGlyphs(nullptr);
    CBitmap target(100, 20);
    {
        COffscreenContext context(&target);
        // Glyph 0 is code 32, so 31 lies just before the first glyph and 127 is the last, 127 - 32
        // = 95. Had code 31 advanced, the ink would start at x = 12.
        font.drawString(&context, CRect(0, 0, 100, 20), "\x1F\x7F", 0, 32);
    }
    EXPECT_TRUE(inked(target, 0, 0)) << "code 31 draws nothing and does not advance; 127 is glyph 95";
    EXPECT_FALSE(inked(target, 12, 0));

    font.setFallbackFont(kNormalFont, CColor(255, 0, 0, 255));
    CBitmap other(100, 20);
    {
        COffscreenContext context(&other);
        font.drawString(&context, CRect(0, 0, 100, 20), "A\xC3\xA9", 0, 32);
    }
    bool red = false, white = false;
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 0; y < 20; ++y) {
            CColor c;
            other.getPixel(x, y, c);
            // Loose limits, since the edges of antialiased text blend; one clearly red pixel is
            // enough. Any pure ink pixel would mean that the "A" still came from the bitmap
            // glyphs.
            red = red || (c.alpha > 0 && c.red > 200 && c.green < 60);
            white = white || c == kInk;
        }
    EXPECT_TRUE(red) << "the whole text in the fallback font and colour";
    EXPECT_FALSE(white);
    EXPECT_EQ(font.getFallbackFont(), kNormalFont);
}

TEST_F(Fonts, TheGeneratedLabelFontHasAllItsGlyphs) {
    registerEditorArt();
    CBitmapFont font(CResourceDescription("LabelFont.png"));
    ASSERT_TRUE(font.isLoaded());
    font.scanGlyphs(nullptr);
    EXPECT_EQ(font.getGlyphCount(), 96);
    // A lower bound and a comparison rather than exact sizes, so the generated art can change its
    // glyph size without breaking this test.
    EXPECT_GT(font.getGlyphHeight(), 8);
    EXPECT_GT(font.getStringWidth("CUTOFF"), font.getStringWidth("CUT"));
}

TEST(TiledBitmap, NinePartsRepeatEdgesAndCentreWithoutScaling) {
    images();
    CTiledBitmap tiled(CResourceDescription("NINE.PNG"));
    ASSERT_TRUE(tiled.isLoaded());
    CRect parts[9];
    // The second rectangle holds four margin widths, not coordinates. The parts are numbered row
    // by row, so 0 is the top-left corner, 4 the centre and 8 the bottom-right corner.
    tiled.calcNineParts(CRect(0, 0, 100, 50), CRect(10, 10, 10, 10), parts);
    EXPECT_EQ(parts[0], CRect(0, 0, 10, 10));
    EXPECT_EQ(parts[4], CRect(10, 10, 90, 40));
    EXPECT_EQ(parts[8], CRect(90, 40, 100, 50));
    // The left line falls at 10 and the right one at 15 - 10 = 5; swapped, they leave a centre
    // from 5 to 10 instead of one with negative width.
    tiled.calcNineParts(CRect(0, 0, 15, 15), CRect(10, 10, 10, 10), parts);  // margins overlap: lines swap
    EXPECT_EQ(parts[4], CRect(5, 5, 10, 10));

    tiled.setTile(true);
    tiled.setTileRect(CRect(10, 10, 10, 10));
    CBitmap target(100, 50);
    {
        COffscreenContext context(&target);
        tiled.draw(&context, CRect(0, 0, 100, 50));
    }
    auto at = [&](int32_t x, int32_t y) {
        CColor c;
        target.getPixel(x, y, c);
        return c;
    };
    EXPECT_EQ(at(0, 0), CColor(10, 10, 200));      // top-left corner once
    EXPECT_EQ(at(99, 49), CColor(90, 90, 200));    // bottom-right corner
    EXPECT_EQ(at(50, 5), CColor(50, 10, 200));     // top edge repeated
    EXPECT_EQ(at(50, 25), CColor(50, 50, 200));    // centre repeated both ways
    EXPECT_EQ(at(5, 45), CColor(10, 90, 200));

    CBitmap faded(100, 50);
    {
        COffscreenContext context(&faded);
        tiled.draw(&context, CRect(0, 0, 100, 50), CPoint(), 0.5f);
    }
    CColor c;
    faded.getPixel(50, 25, c);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(c.alpha, 128, 1) << "the caller's opacity holds for tiled drawing";
    tiled.setTile(false);
    CBitmap plain(30, 30);
    {
        COffscreenContext context(&plain);
        // With tiling off, the offset picks the source pixel for the target's corner: (10, 10) is
        // the first pixel of the centre part, whose red is 50. That it reads 50 and not 25 at half
        // opacity shows that getPixel gives colours not multiplied by alpha.
        tiled.draw(&context, CRect(0, 0, 30, 30), CPoint(10, 10), 0.5f);
    }
    plain.getPixel(0, 0, c);
    EXPECT_NEAR(c.alpha, 128, 1);
    EXPECT_EQ(c.red, 50) << "drawn once at the offset";
}

TEST(BitmapManager, RegistersByNameOnceAndDropsWhatCannotLoad) {
    images();
    const std::string layout =
        "<Layout><Bitmaps>"
        "<Bitmap Name=\"Panel\" File=\"NINE.PNG\" Tile=\"true\" TileRect=\"10 10 10 10\"/>"
        "<Bitmap Name=\"Panel\" File=\"TESTFONT.PNG\"/>"
        "<Bitmap Name=\"Gone\" File=\"NO_SUCH.PNG\"/>"
        "<Image Name=\"Font\" File=\"TESTFONT.PNG\" IsFont=\"yes\"><Font Name=\"Arial\" Size=\"9\" Color=\"1 2 3 255\"/></Image>"
        "</Bitmaps></Layout>";
    XMLRoot* doc = xmlParseCopy(layout.data(), layout.size());
    CBitmapManager manager;
    manager.load(doc);
    manager.load(doc);  // a second editor's layout adds nothing new
    // Freed before the checks, so what they read from the manager must not depend on the
    // document's memory.
    xmlFreeDocument(doc);
    // Of the four entries, the second "Panel" is a duplicate and "Gone" has no resource, which
    // leaves "Panel" and "Font".
    EXPECT_EQ(manager.size(), 2u);
    auto* panel = dynamic_cast<CTiledBitmap*>(manager.find("Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getWidth(), 30) << "the first entry of a name wins";
    EXPECT_TRUE(panel->isTile());
    EXPECT_EQ(panel->getTileRect(), CRect(10, 10, 10, 10));
    EXPECT_EQ(manager.find("Gone"), nullptr);
    auto* font = dynamic_cast<CBitmapFont*>(manager.find("Font"));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getFallbackFont()->getName(), "Arial");
    EXPECT_EQ(font->getFallbackColor(), CColor(1, 2, 3, 255));
    EXPECT_EQ(font->getFallbackFont()->getNbReference(), 1) << "only the font holds it";
    EXPECT_TRUE(font->getGlyphBoxes().empty());
    // Loading leaves a font unscanned, with no glyph boxes; attachFonts does the scan, so it has
    // to come after load.
    manager.attachFonts(nullptr);
    EXPECT_EQ(font->getGlyphBoxes().size(), 96u);
    // A null document has only to be accepted without a crash; nothing is checked afterwards.
    manager.load(nullptr);
}

}  // namespace
