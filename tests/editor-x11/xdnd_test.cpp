// Drag and drop between the editor's window and other applications, through the freedesktop
// protocol (XDND): a peer application on a connection of its own drops file lists and program
// texts on the window as a file manager would, and takes programs dragged out of the window.
#include <unistd.h>

#include "EditorWindow.h"

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "editor/browser/CProgramTable.h"
#include "framework/clipboard/UriList.h"
#include "tests/framework/RequireTools.h"

namespace {

using namespace VSTGUI;
using Clock = std::chrono::steady_clock;
// Zero as a long: an empty slot in a message's data, and the property of a selection request that
// was refused.
constexpr long kNone = 0L;

// Another application: a window on its own connection that plays the source of a drop (it
// offers blocks by type name) or the target of a drag (it takes the file list dropped on it).
class Peer {
public:
    // The window is not mapped here. As a source it needs to exist only to own the selection and
    // name the sender; beAware maps it for the target's role.
    Peer() : display(XOpenDisplay(nullptr)) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0xFFFFFF);
        XSelectInput(display, window, PropertyChangeMask);
        XSync(display, False);
    }
    ~Peer() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    // The name is copied before Xlib's string is freed. An atom without a name gives an empty
    // string.
    std::string nameOf(Atom a) {
        char* name = XGetAtomName(display, a);
        std::string text = name ? name : "";
        if (name) XFree(name);
        return text;
    }

    // --- the source of a drop ----------------------------------------------------------------
    void enter(Window target) {
        // The selection is owned and the type list written before XdndEnter goes out, because the
        // target may ask for either as soon as it reads the message.
        XSetSelectionOwner(display, atom("XdndSelection"), window, CurrentTime);
        std::vector<Atom> types;
        for (const auto& [name, data] : offered) types.push_back(atom(name.c_str()));
        // Xlib takes properties of format 32 as arrays of long, whatever a long's size, and an
        // Atom is as wide, so the vector's memory is passed as it is.
        XChangeProperty(display, window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
        auto type = [&](std::size_t i) { return i < types.size() ? long(types[i]) : kNone; };
        // The top byte is the protocol version, 5. Bit 0 tells the target that more than three
        // types are offered and that XdndTypeList holds them. Up to three travel in the message
        // itself, in the map's alphabetical order, with kNone in slots left over.
        sendVia(target, "XdndEnter", (5L << 24) | (types.size() > 3 ? 1 : 0), type(0), type(1), type(2));
    }
    void position(Window target, CPoint root) {
        // The point is in screen coordinates, x in the upper 16 bits and y in the lower: (1100,
        // 88) becomes 1100 * 65536 + 88 = 72089688. Each position gets a later time than the
        // message before.
        sendVia(target, "XdndPosition", 0, (long(root.x) << 16) | long(root.y), time_ += 10,
                long(atom("XdndActionCopy")));
    }
    void leave(Window target) { sendVia(target, "XdndLeave", 0, 0, 0, 0); }
    // A drop carries its time in the second slot, where a position carries it in the third. The
    // target passes it on when it asks for the selection.
    void drop(Window target) { sendVia(target, "XdndDrop", 0, time_ += 10, 0, 0); }
    // The top-level window under a point of the screen that takes drops: its XdndAware, or
    // that of the window its XdndProxy names (a toolkit's source looks no deeper).
    Window topLevelTargetAt(CPoint root) {
        Window parent = 0, under = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, DefaultRootWindow(display), &parent, &parent, &children, &count);
        // XQueryTree lists children from bottom to top, so the search runs backwards and stops at
        // the uppermost mapped window holding the point. The peer's own window is passed over.
        for (unsigned int i = count; i-- > 0 && !under;) {
            XWindowAttributes a{};
            if (children[i] != window && XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                root.x >= a.x && root.x < a.x + a.width && root.y >= a.y && root.y < a.y + a.height)
                under = children[i];
        }
        if (children) XFree(children);
        if (!under) return 0;
        const Window proxy = Window(readLong(under, "XdndProxy", XA_WINDOW));
        // The awareness is read from the proxy if there is one, but the top-level itself is
        // returned, as messages have to name it. The result is 0 without a window there or with a
        // version below 3.
        return readLong(proxy ? proxy : under, "XdndAware", XA_ATOM) >= 3 ? under : 0;
    }
    unsigned long readLong(Window of, const char* property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char* data = nullptr;
        // Asks for a single item and returns 0 unless the property exists with this type, format
        // 32 and one value. Xlib hands such items over as unsigned long, and may hand over data
        // even when the checks fail, so it is freed separately.
        if (XGetWindowProperty(display, of, atom(property), 0, 1, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            actual == type && format == 32 && count == 1)
            value = reinterpret_cast<unsigned long*>(data)[0];
        if (data) XFree(data);
        return value;
    }

    // --- the target of a drag -----------------------------------------------------------------
    void beAware(int x, int y) {
        // A long, not an int, because Xlib reads an item of format 32 from memory as a long.
        const long version = 5;
        XChangeProperty(display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMoveWindow(display, window, x, y);
        XMapRaised(display, window);
        XSync(display, False);
    }

    // Takes what came in since the last call.
    void pump() {
        // Handles what has arrived and returns without blocking. The peer answers selection
        // requests, sends further parts and replies to messages nowhere else, so a test that waits
        // for the editor has to keep calling this.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) serve(event.xselectionrequest);
            else if (event.type == PropertyNotify) sendNextPart(event.xproperty);
            else if (event.type == SelectionNotify) takeDropped(event.xselection);
            else if (event.type == ClientMessage) onMessage(event.xclient);
        }
    }

    Display* display;
    Window window = 0;
    // as source
    std::map<std::string, std::string> offered;  // type name -> bytes
    // When false, a request is still noted in requested but gets no reply, not even a refusal.
    bool answers = true;
    std::size_t partSize = 0;  // above 0: blocks go in parts of this size (INCR)
    // Type names in the order they were asked for, repeats included.
    std::vector<std::string> requested;
    std::vector<std::pair<bool, std::string>> statuses;  // accepted, action
    std::vector<Window> answeredFor;                       // the target each status names
    int finished = -1;                                     // -1 not yet, else accepted
    // as target
    std::vector<std::string> enteredTypes;
    int positions = 0;
    // Atomic because the drag test sets it on one thread through pump and polls it on another. It
    // is set after received is filled, so whoever sees true may read the text.
    std::atomic<bool> droppedOn{false};
    std::string received;  // the dropped uri-list
    bool left = false;

    // A message sent to one window that names another.
    void send(Window to, const char* type, long l1, long l2, long l3, long l4, Window about = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        // The receiver and the window named in the event can differ, which is how a message
        // reaches a proxy. The first slot always holds this peer's window, so the receiver knows
        // where to reply.
        event.xclient.window = about ? about : to;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        // With an empty event mask the server delivers to the client that created the window, so
        // the receiver need not have selected anything.
        XSendEvent(display, to, False, NoEventMask, &event);
        XFlush(display);
    }

private:
    // Sends to the proxy the target names (the target without one) and names the target, as
    // sources that follow the protocol do.
    void sendVia(Window target, const char* type, long l1, long l2, long l3, long l4) {
        // The proxy is looked up again for each message. If a parent names its child as proxy, the
        // message goes to the child and names the parent.
        const Window proxy = Window(readLong(target, "XdndProxy", XA_WINDOW));
        send(proxy ? proxy : target, type, l1, l2, l3, l4, target);
    }
    void serve(const XSelectionRequestEvent& request) {
        // Noted before the check on answers, so tests also see requests that stay unanswered.
        requested.push_back(nameOf(request.target));
        if (!answers) return;
        // The event starts zeroed, so its property stays 0 unless data is written below; to the
        // requestor that means the type is refused.
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        auto found = offered.find(nameOf(request.target));
        if (found != offered.end()) {
            if (partSize > 0 && found->second.size() > partSize) {
                // In parts: each is written when the requestor has deleted the last.
                const long total = long(found->second.size());
                // Deletions are watched for before the property is written, or the first one could
                // be missed and the transfer would stall. The mask belongs to this connection and
                // leaves the requestor's own selection of events alone.
                XSelectInput(display, request.requestor, PropertyChangeMask);
                XChangeProperty(display, request.requestor, request.property, atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&total), 1);
                // The block is copied, so a later change to offered cannot disturb a transfer
                // under way.
                sending_ = {request.requestor, request.property, request.target, found->second, 0};
            } else {
                // Format 8 counts in bytes. An empty block is written too, so an empty list
                // arrives as an answer without content and not as a refusal.
                XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(found->second.data()), int(found->second.size()));
            }
            reply.xselection.property = request.property;
        }
        // Sent after the property is written, since the requestor reads it on this event.
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }
    void sendNextPart(const XPropertyEvent& event) {
        // The peer hears of its own writes to the property as well. Passing over everything but
        // deletions keeps it from sending the next part before the last was read.
        if (!sending_.requestor || event.window != sending_.requestor || event.atom != sending_.property ||
            event.state != PropertyDelete)
            return;
        // With parts of 16384 bytes, a block of 40000 goes as 16384, 16384 and 7232, then as an
        // empty part. The first deletion answered here is that of the INCR announcement.
        const std::size_t size = std::min(partSize, sending_.data.size() - sending_.at);
        XChangeProperty(display, sending_.requestor, sending_.property, sending_.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(sending_.data.data() + sending_.at), int(size));
        sending_.at += size;
        // The empty part tells the requestor that the block is complete. Only after it does the
        // peer stop listening and become free for another transfer.
        if (size == 0) {
            XSelectInput(display, sending_.requestor, NoEventMask);
            sending_ = {};
        }
        XFlush(display);
    }
    // Serves both roles: status and finished messages come from a target, the others from a
    // source. The first slot names the window that speaks.
    void onMessage(const XClientMessageEvent& message) {
        const std::string type = nameOf(message.message_type);
        const auto from = Window(message.data.l[0]);
        if (type == "XdndStatus") {
            // Bit 0 is the acceptance. An action of 0 is kept as an empty text, and a status is
            // added for each message so tests can wait for a certain number.
            statuses.emplace_back((message.data.l[1] & 1) != 0, message.data.l[4] ? nameOf(Atom(message.data.l[4])) : "");
            answeredFor.push_back(from);
        } else if (type == "XdndFinished") {
            finished = int(message.data.l[1] & 1);
        } else if (type == "XdndEnter") {
            enteredTypes.clear();
            // Reads the three types in the message and not XdndTypeList, so a fourth type would
            // not show up here.
            for (int i = 2; i <= 4; ++i)
                if (message.data.l[i]) enteredTypes.push_back(nameOf(Atom(message.data.l[i])));
        } else if (type == "XdndPosition") {
            ++positions;
            // Accepts at any point. The empty rectangle in the middle slots names no area in which
            // the source could hold back further positions.
            send(from, "XdndStatus", 1, 0, 0, long(atom("XdndActionCopy")));
        } else if (type == "XdndLeave") {
            left = true;
        } else if (type == "XdndDrop") {
            // The source is remembered because XdndFinished can be sent only once the data has
            // come, in takeDropped. The selection is asked for with the drop's own time.
            dropSource_ = from;
            XConvertSelection(display, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"), window,
                              Time(message.data.l[2]));
            XFlush(display);
        }
    }
    void takeDropped(const XSelectionEvent& event) {
        // A property of 0 means the source refused; received then stays as it was.
        if (event.property != kNone) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts units of 4 bytes, so up to 64 MiB are read at once. True deletes
            // the property after a complete read, which tells the source the data was taken.
            XGetWindowProperty(display, window, event.property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            if (data) received.assign(reinterpret_cast<char*>(data), count);
            if (data) XFree(data);
        }
        send(dropSource_, "XdndFinished", received.empty() ? 0 : 1, long(atom("XdndActionCopy")), 0, 0);
        // Set last, after the source has been told, because the waiting loops stop pumping on it.
        droppedOn = true;
    }

    // The one transfer in parts that can be under way; a requestor of 0 means none.
    struct Sending {
        Window requestor = 0;
        Atom property = 0, type = 0;
        std::string data;
        std::size_t at = 0;
    } sending_;
    Window dropSource_ = 0;
    long time_ = 5000;
};

