// A view that holds child views in its own coordinates (its top-left corner is their 0, 0).
// Children are kept in the order they were added: the first is drawn first, the last on top,
// and mouse events try the topmost first.
#pragma once

#include <vector>

#include "platform/vstgui/cview.h"

namespace VSTGUI {

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
    // Copies the children too.
    CViewContainer(const CViewContainer& other);
    ~CViewContainer() override;

    // --- children (UI thread) -------------------------------------------------------------
    // The container takes over the caller's reference. False for null or a view that is
    // already in a container.
    virtual bool addView(CView* view);
    virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
    // Inserted before another child (at the end when before is no child).
    virtual bool addView(CView* view, CView* before);
    // withForget false hands the container's reference back to the caller.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(CView* view, bool deep = false) const;
    int32_t getNbViews() const { return static_cast<int32_t>(children_.size()); }
    CView* getView(int32_t index) const;
    const std::vector<CView*>& getChildren() const { return children_; }
    // The topmost visible child whose mouseable area holds the point (in this container's
    // parent coordinates); deep descends into child containers.
    virtual CView* getViewAt(const CPoint& where, bool deep = false) const;
    // Sends the message to every child.
    void notifyChildren(IdStringPtr message);

    virtual void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundOffset(const CPoint& offset) { backgroundOffset_ = offset; }
    const CPoint& getBackgroundOffset() const { return backgroundOffset_; }

    // --- CView ---------------------------------------------------------------------------------
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Draws the container's own background into its local rectangle.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& localRect);
    bool isDirty() const override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    void onDragEnter(CDragContainer* drag, const CPoint& where) override;
    void onDragLeave(CDragContainer* drag, const CPoint& where) override;
    void onDragMove(CDragContainer* drag, const CPoint& where) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    bool isContainer() const override { return true; }
    bool isTypeOf(const char* name) const override;
    CView* newCopy() const override { return new CViewContainer(*this); }

    // Called by the frame when a view leaves the tree, so that no event goes to it again.
    virtual void forgetView(CView* view);

protected:
    // The child that takes a mouse event at the local point, or null.
    CView* childForMouse(const CPoint& local, const CButtonState& buttons) const;
    CPoint toLocal(const CPoint& where) const;

    std::vector<CView*> children_;
    CColor backgroundColor_ = kBlackCColor;
    CPoint backgroundOffset_;
    CView* mouseDownView_ = nullptr;
    CView* hoverView_ = nullptr;
    CView* dragView_ = nullptr;
};

}  // namespace VSTGUI
