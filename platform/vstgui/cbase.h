// The kit's reference-counted base object, its messages, and the codes of mouse buttons,
// modifier keys, mouse-event results, cursors and knob modes.
#pragma once

#include <atomic>
#include <cstdint>

namespace VSTGUI {

using IdStringPtr = const char*;
using CMessageResult = int32_t;
enum : CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

// Messages are compared by address.
extern const IdStringPtr kMsgParentVisible;    // "parentVisible"
extern const IdStringPtr kMsgParentInvisible;  // "parentInvisible"
extern const IdStringPtr kMsgTimerFired;       // "timer fired"

// Every kit object starts with one reference; forget() deletes it at zero.
class CBaseObject {
public:
    CBaseObject() = default;
    // A copy is a new object with a count of its own.
    CBaseObject(const CBaseObject&) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;

    // UI thread (the count itself is atomic, so shared bitmaps and fonts may be released anywhere).
    virtual void remember() { references_.fetch_add(1, std::memory_order_relaxed); }
    virtual void forget() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t getNbReference() const { return references_.load(std::memory_order_relaxed); }
    // UI thread: a message from another object; 1 (kMessageNotified) when it was understood.
    virtual CMessageResult notify(CBaseObject* /*sender*/, IdStringPtr /*message*/) { return kMessageUnknown; }

private:
    std::atomic<int32_t> references_{1};
};

// Mouse buttons and modifier keys as one bit set.
using CButtonState = int32_t;
enum : CButtonState {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};
inline constexpr CButtonState kMouseButtonBits = kLButton | kMButton | kRButton | kButton4 | kButton5;
inline constexpr CButtonState kModifierBits = kShift | kControl | kAlt | kApple;
// The left click with this modifier sets a control to its default value.
inline constexpr CButtonState kDefaultValueModifier = kControl;

enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

enum CCursorType : int32_t {
    kCursorDefault = 0,
    kCursorWait,
    kCursorHSize,
    kCursorVSize,
    kCursorSizeAll,
    kCursorNESWSize,
    kCursorNWSESize,
    kCursorCopy,
    kCursorNotAllowed,
    kCursorHand,
};

// How knobs follow the mouse (the VST 2 host's knob modes).
enum : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

// Style bits of controls (the layout's style words name them).
enum : int32_t {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kShadowText = 1 << 2,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
    k3DIn = 1 << 7,
    k3DOut = 1 << 8,
    kPopupStyle = 1 << 9,
    kCheckStyle = 1 << 10,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kDoubleClickStyle = 1 << 13,
    kNoFrame = 1 << 14,
    // This kit's option menus: every item keeps its own check mark, flipped when chosen.
    kMultipleCheckStyle = 1 << 15,
};

// Four characters as a view attribute key: "part", "row ", "col ", "node".
using CViewAttributeID = uint32_t;
constexpr CViewAttributeID viewAttributeId(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

}  // namespace VSTGUI
