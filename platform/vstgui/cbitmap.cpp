/*
 * Turns PNG bytes, from a module resource or from memory, into a 32-bit Cairo surface that the
 * bitmap owns until its destructor. Both PNG constructors feed decodePng, which checks the header
 * before Cairo decodes anything and stores the surface only after the last step. When something
 * fails, surface_ stays null and loadError_ holds the reason, so drawing does nothing, sizes are 0
 * and pixel reads return false.
 */
#include "platform/vstgui/cbitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/system/Resources.h"
#include "platform/vstgui/cdrawcontext.h"

namespace VSTGUI {

namespace {

// Read cursor over bytes it does not own. position stays at or below size, so the subtraction in
// readPng cannot wrap.
struct PngReader {
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // Cairo needs exactly length bytes, so a short remainder is an error and nothing is copied.
    if (reader->size - reader->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo may deliver the file in several pieces, so each one goes on the end of the vector.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* png = static_cast<std::vector<uint8_t>*>(closure);
    png->insert(png->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// PNG stores numbers with the high byte first: 00 00 01 2C gives 256 + 44 = 300. The casts keep
// the top byte's shift unsigned.
uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The size from the PNG header, so that an image too large to hold is refused before the
// decoder allocates it. Empty when the bytes start no PNG.
bool pngSize(const unsigned char* data, std::size_t size, uint32_t& width, uint32_t& height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature (8), the chunk length (4), "IHDR" (4), the width (4) and the
    // height (4), so the reads below stay inside the data.
    if (size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    width = bigEndian32(data + 16);
    height = bigEndian32(data + 20);
    return true;
}

}  // namespace

CBitmap::CBitmap(const CResourceDescription& description) : description_(description) {
    ResourceData resource;
    // A description of type kNoneType or with a negative number looks nothing up and ends in the
    // error below.
    if (description.type == CResourceDescription::kStringType)
        resource = findResource(description.name, "PNG");
    else if (description.type == CResourceDescription::kIntegerType && description.id >= 0)
        resource = findResource(static_cast<uint32_t>(description.id), "PNG");
    if (!resource) {
        loadError_ = "no such PNG resource";
        return;
    }
    decodePng(resource.data, resource.size);
}

CBitmap::CBitmap(PngData png) { decodePng(png.data, png.size); }

CBitmap::CBitmap(CCoord width, CCoord height) {
    // Fractions round up, so 10.2 becomes 11, and 0 or a negative size becomes 1. A side above
    // kMaxSide is cut to it, not refused.
    const auto w = static_cast<int32_t>(std::clamp(std::ceil(width), 1.0, double(kMaxSide)));
    const auto h = static_cast<int32_t>(std::clamp(std::ceil(height), 1.0, double(kMaxSide)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through a surface in an error state, not through null, and that
    // surface must be destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        loadError_ = "cannot make an image of that size";
        return;
    }
    surface_ = surface;
}

// Takes over the caller's reference without adding one, so the caller must not destroy the surface
// afterwards.
CBitmap::CBitmap(cairo_surface_t* surface) : surface_(surface) {}

CBitmap::~CBitmap() {
    if (surface_) cairo_surface_destroy(surface_);
}

void CBitmap::decodePng(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t width = 0, height = 0;
    if (!bytes || !pngSize(bytes, size, width, height)) {
        loadError_ = "not PNG data";
        return;
    }
    // Both limits are needed: 5000 x 4000 passes the side test, but its 20,000,000 pixels exceed
    // the 16,777,216 allowed. The product is taken in 64 bits so it cannot overflow.
    if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) ||
        int64_t(width) * int64_t(height) > kMaxPixels) {
        loadError_ = "PNG image too large";
        return;
    }
    PngReader reader{bytes, size, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        loadError_ = "corrupt PNG data";
        return;
    }
    // Drawing and pixel reads expect 32-bit pixels, whatever the PNG held.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // The new surface starts transparent and the decoded image is painted over it; a source
        // without alpha comes out fully opaque.
        cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        cairo_t* cr = cairo_create(converted);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        surface = converted;
    }
    surface_ = surface;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha) {
    if (context && surface_) context->drawBitmap(this, rect, offset, alpha);
}

CCoord CBitmap::getWidth() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }

CCoord CBitmap::getHeight() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

bool CBitmap::encodePng(std::vector<uint8_t>& png) const {
    // Cleared first because appendPng only adds to the end, and old contents must not precede the
    // new file.
    png.clear();
    if (!surface_) return false;
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png_stream(surface_, appendPng, &png) == CAIRO_STATUS_SUCCESS;
}

bool CBitmap::getPixel(int32_t x, int32_t y, CColor& color) const {
    if (!surface_ || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) ||
        y >= cairo_image_surface_get_height(surface_))
        return false;
    cairo_surface_flush(surface_);
    // Rows are stride bytes apart, which can be more than width * 4.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface_);
    uint32_t pixel;
    std::memcpy(&pixel, row + std::ptrdiff_t(x) * 4, 4);
    const uint32_t a = pixel >> 24;
    auto channel = [a](uint32_t premultiplied) -> uint8_t {
        // Undoes the alpha multiplication, rounding to nearest: alpha 128 with stored 64 gives
        // (16320 + 64) / 128 = 128. Alpha 0 would divide by zero and answers 0; the limit of 255
        // covers a stored channel larger than its alpha.
        return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + a / 2) / a));
    };
    color = CColor(channel((pixel >> 16) & 0xFF), channel((pixel >> 8) & 0xFF), channel(pixel & 0xFF), uint8_t(a));
    return true;
}

}  // namespace VSTGUI
