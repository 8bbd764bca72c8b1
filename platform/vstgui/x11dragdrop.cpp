#include "platform/vstgui/x11dragdrop.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "framework/clipboard/UriList.h"
#include "platform/vstgui/x11errortrap.h"

namespace VSTGUI {

namespace {

enum AtomIndex {
    kAware,
    kEnter,
    kPosition,
    kStatus,
    kLeave,
    kDrop,
    kFinished,
    kSelection,
    kTypeList,
    kActionCopy,
    kProxy,
    kUriList,
    kUtf8,
    kPlainUtf8,
    kIncremental,
    kTargets,
    kTransfer,
    kAtomCount
};

constexpr const char* kAtomNames[kAtomCount] = {
    "XdndAware",   "XdndEnter",      "XdndPosition",  "XdndStatus",  "XdndLeave",
    "XdndDrop",    "XdndFinished",   "XdndSelection", "XdndTypeList", "XdndActionCopy",
    "XdndProxy",   "text/uri-list",  "UTF8_STRING",   "text/plain;charset=utf-8",
    "INCR",        "TARGETS",        "ZARVO_XDND_DATA"};

// The protocol version this side speaks; the oldest it takes (type lists came with 3).
constexpr long kVersion = 5;
constexpr long kOldestVersion = 3;
// An enter message names up to three types; more are in the source's type list.
constexpr unsigned long kMaxTypes = 256;

using Clock = std::chrono::steady_clock;

// A one-item property of a window (an atom, a window id); 0 when missing or of another type.
unsigned long readLong(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 32 && count == 1)
        value = reinterpret_cast<unsigned long*>(data)[0];
    if (data) XFree(data);
    return value;
}

}  // namespace

// A drop coming in: who sends it, what it offers and what was fetched of it.
struct X11DragAndDrop::Incoming {
    Window source = 0;
    Window target = 0;         // the window the source names: this one, or one proxied to it
    std::vector<Atom> wanted;  // the formats taken, in the order fetched
    std::size_t next = 0;      // the one being fetched
    bool fetching = false;
    bool incremental = false;  // the source sends the data in parts
    Time time = CurrentTime;
    Clock::time_point deadline;
    std::vector<uint8_t> bytes;
    std::string uriList, text;
    bool ready = false;         // fetched (data) or refused (no data)
    CDropSource* data = nullptr;
    bool inFrame = false;       // the frame has seen the drag enter
    bool accepted = false;      // as last told to the source
    bool positionWaiting = false;
    bool dropWaiting = false;
    CPoint where;
};

// A drag of the window's offered to another application.
struct X11DragAndDrop::Outgoing {
    std::vector<Atom> types;
    std::string uriList, text;
    bool owner = false;  // of the drag selection
    Window target = 0;
    Window proxy = 0;  // where the target's messages go
    long version = 0;
    bool statusWaiting = false;
    bool moved = false;  // a position waits for the last one's answer
    bool accepted = false;
    bool finished = false;
    bool taken = false;
    int rootX = 0, rootY = 0;
    Time time = CurrentTime;
};

