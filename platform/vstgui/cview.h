// The kit's view: a rectangle in its parent container's coordinates that draws itself and
// takes mouse, wheel, key and drag events. Mouse points reach a view in the same coordinates
// as its rectangle. Views are reference counted; a container owns a reference to each child.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/vst2/aeffeditor.h"
#include "platform/vstgui/cbase.h"
#include "platform/vstgui/cgeometry.h"

namespace VSTGUI {

class CBitmap;
class CDragContainer;
class CDrawContext;
class CFrame;
class CViewContainer;
class VSTGUIEditorInterface;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);
    ~CView() override;

    // --- drawing (UI thread) ------------------------------------------------------------
    // The background bitmap at the back offset, then the view is clean.
    virtual void draw(CDrawContext* context);
    // Draws the part of the view inside updateRect (the view's parent coordinates).
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& updateRect) const { return updateRect.rectOverlap(size_); }
    virtual bool isDirty() const { return dirty_; }
    virtual void setDirty(bool state = true) { dirty_ = state; }
    // Redraws this rectangle (parent coordinates) at the frame's next idle.
    virtual void invalidRect(const CRect& rect);
    // The whole view.
    virtual void invalid();

    // --- mouse, wheel, keys (UI thread) ---------------------------------------------------
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    // distance in notches; positive turns up.
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    // Whether the point (parent coordinates) belongs to the view; buttons -1 asks for any.
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);
    // Keys: the result is -1 when the view did not use the key.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual int32_t onKeyUp(VstKeyCode& keyCode);

    // --- drag and drop (UI thread) --------------------------------------------------------
    virtual bool onDrop(CDragContainer* drag, const CPoint& where);
    virtual void onDragEnter(CDragContainer* drag, const CPoint& where);
    virtual void onDragLeave(CDragContainer* drag, const CPoint& where);
    virtual void onDragMove(CDragContainer* drag, const CPoint& where);

    // --- geometry ---------------------------------------------------------------------------
    const CRect& getViewSize() const { return size_; }
    CRect& getViewSize(CRect& rect) const { return rect = size_; }
    virtual void setViewSize(const CRect& rect, bool invalidate = true);
    const CRect& getMouseableArea() const { return mouseableArea_; }
    CRect& getMouseableArea(CRect& rect) const { return rect = mouseableArea_; }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea_ = rect; }
    CCoord getWidth() const { return size_.getWidth(); }
    CCoord getHeight() const { return size_.getHeight(); }
    // Sets the size from the background; false when there is none to fit.
    virtual bool sizeToFit() { return false; }
    // Between this view's coordinates (those of its rectangle) and the frame's.
    CPoint& localToFrame(CPoint& point) const;
    CPoint& frameToLocal(CPoint& point) const;
    CRect& localToFrame(CRect& rect) const;

    // --- state ------------------------------------------------------------------------------
    virtual void setMouseEnabled(bool state = true) { mouseEnabled_ = state; }
    virtual bool getMouseEnabled() const { return mouseEnabled_; }
    virtual void setTransparency(bool state) { transparent_ = state; }
    bool getTransparency() const { return transparent_; }
    virtual void setVisible(bool state);
    bool isVisible() const { return visible_ && alphaValue_ > 0.0f; }
    virtual void setAlphaValue(float alpha);
    float getAlphaValue() const { return alphaValue_; }
    void setWantsFocus(bool state) { wantsFocus_ = state; }
    bool wantsFocus() const { return wantsFocus_; }
    // The frame calls these when the keyboard focus comes or goes.
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    // This kit's hit-test mask flag (views that answer hitTest from their bitmap's pixels).
    virtual void setMask(bool state) { mask_ = state; }
    virtual bool getMask() const { return mask_; }

    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background_; }
    virtual void setBackOffset(const CPoint& offset) { backOffset_ = offset; }
    const CPoint& getBackOffset() const { return backOffset_; }

    // --- place in the tree ------------------------------------------------------------------
    CView* getParentView() const { return parentView_; }
    CFrame* getFrame() const { return parentFrame_; }
    virtual VSTGUIEditorInterface* getEditor() const;
    // The container calls these when the view joins or leaves it.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return attached_; }
    // Containers answer true; views without children false.
    virtual bool isContainer() const { return false; }

    // --- attributes by four-character key (any size of data) ---------------------------------
    bool setAttribute(CViewAttributeID id, uint32_t size, const void* data);
    bool getAttributeSize(CViewAttributeID id, uint32_t& size) const;
    // Copies at most size bytes; outSize is the stored size.
    bool getAttribute(CViewAttributeID id, uint32_t size, void* data, uint32_t& outSize) const;
    bool removeAttribute(CViewAttributeID id);

    // The class chain: true for "CView" and every class this view derives from.
    virtual bool isTypeOf(const char* name) const;
    virtual CView* newCopy() const { return new CView(*this); }

protected:
    CRect size_;
    CRect mouseableArea_;
    CFrame* parentFrame_ = nullptr;
    CView* parentView_ = nullptr;
    CBitmap* background_ = nullptr;
    CPoint backOffset_;
    float alphaValue_ = 1.0f;
    bool mouseEnabled_ = true;
    bool transparent_ = false;
    bool visible_ = true;
    bool wantsFocus_ = false;
    bool mask_ = false;
    bool dirty_ = false;
    bool attached_ = false;

private:
    std::map<CViewAttributeID, std::vector<uint8_t>> attributes_;
};

}  // namespace VSTGUI
