// Programs through the clipboard and drag data: the payloads, pasting and dropping into
// consecutive programs, the exchange in which dragged programs swap places with their
// targets, and data that is no program.
#include "TempFolder.h"
#include "ZarvoFixture.h"

#include "framework/clipboard/Clipboard.h"
#include "framework/clipboard/ClipboardData.h"
#include "framework/files/CFile.h"
#ifndef _WIN32
#include "framework/posix/ProcessClipboard.h"
#endif
#include "framework/files/PathRules.h"
#include "parameters/ZarvoProgram.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each test starts from an empty clipboard and a bank whose programs carry their own number in
// their name, so a name found elsewhere later tells which program moved there. Exports yield a
// text payload (an instance tag, then one line per program) and staged program files. The tests
// feed these back through the clipboard or as drag data and then compare names. Whether a drop
// swaps programs or merely loads them hangs on the tag, so some tests replace it or send none.
class Exchange : public ZarvoFixture {
protected:
    void SetUp() override {
        ZarvoFixture::SetUp();
#ifndef _WIN32
        // This comes before the first clear(), so that clearing already works on the clipboard
        // kept in this process.
        SystemClipboard::keepInProcess(true);  // other test processes copy at the same time
#endif
        SystemClipboard::clear();
        for (int32_t p = 0; p < kZarvoNumPrograms; ++p) {
            // Appended, not "P" + ...: g++ 12 sees a false overlap there (-Wrestrict).
            zarvo->getProgram(p)->setName(std::string("P").append(std::to_string(p)));
            // The value repeats after 100 programs (program 100 holds 0, as program 0 does), so
            // only the names tell all programs apart. Program 10 holds 10, which the pasting test
            // looks for in the engine.
            zarvo->getProgram(p)->setValue(86, float(p % 100));
        }
    }
    void TearDown() override {
        // Cleared while the clipboard is still kept in the process. After the switch below, the
        // call would no longer be confined to it.
        SystemClipboard::clear();
#ifndef _WIN32
        SystemClipboard::keepInProcess(false);
#endif
        ZarvoFixture::TearDown();
    }
    std::string nameOf(int32_t p) { return zarvo->getProgram(p)->getName(); }
    // The first line of every exported text. The id names the list the programs come from, and the
    // rest names this instance.
    std::string tag(int32_t id) { return zarvo->makeInstanceTag(id); }
    // The drag data the editor's program list makes for these programs.
    ProgramDragData dragOf(const std::vector<int32_t>& programs) {
        std::vector<char> paths;
        std::string text;
        zarvo->exportProgramsToBuffers(0, 32012, programs, paths, text);
        // The text is item 0, ahead of the files. The test of foreign drags relies on that place
        // when it overwrites the tag.
        ProgramDragData data{{ProgramDragItem::kText, text}};
        // The paths lie end to end, each closed by a zero byte. Building a string from the pointer
        // stops at that byte, and the extra 1 steps over it: a path of 20 characters puts the next
        // one at offset 21. With no paths the loop is skipped and only the text item remains.
        for (std::size_t start = 0; start < paths.size();) {
            const std::string path(&paths[start]);
            data.push_back({ProgramDragItem::kFile, path});
            start += path.size() + 1;
        }
        return data;
    }
};

