/*
 * Lays out piano keys from templates, draws them, and turns the mouse into MIDI notes and incoming
 * MIDI into lit keys. A change of range or octave width marks the layout as due, and it is rebuilt
 * when drawing, hit testing or a note message next needs the keys. The mouse handlers choose a
 * velocity, and sendKey passes the note to the frame's editor. Pressing sets pressed but does not
 * light a key: lighting follows heldCount, which rises when a Note On reaches onMidiEvent.
 */
#include "editor/controls/CKeyboard.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/vstgui/cbitmap.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

constexpr int32_t kLowestNote = 0;
constexpr int32_t kHighestNote = 127;

// Edges count as inside, as they do for the keys.
bool containsWithEdges(const CRect& r, const CPoint& p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// A key that can be drawn and hit: it came from a template and has an area. Keys of the range
// that no template covers are empty; a zero-height key would divide its velocity by zero.
bool isPlayable(const CKey& key) { return key.bitmap && key.rect.getWidth() > 0 && key.rect.getHeight() > 0; }

}  // namespace

// --- keys ---------------------------------------------------------------------------------------------

CKey::CKey(const CKey& other)
    : name(other.name), note(other.note), rect(other.rect), bitmap(other.bitmap), black(other.black),
      everyOctave(other.everyOctave), heldCount(other.heldCount), velocity(other.velocity), pressed(other.pressed) {
    if (bitmap) bitmap->remember();
}

CKey& CKey::operator=(const CKey& other) {
    if (this == &other) return *this;
    // setBitmap swaps the references; copying the pointer like the plain fields would leave the
    // old image held and the new one uncounted.
    setBitmap(other.bitmap);
    name = other.name;
    note = other.note;
    rect = other.rect;
    black = other.black;
    everyOctave = other.everyOctave;
    heldCount = other.heldCount;
    velocity = other.velocity;
    pressed = other.pressed;
    return *this;
}

CKey::~CKey() {
    if (bitmap) bitmap->forget();
}

void CKey::setBitmap(CBitmap* image) {
    // Take the new reference first: when image is the one already held, forgetting it first could
    // destroy it.
    if (image) image->remember();
    if (bitmap) bitmap->forget();
    bitmap = image;
}

// --- the keyboard ---------------------------------------------------------------------------------------

CKeyboard::CKeyboard(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style)
    : CControl(size, listener, tag, background), style_(style) {
    if (!(style_ & (kHorizontalStyle | kVerticalStyle))) style_ |= kHorizontalStyle;
}

CKeyboard::CKeyboard(const CKeyboard& other)
    : CControl(other), IMIDIControl(other), octaveWidth_(other.octaveWidth_), startNote_(other.startNote_),
      endNote_(other.endNote_), templates_(other.templates_), keys_(other.keys_), currentKey_(-1),
      style_(other.style_), needsLayout_(other.needsLayout_), spareFlag_(other.spareFlag_) {}

bool CKeyboard::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CKeyboard") == 0) || CControl::isTypeOf(name);
}

void CKeyboard::setOctaveWidth(int32_t width) {
    octaveWidth_ = width;
    needsLayout_ = true;
}

void CKeyboard::setRange(const char* startName, const char* endName) {
    int32_t note = 0;
    bool sharp = false, noOctave = true;
    // Accepts a name without an octave too; it stands for its bare semitone, so C is note 0 and B
    // is note 11.
    auto usable = [&](const char* name) {
        return parseNoteName(name, note, sharp, noOctave) && note >= kLowestNote && note <= kHighestNote;
    };
    if (usable(startName)) {
        startNote_ = note;
        needsLayout_ = true;
    }
    if (usable(endName)) {
        endNote_ = note;
        needsLayout_ = true;
    }
    // layoutKeys sizes keys_ as end minus start plus one, so start must not pass end. With an old
    // range of 36 to 97, a new start of 100 alone leaves 97 to 100.
    if (endNote_ < startNote_) std::swap(startNote_, endNote_);
}

// Keys already laid out stay as they are until the next layout, and neither this nor
// addKeyTemplate asks for one; setNeedsLayout(true) does.
void CKeyboard::clearKeyTemplates() { templates_.clear(); }

void CKeyboard::addKeyTemplate(const char* name, CBitmap* bitmap, const CRect& rect) {
    CKey key;
    bool sharp = false, noOctave = true;
    if (!parseNoteName(name, key.note, sharp, noOctave)) return;
    key.name = name;
    key.rect = rect;
    key.setBitmap(bitmap);
    key.black = sharp;
    key.everyOctave = noOctave;
    templates_.push_back(key);
}

void CKeyboard::setNeedsLayout(bool state) { needsLayout_ = state; }