X11DragAndDrop::X11DragAndDrop(Display* display, Window window, CFrame& frame)
    : display_(display), window_(window), frame_(frame), atoms_(kAtomCount) {
    XInternAtoms(display_, const_cast<char**>(kAtomNames), kAtomCount, False, atoms_.data());
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) hostName_ = host;
    const long version = kVersion;
    XChangeProperty(display_, window_, atoms_[kAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A host's top-level may proxy its drops to this window; sources that follow the proxy
    // take it only when it names itself.
    const Window self = window_;
    XChangeProperty(display_, window_, atoms_[kProxy], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
}

X11DragAndDrop::~X11DragAndDrop() {
    if (in_ && in_->dropWaiting) send(in_->source, in_->source, in_->target, atoms_[kFinished], 0, None, 0, 0);
    resetIncoming();
    endOffer();
}

void X11DragAndDrop::send(Window to, Window about, Window self, Atom type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.display = display_;
    message.window = about;
    message.message_type = type;
    message.format = 32;
    message.data.l[0] = long(self);
    message.data.l[1] = l1;
    message.data.l[2] = l2;
    message.data.l[3] = l3;
    message.data.l[4] = l4;
    ErrorTrap trap(display_);  // the other application may be gone
    XSendEvent(display_, to, False, NoEventMask, &event);
    trap.release();
}

bool X11DragAndDrop::handle(const XEvent& event) {
    switch (event.type) {
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.format != 32) return false;
        const Atom type = message.message_type;
        // A source that found this window through a top-level's proxy names that top-level.
        if (message.window != window_ && !(type == atoms_[kEnter] ? proxiesHere(message.window)
                                                                    : in_ && message.window == in_->target))
            return false;
        if (type == atoms_[kEnter]) onEnter(message);
        else if (type == atoms_[kPosition]) onPosition(message);
        else if (type == atoms_[kLeave]) onLeave(message);
        else if (type == atoms_[kDrop]) onDrop(message);
        else if (type == atoms_[kStatus]) onStatus(message);
        else if (type == atoms_[kFinished]) onFinished(message);
        else return false;
        return true;
    }
    case SelectionNotify:
        if (event.xselection.selection != atoms_[kSelection]) return false;
        onSelectionNotify(event.xselection);
        return true;
    case SelectionRequest:
        if (event.xselectionrequest.selection != atoms_[kSelection]) return false;
        onSelectionRequest(event.xselectionrequest);
        return true;
    case SelectionClear:
        if (event.xselectionclear.selection != atoms_[kSelection]) return false;
        if (out_) out_->owner = false;
        return true;
    case PropertyNotify:
        if (event.xproperty.window != window_ || event.xproperty.atom != atoms_[kTransfer]) return false;
        onPropertyNotify(event.xproperty);
        return true;
    default:
        return false;
    }
}

// Whether a window hands its drops to this one: its proxy property names this window, which
// names itself as the protocol asks of a proxy.
bool X11DragAndDrop::proxiesHere(Window window) {
    if (!window || window == window_) return false;
    ErrorTrap trap(display_);  // the window may be gone
    const bool proxied = Window(readLong(display_, window, atoms_[kProxy], XA_WINDOW)) == window_ &&
                         Window(readLong(display_, window_, atoms_[kProxy], XA_WINDOW)) == window_;
    return trap.release() && proxied;
}

void X11DragAndDrop::idle() {
    if (in_ && in_->fetching && Clock::now() > in_->deadline) fetched(false);
}

// --- drops into the window ------------------------------------------------------------------------

void X11DragAndDrop::onEnter(const XClientMessageEvent& message) {
    if (in_) {
        // A source that never said goodbye: its drag is over, a drop it waits on refused.
        if (in_->inFrame) frame_.endDrag(in_->data);
        if (in_->dropWaiting) send(in_->source, in_->source, in_->target, atoms_[kFinished], 0, None, 0, 0);
        resetIncoming();
    }
    const long version = (message.data.l[1] >> 24) & 0xFF;
    if (version < kOldestVersion) return;
    in_ = std::make_unique<Incoming>();
    in_->source = Window(message.data.l[0]);
    in_->target = message.window;
    std::vector<Atom> offered;
    if (message.data.l[1] & 1) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* list = nullptr;
        ErrorTrap trap(display_);
        if (XGetWindowProperty(display_, in_->source, atoms_[kTypeList], 0, long(kMaxTypes), False, XA_ATOM, &type,
                               &format, &count, &after, &list) == Success &&
            type == XA_ATOM && format == 32)
            offered.assign(reinterpret_cast<Atom*>(list), reinterpret_cast<Atom*>(list) + count);
        if (list) XFree(list);
        trap.release();
    } else {
        for (int i = 2; i <= 4; ++i)
            if (message.data.l[i] != None) offered.push_back(Atom(message.data.l[i]));
    }
    auto offers = [&](AtomIndex index) { return std::find(offered.begin(), offered.end(), atoms_[index]) != offered.end(); };
    if (offers(kUriList)) in_->wanted.push_back(atoms_[kUriList]);
    if (offers(kUtf8)) in_->wanted.push_back(atoms_[kUtf8]);
    else if (offers(kPlainUtf8)) in_->wanted.push_back(atoms_[kPlainUtf8]);
    // Nothing the kit knows: refused without asking the source for anything.
    if (in_->wanted.empty()) in_->ready = true;
}

void X11DragAndDrop::onPosition(const XClientMessageEvent& message) {
    if (!in_ || Window(message.data.l[0]) != in_->source) return;
    const int rootX = int((message.data.l[2] >> 16) & 0xFFFF), rootY = int(message.data.l[2] & 0xFFFF);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, rootX, rootY, &x, &y, &child);
    in_->where = CPoint(x, y);
    if (message.data.l[3] != 0) in_->time = Time(message.data.l[3]);
    if (!in_->ready) {
        // The answer waits for the data: whether a view takes a drag depends on what it holds.
        in_->positionWaiting = true;
        if (!in_->fetching) requestNext();
        return;
    }
    deliver();
}

