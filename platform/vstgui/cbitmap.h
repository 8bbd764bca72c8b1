// Images of the kit: decoded from PNG data (a module resource or bytes in memory) or made
// empty for offscreen drawing. Pixel reads answer un-premultiplied colours.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/vstgui/cbase.h"
#include "platform/vstgui/cgeometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CDrawContext;

// A module resource of type "PNG", by name (case is ignored) or by number.
class CResourceDescription {
public:
    enum Type { kNoneType, kIntegerType, kStringType };

    CResourceDescription() = default;
    CResourceDescription(int32_t id) : type(kIntegerType), id(id) {}
    CResourceDescription(const char* name) : type(name ? kStringType : kNoneType), name(name ? name : "") {}

    Type type = kNoneType;
    int32_t id = 0;
    std::string name;
};

class CBitmap : public CBaseObject {
public:
    // Images larger than this are refused before they are decoded.
    static constexpr int32_t kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = 16 * 1024 * 1024;

    struct PngData {
        const void* data;
        std::size_t size;
    };

    // UI thread. The PNG resource; isLoaded() tells whether it was found and decoded.
    explicit CBitmap(const CResourceDescription& description);
    // UI thread. PNG bytes in memory (not kept).
    explicit CBitmap(PngData png);
    // UI thread. A transparent image of that size (whole pixels, at least 1 x 1).
    CBitmap(CCoord width, CCoord height);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    ~CBitmap() override;

    // UI thread: the part of the image at offset is drawn into rect (never scaled); alpha 0..1
    // is combined with the image's own alpha.
    virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(), float alpha = 1.0f);

    virtual CCoord getWidth() const;
    virtual CCoord getHeight() const;
    // Whether an image is held (the platform bitmap exists).
    bool isLoaded() const { return surface_ != nullptr; }
    const CResourceDescription& getResourceDescription() const { return description_; }
    // Why the image could not be made; empty when it was.
    const std::string& getLoadError() const { return loadError_; }

    // UI thread: the pixel at (x, y), un-premultiplied; false (colour unchanged) outside the
    // image or without one.
    bool getPixel(int32_t x, int32_t y, CColor& color) const;

    // The image as PNG bytes; false without an image.
    bool encodePng(std::vector<uint8_t>& png) const;

    // The kit's drawing surface (Cairo image surface), or null.
    cairo_surface_t* getSurface() const { return surface_; }

protected:
    // Takes over a surface (image surfaces only); for offscreen contexts.
    explicit CBitmap(cairo_surface_t* surface);
    friend class COffscreenContext;

private:
    void decodePng(const void* data, std::size_t size);

    CResourceDescription description_;
    cairo_surface_t* surface_ = nullptr;
    std::string loadError_;
};

}  // namespace VSTGUI