TEST_F(Exchange, CopyingTwoProgramsGivesTheTagTheirLinesAndTwoFiles) {
    Clipboard clipboard("com.vardeko.zarvo");
    zarvo->exportProgramsToClipboard(0, 32012, {3, 4}, clipboard);
    clipboard.copyToClipboard();
    // A second object reads the system clipboard, so the checks cover the whole way out and back
    // and not just what the first object still holds.
    Clipboard reader("com.vardeko.zarvo");
    EXPECT_EQ(*reader.getText(0), tag(32012) + "\n3\tP3\n4\tP4");
    ASSERT_EQ(reader.getItemCount(), 2);
    for (int32_t k = 0; k < 2; ++k) {
        std::unique_ptr<CFile> file = reader.getFile(k);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getFileName(true), "P" + std::to_string(3 + k) + ".fxp");
        EXPECT_EQ(TempFolder::read(file->getPath()).size(), 8100u) << "a program image without the program byte";
    }
    char hex[16];
    // The tag holds the low 32 bits of the instance's address in hex. That is at most eight digits
    // and a closing zero, so 16 bytes are enough.
    std::snprintf(hex, sizeof hex, "%x", unsigned(uintptr_t(zarvo) & 0xFFFFFFFFu));
    EXPECT_EQ(tag(32007), std::string("com.vardeko.zarvo ") + hex + " 32007");
}

TEST_F(Exchange, StagedNamesAreLegalAndUnique) {
    // The name holds nine characters that Windows forbids in file names. Each becomes one
    // underscore in the staged file's name, while the text line keeps the name as it is.
    zarvo->getProgram(5)->setName("a<b>c:d\"e/f\\g|h?i*");
    zarvo->getProgram(6)->setName("Twin");
    zarvo->getProgram(7)->setName("Twin");
    std::vector<char> paths;
    std::string text;
    zarvo->exportProgramsToBuffers(0, 32012, {5, 6, 7}, paths, text);
    std::vector<std::string> names;
    for (std::size_t start = 0; start < paths.size();) {
        const std::string path(&paths[start]);
        // Without any separator, find_last_of gives npos and adding 1 wraps to 0, which keeps the
        // whole path as the name.
        names.push_back(path.substr(path.find_last_of(pathSeparators()) + 1));
        start += path.size() + 1;
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "a_b_c_d_e_f_g_h_i_.fxp");
    EXPECT_EQ(names[1], "Twin.fxp");
    // Only the difference is required here; how the second twin is told apart is left open.
    EXPECT_NE(names[2], names[1]);
    EXPECT_EQ(text, tag(32012) + "\n5\ta<b>c:d\"e/f\\g|h?i*\n6\tTwin\n7\tTwin") << "no line feed after the last line";

    // The buffers still hold the three programs from above, so this also shows that an export
    // replaces their contents and does not append to them.
    zarvo->exportProgramsToBuffers(0, 32012, {}, paths, text);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(text, tag(32012));
}

TEST_F(Exchange, PastingFillsTheSelectionAndTheProgramsAfterIt) {
    Clipboard clipboard("com.vardeko.zarvo");
    zarvo->exportProgramsToClipboard(0, 32012, {10, 11, 12}, clipboard);
    clipboard.copyToClipboard();
    // One selected target takes three programs: 10 goes to 0, 11 to 1 and 12 to 2. Action 2 is the
    // list's paste, and it finds the system clipboard by itself.
    zarvo->performProgramListAction(0, 32012, {0}, 2);
    EXPECT_EQ(nameOf(0), "P10");
    EXPECT_EQ(nameOf(1), "P11");
    EXPECT_EQ(nameOf(2), "P12");
    // The engine's array holds plain values divided by 128, so program 10's value arrives as
    // 0.078125.
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[86], 10.0f / 128.0f) << "the current program reaches the engine";

    Clipboard again("com.vardeko.zarvo");
    // Three programs are on offer but only 126 and 127 are left to fill, so P12 is dropped. The
    // result is still true because something was loaded.
    EXPECT_TRUE(zarvo->importPrograms(0, 32012, {126}, again, 2));
    EXPECT_EQ(nameOf(126), "P10");
    EXPECT_EQ(nameOf(127), "P11");
    EXPECT_EQ(nameOf(125), "P125") << "loading stops after program 127";
}

