/*
 * Serves and reads the X11 clipboard over private connections. Publishing hands content from the
 * calling thread to one background thread through a mutex-guarded request slot and a wake pipe,
 * then waits for the result. That thread encodes the content into targets, takes the selection,
 * and answers requests from its event loop, sending large data in parts as the requestor deletes
 * the property. A reader opens its own connection, asks the current owner to write into a property
 * of a hidden window, and checks type, format and size before accepting it. Both sides learn of a
 * lost server through a thread-local flag, which has to be tested after Xlib calls.
 */
#include "framework/posix/X11Selection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "framework/clipboard/ClipboardData.h"
#include "framework/posix/ClipboardTargets.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// For the per-connection error hook (XESetWireToError); last, since it defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace x11selection {

namespace {

using Clock = std::chrono::steady_clock;

// Transfers that stall this long are given up.
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);
// An incremental transfer from another program may take this long in all.
constexpr auto kIncrementalLimit = std::chrono::seconds(10);
// Largest part of an incremental transfer this process sends.
constexpr long kChunkSize = 256 * 1024;
// Counted in 32-bit units, one per atom. A longer list leaves unread bytes behind, and
// Reader::targets then rejects it whole instead of cutting it.
constexpr unsigned long kMaxTargets = 1024;

// Errors and a lost server are caught per connection; each connection is used by one thread.
thread_local int tErrors = 0;
// Belongs to the thread, not to one connection, so openConnection clears what an earlier
// connection may have left set.
thread_local bool tBroken = false;

Bool countError(Display*, XErrorEvent*, xError*) {
    ++tErrors;
    return False;  // handled: the process-wide error handler never sees it
}

// Stands in for Xlib's default exit handler, which would end the process when the connection is
// lost. Xlib returns to its caller instead, so results after that point mean nothing until the
// flag has been checked.
void markBroken(Display*, void*) { tBroken = true; }

Display* openConnection() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    // Xlib keeps one hook per error code, so the whole range from 1 to 255 is covered, including
    // codes that extensions get at run time.
    for (int code = 1; code < 256; ++code) XESetWireToError(display, code, countError);
    XSetIOErrorExitHandler(display, markBroken, nullptr);
    tBroken = false;
    return display;
}

// The next event, waiting until the deadline; false at the deadline or with the server gone.
bool nextEvent(Display* display, Clock::time_point deadline, XEvent& event) {
    for (;;) {
        if (tBroken) return false;
        // Checked before poll, because events Xlib has already read into its queue no longer make
        // the socket readable. XPending may itself discover the lost server, hence the second test
        // of the flag.
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        if (tBroken) return false;
        // Recomputed on each pass, so a signal or an incomplete event does not extend the wait:
        // interrupted after 300 ms of 1000, it goes on for at most 700.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(left)) > 0 && (descriptor.revents & (POLLHUP | POLLERR))) {
            tBroken = true;
            return false;
        }
    }
}

// The window is never mapped. The property mask matters: without it neither serverTime nor
// receiveIncrementally would get the PropertyNotify events they wait for.
Window makeHiddenWindow(Display* display) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    return window;
}

// The owner side: a thread with its own connection and a hidden window that holds the
// selection for this process and answers requests for it.
class Owner {
public:
    static Owner& instance() {
        static Owner owner;
        return owner;
    }
    // Library unload: the thread ends, its window and connection go.
    ~Owner() { stop(); }

