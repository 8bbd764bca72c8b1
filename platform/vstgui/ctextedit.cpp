/*
 * Runs a text field's in-place editing: a click or the focus opens an edit on a copy of the text,
 * keys and clicks work on that copy, and closing the edit stores it or drops it. Caret and anchor
 * are byte positions in the copy, moved by helpers that step over whole UTF-8 characters; the
 * selection lies between them. Closing ends in one function, whether a key or the loss of focus
 * causes it, and Escape leaves its wish in a flag before the focus moves. A click is placed during
 * the next drawing, because measuring text needs a draw context.
 */
#include "platform/vstgui/ctextedit.h"

#include <algorithm>
#include <cstring>

#include "platform/vstgui/cframe.h"

namespace VSTGUI {

namespace {

// Continuation bytes have 10 as their top two bits (0x80 to 0xBF); a byte outside that range
// starts a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// In "aé" (bytes 61 C3 A9) position 3 steps to 2, finds a continuation byte and goes on to 1.
// Position 0 stays 0.
std::size_t previousBoundary(const std::string& text, std::size_t position) {
    if (position == 0) return 0;
    --position;
    while (position > 0 && isContinuation(static_cast<unsigned char>(text[position]))) --position;
    return position;
}

// The same walk forwards: in "aé" position 1 passes C3 and A9 and ends at 3. At the end it keeps
// returning the size, so a loop over it needs its own stop.
std::size_t nextBoundary(const std::string& text, std::size_t position) {
    if (position >= text.size()) return text.size();
    ++position;
    while (position < text.size() && isContinuation(static_cast<unsigned char>(text[position]))) ++position;
    return position;
}

// The longest start of the text that fits the byte limit and ends at a character boundary.
std::string cutTo(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The text is longer than the limit here, so text[end] exists. If that byte continues a
    // character, cutting before it would split the character: "aé" with limit 2 becomes "a".
    std::size_t end = limit;
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

// U+00E9 gives C3 A9 and U+20AC gives E2 82 AC. Surrogates and values above 0x10FFFF give an empty
// string, which onKeyDown does not insert.
std::string utf8Of(int32_t codePoint) {
    std::string out;
    const auto cp = static_cast<uint32_t>(codePoint);
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) return {};
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr CColor kSelectionColor{90, 140, 220, 255};
constexpr CCoord kEditMargin = 2;

}  // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text,
                     CBitmap* background, int32_t style)
    : CParamDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    wantsFocus_ = true;
    setText(text);
}

// The edit state is not copied: a copy made during an edit starts with its box closed and holds
// the last stored text.
CTextEdit::CTextEdit(const CTextEdit& other)
    : CParamDisplay(other), text_(other.text_), maxLength_(other.maxLength_) {}

// Null counts as empty text. An open edit box keeps its own copy, so committing it later replaces
// what is set here.
void CTextEdit::setText(const char* text) {
    text_ = cutTo(text ? text : "", std::size_t(maxLength_));
    setDirty();
}

void CTextEdit::setMaxLength(int32_t length) {
    maxLength_ = std::max<int32_t>(0, length);
    text_ = cutTo(text_, std::size_t(maxLength_));
}

void CTextEdit::draw(CDrawContext* context) {
    drawBack(context);
    if (editBoxOpen_)
        drawEditing(context);
    else
        drawText(context, text_.c_str());
    setDirty(false);
}

// Measures the width of the text up to each character boundary and keeps the nearest. With edges
// at 0, 7 and 14 from the start and x at 10, the distances are 10, 3 and 4, so the boundary after
// the first character wins; a tie keeps the earlier one.
std::size_t CTextEdit::positionAt(CDrawContext* context, CCoord x) const {
    context->setFont(font_);
    const CCoord start = size_.left + textInset_.x + kEditMargin;
    std::size_t best = 0;
    CCoord bestDistance = std::abs(x - start);
    // For empty text the first boundary is 0, and p > 0 ends the loop before it starts.
    for (std::size_t p = nextBoundary(editText_, 0); p <= editText_.size() && p > 0;) {
        const CCoord edge = start + context->getStringWidth(editText_.substr(0, p).c_str());
        if (std::abs(x - edge) < bestDistance) {
            best = p;
            bestDistance = std::abs(x - edge);
        }
        // nextBoundary stays at the size once there, so without this the loop would not end.
        if (p == editText_.size()) break;
        p = nextBoundary(editText_, p);
    }
    return best;
}