bool CKeyboard::parseNoteName(const char* name, int32_t& note, bool& sharp, bool& noOctave) const {
    // A character's index is its semitone: C 0, D 2, E 4, F 5, G 7, A 9, B 11, with each # at the
    // semitone between.
    static const char kLetters[] = "C#D#EF#G#A#B";
    note = 0;
    sharp = false;
    noOctave = true;
    if (!name || !name[0]) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    const char* found = std::strchr(kLetters, letter);
    if (!found || letter == '#') return false;
    int32_t semitone = static_cast<int32_t>(found - kLetters);
    const char* octave = name + 1;
    if (found[1] && name[1] == found[1]) {
        ++semitone;
        sharp = true;
        ++octave;
    }
    note = semitone;
    if (!*octave) return true;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(octave, &end, 0);
    if (errno == ERANGE) return true;
    // c#2 gives 1 + (2 + 2) x 12 = 49, A-1 gives 9 + (-1 + 2) x 12 = 21, and C-2 is note 0. The
    // range is checked before narrowing to int32_t.
    const long long value = semitone + (static_cast<long long>(number) + 2) * 12;
    if (value < INT_MIN || value > INT_MAX) {
        note = 0;
        return false;
    }
    note = static_cast<int32_t>(value);
    noOctave = false;
    return true;
}

void CKeyboard::layoutKeys() {
    // Each key starts blank, so heldCount, velocity and pressed are lost and older pointers into
    // keys_ may dangle; currentKey_ must therefore be reset below. A range of 36 to 97 gives 62
    // keys.
    keys_.assign(std::size_t(endNote_ - startNote_ + 1), CKey());
    const CCoord height = size_.getHeight();
    auto place = [&](const CKey& from, int32_t note) {
        CKey& key = keys_[std::size_t(note - startNote_)];
        key = from;
        key.note = note;
        // Whole octaves above the start note shift the template: with start 36 and width 21, note
        // 50 moves by 21.
        const CCoord offset = CCoord((note - startNote_) / 12) * octaveWidth_;
        if (isHorizontal()) {
            key.rect.left += offset;
            key.rect.right += offset;
        } else {
            // Vertical templates measure from the bottom edge, and higher octaves move up: in a
            // height of 200, a top of -10 one octave of 21 up lands at 169.
            key.rect.top += height - offset;
            key.rect.bottom += height - offset;
        }
    };
    for (const CKey& from : templates_) {
        if (!from.everyOctave) continue;
        const int32_t n = from.note;
        // The first note of this semitone at or above the start: for n = 2 and start 36, 2 + (33 /
        // 12) x 12 + 12 = 38.
        int32_t k = n >= startNote_ ? n : n + ((startNote_ - n - 1) / 12) * 12 + 12;
        for (; k <= endNote_; k += 12) place(from, k);
    }
    // Templates naming one note go second, so they replace what a repeating template put there;
    // within a pass the later template wins.
    for (const CKey& from : templates_) {
        if (from.everyOctave || from.note < startNote_ || from.note > endNote_) continue;
        place(from, from.note);
    }
    needsLayout_ = false;
    currentKey_ = -1;
}

const CKey* CKeyboard::keyForNote(int32_t note) {
    layoutIfNeeded();
    const int64_t d = int64_t(note) - startNote_;
    return d >= 0 && d < int64_t(keys_.size()) ? &keys_[std::size_t(d)] : nullptr;
}

// --- drawing --------------------------------------------------------------------------------------------

void CKeyboard::draw(CDrawContext* context) {
    layoutIfNeeded();
    if (background_) background_->draw(context, size_, backOffset_, 1.0f);
    drawKeys(context, size_.getTopLeft());
    setDirty(false);
}

void CKeyboard::drawKeys(CDrawContext* context, const CPoint& origin) {
    for (const bool blackPass : {false, true}) {
        bool previousLit = false;
        for (const CKey& key : keys_) {
            if (key.black != blackPass || !key.bitmap) continue;
            CRect destination(key.rect);
            destination.offset(origin);
            const CCoord keyHeight = key.rect.getHeight();
            CPoint source;
            const bool lit = key.heldCount >= 1;
            if (lit) {
                source.y += keyHeight;
                // A lit white key after a lit white key uses the third frame if the bitmap has
                // one: with keys 100 high and a bitmap of 300, y is 200, not 100. Black keys
                // between them are skipped before previousLit changes, so they do not break the
                // pair.
                if (!blackPass && previousLit && key.bitmap->getHeight() > 2 * keyHeight) source.y += keyHeight;
            }
            key.bitmap->draw(context, destination, source, 1.0f);
            previousLit = lit;
        }
    }
}

// --- playing ----------------------------------------------------------------------------------------------

CKey* CKeyboard::keyAt(const CPoint& where) {
    if (!containsWithEdges(size_, where)) return nullptr;
    layoutIfNeeded();
    const CPoint local = where - size_.getTopLeft();
    // Black keys are drawn over white ones, so they must be tried first.
    for (const bool black : {true, false}) {
        for (CKey& key : keys_) {
            if (key.black == black && isPlayable(key) && containsWithEdges(key.rect, local)) return &key;
        }
    }
    return nullptr;
}

