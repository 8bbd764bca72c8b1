// zarvo-imagecompare: whether two PNG pictures of the same size show the same thing within a
// figure; prints how many pixels differ and by how much, and can write where they differ.
//   zarvo-imagecompare [--tolerance <channel difference 0..255>] [--max-fraction <0..1>]
//                      [--diff <where.png>] <a.png> <b.png>
// Exit status 0 when they match, 1 when not, 2 on bad arguments or unreadable files.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/imagecompare/ImageCompare.h"

namespace {

const char* kUsage =
    "usage: zarvo-imagecompare [--tolerance <channel difference 0..255>] [--max-fraction <0..1>]\n"
    "                          [--diff <where.png>] <a.png> <b.png>\n";

// Fills the picture with straight-alpha pixels and returns false for a file cairo cannot load or a
// pixel format other than the two handled here. Cairo reports a failed load through the surface's
// status, not a null pointer, so the surface is destroyed on the failure path too.
bool readPng(const char* path, Picture& picture) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is in bytes and may exceed four times the width, so each row's start is computed
    // from it and not from the pixel count.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            // Cairo leaves the top byte of an RGB24 pixel undefined. Setting it to 255 keeps it
            // from counting as an alpha difference and skips the division below.
            uint32_t p = format == CAIRO_FORMAT_RGB24 ? row[x] | 0xFF000000 : row[x];
            // Cairo keeps colour premultiplied by alpha: undo it.
            const uint32_t alpha = p >> 24;
            // Alpha 0 would divide by zero and 255 needs no change. In between, half of alpha is
            // added to round to nearest: a stored 64 at alpha 128 gives (64 * 255 + 64) / 128 =
            // 128. The cap at 255 keeps a channel larger than its alpha from spilling into its
            // neighbour.
            if (alpha != 0 && alpha != 255) {
                auto channel = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift; };
                p = (alpha << 24) | channel(16) | channel(8) | channel(0);
            }
            picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] = p;
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

// Writes the colours only: an RGB24 surface ignores the top byte, so the picture's alpha is lost.
// Rows are copied one at a time because the surface's stride may be wider than the picture's.
bool writePng(const Picture& picture, const char* path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data + std::ptrdiff_t(y) * stride, &picture.pixels[std::size_t(y) * std::size_t(picture.width)],
                    std::size_t(picture.width) * 4);
    // Cairo must be told that the pixels were changed behind its back before it reads the surface
    // again.
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Accepts text only when strtod consumes all of it, so "5x" and an empty string fail. The range is
// inclusive, and NaN fails because its comparisons are false. The value is overwritten even when
// the result is false.
bool number(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && !*end && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    // With both limits at 0, the default, a single pixel off by 1 in one channel makes the
    // pictures differ.
    double tolerance = 0, maxFraction = 0;
    const char* diff = nullptr;
    const char* paths[2] = {nullptr, nullptr};
    int count = 0;
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option given last, without its value, matches none of the option branches; its
        // leading dash also keeps it from being taken as a path, so it ends as a bad argument.
        if (arg == "--tolerance" && i + 1 < argc)
            bad = !number(argv[++i], 0, 255, tolerance);
        else if (arg == "--max-fraction" && i + 1 < argc)
            bad = !number(argv[++i], 0, 1, maxFraction);
        else if (arg == "--diff" && i + 1 < argc)
            diff = argv[++i];
        else if (count < 2 && argv[i][0] != '-')
            paths[count++] = argv[i];
        else
            bad = true;
    }
    if (bad || count != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Picture pictures[2];
    for (int i = 0; i < 2; ++i) {
        if (!readPng(paths[i], pictures[i])) {
            std::fprintf(stderr, "zarvo-imagecompare: cannot read %s as PNG\n", paths[i]);
            return 2;
        }
    }
    // Dropping the fraction changes no verdict, since channel differences are whole numbers: more
    // than 2.9 and more than 2 both start at 3.
    const PictureComparison comparison = comparePictures(pictures[0], pictures[1], int(tolerance));
    if (!comparison.comparable) {
        std::printf("differ: %s\n", comparison.why.c_str());
        return 1;
    }
    // A difference picture that cannot be written is only reported; the exit status still tells
    // how the comparison went.
    if (diff && !writePng(differencePicture(pictures[0], pictures[1], int(tolerance)), diff))
        std::fprintf(stderr, "zarvo-imagecompare: cannot write %s\n", diff);
    const bool same = withinFraction(comparison, maxFraction);
    std::printf("%s: %zu of %zu pixels (%.4f %%) differ by more than %g in a channel (at most %.4f %% may); "
                "largest difference %d, mean %.3f\n",
                same ? "same" : "DIFFERENT", comparison.differing, comparison.pixels,
                100.0 * comparison.differingFraction(), tolerance, 100.0 * maxFraction, comparison.largest,
                comparison.meanDifference);
    return same ? 0 : 1;
}
