/*
 * Turns typing, a chosen recent search or a press of the clear button into one broadcast carrying
 * the search text. Children are recognised by tag as they are added, and the container makes
 * itself their listener, so their changes arrive in one handler. Keys take a shorter path: the
 * edit compares its text before and after each key and passes a difference straight to the
 * container, without touching the recent searches. Both paths rebuild the listener list before
 * they broadcast.
 */
#include "editor/browser/CSearchField.h"

#include <algorithm>
#include <cstring>

#include "editor/layout/TypeNames.h"
#include "framework/core/TextUtils.h"

using namespace VSTGUI;

// --- the container ---------------------------------------------------------------------------------

CSearchFieldContainer::CSearchFieldContainer(const CRect& size, CFrame* frame, CBitmap* background)
    : CContainer(size, frame, background) {}

CSearchFieldContainer::CSearchFieldContainer(const CSearchFieldContainer& other)
    : CContainer(other), CControlListener(), Broadcaster(), recentLimit_(other.recentLimit_) {
    // The broadcaster base starts empty here, so each listener is added again and noted in the
    // copy's own list. Both must hold the same listeners, because the list is what a later rebuild
    // uses to remove them.
    for (Listener* listener : other.registered_) {
        addListener(listener);
        registered_.push_back(listener);
    }
}

bool CSearchFieldContainer::isTypeOf(const char* name) const {
    return named(name, "CSearchFieldContainer") || named(name, "CContainer") || CViewContainer::isTypeOf(name);
}

bool CSearchFieldContainer::addView(CView* view, CView* before) {
    if (!CContainer::addView(view, before)) return false;
    registerChild(view);
    return true;
}

void CSearchFieldContainer::registerChild(CView* view) {
    auto* control = dynamic_cast<CControl*>(view);
    if (!control) return;
    control->setListener(this);
    switch (control->getTag()) {
    case kEditTag:
        if (auto* edit = dynamic_cast<CEdit*>(control)) {
            edit_ = edit;
            // The field shows the text as typed, never a parameter's value.
            edit->setValueToTextFunction(nullptr);
            edit->setValueToTextCallback(nullptr, nullptr);
        }
        break;
    case kRecentTag:
        if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
            recentMenu_ = menu;
            menu->removeAllEntry();
            // The disabled title takes index 0, so the recent searches start at index 1. The code
            // that picks, removes and inserts entries relies on this.
            menu->addEntry(new CMenuItem(kRecentTitle, CMenuItem::kDisabled));
        }
        break;
    case kClearTag:
        if (auto* button = dynamic_cast<CKickButton*>(control)) {
            clearButton_ = button;
            button->setVisible(false);
        }
        break;
    default: break;
    }
}

void CSearchFieldContainer::registerListeners(CViewContainer* container) {
    if (!container) return;
    for (CView* child : container->getChildren()) {
        if (auto* listener = dynamic_cast<Listener*>(child)) {
            // A listener already noted is skipped, so it is not added to the broadcaster a second
            // time.
            if (std::find(registered_.begin(), registered_.end(), listener) == registered_.end()) {
                addListener(listener);
                registered_.push_back(listener);
            }
        }
        if (auto* inner = dynamic_cast<CViewContainer*>(child)) registerListeners(inner);
    }
}

void CSearchFieldContainer::valueChanged(CControl* control) {
    listenersBeside();
    if (!edit_ || !control) return;
    switch (control->getTag()) {
    case kRecentTag:
        if (recentMenu_ && control == recentMenu_) {
            const CMenuItem* chosen = recentMenu_->getCurrent();
            // Index 0 is the title, which is not a search text.
            if (chosen && recentMenu_->getCurrentIndex(true) > 0) {
                edit_->setText(chosen->getTitle());
                edit_->invalid();
            }
        }
        break;
    case kClearTag:
        edit_->setText("");
        edit_->invalid();
        break;
    case kEditTag:
        // Only a change reported by the edit itself is remembered. Choosing a recent search or
        // clearing the field still searches, but leaves the order of the recent entries alone.
        if (recentMenu_ && control == edit_) updateRecent(edit_->getText());
        break;
    default: break;
    }
    showClearButton(edit_->getText()[0] != 0);
    broadcast(kMsgExecuteSearch, 0, 0, 0.0f, const_cast<char*>(edit_->getText()));
}

