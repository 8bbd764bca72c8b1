// The on-screen keyboard: a piano drawn from key bitmaps. Clicking and dragging plays the
// selected part (its notes go through the editor to the plug-in like notes from the host), and
// a key lights while the plug-in holds a note of it, whoever played it. The layout declares the
// note range and key templates; a template without an octave repeats in every octave.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/IMIDIControl.h"
#include "platform/vstgui/ccontrol.h"

// One key, or one key template. The bitmap's frames are stacked vertically: unlit, lit, and
// optionally lit beside a lit key.
struct CKey {
    CKey() = default;
    CKey(const CKey& other);
    CKey& operator=(const CKey& other);
    ~CKey();
    void setBitmap(VSTGUI::CBitmap* bitmap);

    std::string name;
    int32_t note = 0;
    VSTGUI::CRect rect;  // relative to the keyboard's top-left corner
    VSTGUI::CBitmap* bitmap = nullptr;  // a reference is held
    bool black = false;
    bool everyOctave = false;
    int32_t heldCount = 0;  // Note Ons received and not yet ended
    int32_t velocity = 0;   // to send for a press, or of the last note message received
    bool pressed = false;   // the keyboard sent a Note On and no Note Off yet
};

class CKeyboard : public VSTGUI::CControl, public IMIDIControl {
public:
    static constexpr int32_t kHorizontalStyle = 0x1;
    static constexpr int32_t kVerticalStyle = 0x2;

    // UI thread. A style with neither direction bit is horizontal.
    CKeyboard(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag,
              VSTGUI::CBitmap* background, int32_t style);
    // The copy starts without a current key.
    CKeyboard(const CKeyboard& other);

    // --- the kit (UI thread) ------------------------------------------------------------------
    bool isTypeOf(const char* name) const override;
    VSTGUI::CView* newCopy() const override { return new CKeyboard(*this); }
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // --- the layout (UI thread) ---------------------------------------------------------------
    virtual void setOctaveWidth(int32_t width);
    // Note names as parseNoteName reads them; a name that does not parse, or names a note
    // outside MIDI's 0..127, keeps the old end. The ends are swapped when the range is reversed.
    virtual void setRange(const char* startName, const char* endName);
    virtual void clearKeyTemplates();
    // A template is added only when its name parses.
    virtual void addKeyTemplate(const char* name, VSTGUI::CBitmap* bitmap, const VSTGUI::CRect& rect);

    // --- keys (UI thread) -----------------------------------------------------------------------
    // A Note On with the key's velocity, or a Note Off when it is 0, to the frame's editor.
    virtual void sendKey(CKey& key);
    virtual void releaseAllKeys();
    // Every key unlit and not pressed.
    virtual void resetKeys();
    // The key under a point (the view's parent coordinates), black keys first; null where none.
    virtual CKey* keyAt(const VSTGUI::CPoint& where);
    virtual void setNeedsLayout(bool state);
    virtual void setSpareFlag(bool state) { spareFlag_ = state; }
    virtual void drawKeys(VSTGUI::CDrawContext* context, const VSTGUI::CPoint& origin);
    // The keys of the range from the templates.
    virtual void layoutKeys();
    // "C", "c#2", "A-1": note = semitone + (octave + 2) x 12; without an octave the semitone
    // alone and noOctave set. False when the letter is none of C D E F G A B, or the note does
    // not fit an int.
    virtual bool parseNoteName(const char* name, int32_t& note, bool& sharp, bool& noOctave) const;

    // --- IMIDIControl (UI thread, from the editor's idle) -----------------------------------------
    void onMidiEvent(const VstMidiEvent& event) override;

    // --- state, for tests and tools ----------------------------------------------------------------
    int32_t getStartNote() const { return startNote_; }
    int32_t getEndNote() const { return endNote_; }
    int32_t getOctaveWidth() const { return octaveWidth_; }
    bool isHorizontal() const { return (style_ & kHorizontalStyle) != 0; }
    bool needsLayout() const { return needsLayout_; }
    const std::vector<CKey>& getKeyTemplates() const { return templates_; }
    // The keys as last laid out (empty before the first layout).
    const std::vector<CKey>& getKeys() const { return keys_; }
    // The key of a note, laid out first when due; null outside the range.
    const CKey* keyForNote(int32_t note);
    const CKey* getCurrentKey() const { return currentKey_ >= 0 ? &keys_[std::size_t(currentKey_)] : nullptr; }

protected:
    // 1 at the key's top edge to 127 at its bottom edge.
    int32_t velocityAt(const CKey& key, const VSTGUI::CPoint& where) const;
    void layoutIfNeeded() {
        if (needsLayout_) layoutKeys();
    }
    CKey* currentKey() { return currentKey_ >= 0 ? &keys_[std::size_t(currentKey_)] : nullptr; }

    int32_t octaveWidth_ = 21;
    int32_t startNote_ = 36;
    int32_t endNote_ = 97;
    std::vector<CKey> templates_;
    std::vector<CKey> keys_;  // one per note from start to end
    int32_t currentKey_ = -1;  // index into keys_: the key the mouse last pressed or moved onto
    int32_t style_ = kHorizontalStyle;
    bool needsLayout_ = true;
    bool spareFlag_ = false;
};
