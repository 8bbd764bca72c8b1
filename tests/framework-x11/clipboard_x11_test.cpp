// The clipboard as the X11 CLIPBOARD selection: a copy in this process pasted in another one,
// and data from other programs (played here by an owner on a connection of the test's own)
// that is huge, garbage, of the wrong type or never comes: each is refused and changes nothing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
// Xlib's macros collide with names in GoogleTest.
#undef None
#undef Bool
#undef Status
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "ChildCase.h"
#include "TempHome.h"
#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#include "framework/files/CFile.h"
#include "framework/posix/ClipboardTargets.h"
#include "tests/framework/RequireX11.h"

namespace {

// Replaces the None macro undefined above. As the property of a SelectionNotify it tells the
// requestor that the conversion was refused.
constexpr Atom kNone = 0L;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A file that cannot be opened reads as an empty string, so callers see a size of 0 and no error.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How the stand-in program answers a target. Incremental answers announce a size and then
// send `streamed` bytes of `bytes` repeated (or of 'x'), 64 KiB a part, unless they stall.
struct Answer {
    std::string type;
    int format = 8;
    std::vector<uint8_t> bytes;
    bool incremental = false;
    // A long because Xlib reads 32-bit property data from an array of long, and this field's
    // address is passed to it directly.
    long announced = 0;
    std::size_t streamed = 0;
    bool stalls = false;  // sends no part at all
};

// The test's own connections may meet errors (a requestor gone mid-transfer). An error of any
// other connection is the clipboard's, which must catch its own: none may reach the
// process-wide handler.
std::mutex gOwnMutex;
// Filled and emptied by the two functions below. Guarded by gOwnMutex, since the error handler can
// run on an owner's thread while the test's thread opens or closes a connection.
std::set<Display*> gOwnConnections;
std::atomic<int> gStrayErrors{0};

// Returning lets the process go on, where Xlib's default handler would exit on a protocol error.
// Errors on registered connections are swallowed, the others are counted for TearDown.
int countStrayError(Display* display, XErrorEvent*) {
    std::lock_guard<std::mutex> lock(gOwnMutex);
    if (!gOwnConnections.count(display)) ++gStrayErrors;
    return 0;
}

Display* openOwnConnection() {
    Display* display = XOpenDisplay(nullptr);
    std::lock_guard<std::mutex> lock(gOwnMutex);
    if (display) gOwnConnections.insert(display);
    return display;
}

// The connection closes before it is unregistered, because errors still arriving during the close
// must count as the test's own. The lock is taken after the close: the handler locks the same
// non-recursive mutex and would deadlock if it ran inside XCloseDisplay.
void closeOwnConnection(Display* display) {
    XCloseDisplay(display);
    std::lock_guard<std::mutex> lock(gOwnMutex);
    gOwnConnections.erase(display);
}

// Another program that owns the selection, on a connection and a thread of its own. Silent,
// it never answers; raw targets (atoms the server may not know) join its target list.
class ForeignOwner {
public:
    // Takes the selection on the calling thread and starts the answering thread last, so the
    // connection is used by one thread at a time. Without a display no thread starts and owns()
    // stays false.
    explicit ForeignOwner(std::map<std::string, Answer> answers, bool silent = false,
                          std::vector<Atom> rawTargets = {})
        : answers_(std::move(answers)), silent_(silent), rawTargets_(std::move(rawTargets)) {
        display_ = openOwnConnection();
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        // Asks the server who owns the selection, since XSetSelectionOwner itself reports no
        // failure. Tests check owns() before they rely on this object.
        owns_ = XGetSelectionOwner(display_, clipboard_) == window_;
        thread_ = std::thread([this] { run(); });
    }
    // The thread must be joined before the window and the connection go, as run() uses both. It
    // sees stop_ after at most one 20 ms poll once its events are handled.
    ~ForeignOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (!display_) return;
        XDestroyWindow(display_, window_);
        closeOwnConnection(display_);
    }
    bool owns() const { return owns_; }
    int requests() const { return requests_.load(); }

private:
    // One incremental answer under way, identified by requestor and property. The answer pointer
    // leads into answers_, which is not modified after construction, so it stays valid for the
    // whole transfer.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        const Answer* answer;
        std::size_t sent;
    };

    void run() {
        while (!stop_.load()) {
            // Drains Xlib's queue before polling: events already read from the socket sit in that
            // queue, and poll() would not report them.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) {
                    // Counted before the silent check, so a silent owner still shows how often it
                    // was asked.
                    ++requests_;
                    if (!silent_) answer(event.xselectionrequest);
                } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                    // The requestor deletes the property once it has read it, and that deletion is
                    // the cue for the next part.
                    step(event.xproperty.window, event.xproperty.atom);
                }
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&descriptor, 1, 20);
        }
    }

    // Stores the data in the requestor's property, then sends the SelectionNotify. The order
    // matters: the requestor reads the property as soon as the event arrives.
    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // Refusal is the starting point; the property is filled in only on the branches that
        // stored something. A target missing from answers_ is thus refused.
        reply.xselection.property = kNone;
        char* name = XGetAtomName(display_, request.target);
        const std::string target = name ? name : "";
        if (name) XFree(name);
        auto found = answers_.find(target);
        // The list is built from the offered names unless the test supplies its own TARGETS
        // answer, which then goes through the ordinary branch, wrong type and all.
        if (target == "TARGETS" && found == answers_.end()) {
            std::vector<Atom> list = rawTargets_;
            for (const auto& [offered, answer] : answers_)
                list.push_back(XInternAtom(display_, offered.c_str(), False));
            XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.xselection.property = request.property;
        } else if (found != answers_.end()) {
            const Answer& answer = found->second;
            const Atom type = XInternAtom(display_, answer.type.c_str(), False);
            if (answer.incremental) {
                // Selected before the INCR property is written; a deletion by a quick requestor
                // could otherwise go unseen and the transfer would never begin.
                XSelectInput(display_, request.requestor, PropertyChangeMask);
                const Atom incr = XInternAtom(display_, "INCR", False);
                XChangeProperty(display_, request.requestor, request.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&answer.announced), 1);
                // Nothing is sent yet. The first part follows when the requestor deletes the INCR
                // property.
                transfers_.push_back({request.requestor, request.property, type, &answer, 0});
            } else if (answer.format == 32) {
                // Xlib takes 32-bit items as longs whatever the size of long, so the bytes cannot
                // be passed as they are. Each item takes the first byte of its group of four: {1,
                // 2, 3, 4} becomes one item of value 1.
                std::vector<long> longs(answer.bytes.size() / 4);
                for (std::size_t i = 0; i < longs.size(); ++i) longs[i] = answer.bytes[4 * i];
                XChangeProperty(display_, request.requestor, request.property, type, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(longs.data()), static_cast<int>(longs.size()));
            } else {
                // XChangeProperty counts items, not bytes: 4 bytes in format 16 are 4 * 8 / 16 = 2
                // items.
                const auto units = answer.bytes.size() * 8 / static_cast<std::size_t>(answer.format);
                XChangeProperty(display_, request.requestor, request.property, type, answer.format, PropModeReplace,
                                answer.bytes.data(), static_cast<int>(units));
            }
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // Sends the next part of the matching transfer; deletions that match none are ignored. An
    // empty part marks the end, so streaming 1 MiB takes 16 parts of 65536 bytes and then one of
    // 0, after which the transfer is dropped. A stalling answer returns without sending and stays
    // in the list.
    void step(Window requestor, Atom property) {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != requestor || it->property != property) continue;
            if (it->answer->stalls) return;
            const std::size_t part = std::min<std::size_t>(65536, it->answer->streamed - it->sent);
            std::vector<uint8_t> bytes(part, 'x');
            // The pattern is indexed by the position in the whole stream, not in the part, so it
            // runs on unbroken across part boundaries.
            const std::vector<uint8_t>& pattern = it->answer->bytes;
            if (!pattern.empty())
                for (std::size_t i = 0; i < part; ++i) bytes[i] = pattern[(it->sent + i) % pattern.size()];
            XChangeProperty(display_, requestor, property, it->type, 8, PropModeReplace, bytes.data(),
                            static_cast<int>(part));
            it->sent += part;
            if (part == 0) transfers_.erase(it);
            XFlush(display_);
            return;
        }
    }

    std::map<std::string, Answer> answers_;
    bool silent_;
    std::vector<Atom> rawTargets_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = kNone;
    bool owns_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<Transfer> transfers_;
    std::thread thread_;
};

