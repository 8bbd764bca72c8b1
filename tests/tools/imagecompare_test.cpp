// The picture comparison that holds the editor drawn by the Windows build to the Linux build's.
#include <gtest/gtest.h>

#include "tools/imagecompare/ImageCompare.h"

namespace {

// 100 x 50 pixels: a grey ground with a blue band.
Picture panel() {
    // Pixels are 0xAARRGGBB, row by row, so (x, y) lies at y * 100 + x. The band covers rows 10 to
    // 19, and pixel 0 and those just after it lie on the ground colour.
    Picture p;
    p.width = 100;
    p.height = 50;
    p.pixels.assign(5000, 0xFF303840);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 100; ++x) p.pixels[std::size_t(y * 100 + x)] = 0xFF2080C0;
    return p;
}

TEST(ImageCompare, DifferencesAgainstTheToleranceAndTheFraction) {
    struct Case {
        const char* what;
        int changed;         // pixels changed, from the first
        uint32_t xorBy;      // how each changes
        bool same;           // within a tolerance of 16 and a fraction of 1 %
    };
    // The limit itself passes: 50 of 5000 pixels is exactly 1 %, 51 is 1.02 %. 0x00200000 moves
    // red by 32 levels, from 0x30 to 0x10 on the ground and from 0x20 to 0 in the band, which is
    // past the tolerance of 16. Alpha counts like a colour: the last case takes it from 255 to 0.
    const Case cases[] = {
        {"identical", 0, 0, true},
        {"every pixel off by one level (rounding)", 5000, 0x00010101, true},
        {"text edges: 1 % of the pixels far off", 50, 0x00FFFFFF, true},
        {"just over 1 % far off", 51, 0x00FFFFFF, false},
        {"a colour changed everywhere", 5000, 0x00200000, false},
        {"transparency where there was none", 5000, 0xFF000000, false},
    };
    for (const Case& c : cases) {
        const Picture a = panel();
        Picture b = a;
        for (int i = 0; i < c.changed; ++i) b.pixels[std::size_t(i)] ^= c.xorBy;
        const PictureComparison comparison = comparePictures(a, b, 16);
        EXPECT_TRUE(comparison.comparable) << c.what;
        EXPECT_EQ(withinFraction(comparison, 0.01), c.same) << c.what;
    }
}

TEST(ImageCompare, FiguresOfAComparison) {
    const Picture a = panel();
    Picture b = a;
    b.pixels[0] = 0xFF303860;   // 0x20 off in blue
    b.pixels[1] = 0xFF303841;   // one level off
    const PictureComparison comparison = comparePictures(a, b, 16);
    EXPECT_EQ(comparison.pixels, 5000u);
    // The tolerance decides which pixels count as differing, not what enters the mean. The second
    // pixel is left out here, yet its one level is part of the 33 spread over 5000 pixels of four
    // channels.
    EXPECT_EQ(comparison.differing, 1u);
    EXPECT_EQ(comparison.largest, 0x20);
    EXPECT_DOUBLE_EQ(comparison.meanDifference, (0x20 + 1) / 20000.0);
    EXPECT_DOUBLE_EQ(comparison.differingFraction(), 1 / 5000.0);
}

TEST(ImageCompare, PicturesOfAnotherSizeNeverMatch) {
    const Picture a = panel();
    Picture taller = a;
    taller.height = 51;
    taller.pixels.resize(5100, 0xFF303840);
    // A tolerance of 255 accepts any two channel values, so only the size can make this comparison
    // fail.
    const PictureComparison comparison = comparePictures(a, taller, 255);
    EXPECT_FALSE(comparison.comparable);
    EXPECT_EQ(comparison.why, "100 x 50 against 100 x 51");
    EXPECT_FALSE(withinFraction(comparison, 1.0));
    Picture truncated = a;
    // Still claims 100 x 50 but holds 10 pixels; a comparison that trusted width and height would
    // read past the end.
    truncated.pixels.resize(10);
    EXPECT_FALSE(comparePictures(a, truncated, 255).comparable);
}

TEST(ImageCompare, TheDifferencePictureMarksOnlyWhatDiffers) {
    const Picture a = panel();
    Picture b = a;
    b.pixels[7] = 0xFFFFFFFF;
    const Picture where = differencePicture(a, b, 16);
    ASSERT_EQ(where.pixels.size(), a.pixels.size());
    EXPECT_EQ(where.pixels[7], 0xFFFF0000u);
    // 0x30, 0x38 and 0x40 become 0x0C, 0x0E and 0x10; alpha stays at 0xFF.
    EXPECT_EQ(where.pixels[8], 0xFF0C0E10u) << "the rest dimmed to a quarter";
}

}  // namespace