    // UI thread.
    Published publish(std::shared_ptr<const ClipboardData> content) {
        // There is a single request slot and a single answer, so a second publisher has to wait
        // until the first has finished.
        std::lock_guard<std::mutex> publishing(publishMutex_);
        if (!start()) return Published::noServer;
        std::unique_lock<std::mutex> lock(mutex_);
        request_ = std::move(content);
        requested_ = true;
        answered_ = false;
        // Released before waking, so the owner thread can take the request without first blocking
        // on this mutex.
        lock.unlock();
        wake();
        lock.lock();
        // Twice the answer timeout, 2000 ms, since serverTime alone may use 1000 ms before the
        // selection is even claimed. Testing ended_ as well spares the full wait when the thread
        // dies.
        changed_.wait_for(lock, std::chrono::milliseconds(2 * kAnswerTimeoutMs),
                          [this] { return answered_ || ended_.load(); });
        // Withdraws a request the thread has not picked up before the wait ran out; takeRequest
        // skips it once this is false.
        requested_ = false;
        return answered_ && result_ ? Published::taken : Published::refused;
    }

    // Any thread; 0 while no thread serves.
    Window window() const { return window_.load(); }

private:
    // Targets that come from the same format share one encoded block.
    struct Offer {
        Atom target;
        std::shared_ptr<const std::vector<uint8_t>> data;
    };
    // An incremental transfer to a requestor: a part each time it deletes the property.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        // Shared ownership keeps the bytes alive when new content replaces the offers in the
        // middle of a transfer.
        std::shared_ptr<const std::vector<uint8_t>> data;
        // Bytes already sent; equal to the data size when only the closing empty part remains.
        std::size_t offset;
        Clock::time_point lastStep;
    };

    Owner() = default;

    // Caller holds publishMutex_. Starts the thread when none runs; false without a server.
    bool start() {
        if (thread_.joinable() && !ended_.load()) return true;
        // A thread that ended, for instance after losing the server, is still joinable, and
        // assigning a new std::thread over it would terminate the process.
        if (thread_.joinable()) thread_.join();
        // The pipe outlives restarts of the thread. It must be non-blocking: the drain loop in
        // run() ends when a read finds nothing, and wake() must not hang on a full pipe.
        if (wake_[0] < 0 && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        // Both flags are reset before the thread exists; done later, this could wipe out what
        // run() has just reported.
        ended_ = false;
        ready_ = false;
        startedIn_ = ::getpid();
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_ || ended_.load(); });
        return !ended_.load();
    }

    void stop() {
        if (!thread_.joinable()) return;
        // A child forked from this process has a copy of the object but not the thread.
        if (::getpid() != startedIn_) {
            // Destroying a joinable std::thread ends the process, and there is no thread here to
            // join, so the handle is merely let go.
            thread_.detach();
            return;
        }
        // Set before the wake, so the loop finds it when poll returns.
        stopping_ = true;
        wake();
        thread_.join();
        // Closed only after the join, when the thread can no longer poll or read the pipe.
        for (int& descriptor : wake_)
            if (descriptor >= 0) ::close(descriptor), descriptor = -1;
    }

    void wake() {
        if (wake_[1] < 0) return;
        const char byte = 1;
        const ssize_t written = ::write(wake_[1], &byte, 1);
        (void)written;  // a full pipe already wakes the thread
    }

    // The owner thread.
    void run() {
        display_ = openConnection();
        if (display_) {
            window_ = makeHiddenWindow(display_);
            clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
            targets_ = XInternAtom(display_, "TARGETS", False);
            timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
            incremental_ = XInternAtom(display_, "INCR", False);
            clock_ = XInternAtom(display_, "ZARVO_CLOCK", False);
            XFlush(display_);
        }
        {
            // Changed under the mutex so that start(), which waits on these flags, cannot miss the
            // notification between its test and its sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = display_ != nullptr;
            if (!display_) ended_ = true;
        }
        changed_.notify_all();
        // Without a server the thread ends at once; the next publish joins it and tries again.
        if (!display_) return;
        while (!stopping_.load() && !tBroken) {
            takeRequest();
            XEvent event;
            // Emptied before polling, because the round trips in takeRequest may have left events
            // in Xlib's queue where poll cannot see them.
            while (!tBroken && XPending(display_) > 0) {
                XNextEvent(display_, &event);
                handle(event);
            }
            dropStalledTransfers();
            // Sleeps until the server or wake() has something, but no longer than 500 ms, so
            // stalled transfers are dropped even when nothing else happens.
            pollfd descriptors[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(descriptors, 2, 500);
            if (descriptors[0].revents & (POLLHUP | POLLERR)) tBroken = true;
            char drain[64];
            // Drained before the loop returns to takeRequest. A request stored after that check
            // leaves its byte in the pipe, so the next poll returns immediately and the request is
            // not left waiting.
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (!tBroken) XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
        display_ = nullptr;
        // From here on ownedHere() no longer matches this window.
        window_ = 0;
        std::lock_guard<std::mutex> lock(mutex_);
        // Set last, after the connection is closed, because start() takes it as leave to join this
        // thread and begin another.
        ended_ = true;
        changed_.notify_all();
    }

    // The mutex is held only to take the request and to store the answer, not during acquire,
    // which can wait on the server for a second.
    void takeRequest() {
        std::shared_ptr<const ClipboardData> content;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!requested_ || answered_) return;
            content = request_;
            request_.reset();
        }
        const bool ok = acquire(std::move(content));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = ok;
            answered_ = true;
        }
        changed_.notify_all();
    }

    // The server's time now: the stamp of a change to a property of our window.
    Time serverTime() {
        // Appending zero bytes leaves the property as it is, yet the server still reports a change
        // with its timestamp. Selection ownership should carry such a time, not CurrentTime.
        XChangeProperty(display_, window_, clock_, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
        XFlush(display_);
        const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
        XEvent event;
        while (nextEvent(display_, deadline, event)) {
            if (event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == clock_)
                return event.xproperty.time;
            // Requests that arrive while waiting for the stamp are answered here; nobody would see
            // them again otherwise.
            handle(event);
        }
        return CurrentTime;
    }

    bool acquire(std::shared_ptr<const ClipboardData> content) {
        const Time now = serverTime();
        if (!content) {
            // Owner None empties the selection, whichever program held it.
            XSetSelectionOwner(display_, clipboard_, None, now);
            content_.reset();
            offers_.clear();
            // The round trip brings a lost connection to light before success is reported.
            XSync(display_, False);
            return !tBroken;
        }
        std::vector<Offer> offers;
        for (std::size_t i = 0; i < content->count(); ++i) {
            const std::string& format = content->formatAt(i);
            const std::vector<uint8_t>* block = content->find(format);
            // Encoded once, up front, so that answering a request later only copies bytes.
            auto data = std::make_shared<std::vector<uint8_t>>();
            // A format that cannot be encoded is left out; the others are still offered.
            if (!block || !cliptargets::encode(format, *block, *data)) continue;
            for (const std::string& name : cliptargets::targetsFor(format, false)) {
                const Atom target = XInternAtom(display_, name.c_str(), False);
                const bool known = std::any_of(offers.begin(), offers.end(),
                                               [target](const Offer& offer) { return offer.target == target; });
                // The first format to claim a target keeps it. TARGETS and TIMESTAMP are excluded
                // because serve() answers them itself.
                if (target != None && target != targets_ && target != timestamp_ && !known)
                    offers.push_back({target, data});
            }
        }
        XSetSelectionOwner(display_, clipboard_, window_, now);
        // XSetSelectionOwner reports no result, and the server ignores a claim with an outdated
        // time, so the owner is asked for. The previous content stays in place until this
        // succeeds.
        if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
        content_ = std::move(content);
        offers_ = std::move(offers);
        acquiredAt_ = now;
        return true;
    }

    void handle(const XEvent& event) {
        switch (event.type) {
        case SelectionRequest: answer(event.xselectionrequest); break;
        case SelectionClear:
            if (event.xselectionclear.window == window_ && event.xselectionclear.selection == clipboard_) {
                content_.reset();
                offers_.clear();
            }
            break;
        case PropertyNotify:
            // A deletion is the requestor's signal for the next part. These events arrive because
            // serve() selected them on the requestor's window.
            if (event.xproperty.state == PropertyDelete) stepTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        default: break;
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None means refusal. A reply goes out in either case, so the requestor does not have to
        // wait for its timeout.
        reply.xselection.property = None;
        // Obsolete clients name no property: the target's name serves as one.
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == clipboard_ && request.owner == window_ && content_ && serve(request, property))
            reply.xselection.property = property;
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // Writes the answer into the requestor's property; true only when something was written, which
    // lets answer() name the property in its reply.
    bool serve(const XSelectionRequestEvent& request, Atom property) {
        if (request.target == targets_) {
            std::vector<Atom> list = {targets_, timestamp_};
            for (const Offer& offer : offers_) list.push_back(offer.target);
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            return true;
        }
        if (request.target == timestamp_) {
            // Xlib takes format 32 data as an array of long, even where long has 64 bits, so a
            // 32-bit variable would not do.
            const long stamp = static_cast<long>(acquiredAt_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&stamp), 1);
            return true;
        }
        auto offer = std::find_if(offers_.begin(), offers_.end(),
                                  [&](const Offer& candidate) { return candidate.target == request.target; });
        if (offer == offers_.end()) return false;
        const std::vector<uint8_t>& data = *offer->data;
        if (static_cast<long>(data.size()) <= chunkSize()) {
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace, data.data(),
                            static_cast<int>(data.size()));
            return true;
        }
        // Too large for one request: the requestor deletes the property for each next part.
        XSelectInput(display_, request.requestor, PropertyChangeMask);
        // The INCR property carries only the total size. Deletions were selected just before, so
        // the one that asks for the first part cannot be missed.
        const long size = static_cast<long>(data.size());
        XChangeProperty(display_, request.requestor, property, incremental_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({request.requestor, property, request.target, offer->data, 0, Clock::now()});
        return true;
    }

    // The server's limit is in 4-byte units, and 1024 bytes are left for the request itself. With
    // a limit of 65535 units the result is 262140 - 1024 = 261116 bytes; with a much larger one
    // kChunkSize, 262144, applies.
    long chunkSize() const {
        long units = XExtendedMaxRequestSize(display_);
        if (units == 0) units = XMaxRequestSize(display_);
        return std::min(kChunkSize, units * 4 - 1024);
    }

    // Sends one part per deletion. With parts of 262144 bytes, 600000 bytes go out as 262144,
    // 262144, 75712 and then an empty part.
    void stepTransfer(Window requestor, Atom property) {
        auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& candidate) {
            return candidate.requestor == requestor && candidate.property == property;
        });
        // Deletions of properties that belong to no transfer end up here too and are ignored.
        if (transfer == transfers_.end()) return;
        const std::size_t left = transfer->data->size() - transfer->offset;
        const std::size_t part = std::min(left, static_cast<std::size_t>(chunkSize()));
        // The last part is empty: it tells the requestor the transfer is complete.
        XChangeProperty(display_, requestor, property, transfer->type, 8, PropModeReplace,
                        transfer->data->data() + transfer->offset, static_cast<int>(part));
        transfer->offset += part;
        transfer->lastStep = Clock::now();
        if (part == 0) endTransfer(transfer);
        XFlush(display_);
    }

    void endTransfer(std::vector<Transfer>::iterator transfer) {
        // Copied first, since the erase invalidates the iterator.
        const Window requestor = transfer->requestor;
        transfers_.erase(transfer);
        const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                      [requestor](const Transfer& other) { return other.requestor == requestor; });
        // The event mask covers the whole window, so it is cleared only when no other transfer to
        // the same requestor still depends on it.
        if (!more) XSelectInput(display_, requestor, NoEventMask);
    }

    void dropStalledTransfers() {
        // Runs backwards because endTransfer erases the element, which shifts only those already
        // visited.
        for (std::size_t i = transfers_.size(); i-- > 0;)
            if (Clock::now() - transfers_[i].lastStep > kTransferIdleLimit)
                endTransfer(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::mutex publishMutex_;
    // Guards the request slot, its answer and ready_; changed_ is waited on with it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const ClipboardData> request_;
    bool requested_ = false;
    bool answered_ = false;
    bool result_ = false;
    bool ready_ = false;
    std::atomic<bool> ended_{false};
    std::atomic<bool> stopping_{false};
    // Read end, which the owner thread polls, then write end, used by wake().
    int wake_[2] = {-1, -1};
    std::thread thread_;
    pid_t startedIn_ = 0;
    // Atomic because readers on other threads compare it in ownedHere().
    std::atomic<Window> window_{0};

    // The owner thread's own.
    Display* display_ = nullptr;
    Atom clipboard_ = None, targets_ = None, timestamp_ = None, incremental_ = None, clock_ = None;
    std::shared_ptr<const ClipboardData> content_;
    std::vector<Offer> offers_;
    std::vector<Transfer> transfers_;
    // The time of the successful claim, handed out for the TIMESTAMP target.
    Time acquiredAt_ = CurrentTime;
};

}  // namespace

