// The editor's frame (the touch rule, hit tests, drops and the file-drag cursor), the
// program-list forwards, and layouts that are odd, broken or hostile.
#include <climits>

#include "EditorFixture.h"
#include "editor/controls/CMenu.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/ParameterTables.h"

namespace {

using namespace VSTGUI;

// Follows one pointer through hovering, holding and letting go. While a button is down the touched
// control is the focus view, wherever the pointer is; without a button it is the control under the
// pointer.
TEST_F(EditorFixture, TheTouchedControlIsTheOneUnderTheMouseOrTheOneHeld) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    CControl* reso = controlFor("F1 Resonance");
    // The knob's page has to be showing, or the pointer wouldn't find the knob at its centre.
    showPageOf(cutoff);
    drag(centreOf(cutoff), 0);
    EXPECT_EQ(editor->getTouchedControl(), cutoff);
    EXPECT_EQ(editor->getTouchedTag(), 86);
    frame->setFocusView(cutoff);
    drag(centreOf(reso), kLButton);  // a held button keeps the focus view touched
    EXPECT_EQ(editor->getTouchedControl(), cutoff);
    release(centreOf(reso));  // the release still carries the button
    EXPECT_EQ(editor->getTouchedControl(), cutoff);
    // The first move without a button hands the touch over to the control now under the pointer.
    drag(centreOf(reso), 0);
    EXPECT_EQ(editor->getTouchedControl(), reso);
}

TEST_F(EditorFixture, ViewsAreFoundByTheirOwnHitTest) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    showPageOf(cutoff);
    const CPoint at = centreOf(cutoff);
    // The deep search goes down to the innermost control, while the flat one stops at the frame's
    // direct child. The knob lies in a section and the section in a page, so that child is the
    // knob's grandparent.
    EXPECT_EQ(frame->getViewAt(at, true), cutoff);
    EXPECT_EQ(frame->getViewAt(at, false), cutoff->getParentView()->getParentView()) << "the page";
    // A hidden view is passed over. The deep search then gives null and doesn't fall back on the
    // section around it.
    cutoff->setVisible(false);
    EXPECT_EQ(frame->getViewAt(at, true), nullptr) << "the section container itself holds the point";
    EXPECT_EQ(frame->getViewAt(CPoint(-5, -5), true), nullptr);
}

TEST_F(EditorFixture, ProgramsDroppedOnTheFrameGoToTheProgramList) {
    openHeadless();
    CDropSource files;
    const char path[] = "/tmp/Pad.fxp";
    // The size given includes the terminating zero of the path, as sizeof on the array does.
    files.add(path, sizeof path, CDragContainer::kFile);
    // The frame belongs to no part, hence the -1 in the log. The drop is parsed first and handed
    // to the program list, tag 32012, after that.
    EXPECT_TRUE(frame->onDrop(&files, CPoint(1100, 88)));
    EXPECT_EQ(zarvo->log,
              (std::vector<std::string>{"parse -1 -1 null file:/tmp/Pad.fxp;", "drop -1 32012 1 file:/tmp/Pad.fxp;"}));
    // Programs dragged out of this instance's own list change nothing.
    zarvo->log.clear();
    // These two fields set what parsing reports about the origin of the drag. The refusal comes
    // after parsing and before the drop, so the log holds the parse line alone.
    zarvo->dragFromHere = true;
    zarvo->dragSourceTag = InternalId::ProgramList;
    EXPECT_FALSE(frame->onDrop(&files, CPoint(1100, 88)));
    EXPECT_EQ(zarvo->log, std::vector<std::string>{"parse -1 -1 null file:/tmp/Pad.fxp;"});
}

