#include "editor/browser/CFileBrowser.h"

#include <cstring>
#include <vector>

#include "editor/browser/CFileBrowserController.h"
#include "editor/browser/CFileBrowserFilterMenu.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/ctextedit.h"

using namespace VSTGUI;

CFileBrowser::CFileBrowser(const CRect& size, CFrame* frame, CFileBrowserController* controller, int32_t style,
                           CCoord scrollbarWidth, CBitmap* background)
    : CDataBrowser(size, frame, controller, style, scrollbarWidth, background),
      controller_(controller),
      style_(style),
      scrollbarWidth_(scrollbarWidth) {
    if (controller_) controller_->remember();
}

CFileBrowser::~CFileBrowser() {
    if (!controller_) return;
    // The controller may outlive the view only while someone else holds it; it must not reach
    // back into a view that is gone.
    if (controller_->getBrowser() == this) controller_->setBrowser(nullptr);
    controller_->forget();
}

bool CFileBrowser::isTypeOf(const char* name) const {
    if (name && (std::strcmp(name, "CFileBrowser") == 0 || std::strcmp(name, "CScrollView") == 0)) return true;
    return CViewContainer::isTypeOf(name);
}

CView* CFileBrowser::newCopy() const {
    auto* copy = new CFileBrowser(size_, getFrame(), controller_, style_, scrollbarWidth_, background_);
    copy->layoutPending_ = layoutPending_;
    return copy;
}

void CFileBrowser::requestLayout() {
    layoutPending_ = true;
    setDirty(true);
    invalid();
}

void CFileBrowser::layoutIfPending() const {
    if (!layoutPending_) return;
    layoutPending_ = false;
    const_cast<CFileBrowser*>(this)->recalculateLayout(false);
}

bool CFileBrowser::isDirty() const {
    layoutIfPending();
    return CDataBrowser::isDirty();
}

void CFileBrowser::drawRect(CDrawContext* context, const CRect& updateRect) {
    if (!shown_) {
        // The library is first read when somebody looks at it.
        shown_ = true;
        if (controller_) controller_->browserShown();
    }
    layoutIfPending();
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(size_);
    clip.bound(oldClip);
    context->setClipRect(clip);
    CDataBrowser::drawRect(context, updateRect);
    context->setClipRect(oldClip);
}

CMouseEventResult CFileBrowser::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // A rename cancelled with Escape leaves its field behind, over the row: it goes, so that the
    // click reaches the row (and the field cannot rename anything later).
    const std::vector<CView*> children = getChildren();
    for (CView* child : children) {
        auto* edit = dynamic_cast<CTextEdit*>(child);
        if (edit && !edit->isEditBoxOpen() && (!getFrame() || getFrame()->getFocusView() != edit))
            CViewContainer::removeView(edit, true);
    }
    // A click goes to the rows as they are drawn now.
    layoutIfPending();
    return CDataBrowser::onMouseDown(where, buttons);
}

void CFileBrowser::onDragEnter(CDragContainer* drag, const CPoint& where) {
    layoutIfPending();
    CDataBrowser::onDragEnter(drag, where);
}

void CFileBrowser::onDragMove(CDragContainer* drag, const CPoint& where) {
    layoutIfPending();
    CDataBrowser::onDragMove(drag, where);
}

bool CFileBrowser::onDrop(CDragContainer* drag, const CPoint& where) {
    layoutIfPending();
    return CDataBrowser::onDrop(drag, where);
}

bool CFileBrowser::attached(CView* parent) {
    if (auto* container = dynamic_cast<CViewContainer*>(parent)) {
        for (CView* child : container->getChildren())
            if (auto* menu = dynamic_cast<CFileBrowserFilterMenu*>(child)) menu->bindToBrowser(container);
    }
    return CDataBrowser::attached(parent);
}

void CFileBrowser::notify(Broadcaster*, const char* message, int32_t, int32_t, float, void* data) {
    if (message != kMsgExecuteSearch || !controller_) return;
    controller_->setSearchText(data ? static_cast<const char*>(data) : "");
}