void X11DragAndDrop::onLeave(const XClientMessageEvent& message) {
    if (!in_ || Window(message.data.l[0]) != in_->source) return;
    if (in_->inFrame) {
        frame_.endDrag(in_->data);
        frame_.setCursor(kCursorDefault);
        frame_.updateNow();
    }
    resetIncoming();
}

void X11DragAndDrop::onDrop(const XClientMessageEvent& message) {
    if (!in_ || Window(message.data.l[0]) != in_->source) return;
    if (message.data.l[2] != 0) in_->time = Time(message.data.l[2]);
    if (!in_->ready) {
        in_->dropWaiting = true;
        if (!in_->fetching) requestNext();
        return;
    }
    finishDrop();
}

void X11DragAndDrop::requestNext() {
    Incoming& in = *in_;
    in.fetching = true;
    in.incremental = false;
    in.bytes.clear();
    in.deadline = Clock::now() + kAnswerTimeout;
    XDeleteProperty(display_, window_, atoms_[kTransfer]);
    XConvertSelection(display_, atoms_[kSelection], in.wanted[in.next], atoms_[kTransfer], window_, in.time);
    XFlush(display_);
}

void X11DragAndDrop::onSelectionNotify(const XSelectionEvent& event) {
    if (!in_ || !in_->fetching || event.requestor != window_ || event.target != in_->wanted[in_->next]) return;
    if (event.property == None) {
        fetched(false);
        return;
    }
    takeChunk(true);
}

void X11DragAndDrop::onPropertyNotify(const XPropertyEvent& event) {
    if (in_ && in_->fetching && in_->incremental && event.state == PropertyNewValue) takeChunk(false);
}

// Reads (and deletes, which asks an incremental source for its next part) the transfer property.
void X11DragAndDrop::takeChunk(bool first) {
    Incoming& in = *in_;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const long longs = long(kMaxDropBytes / 4) + 1;
    if (XGetWindowProperty(display_, window_, atoms_[kTransfer], 0, longs, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
        fetched(false);
        return;
    }
    const bool incremental = first && type == atoms_[kIncremental];
    const bool good =
        incremental || ((format == 8 || count == 0) && after == 0 &&
                                   in.uriList.size() + in.text.size() + in.bytes.size() + count <= kMaxDropBytes);
    if (good && !incremental) in.bytes.insert(in.bytes.end(), data, data + count);
    if (data) XFree(data);
    in.deadline = Clock::now() + kAnswerTimeout;
    if (!good) {
        fetched(false);
        return;
    }
    if (incremental) {
        in.incremental = true;
        return;
    }
    if (!in.incremental || count == 0) fetched(true);
}

void X11DragAndDrop::fetched(bool ok) {
    Incoming& in = *in_;
    in.fetching = false;
    if (ok) {
        std::string bytes(in.bytes.begin(), in.bytes.end());
        in.bytes.clear();
        (in.wanted[in.next] == atoms_[kUriList] ? in.uriList : in.text) = std::move(bytes);
        if (++in.next < in.wanted.size()) {
            requestNext();
            return;
        }
        // Texts end at their first NUL; the program lists of the kit's drags come first, as there.
        in.text.resize(std::min(in.text.size(), in.text.find('\0')));
        std::vector<std::string> paths;
        if (urilist::pathsFromUriList(in.uriList, hostName_, paths)) {
            auto* data = new CDropSource;
            if (!in.text.empty()) data->add(in.text.c_str(), int32_t(in.text.size() + 1), CDragContainer::kText);
            for (const std::string& path : paths) data->add(path.c_str(), int32_t(path.size() + 1), CDragContainer::kFile);
            if (data->getCount() > 0) in.data = data;
            else data->forget();
        }
    }
    in.ready = true;
    if (in.positionWaiting) {
        in.positionWaiting = false;
        deliver();
    }
    if (in_ && in_->dropWaiting) finishDrop();
}

// Tells the frame where the drag is and the source whether a view there takes it.
void X11DragAndDrop::deliver() {
    Incoming& in = *in_;
    in.accepted = false;
    if (in.data) {
        if (!in.inFrame) {
            // Views that take the drag change the cursor from this.
            frame_.setCursor(kCursorNotAllowed);
            in.inFrame = true;
        }
        frame_.dragTo(in.data, in.where);
        frame_.updateNow();
        in.accepted = frame_.getCurrentCursor() != kCursorNotAllowed;
    }
    // Bit 1: positions inside the window keep coming, since views under the pointer differ.
    send(in.source, in.source, in.target, atoms_[kStatus], in.accepted ? 3 : 2, 0, 0, in.accepted ? long(atoms_[kActionCopy]) : None);
}

void X11DragAndDrop::finishDrop() {
    Incoming& in = *in_;
    bool taken = false;
    if (in.data && in.accepted) {
        taken = frame_.dropAt(in.data, in.where);
    } else if (in.inFrame) {
        frame_.endDrag(in.data);
    }
    if (in.inFrame) frame_.setCursor(kCursorDefault);
    frame_.updateNow();
    // Dropped files are read, never taken away: a copy.
    send(in.source, in.source, in.target, atoms_[kFinished], taken ? 1 : 0, taken ? long(atoms_[kActionCopy]) : None, 0, 0);
    resetIncoming();
}

void X11DragAndDrop::resetIncoming() {
    if (in_ && in_->data) in_->data->forget();
    in_.reset();
}

// --- drags out ------------------------------------------------------------------------------------

// The window under the pointer that speaks the protocol: the top-level window or one of its
// children there, not this window; with the proxy its messages go to and its version.
Window X11DragAndDrop::targetAt(int rootX, int rootY, Window& proxy, int& version) {
    const Window root = DefaultRootWindow(display_);
    ErrorTrap trap(display_);  // windows come and go while the pointer moves
    Window window = 0, child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display_, root, root, rootX, rootY, &x, &y, &window)) return 0;
    for (int depth = 0; window && window != window_ && depth < 64; ++depth) {
        proxy = Window(readLong(display_, window, atoms_[kProxy], XA_WINDOW));
        if (proxy && Window(readLong(display_, proxy, atoms_[kProxy], XA_WINDOW)) != proxy) proxy = 0;
        version = int(readLong(display_, proxy ? proxy : window, atoms_[kAware], XA_ATOM));
        if (version >= kOldestVersion) {
            if (!proxy) proxy = window;
            return trap.release() ? window : 0;
        }
        child = 0;
        if (!XTranslateCoordinates(display_, root, window, rootX, rootY, &x, &y, &child)) break;
        window = child;
    }
    return 0;
}