int32_t CKeyboard::velocityAt(const CKey& key, const CPoint& where) const {
    const CCoord height = key.rect.getHeight();
    if (!(height > 0)) return 127;
    // A hit 50 down on a key 100 high gives 50 x 126 / 100 + 1 = 64; the clamp covers points
    // beyond the key.
    const double v = std::trunc((where.y - size_.top - key.rect.top) * 126.0 / height + 1.0);
    return static_cast<int32_t>(std::fmin(127.0, std::fmax(1.0, v)));
}

void CKeyboard::sendKey(CKey& key) {
    const int32_t velocity = key.velocity;
    uint8_t status = 0x90;
    if (velocity >= 1) {
        key.pressed = true;
    } else {
        status = 0x80;
        key.pressed = false;
        // Unlights the key at once, without waiting for a Note Off to come back.
        key.heldCount = 0;
    }
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(key.note & 0x7F);
    event.midiData[2] = static_cast<char>(std::max(0, std::min(127, velocity)));
    CFrame* frame = getFrame();
    // Without a frame, or with an editor that does not implement the listener interface, nothing
    // is sent, yet the key's flags have already changed.
    auto* editor = frame ? dynamic_cast<IMIDIControlListener*>(frame->getEditor()) : nullptr;
    if (editor) editor->sendMidiFromControl(this, event);
}

void CKeyboard::releaseAllKeys() {
    for (CKey& key : keys_) {
        if (!key.pressed) continue;
        key.velocity = 0;
        sendKey(key);
    }
}

void CKeyboard::resetKeys() {
    // Sends no Note Offs; just the keyboard's own state is cleared.
    for (CKey& key : keys_) {
        key.heldCount = 0;
        key.pressed = false;
    }
}

CMouseEventResult CKeyboard::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CKey* key = keyAt(where);
    if (!key) return kMouseEventHandled;
    // Decided before releaseAllKeys clears pressed: clicking a key still pressed ends it, where
    // deciding later would start it again.
    key->velocity = key->pressed ? 0 : velocityAt(*key, where);
    // Only a plain left click ends the other keys; with a modifier or another button they keep
    // sounding.
    if (buttons == kLButton) releaseAllKeys();
    sendKey(*key);
    currentKey_ = static_cast<int32_t>(key - keys_.data());
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKeyboard::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (buttons != kLButton) return kMouseEventHandled;
    CKey* key = keyAt(where);
    // Fetched after keyAt, which may rebuild keys_ and would leave an earlier pointer dangling.
    CKey* current = currentKey();
    if (!key || key == current) return kMouseEventHandled;
    // A glide keeps the velocity of the key where it started.
    key->velocity = current && current->velocity > 0 ? current->velocity : velocityAt(*key, where);
    // The old note ends before the new one starts. Its velocity has to be read above, because it
    // is zeroed here.
    if (current && current->pressed) {
        current->velocity = 0;
        sendKey(*current);
    }
    sendKey(*key);
    currentKey_ = static_cast<int32_t>(key - keys_.data());
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKeyboard::onMouseUp(CPoint&, const CButtonState&) {
    if (CKey* current = currentKey(); current && current->pressed) {
        current->velocity = 0;
        sendKey(*current);
    }
    return kMouseEventHandled;
}

void CKeyboard::onMidiEvent(const VstMidiEvent& event) {
    const auto status = static_cast<uint8_t>(event.midiData[0]);
    const auto data1 = static_cast<uint8_t>(event.midiData[1]);
    const auto data2 = static_cast<uint8_t>(event.midiData[2]);
    uint8_t kind = status & 0xF0;
    // MIDI lets a Note On with velocity 0 stand for a Note Off.
    if (kind == 0x90 && data2 == 0) kind = 0x80;
    if (kind == 0x90 || kind == 0x80) {
        layoutIfNeeded();
        const int32_t d = int32_t(data1) - startNote_;
        if (d >= 0 && d <= endNote_ - startNote_ && d < int32_t(keys_.size())) {
            CKey& key = keys_[std::size_t(d)];
            // One Note Off clears the whole count, so after two Note Ons a single Note Off
            // unlights the key. The channel was masked off above, so notes of all channels count.
            if (kind == 0x90)
                ++key.heldCount;
            else if (key.heldCount > 0)
                key.heldCount = 0;
            key.velocity = data2;
        }
    } else if ((kind == 0xB0 && (data1 == 120 || data1 == 123)) || kind == 0xC0) {
        // Controllers 120 (All Sound Off) and 123 (All Notes Off), and a program change, unlight
        // the whole keyboard.
        resetKeys();
    }
    invalid();
}
