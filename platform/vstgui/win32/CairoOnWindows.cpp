// The Windows side of the kit's Cairo calls (see cairo.h beside this file): image surfaces in
// memory, PNG through GDI+ (held while it works: see GdiplusStart.h).
// Drawing onto the surfaces is in CairoDrawing.cpp.
#include "cairo.h"
#include "GdiplusStart.h"

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Keeps images in memory as reference-counted surfaces and turns them from and into PNG with GDI+.
// A surface either owns its pixels or is a view that points into another surface and holds a
// reference to it. Creation reports failure through a surface carrying an error status, so callers
// get an object to test and destroy, not null. The PNG functions take GDI+ on entry and give it
// back on each way out, after the GDI+ bitmap is disposed of. One count under a mutex decides when
// GDI+ starts and stops.
struct _cairo_surface {
    std::atomic<int> references{1};
    int width = 0;
    int height = 0;
    // Bytes from one row to the next. In a view this is the owner's stride, so it can exceed width
    // * 4.
    int stride = 0;
    std::vector<unsigned char> pixels;         // empty for a view into another surface
    // First pixel: the start of pixels, or a place inside the owner's memory. Resizing pixels
    // after creation would leave this, and the data of each view, dangling.
    unsigned char* data = nullptr;
    cairo_surface_t* owner = nullptr;          // the surface a view looks into (referenced)
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
};

namespace {

using namespace Gdiplus;

// The result has no pixels and zero size, but holds one reference like any other surface, so it
// too must be destroyed.
cairo_surface_t* failedSurface(cairo_status_t status) {
    auto* surface = new _cairo_surface;
    surface->status = status;
    return surface;
}

// The PNG encoder's class id, as GDI+ names it.
const CLSID kPngEncoder = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

}  // namespace

namespace VSTGUI {

namespace {

// Two hosts' user-interface threads may draw at once.
std::mutex gGdiplusGuard;
int gGdiplusHolders = 0;
ULONG_PTR gGdiplusToken = 0;

}  // namespace

// A failed start leaves the count at zero, so the next caller tries again.
bool holdGdiplus() {
    std::lock_guard<std::mutex> guard(gGdiplusGuard);
    if (gGdiplusHolders == 0) {
        GdiplusStartupInput input;
        if (GdiplusStartup(&gGdiplusToken, &input, nullptr) != Ok) return false;
    }
    ++gGdiplusHolders;
    return true;
}

// The guard is still held while the panel's objects are freed, so releaseGdiplusObjects must not
// call holdGdiplus or releaseGdiplus: the mutex is not recursive. The objects go first because
// GDI+ objects cannot be freed after shutdown.
void releaseGdiplus() {
    std::lock_guard<std::mutex> guard(gGdiplusGuard);
    if (gGdiplusHolders == 0 || --gGdiplusHolders > 0) return;
    releaseGdiplusObjects();
    GdiplusShutdown(gGdiplusToken);
    gGdiplusToken = 0;
}

}  // namespace VSTGUI

using VSTGUI::holdGdiplus;
using VSTGUI::releaseGdiplus;

extern "C" {

cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    // The size limit keeps the arithmetic in range: 32767 * 4 is a stride of 131068, and that
    // times 32767 rows still fits in 32 unsigned bits. Zero width or height is accepted and gives
    // a surface without pixels.
    if (format != CAIRO_FORMAT_ARGB32 || width < 0 || height < 0 || width > 32767 || height > 32767)
        return failedSurface(CAIRO_STATUS_NO_MEMORY);
    auto* surface = new _cairo_surface;
    surface->width = width;
    surface->height = height;
    surface->stride = width * 4;
    surface->pixels.assign(std::size_t(surface->stride) * std::size_t(height), 0);
    surface->data = surface->pixels.data();
    return surface;
}

cairo_surface_t* cairo_image_surface_create_from_png_stream(cairo_read_func_t read, void* closure) {
    std::vector<unsigned char> png;
    unsigned char chunk[4096];
    // The reader says nothing of the length: take bytes until it refuses, a byte at a time at
    // the end.
    for (;;) {
        // A refused read must leave the reader's position alone, since the tail is then fetched
        // again bytewise. A PNG of 10000 bytes arrives as two chunks of 4096 and then 1808 single
        // bytes.
        if (read(closure, chunk, sizeof chunk) == CAIRO_STATUS_SUCCESS) {
            png.insert(png.end(), chunk, chunk + sizeof chunk);
            continue;
        }
        while (read(closure, chunk, 1) == CAIRO_STATUS_SUCCESS) png.push_back(chunk[0]);
        break;
    }
    // GDI+ is taken only once there are bytes to decode; from here on each return must be matched
    // by releaseGdiplus.
    if (png.empty() || !holdGdiplus()) return failedSurface(CAIRO_STATUS_READ_ERROR);
    IStream* stream = SHCreateMemStream(png.data(), UINT(png.size()));
    if (!stream) {
        releaseGdiplus();
        return failedSurface(CAIRO_STATUS_NO_MEMORY);
    }
    GpBitmap* bitmap = nullptr;
    cairo_surface_t* surface = nullptr;
    if (DllExports::GdipCreateBitmapFromStream(stream, &bitmap) == Ok && bitmap) {
        UINT width = 0, height = 0;
        DllExports::GdipGetImageWidth(bitmap, &width);
        DllExports::GdipGetImageHeight(bitmap, &height);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
        BitmapData locked{};
        Rect all(0, 0, INT(width), INT(height));
        if (surface->status == CAIRO_STATUS_SUCCESS &&
            DllExports::GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat32bppPARGB, &locked) == Ok) {
            // GDI+'s premultiplied BGRA is Cairo's ARGB32 in memory.
            for (UINT y = 0; y < height; ++y)
                std::memcpy(surface->data + std::size_t(y) * std::size_t(surface->stride),
                            static_cast<const unsigned char*>(locked.Scan0) + std::ptrdiff_t(y) * locked.Stride,
                            std::size_t(width) * 4);
            DllExports::GdipBitmapUnlockBits(bitmap, &locked);
        } else {
            // Reached when the picture exceeds the size limit or its bits cannot be locked. Either
            // way the caller sees a read error, not the inner status.
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        // The bitmap goes before the stream it may still be reading from, and both go before the
        // hold on GDI+ ends.
        DllExports::GdipDisposeImage(bitmap);
    }
    stream->Release();
    releaseGdiplus();
    return surface ? surface : failedSurface(CAIRO_STATUS_READ_ERROR);
}

