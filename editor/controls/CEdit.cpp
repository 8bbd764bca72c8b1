/*
 * Shows a control's value as text, accepts typing, and takes programs dropped on the field. The
 * text is not converted when the value changes but at each draw, by a callback or function if one
 * is set. CEdit then paints background and caption from a CaptionLook, or leaves the drawing to
 * the kit while the typing box is open. Drops are passed to the CEditor together with the field's
 * tag, and the editor decides whether to take them.
 */
#include "editor/controls/CEdit.h"

#include <cstring>
#include <vector>

#include "editor/bitmaps/CBitmapFont.h"
#include "editor/core/CEditor.h"
#include "editor/core/CEditorFrame.h"
#include "editor/layout/TypeNames.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

// --- CTextEditBC ------------------------------------------------------------------------------------

void CTextEditBC::setValueToTextCallback(ValueToTextCallback callback, void* user) {
    // The user pointer is handed back at every conversion, so what it points to must last as long
    // as the callback is in use.
    valueToTextCallback_ = callback;
    callbackUser_ = user;
}

// Converts value_ with the callback if there is one, else with the kit's function. False means
// neither is set and the buffer holds an empty string.
bool CTextEditBC::textOfValue(char (&buffer)[kTextBufferSize]) {
    // Clearing first makes a converter that writes nothing yield an empty string, which
    // updateTextFromValue tests for.
    std::memset(buffer, 0, sizeof buffer);
    if (valueToTextCallback_) {
        valueToTextCallback_(value_, buffer, callbackUser_);
    } else if (valueToTextFunction_) {
        valueToTextFunction_(value_, buffer);
    } else {
        return false;
    }
    // Ends the string even when a converter has filled the buffer to its last byte.
    buffer[kTextBufferSize - 1] = 0;
    return true;
}

void CTextEditBC::updateTextFromValue() {
    char buffer[kTextBufferSize];
    // Without a converter the text stays as it was typed or set.
    if (!textOfValue(buffer)) return;
    // A callback that writes nothing shows one blank.
    if (valueToTextCallback_ && !buffer[0]) std::strcpy(buffer, " ");
    if (text_ != buffer) text_ = buffer;
}

void CTextEditBC::draw(CDrawContext* context) {
    updateTextFromValue();
    CTextEdit::draw(context);
}

// --- CEdit ----------------------------------------------------------------------------------------------

CEdit::CEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text, CBitmap* background,
             int32_t style)
    : CTextEditBC(size, listener, tag, text, background, style) {}

CEdit::CEdit(const CEdit& other)
    : CTextEditBC(other), textInsetRect_(other.textInsetRect_), bitmapFont_(other.bitmapFont_), vertAlign_(other.vertAlign_) {}

// The tag goes without the listener hearing of it: the editor may be tearing its views down.
CEdit::~CEdit() { tag_ = -1; }

bool CEdit::isTypeOf(const char* name) const {
    return named(name, "CEdit") || CTextEditBC::isTypeOf(name);
}

// Stores the value as given, without limiting it to the range or telling the listener. The repaint
// requested here brings the text up to date through draw.
void CEdit::setValue(float value) {
    value_ = value;
    setDirty(true);
    invalid();
}

void CEdit::setTextInset(const CRect& margins) {
    textInsetRect_ = margins;
    setDirty();
}

void CEdit::setBitmapFont(CBitmapFont* font) {
    bitmapFont_ = font;
    setDirty();
}

// Gathers the settings afresh for every draw, so a changed inset, font or colour shows at the next
// repaint with nothing cached to refresh.
CaptionLook CEdit::look() const {
    CaptionLook look;
    look.inset = textInsetRect_;
    look.bitmapFont = bitmapFont_;
    look.horizontal = horiTxtAlign_;
    look.vertical = vertAlign_;
    look.style = style_;
    look.font = font_;
    look.fontColour = fontColor_;
    look.shadowColour = shadowColor_;
    look.backColour = backColor_;
    look.frameColour = frameColor_;
    look.transparent = transparent_;
    return look;
}

void CEdit::draw(CDrawContext* context) {
    updateTextFromValue();
    if (editBoxOpen_) {
        CTextEdit::draw(context);  // the typing box
        return;
    }
    drawEditText(context, text_.c_str(), nullptr);
}

void CEdit::drawEditText(CDrawContext* context, const char* text, CBitmap* bitmap) {
    // Cleared before the style test, so a field with kNoDrawStyle doesn't stay dirty for ever.
    setDirty(false);
    if (style_ & kNoDrawStyle) return;
    const CaptionLook caption = look();
    // The background goes first because the text is painted over it. A bitmap passed by the caller
    // takes the place of background_ for this one draw.
    drawCaptionBack(context, size_, bitmap ? bitmap : background_, backOffset_, caption);
    drawCaptionText(context, size_, text, caption);
}

// --- programs dropped on the field ---------------------------------------------------------------------------

int32_t CEdit::dropMode() const {
    CFrame* frame = getFrame();
    // Gives 1 while Alt is held and 3 otherwise, also when there is no frame to ask.
    return frame && (frame->getCurrentMouseButtons() & kAlt) ? 1 : 3;
}

bool CEdit::queryDrop(CDragContainer* drag) {
    CFrame* frame = getFrame();
    auto* editor = dynamic_cast<CEditor*>(getEditor());
    if (!frame || !editor) return false;
    std::vector<int32_t> list;
    bool fromThisInstance = false;
    int32_t sourceTag = -1;
    int32_t mode = dropMode();
    // Asks without dropping anything: the list, the instance flag and the source tag are discarded
    // on return. The answer and the mode are what count here.
    const bool takes = editor->beginListDrag(this, tag_, list, drag, fromThisInstance, sourceTag, mode);
    // The cursor is more than feedback: CForwardDragContainer reads it to learn whether this field
    // took the drag, so a refusal must set kCursorNotAllowed.
    frame->setCursor(takes ? (mode == 1 ? kCursorCopy : kCursorDefault) : kCursorNotAllowed);
    return takes;
}

void CEdit::onDragEnter(CDragContainer* drag, const CPoint&) { queryDrop(drag); }

// The answer and cursor from onDragEnter stand while the mouse moves over the field.
void CEdit::onDragMove(CDragContainer*, const CPoint&) {}

void CEdit::onDragLeave(CDragContainer*, const CPoint&) {
    if (CFrame* frame = getFrame()) frame->setCursor(kCursorNotAllowed);
}

bool CEdit::onDrop(CDragContainer* drag, const CPoint&) {
    auto* editor = dynamic_cast<CEditor*>(getEditor());
    if (!editor) return false;
    std::vector<int32_t> list;
    // Builds its own list and reads Alt again, so the mode is the one in force at the moment of
    // the drop, whatever it was on entering.
    return editor->dropOnList(this, tag_, list, drag, dropMode());
}

// --- CNameEdit and CLabel -------------------------------------------------------------------------------------

bool CNameEdit::isTypeOf(const char* name) const { return named(name, "CNameEdit") || CEdit::isTypeOf(name); }

CLabel::CLabel(const CRect& size, CControlListener* listener, int32_t tag, const char* text, CBitmap* background,
               int32_t style)
    : CEdit(size, listener, tag, text, background, style) {
    // A label keeps CEdit's text conversion and drawing but turns off mouse input and keyboard
    // focus, the usual ways into the typing box.
    mouseEnabled_ = false;
    wantsFocus_ = false;
}

bool CLabel::isTypeOf(const char* name) const { return named(name, "CLabel") || CEdit::isTypeOf(name); }