void X11DragAndDrop::offerAt(CDragContainer* drag, int rootX, int rootY, Time time) {
    if (!out_) {
        out_ = std::make_unique<Outgoing>();
        Outgoing& out = *out_;
        std::vector<std::string> paths;
        for (int32_t i = 0; drag && i < drag->getCount(); ++i) {
            int32_t size = 0, type = CDragContainer::kError;
            const auto* bytes = static_cast<const char*>(drag->getItem(i, size, type));
            if (!bytes || size <= 0) continue;
            std::string item(bytes, std::size_t(size));
            item.resize(std::min(item.size(), item.find('\0')));
            if (type == CDragContainer::kFile && !item.empty()) {
                paths.push_back(item);
            } else if (type == CDragContainer::kText || type == CDragContainer::kUnicodeText) {
                if (!out.text.empty()) out.text += '\n';
                out.text += item;
            }
        }
        out.uriList = urilist::fileUriList(paths);
        if (!out.uriList.empty()) out.types.push_back(atoms_[kUriList]);
        if (!out.text.empty()) {
            out.types.push_back(atoms_[kUtf8]);
            out.types.push_back(atoms_[kPlainUtf8]);
        }
        if (out.types.empty()) return;
        XSetSelectionOwner(display_, atoms_[kSelection], window_, time);
        out.owner = XGetSelectionOwner(display_, atoms_[kSelection]) == window_;
        XChangeProperty(display_, window_, atoms_[kTypeList], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(out.types.data()), int(out.types.size()));
    }
    Outgoing& out = *out_;
    if (!out.owner) return;
    out.rootX = rootX;
    out.rootY = rootY;
    out.time = time;
    Window proxy = 0;
    int version = 0;
    const Window target = targetAt(rootX, rootY, proxy, version);
    if (target != out.target) {
        leaveTarget();
        if (target) {
            out.target = target;
            out.proxy = proxy;
            out.version = std::min<long>(version, kVersion);
            const long moreTypes = out.types.size() > 3 ? 1 : 0;
            auto type = [&](std::size_t i) { return i < out.types.size() ? long(out.types[i]) : None; };
            send(out.proxy, out.target, window_, atoms_[kEnter], (out.version << 24) | moreTypes, type(0), type(1), type(2));
        }
    }
    if (!out.target) return;
    if (out.statusWaiting) out.moved = true;
    else sendPosition();
}

