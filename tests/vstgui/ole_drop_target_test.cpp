// The frame window's OLE drop target, driven by calling it with data objects of our own, as the
// system would during a drag from another program (Windows only).
#if defined(_WIN32)

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#include "framework/win32/OleDataObject.h"
#include "platform/vstgui/win32/OleDragDrop.h"

namespace {

using namespace kittest;

// Takes drops, or refuses them by the not-allowed cursor as the editor's views do; records the
// items of each drop.
struct DropView : CView {
    DropView(const CRect& r, bool takes) : CView(r), takes(takes) {}
    // While a drag hovers, the cursor is the view's only way to answer, because enter and move
    // return nothing. The tests read that answer back as the OLE effect: the default cursor comes
    // out as a copy, the not-allowed one as no drop.
    void showCursor() {
        if (CFrame* frame = getFrame()) frame->setCursor(takes ? kCursorDefault : kCursorNotAllowed);
    }
    void onDragEnter(CDragContainer*, const CPoint&) override { showCursor(); }
    void onDragMove(CDragContainer*, const CPoint&) override { showCursor(); }
    void onDragLeave(CDragContainer*, const CPoint&) override { ++leaves; }
    // The drop is recorded before the answer is given, so a view that refuses would leave a record
    // too if it were ever called. An empty list on the refusing view therefore proves that onDrop
    // never reached it, not just that it returned false.
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        std::vector<std::string> items;
        for (int32_t i = 0; i < drag->getCount(); ++i) {
            int32_t size = 0, type = 0;
            const auto* bytes = static_cast<const char*>(drag->getItem(i, size, type));
            // The item is read up to its terminating zero and its size is not used, so each item
            // must arrive with that zero. Whatever is not a file is labelled as text.
            items.push_back((type == CDragContainer::kFile ? "file " : "text ") + std::string(bytes));
        }
        drops.push_back(items);
        return takes;
    }
    bool takes;
    int leaves = 0;
    std::vector<std::vector<std::string>> drops;
};

// Makes a real file on disk, since the target looks at whether dropped files exist. The caller
// deletes it.
std::string temporaryFile(const char* name) {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    std::string path;
    for (const wchar_t* c = folder; *c; ++c) path += static_cast<char>(*c);
    // The folder from GetTempPathW ends with a backslash, so the name follows directly.
    path += name;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fputs("program", file);
        std::fclose(file);
    }
    return path;
}

// The caller owns the returned reference and must Release it. Empty text or an empty list leaves
// its format out altogether, while the last, unknown format is there in every case, so
// dataObject("", {}) still carries something.
IDataObject* dataObject(const std::string& text, const std::vector<std::string>& files) {
    ClipboardData data;
    // The terminating zero is part of the data: the nine characters of "Zarvo 1\n3" go in as ten
    // bytes.
    if (!text.empty()) data.add("TEXT", std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
    if (!files.empty()) data.add("FILE", Clipboard::buildFileList(files));
    data.add("SOMETHING ELSE", {1, 2, 3});
    return makeDataObject(data, nullptr);
}

// A frame of 200 x 100 in a message-only window (no display needed; points go through the
// window's coordinates both ways): the left half takes drops, the right half refuses them.
class FrameDropTargetTest : public testing::Test {
protected:
    // A failed assertion here skips the test body but not TearDown, so TearDown checks the target
    // and the window before it lets go of them.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        window_ = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 200, 100, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        frame_.frame->addView(taking_ = new DropView(CRect(0, 0, 100, 100), true));
        frame_.frame->addView(refusing_ = new DropView(CRect(100, 0, 200, 100), false));
        // The count starts at zero, so this single AddRef makes the fixture the only owner.
        target_ = new FrameDropTarget(window_, *frame_.frame);
        target_->AddRef();
    }
    void TearDown() override {
        if (target_) {
            // The Release that matches SetUp's AddRef must bring the count from 1 to 0. Anything
            // else means that a call in the test left a reference behind or gave up one too many.
            EXPECT_EQ(target_->Release(), 0u);
        }
        if (window_) ::DestroyWindow(window_);
        ::OleUninitialize();
    }
    // OLE hands a drop target its points in screen coordinates. The tests think in window
    // coordinates, where x = 50 is the taking half and x = 150 the refusing one.
    POINTL screenPoint(LONG x, LONG y) {
        POINT point{x, y};
        ::ClientToScreen(window_, &point);
        return POINTL{point.x, point.y};
    }

    HeadlessFrame frame_;
    HWND window_ = nullptr;
    DropView* taking_ = nullptr;
    DropView* refusing_ = nullptr;
    FrameDropTarget* target_ = nullptr;
};