cairo_surface_t* cairo_surface_create_for_rectangle(cairo_surface_t* target, double x, double y, double width,
                                                    double height) {
    if (!target || target->status != CAIRO_STATUS_SUCCESS) return failedSurface(CAIRO_STATUS_NO_MEMORY);
    // The rectangle is cut to the target. On a 100 by 50 target, x 10, y 5 and width 200 give a
    // view 90 wide, starting 5 * 400 + 10 * 4 = 2040 bytes in.
    const int left = std::clamp(int(x), 0, target->width), top = std::clamp(int(y), 0, target->height);
    auto* view = new _cairo_surface;
    view->width = std::clamp(int(width), 0, target->width - left);
    view->height = std::clamp(int(height), 0, target->height - top);
    view->stride = target->stride;
    view->data = target->data + std::ptrdiff_t(top) * target->stride + left * 4;
    // Keeps the pixels alive even if the caller destroys the target before the view.
    view->owner = cairo_surface_reference(target);
    return view;
}

cairo_surface_t* cairo_surface_reference(cairo_surface_t* surface) {
    if (surface) surface->references.fetch_add(1, std::memory_order_relaxed);
    return surface;
}

void cairo_surface_destroy(cairo_surface_t* surface) {
    // Only the caller that drops the last reference goes on; acquire-release ordering lets it see
    // what other threads wrote before letting go.
    if (!surface || surface->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Null for a surface with its own pixels, which ends the recursion; a view of a view unwinds
    // one owner at a time.
    cairo_surface_destroy(surface->owner);
    delete surface;
}

cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
    return surface ? surface->status : CAIRO_STATUS_NO_MEMORY;
}
cairo_surface_type_t cairo_surface_get_type(cairo_surface_t*) { return CAIRO_SURFACE_TYPE_IMAGE; }
void cairo_surface_flush(cairo_surface_t*) {}
cairo_format_t cairo_image_surface_get_format(cairo_surface_t* surface) {
    return surface && surface->status == CAIRO_STATUS_SUCCESS ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_INVALID;
}
int cairo_image_surface_get_width(cairo_surface_t* surface) { return surface ? surface->width : 0; }
int cairo_image_surface_get_height(cairo_surface_t* surface) { return surface ? surface->height : 0; }
int cairo_image_surface_get_stride(cairo_surface_t* surface) { return surface ? surface->stride : 0; }
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) { return surface ? surface->data : nullptr; }

cairo_status_t cairo_surface_write_to_png_stream(cairo_surface_t* surface, cairo_write_func_t write, void* closure) {
    // The hold comes last in the test, so a surface refused earlier leaves nothing to release.
    if (!surface || surface->status != CAIRO_STATUS_SUCCESS || surface->width == 0 || surface->height == 0 ||
        !holdGdiplus())
        return CAIRO_STATUS_WRITE_ERROR;
    GpBitmap* bitmap = nullptr;
    // The bitmap uses the surface's memory without copying it, so the surface must outlive it.
    // Passing the stride lets a view be saved as just its own rectangle.
    if (DllExports::GdipCreateBitmapFromScan0(surface->width, surface->height, surface->stride, PixelFormat32bppPARGB,
                                              surface->data, &bitmap) != Ok) {
        releaseGdiplus();
        return CAIRO_STATUS_WRITE_ERROR;
    }
    cairo_status_t status = CAIRO_STATUS_WRITE_ERROR;
    if (IStream* stream = SHCreateMemStream(nullptr, 0)) {
        if (DllExports::GdipSaveImageToStream(bitmap, stream, &kPngEncoder, nullptr) == Ok) {
            STATSTG info{};
            LARGE_INTEGER start{};
            // Saving leaves the stream position at the end, so it is rewound before the whole PNG
            // is read back and handed to write in a single call.
            if (stream->Stat(&info, STATFLAG_NONAME) == S_OK && stream->Seek(start, STREAM_SEEK_SET, nullptr) == S_OK) {
                std::vector<unsigned char> png(std::size_t(info.cbSize.QuadPart));
                ULONG got = 0;
                if (stream->Read(png.data(), ULONG(png.size()), &got) == S_OK && got == png.size())
                    status = write(closure, png.data(), unsigned(png.size()));
            }
        }
        stream->Release();
    }
    DllExports::GdipDisposeImage(bitmap);
    releaseGdiplus();
    return status;
}

cairo_status_t cairo_surface_write_to_png(cairo_surface_t* surface, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return CAIRO_STATUS_WRITE_ERROR;
    cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned length) {
            return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                          : CAIRO_STATUS_WRITE_ERROR;
        },
        file);
    // Buffered bytes may reach the disk only on closing, so a failure here overrides an earlier
    // success.
    if (std::fclose(file) != 0) status = CAIRO_STATUS_WRITE_ERROR;
    return status;
}

}  // extern "C"
