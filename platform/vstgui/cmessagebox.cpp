/*
 * Queues messages for a frame in one view that covers it, and draws the front one as a box. show
 * creates that view or appends to the one find returns. layout turns the front message into
 * wrapped lines and button rectangles, and draw and the mouse and key handlers work from these, so
 * layout has to run whenever the front message changes. Clicks and keys both end in press, which
 * takes the front message off, lays out the next or closes the view, and only then calls the
 * answer.
 */
#include "platform/vstgui/cmessagebox.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/coverlaylook.h"

namespace VSTGUI {

namespace {

constexpr CCoord kMargin = 16;          // around the box, inside the frame
constexpr CCoord kPadding = 14;         // inside the box
constexpr CCoord kTitleHeight = 26;
constexpr CCoord kIconSize = 32;
constexpr CCoord kLineHeight = 16;
constexpr CCoord kButtonWidth = 80;
constexpr CCoord kButtonHeight = 24;
constexpr CCoord kButtonGap = 8;
// A narrow frame overrides this minimum, because layout applies the limit from the frame's width
// last.
constexpr CCoord kMinWidth = 280;
constexpr CCoord kMaxWidth = 460;
// A longer text is cut: the box shows a message, not a document.
constexpr std::size_t kMaxTextBytes = 4000;
constexpr CColor kDimColor{0, 0, 0, 150};
// Indexed by the message's icon number, which drawIcon checks before the lookup.
constexpr CColor kIconColors[4] = {{0, 0, 0, 0}, {74, 144, 217}, {242, 164, 62}, {226, 76, 76}};
const char* const kEllipsis = "\xE2\x80\xA6";

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx; a byte with other top
// bits starts a character, so text may be cut before it.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Line breaks stay; tabs and the other control characters become spaces.
std::string plainText(const std::string& text) {
    std::string out;
    if (text.size() > kMaxTextBytes) {
        // Moves the cut back to the start of a character. If a three-byte character fills bytes
        // 3999 to 4001, byte 4000 is in its middle, so the cut becomes 3999 and the whole
        // character goes.
        std::size_t cut = kMaxTextBytes;
        while (cut > 0 && !startsCharacter(text[cut])) --cut;
        out = text.substr(0, cut) + kEllipsis;
    } else {
        out = text;
    }
    // The cast matters where char is signed: the bytes of non-ASCII characters would be negative
    // there, compare below 0x20 and turn into spaces.
    for (char& c : out)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) c = ' ';
    return out;
}

// The longest start of word (whole characters, at least one) no wider than width.
std::size_t fittingPrefix(CDrawContext& measure, const std::string& word, CCoord width) {
    // Byte offsets at which a character ends. A two-byte character followed by "a" gives 2 and 3.
    // The word must not be empty, or ends.size() - 1 below would wrap around.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= word.size(); ++i)
        if (i == word.size() || startsCharacter(word[i])) ends.push_back(i);
    std::size_t low = 0, high = ends.size() - 1;  // ends[low] always counts as fitting
    while (low < high) {
        // Rounds up so that low = mid makes progress: with low 0 and high 1, rounding down would
        // test 0 for ever.
        const std::size_t mid = (low + high + 1) / 2;
        if (measure.getStringWidth(word.substr(0, ends[mid]).c_str()) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return ends[low];
}

// The text in lines no wider than width: broken at spaces where it can, inside a word wider
// than a line, and at each line break of its own.
std::vector<std::string> wrapText(CDrawContext& measure, const std::string& text, CCoord width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= gives an empty text one empty line and keeps the empty line after a final line break,
    // so the result holds at least one line and layout may call back() on it.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            const std::size_t wordEnd = std::min(paragraph.find(' ', at), paragraph.size());
            std::string word = paragraph.substr(at, wordEnd - at);
            at = wordEnd + 1;
            // Two spaces in a row give an empty word; skipping it collapses runs of spaces to one
            // and drops those at the start of a line.
            if (word.empty()) continue;
            const std::string joined = line.empty() ? word : line + " " + word;
            if (measure.getStringWidth(joined.c_str()) <= width) {
                line = joined;
                continue;
            }
            if (!line.empty()) lines.push_back(line);
            // Splits a word that is too wide even for a line of its own. Each pass removes at
            // least one character, so the loop ends at any width; the rest starts the next line,
            // and later words can still join it.
            while (measure.getStringWidth(word.c_str()) > width) {
                const std::size_t cut = fittingPrefix(measure, word, width);
                lines.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            line = word;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void drawIcon(CDrawContext* context, int icon, const CRect& r) {
    // Other icon numbers draw nothing; layout and draw make the same test, so no room is kept for
    // them either.
    if (icon < kMessageIconInformation || icon > kMessageIconError) return;
    context->setDrawMode(kAntiAliasing);
    context->setFillColor(kIconColors[icon]);
    if (icon == kMessageIconWarning) {
        context->drawPolygon({CPoint(r.left + r.getWidth() / 2, r.top + 1), CPoint(r.right, r.bottom - 2),
                              CPoint(r.left, r.bottom - 2)},
                             kDrawFilled);
    } else {
        context->drawEllipse(r, kDrawFilled);
    }
    context->setDrawMode(kAliasing);
    context->setFontColor(icon == kMessageIconWarning ? overlay::kTitleBarColor : kWhiteCColor);
    context->setFont(kNormalFontBig, 0, kBoldFace);
    CRect mark(r);
    // Lowers the mark a little, towards the wide part of the triangle.
    if (icon == kMessageIconWarning) mark.top += 6;
    context->drawString(icon == kMessageIconInformation ? "i" : icon == kMessageIconWarning ? "!" : "\xC3\x97", mark);
}

}  // namespace

// --- showing and queueing -----------------------------------------------------------------------

void CMessageBox::show(CFrame* frame, int icon, int buttons, const std::string& caption, const std::string& text,
                       MessageBoxAnswer answer) {
    if (!frame) {
        askMessageBox(nullptr, icon, buttons, caption, text, std::move(answer));
        return;
    }
    // Any button set other than OK and Cancel becomes a plain OK, so layout has just two cases to
    // handle.
    Message message{icon, buttons == kMessageButtonsOkCancel ? kMessageButtonsOkCancel : kMessageButtonsOk, caption,
                    plainText(text), std::move(answer)};
    if (CMessageBox* showing = find(frame)) {
        // The queue includes the message showing, so it is full at 17 entries: one showing and 16
        // waiting. The answer has already been moved into message and must be passed on from
        // there.
        if (showing->messages_.size() > kMaxWaiting) {
            askMessageBox(nullptr, icon, buttons, caption, text, std::move(message.answer));
            return;
        }
        showing->messages_.push_back(std::move(message));
        return;
    }
    auto* box = new CMessageBox(frame->getViewSize());
    // The message goes in before the view joins the frame, since layout and draw read the front of
    // the queue without checking that there is one.
    box->messages_.push_back(std::move(message));
    frame->addView(box);
    box->layout();
    if (CView* modal = frame->getModalView()) {
        // Holds a reference to the earlier modal view, so the pointer stays valid until close or
        // the destructor lets go of it.
        modal->remember();
        box->previousModal_ = modal;
    }
    frame->setModalView(box);
    frame->wantKeyboardFocus(true);
}

CMessageBox* CMessageBox::find(const CFrame* frame) {
    if (!frame) return nullptr;
    const std::vector<CView*>& children = frame->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* box = dynamic_cast<CMessageBox*>(*it)) return box;
    return nullptr;
}

CMessageBox::CMessageBox(const CRect& frameSize) : CView(frameSize) {}

// close sets previousModal_ to null after releasing it, so the reference is given back once,
// whichever of the two comes first.
CMessageBox::~CMessageBox() {
    // The frame went while messages showed: their callers may be gone too.
    if (previousModal_) previousModal_->forget();
}

void CMessageBox::press(int32_t button) {
    if (button < 0 || button >= getButtonCount()) return;
    // close may drop the frame's reference to this view; this one keeps it alive until the answer
    // has returned.
    remember();
    // Moved out before the queue changes, because layout already needs the next message at the
    // front.
    Message message = std::move(messages_.front());
    messages_.pop_front();
    const bool confirmed = button == kOkButton;
    if (messages_.empty()) {
        close();
    } else {
        layout();
    }
    // Last, so that the answer may show another message.
    if (message.answer) message.answer(confirmed);
    forget();
}

void CMessageBox::close() {
    CFrame* frame = getFrame();
    if (!frame) return;
    frame->setModalView(nullptr);
    if (previousModal_) {
        // The earlier view may have left the frame in the meantime; it becomes modal again only if
        // it is still somewhere in the frame's tree.
        if (frame->isChild(previousModal_, true)) frame->setModalView(previousModal_);
        previousModal_->forget();
        previousModal_ = nullptr;
    }
    if (!frame->getFocusView()) frame->wantKeyboardFocus(false);
    frame->removeView(this, true);
}

// --- layout and drawing -------------------------------------------------------------------------------

void CMessageBox::layout() {
    const Message& message = messages_.front();
    COffscreenContext measure(nullptr, 1, 1);
    measure.setFont(kNormalFontSmall);
    const CCoord frameWidth = size_.getWidth(), frameHeight = size_.getHeight();
    // A frame 400 wide allows a box of 368; from 492 up the limit is kMaxWidth. With an icon the
    // text starts at 60, which leaves 294 of the 368 for a line.
    const CCoord maxWidth = std::max<CCoord>(120, std::min(kMaxWidth, frameWidth - 2 * kMargin));
    const bool hasIcon = message.icon >= kMessageIconInformation && message.icon <= kMessageIconError;
    const CCoord textLeft = kPadding + (hasIcon ? kIconSize + kPadding : 0);
    lines_ = wrapText(measure, message.text, maxWidth - textLeft - kPadding);

    const int32_t count = message.buttons == kMessageButtonsOkCancel ? 2 : 1;
    CCoord width = kMinWidth;
    for (const std::string& line : lines_) width = std::max(width, textLeft + std::ceil(measure.getStringWidth(line.c_str())) + kPadding);
    measure.setFont(kNormalFontSmall, 0, kBoldFace);
    width = std::max(width, 2 * kPadding + std::ceil(measure.getStringWidth(message.caption.c_str())));
    width = std::min(width, maxWidth);

    // As many lines as the frame has room for; the last one shown says that more follow.
    const CCoord fixedHeight = kTitleHeight + 3 * kPadding + kButtonHeight;
    // Three paddings lie above the text, between text and buttons, and below the buttons. A frame
    // 300 high leaves 300 - 32 - 92 = 176, which is 11 lines. The minimum of 1 is applied before
    // the cast, so a low frame can't yield a negative count.
    const auto room = static_cast<std::size_t>(std::max<CCoord>(1, std::floor((frameHeight - 2 * kMargin - fixedHeight) / kLineHeight)));
    if (lines_.size() > room) {
        lines_.resize(room);
        lines_.back() += kEllipsis;
    }
    const CCoord textHeight = std::max<CCoord>(hasIcon ? kIconSize : 0, CCoord(lines_.size()) * kLineHeight);
    const CCoord height = fixedHeight + textHeight;
    const CCoord left = std::round((frameWidth - width) / 2), top = std::round(std::max<CCoord>(0, (frameHeight - height) / 2));
    box_ = CRect(left, top, left + width, top + height);

    buttons_.clear();
    CCoord right = box_.right - kPadding;
    // Places the buttons from the right but inserts each at the front, so that the index still
    // equals the Button value. With box_.right at 400, Cancel spans 306 to 386 and OK 218 to 298.
    for (int32_t i = count - 1; i >= 0; --i) {
        const CRect rect(right - kButtonWidth, box_.bottom - kPadding - kButtonHeight, right, box_.bottom - kPadding);
        buttons_.insert(buttons_.begin(), ButtonFace{i == kOkButton ? "OK" : "Cancel", rect});
        right -= kButtonWidth + kButtonGap;
    }
    focus_ = kOkButton;
    // A mouse press begun on the previous message must not carry over to this one.
    pressed_ = -1;
    invalid();
}

CRect CMessageBox::getButtonRect(int32_t button) const {
    return button >= 0 && button < getButtonCount() ? buttons_[std::size_t(button)].rect : CRect();
}

void CMessageBox::draw(CDrawContext* context) {
    const Message& message = messages_.front();
    context->setFillColor(kDimColor);
    context->drawRect(size_, kDrawFilled);

    context->setFillColor(overlay::kPanelColor);
    context->drawRect(box_, kDrawFilled);
    const CRect titleBar(box_.left, box_.top, box_.right, box_.top + kTitleHeight);
    context->setFillColor(overlay::kTitleBarColor);
    context->drawRect(titleBar, kDrawFilled);
    context->setFrameColor(overlay::kPanelBorderColor);
    context->setLineWidth(1);
    context->drawRect(box_, kDrawStroked);
    context->setFontColor(overlay::kTextColor);
    context->setFont(kNormalFontSmall, 0, kBoldFace);
    // A title longer than the box is cut at its edge.
    context->saveGlobalState();
    context->setClipRect(CRect(titleBar).inset(kPadding, 0));
    context->drawString(message.caption.c_str(), CRect(titleBar).inset(kPadding, 0), kLeftText);
    context->restoreGlobalState();

    const CCoord bodyTop = titleBar.bottom + kPadding;
    const bool hasIcon = message.icon >= kMessageIconInformation && message.icon <= kMessageIconError;
    const CRect icon(box_.left + kPadding, bodyTop, box_.left + kPadding + kIconSize, bodyTop + kIconSize);
    drawIcon(context, message.icon, icon);
    const CCoord textLeft = hasIcon ? icon.right + kPadding : box_.left + kPadding;
    context->setFont(kNormalFontSmall, 0, kNormalFace);
    context->setFontColor(overlay::kTextColor);
    CCoord y = bodyTop;
    for (const std::string& line : lines_) {
        context->drawString(line.c_str(), CRect(textLeft, y, box_.right - kPadding, y + kLineHeight), kLeftText);
        y += kLineHeight;
    }

    for (int32_t i = 0; i < getButtonCount(); ++i) {
        const ButtonFace& button = buttons_[std::size_t(i)];
        // A held button looks pressed only while the pointer is over it, which is also when
        // letting go would press it.
        const bool down = i == pressed_ && pressedInside_;
        context->setFillColor(down ? overlay::kHighlightColor : overlay::kButtonColor);
        context->drawRect(button.rect, kDrawFilled);
        context->setFrameColor(i == focus_ ? overlay::kHighlightColor : overlay::kPanelBorderColor);
        context->setLineWidth(i == focus_ ? 2 : 1);
        context->drawRect(button.rect, kDrawStroked);
        context->setFontColor(down ? kWhiteCColor : overlay::kTextColor);
        context->drawString(button.title, button.rect);
    }
    context->setLineWidth(1);
    setDirty(false);
}

// --- mouse and keys ------------------------------------------------------------------------------------------

bool CMessageBox::hitTest(const CPoint&, const CButtonState&) { return true; }

int32_t CMessageBox::buttonAt(const CPoint& where) const {
    for (int32_t i = 0; i < getButtonCount(); ++i)
        if (buttons_[std::size_t(i)].rect.pointInside(where)) return i;
    return -1;
}

CMouseEventResult CMessageBox::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // Other mouse buttons do nothing but still count as handled.
    if (!(buttons & kLButton)) return kMouseEventHandled;
    pressed_ = buttonAt(where);
    pressedInside_ = pressed_ >= 0;
    if (pressed_ >= 0) focus_ = pressed_;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CMessageBox::onMouseMoved(CPoint& where, const CButtonState&) {
    if (pressed_ < 0) return kMouseEventHandled;
    const bool inside = buttonAt(where) == pressed_;
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CMessageBox::onMouseUp(CPoint& where, const CButtonState&) {
    const int32_t pressed = pressed_;
    // Cleared before press, which may lay out the next message or remove this view; no member is
    // touched after that call.
    pressed_ = -1;
    invalid();
    if (pressed >= 0 && buttonAt(where) == pressed) press(pressed);
    return kMouseEventHandled;
}

bool CMessageBox::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) { return true; }

int32_t CMessageBox::onKeyDown(VstKeyCode& key) {
    const int32_t count = getButtonCount();
    switch (key.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER:
    case VKEY_SPACE: press(focus_); return 1;
    // The last button is Cancel when there are two and OK when there is one, so Escape on a lone
    // OK answers true.
    case VKEY_ESCAPE: press(count - 1); return 1;
    case VKEY_TAB:
    case VKEY_LEFT:
    case VKEY_RIGHT: {
        const bool back = key.virt == VKEY_LEFT || (key.virt == VKEY_TAB && (key.modifier & MODIFIER_SHIFT));
        // Going back adds count - 1 instead of subtracting 1, which keeps the operand of % from
        // turning negative: from OK (0) with two buttons it gives 1, Cancel.
        focus_ = (focus_ + (back ? count - 1 : 1)) % count;
        invalid();
        return 1;
    }
    default: return -1;
    }
}

// Takes the release of each key that onKeyDown handles, so that no release arrives elsewhere
// without its press.
int32_t CMessageBox::onKeyUp(VstKeyCode& key) {
    switch (key.virt) {
    case VKEY_RETURN:
    case VKEY_ENTER:
    case VKEY_SPACE:
    case VKEY_ESCAPE:
    case VKEY_TAB:
    case VKEY_LEFT:
    case VKEY_RIGHT: return 1;
    default: return -1;
    }
}

bool CMessageBox::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CMessageBox") == 0) || CView::isTypeOf(name);
}

// --- the window's presenter ------------------------------------------------------------------------------------

CMessageBoxPresenter::CMessageBoxPresenter(CFrame& frame, void* window) : frame_(frame), window_(window) {
    // Registration lasts exactly as long as this object, so frame_ has to outlive it.
    registerMessagePresenter(window_, this);
}

CMessageBoxPresenter::~CMessageBoxPresenter() { unregisterMessagePresenter(window_, this); }

void CMessageBoxPresenter::presentMessage(int icon, int buttons, const std::string& caption, const std::string& text,
                                          MessageBoxAnswer answer) {
    CMessageBox::show(&frame_, icon, buttons, caption, text, std::move(answer));
}

}  // namespace VSTGUI