void CTextEdit::drawEditing(CDrawContext* context) {
    context->setFillColor(backColor_);
    context->drawRect(size_, kDrawFilled);
    context->setFrameColor(frameColor_);
    context->setLineWidth(1);
    context->drawRect(size_, kDrawStroked);
    if (pendingClickX_ >= 0) {
        // Setting both ends drops the selection that was there.
        caret_ = anchor_ = positionAt(context, pendingClickX_);
        pendingClickX_ = -1;
    }
    CRect textRect(size_);
    textRect.inset(textInset_.x + kEditMargin, textInset_.y);
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(textRect);
    // Stays within the clip handed in, so a partial redraw does not paint outside its area.
    clip.bound(oldClip);
    context->setClipRect(clip);
    context->setFont(font_);
    // Long texts scroll so that the caret stays in view.
    const CCoord caretX = context->getStringWidth(editText_.substr(0, caret_).c_str());
    // With a text area 100 wide and the caret at 130, the scroll is 130 - 98 = 32, which puts the
    // caret at 98. A caret at 60 gives a negative value and so no scroll.
    const CCoord scroll = std::max<CCoord>(0, caretX - (textRect.getWidth() - 2));
    const CCoord left = textRect.left - scroll;
    if (caret_ != anchor_) {
        const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
        const CCoord x0 = left + context->getStringWidth(editText_.substr(0, from).c_str());
        const CCoord x1 = left + context->getStringWidth(editText_.substr(0, to).c_str());
        context->setFillColor(kSelectionColor);
        context->drawRect(CRect(x0, textRect.top + 2, x1, textRect.bottom - 2), kDrawFilled);
    }
    context->setFontColor(fontColor_);
    CRect line(textRect);
    line.left = left;
    // The line is made wide enough for the whole string; the clip set above does the cutting at
    // the field's edges.
    line.right = std::max(textRect.right, left + context->getStringWidth(editText_.c_str()) + 1);
    context->drawString(editText_.c_str(), line, kLeftText, antialias_);
    context->setFrameColor(fontColor_);
    const CCoord x = std::floor(left + caretX);
    context->drawLine(CPoint(x, textRect.top + 2), CPoint(x, textRect.bottom - 3));
    context->setClipRect(oldClip);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (editBoxOpen_) {
        pendingClickX_ = where.x;
        invalid();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((style_ & kDoubleClickStyle) && !(buttons & kDoubleClick)) return kMouseEventNotHandled;
    // Opening the edit here makes it work without a frame too. Should the frame call takeFocus
    // again, the open box makes that call return at once.
    takeFocus();
    if (CFrame* frame = getFrame()) frame->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    if (editBoxOpen_) return;
    editBoxOpen_ = true;
    cancelled_ = false;
    editText_ = text_;
    // Anchor at the start and caret at the end select the whole text, so the first typed character
    // replaces it.
    anchor_ = 0;
    caret_ = editText_.size();
    if (CFrame* frame = getFrame()) frame->wantKeyboardFocus(true);
    invalid();
}

void CTextEdit::looseFocus() { finishEditing(!cancelled_); }

void CTextEdit::finishEditing(bool commit) {
    if (!editBoxOpen_) return;
    // Cleared before anyone else is called, so a second call arriving through the focus change or
    // the listener finds the box closed and returns.
    editBoxOpen_ = false;
    cancelled_ = false;
    if (CFrame* frame = getFrame()) frame->wantKeyboardFocus(false);
    invalid();
    remember();  // the listener may take the field out of its container
    if (!commit) {
        // Nothing to take, but the listener's edit is over (a host gesture may wait on it).
        if (listener_) listener_->controlEndEdit(this);
        forget();
        return;
    }
    // The limit may have been lowered while the box was open, so the text is cut again. It is
    // stored before valueChanged so that getText already gives the new text there.
    text_ = cutTo(editText_, std::size_t(maxLength_));
    valueChanged();
    forget();
}

int32_t CTextEdit::onKeyDown(VstKeyCode& keyCode) {
    if (!editBoxOpen_) return -1;
    const bool shift = (keyCode.modifier & MODIFIER_SHIFT) != 0;
    // With Shift the anchor stays behind and the selection grows or shrinks; without it the
    // selection collapses to the caret.
    auto moveCaret = [&](std::size_t position) {
        caret_ = position;
        if (!shift) anchor_ = caret_;
    };
    // Caret and anchor may be in either order: with caret 5 and anchor 2 it erases three bytes and
    // leaves both at 2.
    auto eraseSelection = [&]() -> bool {
        if (caret_ == anchor_) return false;
        const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
        editText_.erase(from, to - from);
        caret_ = anchor_ = from;
        return true;
    };
    switch (keyCode.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER:
    case VKEY_TAB:
        // Giving up the focus ends the edit through looseFocus. The direct call is for a field
        // that is being edited without being the frame's focus view.
        if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
            frame->setFocusView(nullptr);
        else
            finishEditing(true);
        return 1;
    case VKEY_ESCAPE:
        // Must be set before the focus moves, since looseFocus reads it to decide whether to
        // commit.
        cancelled_ = true;
        if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
            frame->setFocusView(nullptr);
        else
            finishEditing(false);
        return 1;
    case VKEY_LEFT: moveCaret(previousBoundary(editText_, caret_)); break;
    case VKEY_RIGHT: moveCaret(nextBoundary(editText_, caret_)); break;
    case VKEY_HOME: moveCaret(0); break;
    case VKEY_END: moveCaret(editText_.size()); break;
    case VKEY_BACK:
        if (!eraseSelection() && caret_ > 0) {
            const std::size_t from = previousBoundary(editText_, caret_);
            editText_.erase(from, caret_ - from);
            caret_ = anchor_ = from;
        }
        break;
    case VKEY_DELETE:
        if (!eraseSelection() && caret_ < editText_.size())
            editText_.erase(caret_, nextBoundary(editText_, caret_) - caret_);
        break;
    default: {
        // Control characters are not inserted. One that comes with a virtual key code counts as
        // used, one without is left to others.
        if (keyCode.character < 0x20 || keyCode.character == 0x7F) return keyCode.virt ? 1 : -1;
        const std::string typed = utf8Of(keyCode.character);
        eraseSelection();
        if (typed.empty() || editText_.size() + typed.size() > std::size_t(maxLength_)) return 1;
        editText_.insert(caret_, typed);
        caret_ = anchor_ = caret_ + typed.size();
        break;
    }
    }
    invalid();
    return 1;
}

bool CTextEdit::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CTextEdit") == 0) || CParamDisplay::isTypeOf(name);
}

}  // namespace VSTGUI