void X11DragAndDrop::sendPosition() {
    Outgoing& out = *out_;
    send(out.proxy, out.target, window_, atoms_[kPosition], 0, (long(out.rootX & 0xFFFF) << 16) | (out.rootY & 0xFFFF),
         long(out.time), long(atoms_[kActionCopy]));
    out.statusWaiting = true;
    out.moved = false;
}

void X11DragAndDrop::leaveTarget() {
    if (!out_ || !out_->target) return;
    send(out_->proxy, out_->target, window_, atoms_[kLeave], 0, 0, 0, 0);
    out_->target = out_->proxy = 0;
    out_->statusWaiting = out_->moved = out_->accepted = false;
}

void X11DragAndDrop::withdraw() { leaveTarget(); }

void X11DragAndDrop::onStatus(const XClientMessageEvent& message) {
    if (!out_ || !out_->target || Window(message.data.l[0]) != out_->target) return;
    out_->accepted = (message.data.l[1] & 1) != 0;
    out_->statusWaiting = false;
    if (out_->moved) sendPosition();
}

void X11DragAndDrop::onFinished(const XClientMessageEvent& message) {
    if (!out_ || !out_->target || Window(message.data.l[0]) != out_->target) return;
    out_->finished = true;
    // Before version 5 a finished drop tells nothing more: it was taken as the status said.
    out_->taken = out_->version >= 5 ? (message.data.l[1] & 1) != 0 : out_->accepted;
}

bool X11DragAndDrop::waitFor(const std::function<bool()>& done, const std::function<void(XEvent&)>& other) {
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (XPending(display_) == 0) {
            poll(&descriptor, 1, int(std::min<long long>(left, 50)));
            continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (!handle(event) && other) other(event);
    }
    return true;
}

bool X11DragAndDrop::drop(Time time, const std::function<void(XEvent&)>& other) {
    if (!out_ || !out_->target) return false;
    Outgoing& out = *out_;
    // The answer to the last position decides.
    if (out.statusWaiting) {
        out.moved = false;
        waitFor([&] { return !out.statusWaiting; }, other);
    }
    if (!out.accepted) {
        leaveTarget();
        return false;
    }
    out.finished = false;
    send(out.proxy, out.target, window_, atoms_[kDrop], 0, long(time), 0, 0);
    // The target reads the data now (served from the events while waiting).
    if (!waitFor([&] { return out.finished; }, other)) return false;
    out.target = out.proxy = 0;  // done with it: no leave
    return out.taken;
}

void X11DragAndDrop::endOffer() {
    if (!out_) return;
    leaveTarget();
    if (out_->owner && XGetSelectionOwner(display_, atoms_[kSelection]) == window_)
        XSetSelectionOwner(display_, atoms_[kSelection], None, out_->time);
    XDeleteProperty(display_, window_, atoms_[kTypeList]);
    XFlush(display_);
    out_.reset();
}

void X11DragAndDrop::onSelectionRequest(const XSelectionRequestEvent& request) {
    XEvent event{};
    XSelectionEvent& reply = event.xselection;
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Clients of old conventions name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;
    ErrorTrap trap(display_);  // the requestor may be gone
    if (out_ && request.owner == window_) {
        const std::string* data = nullptr;
        if (request.target == atoms_[kUriList] && !out_->uriList.empty()) data = &out_->uriList;
        else if ((request.target == atoms_[kUtf8] || request.target == atoms_[kPlainUtf8]) && !out_->text.empty())
            data = &out_->text;
        // Larger blocks than one request carries are refused rather than sent in parts.
        long maxBytes = long(XExtendedMaxRequestSize(display_));
        if (maxBytes == 0) maxBytes = long(XMaxRequestSize(display_));
        maxBytes = maxBytes * 4 - 1024;
        if (request.target == atoms_[kTargets]) {
            std::vector<Atom> targets = out_->types;
            targets.push_back(atoms_[kTargets]);
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets.data()), int(targets.size()));
            reply.property = property;
        } else if (data && long(data->size()) <= maxBytes) {
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
            reply.property = property;
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &event);
    trap.release();
}

}  // namespace VSTGUI