// The helpers drive both ends from the test's own thread: until alternates the editor's idle with
// the peer's pump, as neither side gets further without the other.
class Xdnd : public EditorWindow {
protected:
    void SetUp() override {
        EditorWindow::SetUp();
        // A skip or fatal failure in the base leaves only the base's SetUp, so it has to be
        // checked before its window is used.
        if (IsSkipped() || HasFatalFailure()) return;
        peer = std::make_unique<Peer>();
        table = findTagged<CProgramTable>();
        ASSERT_NE(table, nullptr);
        showPageOf(table);
        settle();
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("zarvo-xdnd-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        peer.reset();
        // The path is empty when SetUp stopped early.
        if (!folder.empty()) std::filesystem::remove_all(folder);
        EditorWindow::TearDown();
    }
    // The editor's idle and the peer, in turn, until the condition holds or time is up.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        const auto end = Clock::now() + limit;
        // The condition is tested before the time, so one that already holds succeeds without an
        // idle call. The limit is looked at between rounds and does not cut short an idle that
        // takes long.
        while (!done()) {
            if (Clock::now() > end) return false;
            editor->idle();
            peer->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    CPoint cell(int64_t position) {
        return inFrame(table, table->cellRect(position, table->getViewSize().getTopLeft())).getCenter();
    }
    // Enters, moves to the point and drops there, as the peer; the status the editor gave and
    // whether it took the drop.
    std::pair<bool, int> dropAt(CPoint at) {
        // Earlier answers are cleared so that those waited for below belong to this drop.
        peer->statuses.clear();
        peer->finished = -1;
        peer->enter(child_);
        peer->position(child_, onScreen(at));
        // -2 stands for an answer that did not come in time, apart from 0 for a refused drop and 1
        // for one taken.
        if (!until([&] { return !peer->statuses.empty(); }, std::chrono::milliseconds(6000))) return {false, -2};
        const bool accepted = peer->statuses.back().first;
        // The drop is sent even after a refusing status, so tests can also check how the editor
        // ends a drop it does not want.
        peer->drop(child_);
        if (!until([&] { return peer->finished >= 0; }, std::chrono::milliseconds(6000))) return {accepted, -2};
        return {accepted, peer->finished};
    }
    void nameProgram(int32_t program, std::string name) {
        const int32_t current = zarvo->getProgram();
        // setProgramName takes no program number, so the program is made current for the renaming
        // and the former one restored. The name comes by value because data() must give a writable
        // buffer.
        zarvo->setProgram(program);
        zarvo->setProgramName(name.data());
        zarvo->setProgram(current);
    }
    std::string programName(int32_t program) {
        char name[kVstMaxProgNameLen + 1] = {};
        zarvo->getProgramNameIndexed(0, program, name);
        return name;
    }
    // Program p of the bank as a program file, as a drag out of the table writes it.
    std::string programFile(int32_t p) {
        std::vector<char> paths;
        std::string text;
        // The paths come back as a character buffer. Its text up to the first zero is the path of
        // the one program exported; without a path the result is empty.
        zarvo->exportProgramsToBuffers(0, InternalId::ProgramList, {p}, paths, text);
        return paths.empty() ? std::string() : std::string(paths.data());
    }

    std::unique_ptr<Peer> peer;
    CProgramTable* table = nullptr;
    std::filesystem::path folder;
};

// One offer and what must come of it. The dropped text is compared whole with the log when the
// offer is taken, and is not looked at otherwise.
struct DropCase {
    const char* name;
    std::map<std::string, std::string> offered;
    bool taken;
    const char* dropped;  // the drop as the plug-in saw it
};

class XdndDrops : public Xdnd, public ::testing::WithParamInterface<DropCase> {};

TEST_P(XdndDrops, ReachTheProgramListOrAreRefusedWithoutChangingAnything) {
    const DropCase& c = GetParam();
    peer->offered = c.offered;
    const auto [accepted, taken] = dropAt(CPoint(1100, 88));
    EXPECT_EQ(accepted, c.taken) << "the status follows the views' answer";
    EXPECT_EQ(taken, int(c.taken)) << "the drop's end is told, taken or not";
    if (c.taken) {
        EXPECT_EQ(peer->statuses.back().second, "XdndActionCopy") << "files are read, never taken away";
        // ElementsAre also fixes the number of entries: one drop must be logged once.
        EXPECT_THAT(zarvo->logged("drop"), ::testing::ElementsAre(c.dropped));
    } else {
        EXPECT_TRUE(zarvo->logged("drop").empty());
    }
    // Types the editor cannot use, such as image/png, must not even be asked for. The loop holds
    // without a check when nothing was requested.
    for (const std::string& type : peer->requested)
        EXPECT_TRUE(type == "text/uri-list" || type == "UTF8_STRING") << "asked for " << type;
}

// The expected logs show paths decoded, %20 as a space, and the text ahead of the files when both
// are offered. One entry that is no local file has the entire list refused, not just that entry.
const DropCase kDropCases[] = {
    {"AFileList", {{"text/uri-list", "file:///tmp/My%20Pads/Pad.fxp\r\n"}}, true,
     "drop -1 32012 1 file:/tmp/My Pads/Pad.fxp;"},
    {"ProgramsOfAnotherInstance",
     {{"text/uri-list", "file:///tmp/com.vardeko.zarvo/Bell.fxp\r\n"}, {"UTF8_STRING", "ZRV0 1 32012\n4\tBell"}},
     true, "drop -1 32012 1 text:ZRV0 1 32012\n4\tBell;file:/tmp/com.vardeko.zarvo/Bell.fxp;"},
    {"UnknownTypes", {{"image/png", "\x89PNG"}, {"application/x-other", "x"}}, false, ""},
    {"AWebAddress", {{"text/uri-list", "https://example.com/Pad.fxp\r\n"}}, false, ""},
    {"AFileOfAnotherMachine", {{"text/uri-list", "file://server.example/Pad.fxp\r\n"}}, false, ""},
    {"AListWithOneForeignEntry", {{"text/uri-list", "file:///tmp/a.fxp\r\nsmb://server/b.fxp\r\n"}}, false, ""},
    {"AnEmptyList", {{"text/uri-list", ""}}, false, ""},
};

// The case's name becomes part of the test's name, where GoogleTest allows no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, XdndDrops, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(Xdnd, AProgramFileDroppedOnTheTableLoadsIntoThatCell) {
    zarvo->realDrops = true;
    nameProgram(5, "Glass Bell");
    // Guards the final check, which would prove nothing if the target cell had this name
    // beforehand.
    ASSERT_NE(programName(2), "Glass Bell");
    const std::string file = programFile(5);
    ASSERT_FALSE(file.empty());
    peer->offered = {{"text/uri-list", urilist::fileUriList({file})}};
    EXPECT_EQ(dropAt(cell(2)), std::make_pair(true, 1));
    EXPECT_EQ(programName(2), "Glass Bell");
}

TEST_F(Xdnd, AFileThatVanishesBeforeTheDropIsRefusedAndChangesNothing) {
    zarvo->realDrops = true;
    nameProgram(5, "Glass Bell");
    const std::string before = programName(2);
    const std::string file = programFile(5);
    peer->offered = {{"text/uri-list", urilist::fileUriList({file})}};
    // The steps of dropAt are spelled out here because the file has to vanish between the status,
    // which accepts, and the drop, which must then end with 0.
    peer->enter(child_);
    peer->position(child_, onScreen(cell(2)));
    ASSERT_TRUE(until([&] { return !peer->statuses.empty(); }));
    EXPECT_TRUE(peer->statuses.back().first);
    std::filesystem::remove(file);
    peer->drop(child_);
    ASSERT_TRUE(until([&] { return peer->finished >= 0; }));
    EXPECT_EQ(peer->finished, 0);
    EXPECT_EQ(programName(2), before);
}

TEST_F(Xdnd, ThousandsOfFilesArriveWholeEvenInParts) {
    std::string list;
    // The list comes to 213890 bytes. In parts of 16384 that makes thirteen full ones, one of 898
    // bytes and the empty one that ends the transfer.
    for (int i = 0; i < 5000; ++i) list += "file:///tmp/zarvo-many/Program%20" + std::to_string(i) + ".fxp\r\n";
    peer->offered = {{"text/uri-list", list}};
    peer->partSize = 16 * 1024;  // as toolkits send large blocks
    EXPECT_EQ(dropAt(CPoint(1100, 88)), std::make_pair(true, 1));
    const std::vector<std::string> drops = zarvo->logged("drop");
    ASSERT_EQ(drops.size(), 1u);
    std::size_t files = 0;
    // Searching on from one past the last match counts each file once.
    for (std::size_t at = drops[0].find("file:"); at != std::string::npos; at = drops[0].find("file:", at + 1)) ++files;
    EXPECT_EQ(files, 5000u);
    // The last file stands in the last part, so this shows that the end of the list was not cut
    // off.
    EXPECT_NE(drops[0].find("file:/tmp/zarvo-many/Program 4999.fxp;"), std::string::npos);
}

TEST_F(Xdnd, ASourceThatNeverAnswersIsGivenUpAndTheWindowStaysUsable) {
    peer->offered = {{"text/uri-list", "file:///tmp/Pad.fxp\r\n"}};
    peer->answers = false;
    const auto start = Clock::now();
    const auto [accepted, taken] = dropAt(CPoint(1100, 88));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2500)) << "waited for the answer";
    EXPECT_FALSE(accepted);
    // 0 and not -2: the editor itself gives up on the source and reports the end, within the 6
    // seconds dropAt waits for each answer.
    EXPECT_EQ(taken, 0);
    EXPECT_TRUE(zarvo->logged("drop").empty());
    // The next drop, from a source that answers, goes through.
    peer->answers = true;
    EXPECT_EQ(dropAt(CPoint(1100, 88)), std::make_pair(true, 1));
    EXPECT_EQ(zarvo->logged("drop").size(), 1u);
}

