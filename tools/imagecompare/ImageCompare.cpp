/*
 * Judges two pictures pixel by pixel over the four 8-bit channels of each pixel, alpha included.
 * comparePictures first refuses pictures whose sizes or pixel counts do not fit, then gathers the
 * figures that withinFraction turns into a verdict. differencePicture applies the same per-pixel
 * test, so with an equal tolerance its red pixels are the ones counted as differing.
 */
#include "tools/imagecompare/ImageCompare.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The largest difference of one channel of two pixels.
int channelDifference(uint32_t a, uint32_t b) {
    // For 0xFF102030 against 0xFF142010 the channels are off by 0, 4, 0 and 32, so the result is
    // 32.
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

}  // namespace

PictureComparison comparePictures(const Picture& a, const Picture& b, int tolerance) {
    PictureComparison result;
    if (a.width != b.width || a.height != b.height) {
        result.why = std::to_string(a.width) + " x " + std::to_string(a.height) + " against " + std::to_string(b.width) +
                     " x " + std::to_string(b.height);
        return result;
    }
    // The loop below indexes both vectors with one counter, so their lengths must agree.
    if (a.pixels.size() != std::size_t(a.width) * std::size_t(a.height) || b.pixels.size() != a.pixels.size()) {
        result.why = "pixels missing";
        return result;
    }
    result.comparable = true;
    result.pixels = a.pixels.size();
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const uint32_t p = a.pixels[i], q = b.pixels[i];
        for (int shift = 0; shift < 32; shift += 8) sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        const int difference = channelDifference(p, q);
        result.largest = std::max(result.largest, difference);
        if (difference > tolerance) ++result.differing;
    }
    // The sum holds four channel differences per pixel, hence the factor 4; empty pictures give 0
    // instead of a division by zero.
    result.meanDifference = result.pixels ? sum / double(result.pixels * 4) : 0.0;
    return result;
}

bool withinFraction(const PictureComparison& comparison, double maxFraction) {
    return comparison.comparable && comparison.differingFraction() <= maxFraction;
}

Picture differencePicture(const Picture& a, const Picture& b, int tolerance) {
    Picture out = a;
    if (a.width != b.width || a.height != b.height || b.pixels.size() != a.pixels.size()) return out;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        if (channelDifference(a.pixels[i], b.pixels[i]) > tolerance) {
            out.pixels[i] = 0xFFFF0000;
        } else {
            const uint32_t p = a.pixels[i];
            // Quarters one channel in place, so 0x80 becomes 0x20.
            auto dim = [&](int shift) { return (((p >> shift) & 0xFF) / 4) << shift; };
            out.pixels[i] = 0xFF000000 | dim(16) | dim(8) | dim(0);
        }
    }
    return out;
}