TEST_F(EditorFixture, DraggingFilesShowsTheDefaultCursorInsteadOfTheRefusal) {
    openHeadless();
    auto* editorFrame = dynamic_cast<CEditorFrame*>(frame);
    ASSERT_NE(editorFrame, nullptr);
    CDropSource text("words", 6, CDragContainer::kText);
    CDropSource files;
    const char path[] = "/tmp/Pad.fxp";
    // The text item is placed before the file, so looking at the first item alone would miss the
    // file.
    files.add("x", 2, CDragContainer::kText);
    files.add(path, sizeof path, CDragContainer::kFile);
    // The refusal cursor is set first as a known state: moving text must leave it in place, and
    // moving files must replace it.
    editorFrame->setCursor(kCursorNotAllowed);
    editorFrame->onDragMove(&text, CPoint(1100, 88));
    EXPECT_EQ(editorFrame->getCursor(), kCursorNotAllowed);
    editorFrame->onDragMove(&files, CPoint(1100, 88));
    EXPECT_EQ(editorFrame->getCursor(), kCursorDefault);
    EXPECT_FALSE(editorFrame->allowFileDrop(&text));
    EXPECT_TRUE(editorFrame->allowFileDrop(&files));
}

TEST_F(EditorFixture, ForwardsPassTheViewsPart) {
    openHeadless();
    CControl* cutoff = controlFor("F1 Cutoff");
    // The knob gets part 2 as an attribute. Each list and curve call made for it must read the
    // part from there and pass it on.
    const int32_t two = 2;
    cutoff->setAttribute(viewAttributeId("part"), sizeof two, &two);
    std::vector<int32_t> selection{3, 4};
    EXPECT_TRUE(editor->executeListCommand(cutoff, InternalId::ProgramList, selection, 12));
    EXPECT_TRUE(editor->isListCommandEnabled(cutoff, InternalId::ProgramList, 2));
    bool fromHere = false;
    int32_t source = 0, mode = 3;
    EXPECT_TRUE(editor->beginListDrag(cutoff, InternalId::ProgramList, selection, nullptr, fromHere, source, mode));
    EXPECT_TRUE(editor->dropOnList(cutoff, InternalId::ProgramList, selection, nullptr, 3));
    float curve[4] = {};
    editor->computeCurve(cutoff, curve, 4, 11);
    EXPECT_EQ(curve[0], 0.5f);
    // In the list lines the first number is the part, followed by the list's tag. The curve line
    // begins with the number of points instead, so its part 2 stands second.
    EXPECT_EQ(zarvo->log, (std::vector<std::string>{"perform 2 32012 2 12", "enabled 2 32012 2", "parse 2 32012 null ",
                                                    "drop 2 32012 3 ", "curve 4 2 11"}));
    // With false the path is added to those waiting, which gives two. With true the list is
    // emptied first, and a null path then adds nothing.
    editor->setPendingFilePaths("/tmp/a.fxp", false);
    editor->setPendingFilePaths("/tmp/b.fxp", false);
    EXPECT_EQ(zarvo->getStringList().size(), 2u);
    editor->setPendingFilePaths(nullptr, true);
    EXPECT_TRUE(zarvo->getStringList().empty());
}

TEST(EditorWithoutPlugIn, ForwardsAnswerNothingAndOpenBuildsNothing) {
    // Without a plug-in each forward has to answer before it touches the view, which is null here
    // as well.
    CEditor editor(nullptr);
    std::vector<int32_t> selection{1};
    EXPECT_FALSE(editor.executeListCommand(nullptr, InternalId::ProgramList, selection, 1));
    EXPECT_FALSE(editor.isListCommandEnabled(nullptr, InternalId::ProgramList, 1));
    EXPECT_FALSE(editor.queryListCommand(nullptr, InternalId::ProgramList, selection, 2));
    std::vector<char> paths;
    std::string text;
    EXPECT_FALSE(editor.exportListItems(nullptr, InternalId::ProgramList, selection, paths, text));
    bool fromHere = false;
    int32_t source = 0, mode = 0;
    EXPECT_FALSE(editor.beginListDrag(nullptr, InternalId::ProgramList, selection, nullptr, fromHere, source, mode));
    EXPECT_FALSE(editor.dropOnList(nullptr, InternalId::ProgramList, selection, nullptr, 1));
    // The 7 is a marker: computeCurve() must leave the caller's buffer as it was, not fill it with
    // zeros.
    float curve[2] = {7, 7};
    editor.computeCurve(nullptr, curve, 2, 0);
    EXPECT_EQ(curve[0], 7);
    // Opening reports success although no frame is made, so idle() and close() must cope with a
    // null frame.
    EXPECT_TRUE(editor.open(nullptr));
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(editor.getDefaultFont(), nullptr);
    editor.idle();
    editor.close();
}