TEST_F(Xdnd, ADragThatLeavesChangesNothing) {
    peer->offered = {{"text/uri-list", "file:///tmp/Pad.fxp\r\n"}};
    peer->enter(child_);
    peer->position(child_, onScreen(cell(2)));
    ASSERT_TRUE(until([&] { return !peer->statuses.empty(); }));
    peer->position(child_, onScreen(cell(3)));
    // Waiting for the second status makes sure the editor has handled the move to cell 3 before
    // the highlight is read.
    ASSERT_TRUE(until([&] { return peer->statuses.size() == 2; }));
    EXPECT_EQ(table->getDragHighlight(), 3) << "the table follows the pointer";
    peer->leave(child_);
    settle();
    // -1 means that no cell is highlighted.
    EXPECT_EQ(table->getDragHighlight(), -1);
    EXPECT_TRUE(zarvo->logged("drop").empty());
}

// A host whose top-level window hands its drops to the editor's window: the source finds the
// top-level, sends to the window its XdndProxy names and names the top-level in every message.
TEST_F(Xdnd, ADropThroughTheHostsProxyArrivesAndIsAnsweredForTheTopLevel) {
    zarvo->realDrops = true;
    nameProgram(5, "Glass Bell");
    ASSERT_NE(programName(2), "Glass Bell");
    const std::string file = programFile(5);
    ASSERT_FALSE(file.empty());
    const Window self = child_;
    // Here the test plays the host: it writes on the parent the id of the editor's window, as a
    // long for format 32.
    XChangeProperty(display_, parent_, XInternAtom(display_, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&self), 1);
    // Raised so that the search from the top finds this window first. The sync brings the property
    // to the server before the peer reads it on its other connection.
    XRaiseWindow(display_, parent_);
    XSync(display_, False);
    EXPECT_EQ(Window(peer->readLong(child_, "XdndProxy", XA_WINDOW)), child_)
        << "a proxy names itself, which sources that check the proxy ask for";

    const CPoint at = onScreen(cell(2));
    const Window target = peer->topLevelTargetAt(at);
    ASSERT_EQ(target, parent_) << "the source takes the host's top-level through its proxy";
    peer->offered = {{"text/uri-list", urilist::fileUriList({file})}};
    // The target is the parent, yet sendVia delivers to the editor's window, which the parent
    // names as its proxy.
    peer->enter(target);
    peer->position(target, at);
    ASSERT_TRUE(until([&] { return !peer->statuses.empty(); }, std::chrono::milliseconds(6000))) << "no answer";
    EXPECT_TRUE(peer->statuses.back().first);
    EXPECT_EQ(peer->answeredFor.back(), parent_) << "the status names the window the source targets";
    peer->drop(target);
    ASSERT_TRUE(until([&] { return peer->finished >= 0; }, std::chrono::milliseconds(6000)));
    EXPECT_EQ(peer->finished, 1);
    EXPECT_EQ(programName(2), "Glass Bell");
}