// Gives each case an empty selection and a fresh error count, and fails it afterwards if the
// clipboard let an X error through to the process-wide handler.
class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        Display* display = XOpenDisplay(nullptr);
        ZARVO_REQUIRE_X11_DISPLAY(display);
        XCloseDisplay(display);
        // Installed for the whole process before the first clipboard call, so errors raised by the
        // clear() below are counted too.
        XSetErrorHandler(countStrayError);
        gStrayErrors = 0;
        SystemClipboard::clear();
    }
    void TearDown() override {
        // A skipped case has no display to clear and no handler of its own to check.
        if (IsSkipped()) return;
        SystemClipboard::clear();
        EXPECT_EQ(gStrayErrors.exchange(0), 0) << "an error of the clipboard's connections reached Xlib's handler";
    }

    TempHome temp;
};

const std::size_t kLargeBlock = 3u << 20;  // above one request: goes in parts

std::vector<uint8_t> largeBlock() {
    std::vector<uint8_t> block(kLargeBlock);
    // i * 7 alone repeats every 256 bytes and would hide a misplaced part. With i / 251 added, a
    // shift of 65536 bytes changes each byte by 5 or 6, so lost or swapped parts show up in the
    // comparison.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return block;
}

TEST_F(ClipboardX11, CopyHereThenPasteInAnotherProcess) {
    Clipboard copy("com.vardeko.zarvo");
    copy.clear();
    const std::vector<uint8_t> program(8100, 0x42);
    // The name holds a space and a '#', which have to be escaped in a file URI and restored when
    // it is pasted.
    ASSERT_TRUE(copy.addFileData(0, "Bright Pad #1.fxp", program.data(), program.size()));
    copy.addText(0, "com.vardeko.zarvo 1a2b 32007\n3\tWärme");
    const std::vector<uint8_t> large = largeBlock();
    copy.addData(0, "HEX", large.data(), large.size());
    ASSERT_EQ(copy.copyToClipboard(), 0);

    // This process owns the selection: its own copy answers.
    Clipboard here("com.vardeko.zarvo");
    EXPECT_EQ(here.getText(0), "com.vardeko.zarvo 1a2b 32007\n3\tWärme");

    const std::string report = temp.path("report");
    // This thread does nothing but wait for the child, so the clipboard has to answer the child's
    // requests on another one. Status 0 means the child's own assertions passed as well.
    ASSERT_EQ(runCaseInChild("ClipboardX11Child.DISABLED_PastesWhatTheParentCopied", "ZARVO_CLIPBOARD_REPORT", report),
              0);
    std::istringstream lines(readWhole(report));
    // Fields end with the record separator 0x1E because the copied text itself contains a newline
    // and a tab.
    std::string text, file, size, hex;
    std::getline(lines, text, '\x1e');
    std::getline(lines, file, '\x1e');
    std::getline(lines, size, '\x1e');
    std::getline(lines, hex, '\x1e');
    EXPECT_EQ(text, "com.vardeko.zarvo 1a2b 32007\n3\tWärme");
    EXPECT_EQ(file, copy.getStagedPaths().at(0));
    EXPECT_EQ(size, "8100");
    EXPECT_EQ(hex, "ok") << "the large block came whole, in parts";
}

