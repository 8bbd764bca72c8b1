// Bitmaps from PNG data: decoding, un-premultiplied pixel reads, refusal of bad or huge data,
// drawing with opacity, and offscreen contexts.
#include <cstring>

#include "KitTestSupport.h"

namespace {

using namespace kittest;

// The opaque green is read at (0, 0) and the translucent red at (5, 2), so both colours given to
// makePng are checked. Reads outside the 8 x 4 image must fail.
TEST(Bitmap, DecodesPngAndReadsPixelsUnpremultiplied) {
    const CColor halfRed(200, 40, 20, 128);
    const std::vector<uint8_t> png = makePng(8, 4, halfRed, CColor(10, 250, 10, 255));
    CBitmap bitmap(CBitmap::PngData{png.data(), png.size()});
    ASSERT_TRUE(bitmap.isLoaded()) << bitmap.getLoadError();
    EXPECT_EQ(bitmap.getWidth(), 8);
    EXPECT_EQ(bitmap.getHeight(), 4);
    CColor c;
    // Red 200 at alpha 128 premultiplies to 200 * 128 / 255, about 100, and comes back as 100 *
    // 255 / 128, about 199, hence the tolerance of one below.
    ASSERT_TRUE(bitmap.getPixel(5, 2, c));
    // Premultiplied storage loses a little precision; the colour comes back within one step.
    EXPECT_NEAR(c.red, 200, 1);
    EXPECT_NEAR(c.green, 40, 1);
    EXPECT_NEAR(c.blue, 20, 1);
    // Alpha is not scaled by premultiplying, so it must match exactly.
    EXPECT_EQ(c.alpha, 128);
    ASSERT_TRUE(bitmap.getPixel(0, 0, c));
    // At alpha 255 premultiplying changes nothing, so an opaque colour has to come back exactly.
    EXPECT_EQ(c, CColor(10, 250, 10, 255));
    // A marker colour shows that a failed read leaves its output alone. Columns run from 0 to 7,
    // so x = 8 is the first one outside.
    const CColor untouched(1, 2, 3, 4);
    c = untouched;
    EXPECT_FALSE(bitmap.getPixel(8, 0, c));
    EXPECT_FALSE(bitmap.getPixel(-1, 0, c));
    EXPECT_EQ(c, untouched);
}

TEST(Bitmap, RefusesDataThatIsNoPngCorruptOrTooLarge) {
    const std::vector<uint8_t> good = makePng(4, 4, kWhiteCColor);

    // The first half still begins with the PNG signature, so this case gets past a check of the
    // opening bytes and has to fail later, in decoding.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    CBitmap cut(CBitmap::PngData{truncated.data(), truncated.size()});
    EXPECT_FALSE(cut.isLoaded());

    const char text[] = "not a PNG at all, just words";
    CBitmap words(CBitmap::PngData{text, sizeof text});
    EXPECT_FALSE(words.isLoaded());
    EXPECT_EQ(words.getLoadError(), "not PNG data");

    // A header that claims 100000 x 100000 pixels is refused before anything is allocated.
    std::vector<uint8_t> huge(good);
    // 100000 is 0x000186A0, written with the high byte first as PNG stores its numbers.
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, which puts the width at byte 16 and the height at byte 20. The chunk's checksum is
    // left as it was, so the size has to be reported ahead of any checksum mismatch.
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    CBitmap big(CBitmap::PngData{huge.data(), huge.size()});
    EXPECT_FALSE(big.isLoaded());
    EXPECT_EQ(big.getLoadError(), "PNG image too large");

    // No data at all, and a resource name that is not found, both give a bitmap that exists but is
    // not loaded. Callers have to ask isLoaded().
    CBitmap none(CBitmap::PngData{nullptr, 0});
    EXPECT_FALSE(none.isLoaded());
    CBitmap missing(CResourceDescription("NO_SUCH_IMAGE.PNG"));
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getWidth(), 0);
}

TEST(Bitmap, DrawsAPartAtAnOffsetWithOpacity) {
    // Two 4-pixel rows: red above, blue below; drawing at offset (0, 4) shows the blue one.
    CBitmap strip(4, 8);
    {
        // The inner block ends the context before the strip serves as a source for the next
        // drawing.
        COffscreenContext context(&strip);
        context.setFillColor(CColor(255, 0, 0));
        context.drawRect(CRect(0, 0, 4, 4), kDrawFilled);
        context.setFillColor(CColor(0, 0, 255));
        context.drawRect(CRect(0, 4, 4, 8), kDrawFilled);
    }
    CBitmap target(4, 4);
    {
        COffscreenContext context(&target);
        // The offset names the strip's pixel that lands on the rectangle's top left corner, so
        // target pixel (2, 2) comes from strip pixel (2, 6), in the blue half.
        strip.draw(&context, CRect(0, 0, 4, 4), CPoint(0, 4));
    }
    CColor c;
    ASSERT_TRUE(target.getPixel(2, 2, c));
    EXPECT_EQ(c, CColor(0, 0, 255, 255));
    CBitmap faded(4, 4);
    {
        COffscreenContext context(&faded);
        strip.draw(&context, CRect(0, 0, 4, 4), CPoint(), 0.5f);
    }
    ASSERT_TRUE(faded.getPixel(1, 1, c));
    // Half of 255 is 127.5, so either rounding is accepted. Red still reads 255 because getPixel
    // divides the alpha out again.
    EXPECT_NEAR(c.alpha, 128, 1);
    EXPECT_EQ(c.red, 255);
}