Published publish(std::shared_ptr<const ClipboardData> content) {
    return Owner::instance().publish(std::move(content));
}

Reader::Reader() {
    Display* display = openConnection();
    if (!display) return;
    display_ = display;
    window_ = makeHiddenWindow(display);
    owner_ = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    // After a lost connection the returned owner is meaningless, so it counts as nobody.
    if (tBroken) owner_ = None;
}

Reader::~Reader() {
    if (!display_) return;
    if (!tBroken) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

// Window ids are unique within a server, so equality is enough. The None test is needed because
// window() is also 0 while no thread serves.
bool Reader::ownedHere() const { return owner_ != None && owner_ == Owner::instance().window(); }

unsigned long Reader::convert(unsigned long target) {
    if (!display_ || owner_ == None) return None;
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom property = XInternAtom(display_, "ZARVO_SELECTION", False);
    // Removes what an earlier answer left behind, so old data cannot be taken for the new answer.
    XDeleteProperty(display_, window_, property);
    XConvertSelection(display_, clipboard, target, property, window_, CurrentTime);
    XFlush(display_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    XEvent event;
    while (nextEvent(display_, deadline, event)) {
        // Skips property changes and late answers to an earlier question about another target. The
        // deadline stays the same however many events are skipped.
        if (event.type != SelectionNotify || event.xselection.requestor != window_ ||
            event.xselection.selection != clipboard || event.xselection.target != target)
            continue;
        return event.xselection.property == property ? property : None;
    }
    return None;
}

namespace {

// A property of the reader's window as read (up to a number of 32-bit units), freed after use.
struct Property {
    Property(Display* display, Window window, Atom name, unsigned long units, bool remove) {
        // Accepts any type and leaves the check to the caller. The server honours the removal only
        // when the read reached the end of the property, that is, when after is 0.
        ok = XGetWindowProperty(display, window, name, 0, static_cast<long>(units), remove ? True : False,
                                AnyPropertyType, &type, &format, &count, &after, &bytes) == Success;
    }
    ~Property() {
        if (bytes) XFree(bytes);
    }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    bool ok = false;
    Atom type = None;
    int format = 0;
    // count is in items of the given format, after in bytes still unread.
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
};

bool isTextTarget(const std::string& target) {
    const std::vector<std::string> text = cliptargets::targetsFor("TEXT", true);
    return std::find(text.begin(), text.end(), target) != text.end();
}

}  // namespace

bool Reader::targets(std::vector<std::string>& names) {
    names.clear();
    if (!display_) return false;
    const Atom targetsAtom = XInternAtom(display_, "TARGETS", False);
    const Atom property = convert(targetsAtom);
    if (property == None) return false;
    std::vector<Atom> atoms;
    {
        const Property list(display_, window_, property, kMaxTargets, true);
        // Some owners label the list with type TARGETS instead of ATOM, so both are accepted.
        if (!list.ok || list.format != 32 || (list.type != XA_ATOM && list.type != targetsAtom) || list.after != 0)
            return false;
        const Atom* first = reinterpret_cast<const Atom*>(list.bytes);
        // Copied out so the property can be freed before the name lookups, each of which may be a
        // round trip.
        if (first) atoms.assign(first, first + list.count);
    }
    for (Atom atom : atoms) {
        // An atom the server does not know (garbage) has no name and is left out.
        const int errors = tErrors;
        char* name = atom != None ? XGetAtomName(display_, atom) : nullptr;
        // countError raises the counter when the lookup fails, so an unchanged count confirms the
        // name.
        if (name && tErrors == errors) names.emplace_back(name);
        if (name) XFree(name);
    }
    return !tBroken;
}

bool Reader::fetch(const std::string& target, std::vector<uint8_t>& data) {
    data.clear();
    if (!display_ || target.empty()) return false;
    const Atom targetAtom = XInternAtom(display_, target.c_str(), False);
    const Atom property = convert(targetAtom);
    if (property == None) return false;
    bool ok = false;
    {
        // One unit beyond the limit, so oversized data is noticed: a limit of 100 bytes would read
        // 26 units, 104 bytes. The property is not removed here, since for INCR the deletion
        // starts the transfer.
        const Property answer(display_, window_, property, cliptargets::kMaxBlockSize / 4 + 1, false);
        const bool incremental = answer.type == XInternAtom(display_, "INCR", False);
        if (answer.ok && incremental && answer.format == 32 && answer.count == 1) {
            const unsigned long announced = static_cast<unsigned long>(*reinterpret_cast<long*>(answer.bytes));
            // Too large an announcement is turned down before any part is requested.
            ok = announced <= cliptargets::kMaxBlockSize && receiveIncrementally(data);
        } else if (answer.ok) {
            bool typeFits = answer.type == targetAtom;
            // An owner may answer a text request in another text type; the type's name then
            // decides.
            if (!typeFits && isTextTarget(target) && answer.type != None) {
                char* typeName = XGetAtomName(display_, answer.type);
                typeFits = typeName && isTextTarget(typeName);
                if (typeName) XFree(typeName);
            }
            ok = typeFits && answer.format == 8 && answer.after == 0 && answer.count <= cliptargets::kMaxBlockSize;
            if (ok && answer.bytes) data.assign(answer.bytes, answer.bytes + answer.count);
        }
    }
    // Done after failures too, so no answer stays on the window.
    XDeleteProperty(display_, window_, property);
    XFlush(display_);
    if (!ok || tBroken) data.clear();
    return ok && !tBroken;
}

bool Reader::receiveIncrementally(std::vector<uint8_t>& data) {
    const Atom property = XInternAtom(display_, "ZARVO_SELECTION", False);
    XDeleteProperty(display_, window_, property);  // asks the owner for the first part
    XFlush(display_);
    const auto end = Clock::now() + kIncrementalLimit;
    for (;;) {
        // Each wait gets 1000 ms, but never past the overall end: 9.6 seconds into the transfer,
        // only 400 ms remain.
        const auto deadline = std::min(end, Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs));
        XEvent event;
        if (!nextEvent(display_, deadline, event)) return false;
        if (event.type != PropertyNotify || event.xproperty.window != window_ || event.xproperty.atom != property ||
            event.xproperty.state != PropertyNewValue)
            continue;
        // Deleting the part asks for the next one.
        const Property part(display_, window_, property, (cliptargets::kMaxBlockSize - data.size()) / 4 + 1, true);
        const bool fits = part.ok && (part.count == 0 || part.format == 8) && part.after == 0 &&
                          data.size() + part.count <= cliptargets::kMaxBlockSize;
        if (!fits) return false;
        // An empty part is the owner's sign that everything has been sent.
        if (part.count == 0) return true;
        data.insert(data.end(), part.bytes, part.bytes + part.count);
    }
}

}  // namespace x11selection