// The paste half of the case above, started by it in a process of its own.
TEST(ClipboardX11Child, DISABLED_PastesWhatTheParentCopied) {
    const char* report = std::getenv("ZARVO_CLIPBOARD_REPORT");
    // The variable is set by the parent case; run on its own, this case fails here.
    ASSERT_TRUE(report);
    Clipboard paste("com.vardeko.zarvo");
    ASSERT_TRUE(paste.hasFormat(0, "TEXT"));
    // Text, file and block were all added under index 0 and must come back as one item.
    ASSERT_EQ(paste.getItemCount(), 1);
    const std::optional<std::string> text = paste.getText(0);
    ASSERT_TRUE(text);
    std::unique_ptr<CFile> file = paste.getFile(0);
    ASSERT_TRUE(file);
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> hex = paste.getData(0, "HEX", size);
    ASSERT_TRUE(hex);
    const std::vector<uint8_t> expected = largeBlock();
    // The size is compared first, which keeps std::equal from reading past a shorter block.
    const bool same = size == expected.size() && std::equal(expected.begin(), expected.end(), hex.get());
    std::ofstream out(report, std::ios::binary);
    out << *text << '\x1e' << file->getPath() << '\x1e' << readWhole(file->getPath()).size() << '\x1e'
        << (same ? "ok" : "differs") << '\x1e';
}