// A frame of a strip (as knobs draw theirs) lands pixel for pixel where it is drawn, and nothing
// of the strip beyond it: at the strip's first and last frames and one between, down and across.
TEST(Bitmap, DrawsEveryPixelOfAFrameAndNothingBeyond) {
    auto colourOf = [](int line) { return CColor(uint8_t(20 * line), uint8_t(250 - 20 * line), uint8_t(7 * line)); };
    for (const bool across : {false, true}) {
        CBitmap strip(across ? 12 : 3, across ? 3 : 12);  // a colour per row (per column across)
        {
            COffscreenContext context(&strip);
            for (int line = 0; line < 12; ++line) {
                context.setFillColor(colourOf(line));
                context.drawRect(across ? CRect(line, 0, line + 1, 3) : CRect(0, line, 3, line + 1), kDrawFilled);
            }
        }
        for (const int frame : {0, 1, 3}) {
            // The frame covers x 2 to 4 and y 3 to 5, which leaves an untouched margin on all four
            // sides where spilled pixels would show.
            CBitmap target(8, 8);
            {
                COffscreenContext context(&target);
                strip.draw(&context, CRect(2, 3, 5, 6), across ? CPoint(3 * frame, 0) : CPoint(0, 3 * frame));
            }
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    SCOPED_TRACE(std::string(across ? "across" : "down") + ", frame " + std::to_string(frame) + ", pixel " +
                                 std::to_string(x) + "," + std::to_string(y));
                    CColor c;
                    ASSERT_TRUE(target.getPixel(x, y, c));
                    if (x >= 2 && x < 5 && y >= 3 && y < 6)
                        EXPECT_EQ(c, colourOf(3 * frame + (across ? x - 2 : y - 3)));
                    else
                        EXPECT_EQ(c.alpha, 0);
                }
            }
        }
    }
}

// The test takes its own reference to the context's bitmap before letting the context go. The
// image must then still be readable, and the last forget() gives that reference back.
TEST(Bitmap, OffscreenContextsCopyAndKeepTheirImage) {
    auto* offscreen = COffscreenContext::create(nullptr, 10, 10);
    offscreen->setFillColor(CColor(0, 255, 0));
    offscreen->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
    CBitmap* image = offscreen->getBitmap();
    image->remember();
    CBitmap target(20, 20);
    {
        COffscreenContext context(&target);
        // The 10 x 10 image goes to the lower right quarter, so (15, 15) is painted and (5, 5)
        // stays transparent.
        offscreen->copyFrom(&context, CRect(10, 10, 20, 20));
    }
    offscreen->forget();
    CColor c;
    ASSERT_TRUE(target.getPixel(15, 15, c));
    EXPECT_EQ(c, CColor(0, 255, 0));
    ASSERT_TRUE(target.getPixel(5, 5, c));
    EXPECT_EQ(c.alpha, 0);
    ASSERT_TRUE(image->getPixel(3, 3, c));
    EXPECT_EQ(c, CColor(0, 255, 0));
    image->forget();
}

TEST(DrawContext, ClipRectsAreRestoredAndNeverLeaveTheBoundary) {
    CBitmap target(20, 20);
    COffscreenContext context(&target);
    context.setBoundary(CRect(0, 0, 10, 10));
    // The requested clip is larger than the boundary and is cut down to it.
    context.setClipRect(CRect(0, 0, 20, 20));
    CRect clip;
    EXPECT_EQ(context.getClipRect(clip), CRect(0, 0, 10, 10));
    // The clip is reported relative to the offset: the same area, 0 to 10, now reads as -5 to 5.
    context.setOffset(CPoint(5, 5));
    EXPECT_EQ(context.getClipRect(clip), CRect(-5, -5, 5, 5));
    context.setFillColor(CColor(255, 255, 255));
    // With the offset added this rectangle covers 0 to 20, the whole bitmap, so only the clip can
    // keep the fill away from (10, 10).
    context.drawRect(CRect(-5, -5, 15, 15), kDrawFilled);
    CColor c;
    ASSERT_TRUE(target.getPixel(9, 9, c));
    EXPECT_EQ(c.alpha, 255);
    ASSERT_TRUE(target.getPixel(10, 10, c));
    EXPECT_EQ(c.alpha, 0) << "outside the boundary";
}

TEST(DrawContext, TextHasAWidthAndStockFontsLiveForever) {
    CBitmap target(100, 20);
    COffscreenContext context(&target);
    context.setFont(kNormalFont);
    const CCoord one = context.getStringWidth("W");
    EXPECT_GT(one, 3);
    EXPECT_NEAR(context.getStringWidth("WW"), 2 * one, 1);
    EXPECT_EQ(context.getStringWidth(""), 0);
    context.setFontColor(kWhiteCColor);
    context.drawString("Hello", CRect(0, 0, 100, 20), kLeftText);
    bool inked = false;
    // Looks for any pixel that is not transparent in the left half, where left-aligned text must
    // begin, and stops at the first one.
    for (int32_t x = 0; x < 50 && !inked; ++x) {
        CColor c;
        for (int32_t y = 0; y < 20 && !inked; ++y) inked = target.getPixel(x, y, c) && c.alpha > 0;
    }
    EXPECT_TRUE(inked);
    // These calls have no matching remember(). A stock font has to survive them, since the font is
    // read again right after.
    for (int i = 0; i < 5; ++i) kNormalFont->forget();
    EXPECT_STREQ(kNormalFont->getName(), "Arial");
    EXPECT_EQ(kNormalFontSmall->getSize(), 11);
}

}  // namespace