TEST_F(Exchange, TextThatNamesNoProgramLoadsNothing) {
    Clipboard clipboard("com.vardeko.zarvo");
    clipboard.addText(0, "just some words");
    clipboard.copyToClipboard();
    EXPECT_FALSE(zarvo->importPrograms(0, 32012, {4}, clipboard, 2));
    // The last argument is the action. The text is refused for 3, which swaps programs in the drag
    // tests, just as for the paste.
    EXPECT_FALSE(zarvo->importPrograms(0, 32012, {4}, clipboard, 3));
    EXPECT_EQ(nameOf(4), "P4");
}

TEST_F(Exchange, LibraryPathsInTextLoadTheirPrograms) {
    TempFolder root;
    // The root has to be known to the library before the import, since a path in plain text is
    // only taken below a registered root.
    ASSERT_TRUE(zarvo->getPresetLibrary().addRootFolder(root.path(), "", false));
    // saveFile writes the current program, so program 20 is selected first and the file carries
    // the name P20.
    zarvo->setProgram(20);
    ASSERT_TRUE(zarvo->saveFile(true, root.file("Twenty.fxp")));
    Clipboard clipboard("com.vardeko.zarvo");
    clipboard.addText(0, root.path() + "/Twenty.fxp");
    clipboard.copyToClipboard();
    EXPECT_TRUE(zarvo->importPrograms(0, 32012, {30}, clipboard, 2));
    EXPECT_EQ(nameOf(30), "P20");

    // The path begins with the root's own text but climbs out of it through "..", so a mere
    // comparison of beginnings would let it pass.
    ProgramDragData escape{{ProgramDragItem::kText, root.path() + "/../Twenty.fxp"}};
    EXPECT_FALSE(zarvo->dropPrograms(0, 32012, {31}, escape, 1)) << "names below the root only";
}

TEST_F(Exchange, DraggingProgramsOntoOthersSwapsThem) {
    // Action 3 with this instance's tag exchanges: 2 and 3 go to 7 and 8, and what was there moves
    // back to 2 and 3 in the same order.
    zarvo->dropPrograms(0, 32012, {7}, dragOf({2, 3}), 3);
    EXPECT_EQ(nameOf(7), "P2");
    EXPECT_EQ(nameOf(8), "P3");
    EXPECT_EQ(nameOf(2), "P7");
    EXPECT_EQ(nameOf(3), "P8");
}

TEST_F(Exchange, OverlappingRangesLoseNoProgram) {
    // Sources 2 and 3 meet targets 3 and 4, so program 3 is both. P2 moves to 3 and P3 to 4; P4 is
    // the only program pushed out that was not dragged, and it takes the freed place 2.
    zarvo->dropPrograms(0, 32012, {3}, dragOf({2, 3}), 3);
    EXPECT_EQ(nameOf(2), "P4");
    EXPECT_EQ(nameOf(3), "P2");
    EXPECT_EQ(nameOf(4), "P3");
    std::vector<std::string> names;
    for (int32_t p = 0; p < kZarvoNumPrograms; ++p) names.push_back(nameOf(p));
    std::sort(names.begin(), names.end());
    // In a sorted list equal names are neighbours, so unique() returns the end only if no name
    // occurs twice. As every slot has a name, a doubled program would also mean a lost one.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "every program is there once";

    zarvo->dropPrograms(0, 32012, {10}, dragOf({10, 11, 12}), 3);  // onto themselves: nothing moves
    EXPECT_EQ(nameOf(10), "P10");
    EXPECT_EQ(nameOf(12), "P12");
}