TEST_F(FrameDropTargetTest, DropsTextAndFilesOnTheViewThatTakesThem) {
    const std::string file = temporaryFile("zarvo-drop-a.fxp");
    IDataObject* data = dataObject("Zarvo 1\n3", {file});
    // The effect goes both ways: in, it says what the source permits; out, what the target chose.
    // It has to be set again before each call, or the last answer would pass for the source's
    // permission.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, screenPoint(150, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));  // over the view that refuses
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // DragOver is given no data object, so this answer rests on what the target kept from
    // DragEnter.
    ASSERT_EQ(target_->DragOver(MK_LBUTTON, screenPoint(50, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));  // copies only, never moves the source's files
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(50, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    ASSERT_EQ(taking_->drops.size(), 1u);
    // One drop carries both formats, the text ahead of the file.
    EXPECT_EQ(taking_->drops[0], (std::vector<std::string>{"text Zarvo 1\n3", "file " + file}));
    EXPECT_TRUE(refusing_->drops.empty());
    data->Release();
    ::DeleteFileA(file.c_str());
}

TEST_F(FrameDropTargetTest, ARefusedDropChangesNothing) {
    const std::string file = temporaryFile("zarvo-drop-b.fxp");
    IDataObject* data = dataObject("", {file});
    DWORD effect = DROPEFFECT_COPY;
    // No DragEnter comes first: the target has to work from the data object passed to Drop.
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(150, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(refusing_->drops.empty());
    // A source that only lets its data be moved gets no drop either.
    effect = DROPEFFECT_MOVE;
    // The point is now over the view that takes drops, so only the missing copy permission can be
    // the cause of the refusal.
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(50, 50), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(taking_->drops.empty());
    data->Release();
    ::DeleteFileA(file.c_str());
}

TEST_F(FrameDropTargetTest, FilesThatVanishBeforeTheDropAreLeftOut) {
    const std::string kept = temporaryFile("zarvo-drop-c.fxp");
    const std::string gone = temporaryFile("zarvo-drop-d.fxp");
    // The file that will vanish comes first, so the kept one has to move up to be item 0 of the
    // drop.
    IDataObject* data = dataObject("", {gone, kept});
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, screenPoint(10, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    ASSERT_TRUE(::DeleteFileA(gone.c_str()));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(10, 10), &effect), S_OK);
    ASSERT_EQ(taking_->drops.size(), 1u);
    EXPECT_EQ(taking_->drops[0], (std::vector<std::string>{"file " + kept}));

    // When every file has gone the drag just leaves.
    ASSERT_TRUE(::DeleteFileA(kept.c_str()));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, screenPoint(10, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(10, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // Still the one drop from the first half of the test.
    EXPECT_EQ(taking_->drops.size(), 1u);
    data->Release();
}

TEST_F(FrameDropTargetTest, UnknownFormatsAndMissingArgumentsAreRefused) {
    IDataObject* data = dataObject("", {});  // only a format this system does not exchange
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, screenPoint(10, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    // The refusal has to last for the whole drag, even over the view that would take a drop.
    ASSERT_EQ(target_->DragOver(MK_LBUTTON, screenPoint(20, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->Drop(data, 0, screenPoint(10, 10), &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_TRUE(taking_->drops.empty());

    EXPECT_EQ(target_->DragEnter(nullptr, 0, screenPoint(10, 10), &effect), E_INVALIDARG);
    EXPECT_EQ(target_->DragEnter(data, 0, screenPoint(10, 10), nullptr), E_INVALIDARG);
    EXPECT_EQ(target_->DragOver(0, screenPoint(10, 10), nullptr), E_INVALIDARG);
    EXPECT_EQ(target_->Drop(nullptr, 0, screenPoint(10, 10), &effect), E_INVALIDARG);
    EXPECT_EQ(target_->DragLeave(), S_OK);
    void* other = nullptr;
    // IDataObject belongs to the source's side of a drag, and the target does not implement it.
    EXPECT_EQ(target_->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    data->Release();
}

TEST_F(FrameDropTargetTest, LeavingEndsTheDragInTheFrame) {
    const std::string file = temporaryFile("zarvo-drop-e.fxp");
    IDataObject* data = dataObject("", {file});
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, screenPoint(10, 10), &effect), S_OK);
    ASSERT_EQ(target_->DragLeave(), S_OK);
    // The leave has to reach the view that the drag had entered, exactly once.
    EXPECT_EQ(taking_->leaves, 1);
    EXPECT_TRUE(taking_->drops.empty());
    data->Release();
    ::DeleteFileA(file.c_str());
}

TEST_F(FrameDropTargetTest, RegistrationIsBalancedAndOncePerWindow) {
    EXPECT_FALSE(registerDropTarget(nullptr, *frame_.frame));
    // The fixture's own target is only called directly and never registered, so the window is
    // still free here.
    ASSERT_TRUE(registerDropTarget(window_, *frame_.frame));
    EXPECT_FALSE(registerDropTarget(window_, *frame_.frame));
    revokeDropTarget(window_);
    revokeDropTarget(window_);  // a second revoke does nothing
    // Registering again succeeds only if the revoke really freed the window.
    ASSERT_TRUE(registerDropTarget(window_, *frame_.frame));
    revokeDropTarget(window_);
}

// A missing source is an error, while a source without items is a refusal; callers can tell the
// two apart.
TEST(SystemDrag, NeedsSomethingToCarry) {
    EXPECT_EQ(runSystemDrag(nullptr), kDragError);
    CDropSource empty;
    EXPECT_EQ(runSystemDrag(&empty), kDragRefused);
}

}  // namespace

#endif