void CSearchFieldContainer::listenersBeside() {
    // The listeners are the views beside the field as they are now: a view added since the last
    // search hears this one, and a view that left hears nothing.
    for (Listener* listener : registered_) removeListener(listener);
    registered_.clear();
    registerListeners(dynamic_cast<CViewContainer*>(getParentView()));
}

void CSearchFieldContainer::searchAsTyped(const std::string& text) {
    listenersBeside();
    // The text comes from the caller instead of the edit's stored text, which can differ from what
    // stands in the open edit box.
    showClearButton(!text.empty());
    broadcast(kMsgExecuteSearch, 0, 0, 0.0f, const_cast<char*>(text.c_str()));
}

void CSearchFieldContainer::updateRecent(const std::string& text) {
    for (int32_t i = 1; i < recentMenu_->getNbEntries(); ++i) {
        const CMenuItem* item = recentMenu_->getEntry(i);
        // The comparison ignores case, so committing "Bass" after "bass" replaces the old entry
        // and moves the search to the top. The loop can stop at the first match, since each commit
        // removes an equal entry before it inserts the new one.
        if (item && compareNoCase(item->getTitle(), text) == 0) {
            recentMenu_->removeEntry(i);
            break;
        }
    }
    if (!text.empty()) recentMenu_->addEntry(new CMenuItem(text.c_str()), 1);
    // The extra one is the title. With a limit of 10 the menu holds at most 11 entries after a
    // commit; a new search makes 12, and index 11, the oldest, goes. With a limit of 0 the entry
    // just inserted at index 1 is removed again.
    if (recentMenu_->getNbEntries() > recentLimit_ + 1) recentMenu_->removeEntry(recentLimit_ + 1);
}

void CSearchFieldContainer::showClearButton(bool show) {
    if (!clearButton_ || clearButton_->isVisible() == show) return;
    clearButton_->setVisible(show);
    // A hidden button draws nothing: the field is drawn again where it was.
    invalid();
}

// --- the children ---------------------------------------------------------------------------------

int32_t CSearchEdit::onKeyDown(VstKeyCode& keyCode) {
    // While the edit box is open, its text is what the user sees; otherwise it is the stored text.
    // A key may open or close the box, so the state is checked again on each call.
    auto shown = [this] { return std::string(isEditBoxOpen() ? getEditText() : getText()); };
    // Must be taken before the base class handles the key, or there would be no difference to
    // detect. Keys that leave the text alone, such as cursor movement, start no search.
    const std::string before = shown();
    const int32_t result = CEdit::onKeyDown(keyCode);
    // Return commits through the listener (the same text: no second search); Escape brings
    // back the text the search had before typing.
    const std::string after = shown();
    if (after != before)
        if (auto* field = dynamic_cast<CSearchFieldContainer*>(getListener())) field->searchAsTyped(after);
    return result;
}

bool CSearchEdit::isTypeOf(const char* name) const { return named(name, "CSearchEdit") || CEdit::isTypeOf(name); }

bool CSearchRecentMenu::isTypeOf(const char* name) const {
    // The intermediate class names are listed here because the call goes straight to CControl and
    // passes over the checks of the classes between.
    return named(name, "CSearchRecentMenu") || named(name, "CMenu") || named(name, "COptionMenu") ||
           named(name, "CParamDisplay") || CControl::isTypeOf(name);
}

bool CSearchClearButton::isTypeOf(const char* name) const {
    return named(name, "CSearchClearButton") || named(name, "CKickButton") || CControl::isTypeOf(name);
}