TEST_F(Xdnd, MessagesNamingAWindowProxiedElsewhereAreNotTheEditors) {
    // The parent's drops are handed to this unrelated window, so a message that names the parent
    // does not concern the editor, even if it arrives at the editor's window.
    const Window elsewhere = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XChangeProperty(display_, parent_, XInternAtom(display_, "XdndProxy", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&elsewhere), 1);
    XSync(display_, False);
    peer->offered = {{"text/uri-list", "file:///tmp/Pad.fxp\r\n"}};
    peer->enter(elsewhere);  // the selection and the type list
    const CPoint at = onScreen(CPoint(1100, 88));
    // Sent by hand, because sendVia would follow the parent's proxy and the editor would never see
    // the message.
    peer->send(child_, "XdndEnter", 5L << 24, long(peer->atom("text/uri-list")), kNone, kNone, parent_);
    peer->send(child_, "XdndPosition", 0, (long(at.x) << 16) | long(at.y), 7000, long(peer->atom("XdndActionCopy")),
               parent_);
    // Running out of time is the expected course here, so the result is not used; the half second
    // gives a wrong answer the chance to show up.
    until([&] { return !peer->statuses.empty(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(peer->statuses.empty());
    EXPECT_TRUE(peer->requested.empty()) << "nothing was asked of the source";
    XDestroyWindow(display_, elsewhere);
}

TEST_F(Xdnd, ProgramsDraggedOutArriveAsProgramFilesInAnotherApplication) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
        ZARVO_SKIP_WITHOUT_TOOL("the X server has no XTEST extension");
    const ERect& r = editor->getEditorRect();
    // The peer's window is 100 pixels high and starts 20 below the editor, so the two do not
    // overlap and the screen must have room for both.
    const int peerX = 20, peerY = r.bottom + 20;
    ASSERT_LT(peerY + 100, DisplayHeight(display_, DefaultScreen(display_))) << "room below the editor";
    peer->beAware(peerX, peerY);
    const CPoint from = onScreen(cell(4));
    const std::string name = "Warm Pad";
    nameProgram(4, name);

    // The other application moves the pointer over its window and lets go there, while the
    // editor runs its drag.
    std::thread user([&] {
        // The pause gives the main thread time to press and start the drag. From here until join
        // this thread alone uses the peer's connection, while the main thread uses display_ and
        // reads nothing of the peer but droppedOn.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XTestFakeMotionEvent(peer->display, -1, peerX + 50, peerY + 50, CurrentTime);
        XFlush(peer->display);
        const auto end = Clock::now() + std::chrono::seconds(5);
        // The button is let go only after a first position has come, since before that the
        // editor's drag may not have found this window. Past the deadline it is released anyway,
        // so the drag does not hang on a held button.
        while (peer->positions == 0 && Clock::now() < end) {
            peer->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The server has one pointer, so a release sent on this connection ends the press made on
        // the other.
        XTestFakeButtonEvent(peer->display, 1, False, CurrentTime);
        XFlush(peer->display);
        // Pumping goes on after the release because the drop, the request for its data and the
        // closing reply are still to be handled.
        while (!peer->droppedOn && Clock::now() < end) {
            peer->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    XTestFakeMotionEvent(display_, -1, int(from.x), int(from.y), CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Eight pixels with the button held turn the press into a drag.
    XTestFakeMotionEvent(display_, -1, int(from.x) + 8, int(from.y), CurrentTime);
    XSync(display_, False);
    const auto end = Clock::now() + std::chrono::seconds(6);
    while (!peer->droppedOn && Clock::now() < end) {
        editor->idle();  // the drag runs inside
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Joined before the peer's other fields are read, as the thread writes them without a lock.
    user.join();
    settle();

    EXPECT_THAT(peer->enteredTypes, ::testing::Contains("text/uri-list"));
    EXPECT_THAT(peer->enteredTypes, ::testing::Contains("UTF8_STRING")) << "the program list, for other instances";
    ASSERT_TRUE(peer->droppedOn);
    std::vector<std::string> paths;
    ASSERT_TRUE(urilist::pathsFromUriList(peer->received, "", paths)) << peer->received;
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find(name), std::string::npos) << "named after the program: " << paths[0];
    std::ifstream file(paths[0], std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "CcnK") << "a program file";
    // 0 means that the selection has no owner any more.
    EXPECT_EQ(XGetSelectionOwner(display_, XInternAtom(display_, "XdndSelection", False)), 0u)
        << "the drag's selection is given up";
}

}  // namespace