TEST_F(Exchange, ForeignDragsAreAPlainLoad) {
    ProgramDragData data = dragOf({2});
    // Only the text changes; the staged file of program 2 stays in the data, so there is still
    // something to load.
    data[0].data = "com.vardeko.zarvo 1234abcd 32012\n2\tP2";  // another instance
    // Starts as the opposite of the expected result, so the call itself must have set it to false.
    bool fromThis = true;
    int32_t source = 0, foreign = 0;
    EXPECT_TRUE(zarvo->parseProgramDragData(0, 32012, {}, &data, nullptr, fromThis, source, foreign));
    EXPECT_FALSE(fromThis);
    EXPECT_EQ(source, 32012);
    EXPECT_EQ(foreign, 1);
    zarvo->dropPrograms(0, 32012, {9}, data, 3);
    EXPECT_EQ(nameOf(9), "P2");
    EXPECT_EQ(nameOf(2), "P2") << "no exchange";

    // This instance's own list dragged elsewhere: the frame recognises it and drops nothing.
    ProgramDragData own = dragOf({5});
    // Put back to 0 so that the 1 from the foreign drag cannot carry over into this check.
    foreign = 0;
    EXPECT_TRUE(zarvo->parseProgramDragData(0, 32012, {}, &own, nullptr, fromThis, source, foreign));
    EXPECT_TRUE(fromThis);
    EXPECT_EQ(source, 32012);
    EXPECT_EQ(foreign, 0);
    // Data without any item is not recognised as a program drag at all.
    ProgramDragData nothing;
    EXPECT_FALSE(zarvo->parseProgramDragData(0, 32012, {}, &nothing, nullptr, fromThis, source, foreign));
}

TEST_F(Exchange, DroppedFilesThatAreNoProgramLeaveTheProgramsAlone) {
    TempFolder folder;
    TempFolder::write(folder.file("noise.wav"), std::vector<uint8_t>(9000, 0x42));
    // This file has the length of a real program image and the right extension, so only its
    // content can give it away.
    TempFolder::write(folder.file("fake.fxp"), std::vector<uint8_t>(8100, 0x42));
    zarvo->setProgram(6);
    const float before = zarvo->getProgram(6)->getValue(86);
    for (const char* name : {"noise.wav", "fake.fxp", "missing.fxp"}) {
        ProgramDragData data{{ProgramDragItem::kFile, folder.file(name)}};
        // With -1 and no selection, the drop goes to the current program, here 6, which is why its
        // name and value are compared below.
        EXPECT_FALSE(zarvo->dropPrograms(-1, 32012, {}, data, 1)) << name;
    }
    EXPECT_EQ(nameOf(6), "P6");
    EXPECT_FLOAT_EQ(zarvo->getProgram(6)->getValue(86), before);

    // A good file among bad ones uses up one target only.
    ASSERT_TRUE(zarvo->saveFile(true, folder.file("good.fxp")));
    ProgramDragData mixed{{ProgramDragItem::kFile, folder.file("noise.wav")},
                          {ProgramDragItem::kFile, folder.file("good.fxp")}};
    // The good file holds P6 and lands on 6 again. Had the noise used up a target, the good file
    // would have gone to 7 and changed its name to P6.
    EXPECT_TRUE(zarvo->dropPrograms(-1, 32012, {}, mixed, 1));
    EXPECT_EQ(nameOf(6), "P6");
    EXPECT_EQ(nameOf(7), "P7");
}

TEST_F(Exchange, ConsecutiveChunksIntoListedPrograms) {
    std::vector<uint8_t> blocks;
    for (int32_t p : {40, 41}) {
        // A null buffer makes the call return the size needed. The parentheses then create that
        // many zero bytes, which the second call fills.
        std::vector<uint8_t> block(zarvo->getProgram(p)->writeProgramChunk(nullptr, 0, true));
        zarvo->getProgram(p)->writeProgramChunk(block.data(), block.size(), true);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    blocks.resize(blocks.size() + 30, 0);  // a block cut short ends the list
    // Only 126 is listed, yet two whole chunks follow each other in the data, so the second one
    // goes on to 127. The 30 bytes left over do not turn the result into a failure.
    EXPECT_TRUE(zarvo->setProgramsFromChunks(0, 32012, {126}, blocks.data(), blocks.size()));
    EXPECT_EQ(nameOf(126), "P40");
    EXPECT_EQ(nameOf(127), "P41");
}

}  // namespace