TEST_F(ClipboardX11, AnotherProgramsCopyReplacesOursAndIsRead) {
    Clipboard copy("com.vardeko.zarvo");
    copy.addText(0, "ours");
    ASSERT_EQ(copy.copyToClipboard(), 0);
    // Three lines with three fates: the comment is skipped, %20 is decoded to a space, and the web
    // address yields no file. That leaves the single item expected below.
    const std::string list = "# from a file manager\r\nfile:///tmp/a%20b.fxp\r\nhttp://example.com/c.fxp\r\n";
    ForeignOwner other({{"UTF8_STRING", {"UTF8_STRING", 8, bytesOf("theirs")}},
                        {"text/uri-list", {"text/uri-list", 8, bytesOf(list)}},
                        {"HEX", {"HEX", 8, {0, 1, 2}}}});
    ASSERT_TRUE(other.owns());
    Clipboard paste("com.vardeko.zarvo");
    EXPECT_EQ(paste.getText(0), "theirs");
    ASSERT_EQ(paste.getItemCount(), 1);
    std::unique_ptr<CFile> file = paste.getFile(0);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->getPath()), "/tmp/a b.fxp");
    EXPECT_FALSE(paste.getFile(1)) << "the web address is no file";
    EXPECT_TRUE(paste.hasFormat(0, "HEX"));
    std::shared_ptr<const ClipboardData> content = SystemClipboard::get();
    ASSERT_TRUE(content);
    EXPECT_EQ(*content->find("HEX"), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_FALSE(content->has("UTF8_STRING")) << "the selection's own target names are no formats";
}

// A request in the plain protocol from a connection of the test's own; the text answered, or
// nothing within a second.
std::optional<std::string> requestText(Display* display) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "ANSWER", False);
    XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "UTF8_STRING", False),
                      property, window, CurrentTime);
    XFlush(display);
    std::optional<std::string> text;
    // 100 rounds of 10 ms make the one-second limit. The check for an event does not block, so an
    // owner that stays silent cannot hang the test.
    for (int wait = 0; wait < 100 && !text; ++wait) {
        XEvent event;
        if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Atom type = kNone;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        // A refusal carries no property and leaves the text empty. The read covers up to 1024
        // units of four bytes, 4096 bytes in all, and deletes the property.
        if (event.xselection.property == property &&
            XGetWindowProperty(display, window, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                               &after, &bytes) == Success && bytes)
            text = std::string(reinterpret_cast<char*>(bytes), count);
        if (bytes) XFree(bytes);
        break;
    }
    XDestroyWindow(display, window);
    return text;
}

TEST_F(ClipboardX11, RequestorsThatGoAwayNeitherDisturbTheOwnerNorTheHost) {
    Clipboard copy("com.vardeko.zarvo");
    copy.addText(0, "still here");
    const std::vector<uint8_t> large = largeBlock();
    copy.addData(0, "HEX", large.data(), large.size());
    ASSERT_EQ(copy.copyToClipboard(), 0);
    Display* display = openOwnConnection();
    ASSERT_TRUE(display);
    // Each asks and is gone before the answer: the owner's answers then fail on the server.
    for (const char* target : {"UTF8_STRING", "HEX", "TARGETS"}) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, target, False),
                          XInternAtom(display, "ANSWER", False), window, CurrentTime);
        // Destroyed right after the request, with no wait for an answer, so the owner's later
        // write to this window meets an error.
        XDestroyWindow(display, window);
    }
    // Makes the server process all three requests and removals before the next question. A correct
    // answer to that one shows the owner is still serving, and TearDown checks that its errors
    // stayed contained.
    XSync(display, False);
    EXPECT_EQ(requestText(display), "still here");
    closeOwnConnection(display);
}

TEST_F(ClipboardX11, UnknownAtomsInTheTargetListAreLeftOut) {
    // The two raw atoms are listed ahead of UTF8_STRING, so the reader has to get past them to
    // find the text.
    ForeignOwner other({{"UTF8_STRING", {"UTF8_STRING", 8, bytesOf("theirs")}}}, false, {0x1FFFFFF0, 0x1FFFFFF1});
    ASSERT_TRUE(other.owns());
    Clipboard paste("com.vardeko.zarvo");
    EXPECT_EQ(paste.getText(0), "theirs");
}

TEST_F(ClipboardX11, AnotherProgramsLargeDataComesInParts) {
    const std::vector<uint8_t> pattern = bytesOf("0123456789abcdef");
    // Announces 1 MiB and streams exactly that, repeating the 16-byte pattern.
    ForeignOwner other({{"HEX", {"HEX", 8, pattern, true, 1 << 20, 1 << 20}}});
    ASSERT_TRUE(other.owns());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SystemClipboard::read("HEX", bytes));
    ASSERT_EQ(bytes.size(), 1u << 20);
    // 1 MiB is a multiple of 16, so the last 16 bytes must be one whole pattern. A lost or
    // shortened part would change the size or this alignment.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 16, bytes.end()), pattern);
}

// One program's set of bad answers. The name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct Refusal {
    const char* name;
    std::map<std::string, Answer> answers;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ClipboardX11Refusal : public ClipboardX11, public ::testing::WithParamInterface<Refusal> {};