TEST_F(EditorFixture, OddLayoutsBuildWhatTheyCanAndLeaveNothingBehind) {
    // Any root name; unknown elements are skipped with their subtree; a second frame and
    // views outside the frame are registered but shown nowhere, and released at close.
    EXPECT_EQ(build(editor, "<Anything><CFrame Size=\"0 0 200 100\"><Unknown><CAnimKnob/></Unknown>"
                            "<CAnimKnob Size=\"0 0 20 20\" Background=\"NoSuchBitmap\" Index=\"86\"/>"
                            "<CFrame Size=\"0 0 5 5\"/></CFrame><CFrame Size=\"0 0 10 10\"/><CViewContainer/></Anything>"),
              5u);
    // The five views are the first frame, the knob with the missing bitmap, the nested frame, the
    // second frame and the container. The knob inside the unknown element isn't counted.
    ASSERT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getFrame()->getViewSize(), CRect(0, 0, 200, 100));
    // Just the knob is a child of the shown frame; the frame nested in it counts as built but
    // isn't added.
    EXPECT_EQ(editor->getFrame()->getNbViews(), 1);
    editor->close();

    // A document cut short builds what was read before the error.
    EXPECT_EQ(build(editor, "<Z><CFrame Size=\"0 0 50 50\"><CAnimKnob Index=\"86\"/><CAnimKnob Ind"), 2u);
    // Two views are the frame and the complete knob. The second knob breaks off inside an
    // attribute and isn't built.
    editor->close();

    // Deep nesting stops at a fixed depth instead of exhausting the stack.
    std::string deep = "<Z><CFrame Size=\"0 0 50 50\">";
    // The containers are left open, so this document is also malformed at its end, where the
    // frame's closing tag meets an open container.
    for (int i = 0; i < 5000; ++i) deep += "<CViewContainer>";
    deep += "</CFrame></Z>";
    // Each level adds one view and the frame is the first, so the limit leaves room for
    // kMaxLayoutDepth - 1 containers.
    EXPECT_EQ(build(editor, deep), std::size_t(CEditor::kMaxLayoutDepth));
    editor->close();

    // Indices and parameters out of every range, and sizes that are no numbers.
    EXPECT_EQ(build(editor, "<Z><CFrame Size=\"0 0 nan 1e300\"><CAnimKnob Index=\"1e20\" Part=\"-7\"/>"
                            "<CHorizontalSlider Parameter=\"No Such\" MinPos=\"5\" MaxPos=\"-5\"/>"
                            "<COptionMenu Index=\"32013\"/></CFrame></Z>"),
              4u);
    // Bad sizes and reversed slider positions may do their harm when drawn and not when built, so
    // the four views are also painted.
    editor->getFrame()->redrawAll();
    editor->close();
    EXPECT_EQ(build(editor, ""), 0u);
}

TEST_F(EditorFixture, AlignWordsAreSearchedInOrderWithLeftAndTopAsTheDefaults) {
    struct Case {
        const char* text;
        int32_t horizontal;
        int32_t vertical;
    };
    // The mixed words show the order of the search. "RightCenter" gives centre because Center is
    // tried before Right, and "BottomMiddle" gives 0, the vertical middle, because Middle is tried
    // before Bottom. Case matters: "center" matches nothing and falls to left and top.
    for (const Case& c : {Case{"", kLeftText, kTop}, Case{"Center Middle", kCenterText, 0},
                          Case{"Right Bottom", kRightText, kBottom}, Case{"RightCenter", kCenterText, kTop},
                          Case{"BottomMiddle", kLeftText, 0}, Case{"center", kLeftText, kTop}}) {
        EXPECT_EQ(editor->parseHorizontalAlign(c.text), c.horizontal) << c.text;
        EXPECT_EQ(editor->parseVerticalAlign(c.text), c.vertical) << c.text;
    }

    // Text views take the layout's alignment (left when it gives none) and the inset's left and top.
    build(editor, "<Z><CFrame Size=\"0 0 200 100\"><COptionMenu Index=\"1\"/>"
                  "<CMenu Index=\"2\" Align=\"Right\" Inset=\"6 2 20 0\"/></CFrame></Z>");
    auto* plain = dynamic_cast<CParamDisplay*>(editor->getViewsByTag().find(1)->second);
    auto* inset = dynamic_cast<CMenu*>(editor->getViewsByTag().find(2)->second);
    ASSERT_TRUE(plain && inset);
    EXPECT_EQ(plain->getHoriAlign(), kLeftText);
    EXPECT_EQ(inset->getHoriAlign(), kRightText);
    EXPECT_EQ(inset->getTextInset(), CRect(6, 2, 20, 0)) << "left, top, right and bottom margins";
}

