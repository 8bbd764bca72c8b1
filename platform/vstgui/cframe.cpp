/*
 * Routes input through the root of a view tree and turns invalidated areas into pixels. Mouse and
 * key events go to the modal view if there is one, else into the container or to the focus view.
 * invalidRect() only collects rectangles; updateNow(), usually reached from idle(), hands them to
 * paint(), which draws the views into a cairo image and presents that part if there is a platform
 * window. The focus and modal pointers are not owned, so a view leaving the tree has to be
 * reported through onViewRemoved().
 */
#include "platform/vstgui/cframe.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cfileselector.h"
#include "platform/vstgui/cmessagebox.h"
#include "platform/vstgui/cvstguitimer.h"
#include "platform/vstgui/platformframe.h"

namespace VSTGUI {

namespace {

// One handler serves every frame in the process; the function-local static is built on first use.
CFrame::DragHandler& dragHandler() {
    static CFrame::DragHandler handler;
    return handler;
}

// At least one pixel, so that an empty window still gets a usable image; fractions are cut, so
// 300.7 gives 300.
int32_t imageSide(CCoord side) { return static_cast<int32_t>(std::clamp(side, 1.0, double(CBitmap::kMaxSide))); }

cairo_status_t appendFramePng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                          data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CFrame::CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(CRect(0, 0, size.getWidth(), size.getHeight())), editor_(editor), systemWindow_(systemWindow) {
    parentFrame_ = this;
    attached_ = true;
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageSide(size_.getWidth()), imageSide(size_.getHeight()));
    // Without a system window platform_ stays null, which is what isWindowed() and the checks in
    // the other methods go by.
    if (systemWindow) platform_ = createPlatformFrame(*this, systemWindow, size_, windowError_);
    if (platform_) messages_ = std::make_unique<CMessageBoxPresenter>(*this, systemWindow);
    invalidRect(size_);
}

CFrame::~CFrame() {
    // A dialog still open over the window ends; nobody is left to take its answer.
    CNewFileSelector::closeFrame(this);
    // The order matters: the presenter refers to this frame and goes while the views still exist,
    // and the focus and modal pointers are cleared before removeAll() so that neither outlives its
    // view.
    messages_.reset();
    focusView_ = nullptr;
    modalView_ = nullptr;
    removeAll(true);
    platform_.reset();
    cairo_surface_destroy(image_);
}

bool CFrame::isWindowed() const { return platform_ != nullptr; }

// --- idle and drawing -------------------------------------------------------------------------

void CFrame::idle() {
    // Events and timers can run code that calls idle() again; the nested call returns at once
    // instead of pumping and painting inside the first.
    if (inIdle_) return;
    inIdle_ = true;
    if (platform_) platform_->pumpEvents();
    CVSTGUITimer::fireDueTimers();
    CNewFileSelector::idleFrame(this);
    updateNow();
    inIdle_ = false;
}

namespace {

double areaOf(const CRect& r) { return r.isEmpty() ? 0.0 : r.getWidth() * r.getHeight(); }

}  // namespace

void CFrame::invalidRect(const CRect& rect) {
    CRect r(rect);
    r.normalize().bound(size_);
    if (r.isEmpty()) return;
    invalidRect_.unite(r);
    // Joining one kept rectangle can make the new one reach another: look again after each.
    for (std::size_t i = 0; i < invalidCount_;) {
        const CRect& kept = invalidRects_[i];
        CRect joined(kept);
        joined.unite(r);
        // Two 10 by 10 squares side by side cover 100 each and 200 joined, so they merge. In
        // opposite corners of a 100 by 100 frame the joined box would cost 10000 against 200, so
        // they stay apart.
        if (!kept.rectOverlap(r) && areaOf(joined) > areaOf(kept) + areaOf(r)) {
            ++i;
            continue;
        }
        r = joined;
        // The last entry fills the gap, as the order of the list does not matter. Each join
        // shortens the list, so starting again at 0 must come to an end.
        invalidRects_[i] = invalidRects_[--invalidCount_];
        i = 0;
    }
    if (invalidCount_ == kMaxInvalidRects) {
        // The list is full. invalidRect_ already includes the new rectangle, so this one box
        // covers everything pending.
        invalidRects_[0] = invalidRect_;
        invalidCount_ = 1;
        return;
    }
    invalidRects_[invalidCount_++] = r;
}

void CFrame::invalid() { invalidRect(size_); }

void CFrame::updateNow() {
    if (invalidCount_ == 0) return;
    // What painting invalidates waits for the next update.
    const std::array<CRect, kMaxInvalidRects> rects = invalidRects_;
    const std::size_t count = invalidCount_;
    invalidCount_ = 0;
    invalidRect_ = CRect();
    for (std::size_t i = 0; i < count; ++i) paint(rects[i]);
}

void CFrame::redrawAll() {
    invalidCount_ = 0;
    invalidRect_ = CRect();
    paint(size_);
}

void CFrame::paint(const CRect& rect) {
    CRect r(rect);
    r.makeIntegral().bound(size_);
    if (r.isEmpty()) return;
    {
        // The inner scope destroys the context before the image is flushed and presented. Black
        // goes down first so that see-through parts of views do not blend with their previous
        // drawing.
        CDrawContext context(image_);
        context.setBoundary(r);
        context.setFillColor(kBlackCColor);
        context.drawRect(r, kDrawFilled);
        drawRect(&context, r);
    }
    cairo_surface_flush(image_);
    if (platform_) platform_->present(image_, r);
}

bool CFrame::getPixel(int32_t x, int32_t y, CColor& color) const {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(image_) || y >= cairo_image_surface_get_height(image_))
        return false;
    cairo_surface_flush(image_);
    uint32_t pixel;
    std::memcpy(&pixel, cairo_image_surface_get_data(image_) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(image_) + x * 4, 4);
    const uint32_t a = pixel >> 24;
    // ARGB32 colours are premultiplied by alpha; this divides it out with rounding. For v = 64 and
    // a = 128, (64 * 255 + 64) / 128 gives 128. Alpha 0 has no colour left and would divide by
    // zero.
    auto channel = [a](uint32_t v) -> uint8_t { return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
    color = CColor(channel((pixel >> 16) & 0xFF), channel((pixel >> 8) & 0xFF), channel(pixel & 0xFF), uint8_t(a));
    return true;
}

bool CFrame::writePng(std::vector<uint8_t>& png) const {
    // Old contents are dropped first; after a failure the vector may hold the pieces appended
    // before the error.
    png.clear();
    cairo_surface_flush(image_);
    return cairo_surface_write_to_png_stream(image_, appendFramePng, &png) == CAIRO_STATUS_SUCCESS;
}

bool CFrame::writePng(const std::string& path) const {
    cairo_surface_flush(image_);
    return cairo_surface_write_to_png(image_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// --- events ------------------------------------------------------------------------------------

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    if (modalView_) {
        CPoint point(where);
        return modalView_->onMouseDown(point, buttons);
    }
    // A click elsewhere ends the focus view's work (text entry commits).
    if (focusView_) {
        // The focus changes before the click is delivered, so the old view is told first and the
        // clicked one reacts afterwards.
        CPoint local(where);
        focusView_->frameToLocal(local);
        if (!focusView_->getViewSize().pointInside(local)) setFocusView(nullptr);
    }
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
    mouseLocation_ = where;
    // After a release no mouse button counts as held; the modifier bits stay.
    mouseButtons_ = buttons & ~kMouseButtonBits & ~kDoubleClick;
    if (modalView_) {
        CPoint point(where);
        return modalView_->onMouseUp(point, buttons);
    }
    return CViewContainer::onMouseUp(where, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    mouseLocation_ = where;
    mouseButtons_ = buttons;
    if (modalView_) {
        CPoint point(where);
        return modalView_->onMouseMoved(point, buttons);
    }
    return CViewContainer::onMouseMoved(where, buttons);
}

CMouseEventResult CFrame::onMouseExited(CPoint& where, const CButtonState& buttons) {
    if (modalView_) return kMouseEventHandled;
    return CViewContainer::onMouseExited(where, buttons);
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons) {
    mouseLocation_ = where;
    if (modalView_) return modalView_->onWheel(where, axis, distance, buttons);
    return CViewContainer::onWheel(where, axis, distance, buttons);
}

bool CFrame::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) {
    return onWheel(where, kMouseWheelAxisY, distance, buttons);
}

int32_t CFrame::onKeyDown(VstKeyCode& keyCode) {
    if (modalView_) return modalView_->onKeyDown(keyCode);
    return focusView_ ? focusView_->onKeyDown(keyCode) : -1;
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode) {
    if (modalView_) return modalView_->onKeyUp(keyCode);
    return focusView_ ? focusView_->onKeyUp(keyCode) : -1;
}

// --- focus, modal views, mouse state --------------------------------------------------------------

void CFrame::setFocusView(CView* view) {
    if (view == focusView_) return;
    CView* old = focusView_;
    // The new pointer is stored before looseFocus(), as that call may set the focus again;
    // takeFocus() then runs only if this choice still stands.
    focusView_ = view;
    if (old) old->looseFocus();
    if (view && focusView_ == view) view->takeFocus();
}

void CFrame::setModalView(CView* view) { modalView_ = view; }

// Asks the platform first and falls back on the last recorded point, so it returns true either
// way.
bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    if (platform_) {
        CButtonState buttons;
        CPoint point;
        if (platform_->queryMouse(point, buttons)) {
            where = point;
            return true;
        }
    }
    where = mouseLocation_;
    return true;
}

CButtonState CFrame::getCurrentMouseButtons() const {
    if (platform_) {
        CButtonState buttons = 0;
        CPoint point;
        if (platform_->queryMouse(point, buttons)) return buttons;
    }
    return mouseButtons_;
}

void CFrame::setCurrentMouseState(const CPoint& where, CButtonState buttons) {
    mouseLocation_ = where;
    mouseButtons_ = buttons;
}

void CFrame::setCursor(CCursorType type) {
    cursor_ = type;
    if (platform_) platform_->setCursor(type);
}

void CFrame::beginEdit(int32_t index) {
    if (editor_) editor_->beginEdit(index);
}

void CFrame::endEdit(int32_t index) {
    if (editor_) editor_->endEdit(index);
}

// --- drag and drop ---------------------------------------------------------------------------------

void CFrame::setDragHandler(DragHandler handler) { dragHandler() = std::move(handler); }

DragResult CFrame::doDrag(CDropSource* source, const CPoint&, CBitmap*) {
    if (!source) return kDragError;
    // An installed handler wins over the platform's drag; with neither, the drag is refused.
    if (dragHandler()) return dragHandler()(*this, source);
    if (platform_) return platform_->runDrag(source);
    return kDragRefused;
}

// While a message shows, the panel under it takes no drops.
void CFrame::dragTo(CDragContainer* drag, const CPoint& where) {
    mouseLocation_ = where;
    if (CMessageBox::find(this)) return;
    if (!dragging_) {
        dragging_ = true;
        onDragEnter(drag, where);
    } else {
        onDragMove(drag, where);
    }
}

bool CFrame::dropAt(CDragContainer* drag, const CPoint& where) {
    mouseLocation_ = where;
    if (CMessageBox::find(this)) {
        // If the message opened in mid-drag, the views have had an enter and still need their
        // leave, which endDrag() sends.
        endDrag(drag);
        return false;
    }
    // Cleared before the drop, so a later endDrag() sends no leave after it.
    dragging_ = false;
    return onDrop(drag, where);
}

void CFrame::endDrag(CDragContainer* drag) {
    if (dragging_) onDragLeave(drag, mouseLocation_);
    dragging_ = false;
}

void CFrame::wantKeyboardFocus(bool state) {
    if (platform_) platform_->setKeyboardFocus(state);
}

void CFrame::onViewRemoved(CView* view) {
    // The frame holds no reference to either view, so a pointer kept here could dangle.
    // looseFocus() is not called on the leaving view.
    if (focusView_ == view) focusView_ = nullptr;
    if (modalView_ == view) modalView_ = nullptr;
    forgetView(view);
}

bool CFrame::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CFrame") == 0) || CViewContainer::isTypeOf(name);
}

}  // namespace VSTGUI