// Each program's data is refused whole, in bounded time: nothing of it reaches the
// clipboard's reader, and what the reader gathered stays.
TEST_P(ClipboardX11Refusal, NothingIsTakenAndNothingChanges) {
    ForeignOwner other(GetParam().answers);
    ASSERT_TRUE(other.owns());
    Clipboard paste("com.vardeko.zarvo");
    // Gathered by the reader before it asks for anything; it has to survive each refused read.
    paste.addFile(0, CFile("/kept.fxp"));
    EXPECT_EQ(paste.getItemCount(), 1);
    EXPECT_EQ(paste.getFiles(), (std::vector<std::string>{"/kept.fxp"}));
    EXPECT_FALSE(paste.getText(0));
    EXPECT_FALSE(paste.getFile(0));
    // Starts at 1 so that the 0 expected below proves getData() reset it on refusal.
    std::size_t size = 1;
    EXPECT_FALSE(paste.getData(0, "HEX", size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(SystemClipboard::get());
}

// Zero bytes in the middle and invalid UTF-8: 0xFF, 0xC3 followed by a newline where a
// continuation byte belongs, and a lone 0x80.
const std::vector<uint8_t> kGarbage = {'a', 0, 0xFF, 0xC3, '\n', 0, 0x80, 'z'};

// The incremental cases differ in where the reader has to give up. HugeAnnounced promises 1 GiB
// but has just 1 MiB to send, so the announcement alone must be enough. HugeStreamed announces
// 1024 bytes and then sends one 65536-byte part more than kMaxBlockSize, so what arrives must be
// counted as well. The stalling one sends nothing after its announcement, which leaves a time
// limit as the way out.
INSTANTIATE_TEST_SUITE_P(
    ForeignData, ClipboardX11Refusal,
    ::testing::Values(
        Refusal{"Garbage",
                {{"UTF8_STRING", {"UTF8_STRING", 8, kGarbage}}, {"text/uri-list", {"text/uri-list", 8, kGarbage}}}},
        Refusal{"WrongTypesAndFormats",
                {{"UTF8_STRING", {"ATOM", 32, {1, 2, 3, 4}}},
                 {"text/uri-list", {"INTEGER", 8, bytesOf("file:///a.fxp\r\n")}},
                 {"HEX", {"HEX", 16, {1, 2, 3, 4}}}}},
        Refusal{"TargetsOfTheWrongType", {{"TARGETS", {"STRING", 8, bytesOf("UTF8_STRING")}}}},
        Refusal{"HugeAnnounced", {{"HEX", {"HEX", 8, {}, true, 1L << 30, 1 << 20}}}},
        Refusal{"HugeStreamed",
                {{"HEX", {"HEX", 8, {}, true, 1024, cliptargets::kMaxBlockSize + 65536}},
                 {"UTF8_STRING", {"UTF8_STRING", 8, {}, true, 1024, cliptargets::kMaxBlockSize + 65536}}}},
        Refusal{"IncrementalThatStalls", {{"HEX", {"HEX", 8, {}, true, 1 << 20, 1 << 20, true}}}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ClipboardX11, AnOwnerThatNeverAnswersIsRefusedInTime) {
    ForeignOwner silent({{"UTF8_STRING", {"UTF8_STRING", 8, bytesOf("never sent")}}}, true);
    ASSERT_TRUE(silent.owns());
    Clipboard paste("com.vardeko.zarvo");
    paste.addFile(0, CFile("/kept.fxp"));
    // Five questions follow, and the owner leaves all of them open. The gathered file must still
    // be there after the last.
    EXPECT_FALSE(paste.hasFormat(0, "TEXT"));
    EXPECT_EQ(paste.getItemCount(), 1);
    EXPECT_FALSE(paste.getText(0));
    EXPECT_FALSE(paste.hasFormatInAnyItem("HEX"));
    EXPECT_EQ(paste.getFiles(), (std::vector<std::string>{"/kept.fxp"}));
    // Each question would wait for the owner; one paste waits once (twice on a slow machine).
    EXPECT_GE(silent.requests(), 1);
    EXPECT_LE(silent.requests(), 2);
}

TEST_F(ClipboardX11, ClearEmptiesTheSelection) {
    Clipboard copy("com.vardeko.zarvo");
    copy.addText(0, "gone soon");
    ASSERT_EQ(copy.copyToClipboard(), 0);
    SystemClipboard::clear();
    // Both views must agree that nothing is left: the query for one format and the fetch of the
    // whole content.
    EXPECT_FALSE(SystemClipboard::has("TEXT"));
    EXPECT_FALSE(SystemClipboard::get());
}

}  // namespace