// The frame's whole image, a pixel a value.
std::vector<uint32_t> imageOf(CFrame* frame) {
    // Pixels are stored row by row from the top, so equal positions in two images of the same
    // frame are the same pixel.
    std::vector<uint32_t> pixels;
    const CRect size = frame->getViewSize();
    for (int32_t y = 0; y < int32_t(size.getHeight()); ++y)
        for (int32_t x = 0; x < int32_t(size.getWidth()); ++x) {
            CColor c;
            frame->getPixel(x, y, c);
            // Red goes into the highest byte and alpha into the lowest: opaque red, 255 0 0 255,
            // becomes 0xFF0000FF. The casts come before the shifts because a red of 128 or more
            // moved up 24 bits wouldn't fit a signed int.
            pixels.push_back(uint32_t(c.red) << 24 | uint32_t(c.green) << 16 | uint32_t(c.blue) << 8 | c.alpha);
        }
    return pixels;
}

TEST_F(EditorFixture, ViewsRepaintedApartLeaveThePanelAsAWholeRedrawDoes) {
    openHeadless();
    showPageOf(controlFor("F1 Cutoff"));
    // Repaints still waiting from the page change are finished here, so the next idle() paints
    // just what the two parameter changes touch.
    editor->idle();
    // A filter's knob and its curve above it, and the other filter's across the page: each
    // painted on its own, with antialiased edges, text and images cut at the rectangles' sides.
    zarvo->setParameterPlain(0, zarvo->findIndexByName(-1, "F1 Cutoff"), 20);
    zarvo->setParameterPlain(0, zarvo->findIndexByName(-1, "F2 Resonance"), 120);
    editor->idle();
    // This image must be taken before redrawAll(), which paints over whatever the separate
    // repaints left behind.
    const std::vector<uint32_t> inPieces = imageOf(frame);
    frame->redrawAll();
    const std::vector<uint32_t> whole = imageOf(frame);
    std::size_t differing = 0;
    // Each comparison adds 0 or 1, so the sum is the number of pixels that differ.
    for (std::size_t i = 0; i < whole.size(); ++i) differing += whole[i] != inPieces[i];
    EXPECT_EQ(differing, 0u) << "of " << whole.size() << " pixels";
}

// Nothing is compared here; the test passes when the whole run ends without a crash or a failed
// check inside the helpers.
TEST_F(EditorFixture, HeadlessDrawingAndInputAcrossTheWholePanelNeverFail) {
    openHeadless();
    // Every control gets a click, a drag, a wheel turn and keys.
    for (const auto& [tag, view] : editor->getViewsByTag()) {
        auto* control = dynamic_cast<CControl*>(view);
        // Option menus are left out because a press on one opens its popup, and no popup handler
        // is set here to answer it.
        if (!control || control->isTypeOf("COptionMenu")) continue;
        // The mouse events go to a point, not to the control, so when the control's page is hidden
        // another view at that point may receive them.
        const CPoint at = centreOf(control);
        press(at);
        drag(CPoint(at.x + 7, at.y - 30));
        release(CPoint(at.x + 7, at.y - 30));
        frame->onWheel(at, 1.0f, 0);
        // Giving the control the focus sends the key to it directly, wherever the pointer is.
        frame->setFocusView(control);
        key(VKEY_DOWN);
        editor->idle();
    }
    frame->redrawAll();
}

}  // namespace
