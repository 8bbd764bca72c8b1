// The freedesktop drag-and-drop protocol (XDND, version 5) on the frame's X11 window, both
// ways. Drops from other applications reach the frame as the kit's own drags do (enter, move,
// leave, drop); views tell whether they take a drag by the cursor they set, so that the source
// learns it. Drags leaving the window are offered to the application under the pointer.
// Files travel as "text/uri-list", texts (the program lists of the editor's drags) as UTF-8.
// Everything runs on the UI thread, from the window's events.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/cframe.h"

namespace VSTGUI {

class X11DragAndDrop {
public:
    // The most a drop may bring (all its formats together); more is refused.
    static constexpr std::size_t kMaxDropBytes = std::size_t(32) << 20;
    // How long a drop waits for the other application to answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};

    // Marks the window as a drop target.
    X11DragAndDrop(Display* display, Window window, CFrame& frame);
    ~X11DragAndDrop();
    X11DragAndDrop(const X11DragAndDrop&) = delete;
    X11DragAndDrop& operator=(const X11DragAndDrop&) = delete;

    // UI thread: takes the protocol's events (its client messages, selection events, the
    // property changes of a transfer); false for every other event.
    bool handle(const XEvent& event);
    // UI thread, at every idle: gives up on a drop whose source stopped answering.
    void idle();

    // --- drags out of the window (UI thread, from the frame's drag loop) ----------------------
    // Offers the drag to the application under the pointer (root coordinates), entering and
    // leaving targets as the pointer moves; the first call takes the drag selection.
    void offerAt(CDragContainer* drag, int rootX, int rootY, Time time);
    // The pointer came back into the window: the current target is left.
    void withdraw();
    // The button went up outside: drops on the target if it took the drag and waits for its
    // answer (others' events go to other); whether the drop was taken.
    bool drop(Time time, const std::function<void(XEvent&)>& other);
    // Ends the offer: the target is left, the selection given up.
    void endOffer();

private:
    struct Incoming;
    struct Outgoing;

    // A protocol message to a window, about a window, naming self as the sender.
    void send(Window to, Window about, Window self, Atom type, long l1, long l2, long l3, long l4);
    bool proxiesHere(Window window);

    // drops into the window
    void onEnter(const XClientMessageEvent& message);
    void onPosition(const XClientMessageEvent& message);
    void onLeave(const XClientMessageEvent& message);
    void onDrop(const XClientMessageEvent& message);
    void onSelectionNotify(const XSelectionEvent& event);
    void onPropertyNotify(const XPropertyEvent& event);
    void requestNext();
    void takeChunk(bool first);
    void fetched(bool ok);
    void deliver();
    void finishDrop();
    void resetIncoming();

    // drags out
    Window targetAt(int rootX, int rootY, Window& proxy, int& version);
    void leaveTarget();
    void sendPosition();
    void onStatus(const XClientMessageEvent& message);
    void onFinished(const XClientMessageEvent& message);
    void onSelectionRequest(const XSelectionRequestEvent& request);
    bool waitFor(const std::function<bool()>& done, const std::function<void(XEvent&)>& other);

    Display* display_;
    Window window_;
    CFrame& frame_;
    std::string hostName_;
    std::vector<Atom> atoms_;
    std::unique_ptr<Incoming> in_;
    std::unique_ptr<Outgoing> out_;
};

}  // namespace VSTGUI
