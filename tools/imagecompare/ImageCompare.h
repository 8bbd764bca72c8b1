// Whether two pictures of the same window are the same within a measured figure (the editor
// drawn by the Windows build under Wine against the Linux build's): the same size, and few
// pixels that differ by more than a per-channel tolerance. Text is antialiased by each system's
// own rasteriser, so its edges may differ a little; layout, colours and images differ in many
// pixels or by much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Pixels as 0xAARRGGBB (alpha not premultiplied), rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct PictureComparison {
    bool comparable = false;  // same size
    std::string why;          // what differs when not comparable
    std::size_t pixels = 0;
    std::size_t differing = 0;  // pixels with a channel off by more than the tolerance
    int largest = 0;            // the largest difference of one channel (0..255)
    double meanDifference = 0;  // of every channel of every pixel (0..255)
    double differingFraction() const { return pixels ? double(differing) / double(pixels) : 0.0; }
};

PictureComparison comparePictures(const Picture& a, const Picture& b, int tolerance);

// Passes when comparable and no more than maxFraction of the pixels differ.
bool withinFraction(const PictureComparison& comparison, double maxFraction);

// A picture of where they differ: differing pixels red over a dimmed copy of a.
Picture differencePicture(const Picture& a, const Picture& b, int tolerance);
