/*
 * Exercises the clipboard through its round trip: a Clipboard gathers texts, data and files per
 * item, copyToClipboard() publishes them, and the same or a second Clipboard reads them back from
 * the shared SystemClipboard. File contents pass through a staging folder below the temporary
 * folder, so the tests also check names, links and what clear() removes. The FileList and
 * ClipboardData tests work on the blocks alone, without the fixture.
 */
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "TempHome.h"
#include "framework/clipboard/Clipboard.h"
#include "framework/files/CFile.h"
#ifndef _WIN32
#include "framework/posix/ProcessClipboard.h"
#endif

namespace {

// The TempHome member is built before the constructor body runs and destroyed after the destructor
// body, so both clears, and all staging between them, happen while the temporary folder is
// redirected.
class ClipboardTest : public ::testing::Test {
protected:
    // On POSIX the clipboard stays in this process: other test processes copy at the same time.
    ClipboardTest() {
#ifndef _WIN32
        SystemClipboard::keepInProcess(true);
#endif
        SystemClipboard::clear();
    }
    ~ClipboardTest() override {
        // Cleared while the clipboard is still this process's own; the other way round, the clear
        // would reach the one shared with other processes.
        SystemClipboard::clear();
#ifndef _WIN32
        SystemClipboard::keepInProcess(false);
#endif
    }

    // The staging folder, and a file in it, as the clipboard names them.
    std::string staging() const { return shownForm(temp.tmp() + "/com.vardeko.zarvo"); }
    std::string staged(const std::string& name) const { return shownForm(temp.tmp() + "/com.vardeko.zarvo/" + name); }

    TempHome temp;
};

TEST_F(ClipboardTest, TextsJoinWithLineFeedsAndKeepTheirCharacters) {
    Clipboard clipboard("com.vardeko.zarvo");
    clipboard.addText(0, "com.vardeko.zarvo 1a2b 32012");
    clipboard.addText(0, "3\tWärme – 音色 ♪");
    EXPECT_EQ(clipboard.copyToClipboard(), 0);

    Clipboard reader("com.vardeko.zarvo");
    EXPECT_TRUE(reader.hasFormat(0, "TEXT"));
    std::optional<std::string> text = reader.getText(0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "com.vardeko.zarvo 1a2b 32012\n3\tWärme – 音色 ♪");
    EXPECT_FALSE(reader.hasFormat(0, "FILE"));
}

TEST_F(ClipboardTest, NothingGatheredOffersNoTextAndNoFiles) {
    Clipboard first("Zarvo");
    first.addText(0, "old");
    first.copyToClipboard();
    // Copying with nothing gathered replaces "old" rather than leaving it in place; the item count
    // is still 1, not 0.
    Clipboard clipboard("Zarvo");
    EXPECT_EQ(clipboard.copyToClipboard(), 0);
    EXPECT_FALSE(clipboard.hasFormat(0, "TEXT"));
    EXPECT_FALSE(clipboard.hasFormat(0, "FILE"));
    EXPECT_FALSE(clipboard.getText(0));
    EXPECT_EQ(clipboard.getItemCount(), 1);
}

TEST_F(ClipboardTest, OtherFormatsCarryTheirBytes) {
    Clipboard clipboard("Zarvo");
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    clipboard.addData(0, "HEX", bytes, sizeof bytes);
    clipboard.copyToClipboard();
    std::size_t size = 0;
    std::unique_ptr<uint8_t[]> data = clipboard.getData(0, "hex", size);
    ASSERT_TRUE(data);
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(data.get(), bytes, size), 0);
    EXPECT_TRUE(clipboard.hasFormatInAnyItem("HEX"));
    // Starts nonzero to show that a failed read sets it to 0.
    size = 7;
    EXPECT_EQ(clipboard.getData(0, "OTHER", size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(Clipboard::getFormatId("HEX"), 0u);
    EXPECT_EQ(Clipboard::getFormatId("HEX"), Clipboard::getFormatId("hex"));
    // These are the Win32 numbers of CF_UNICODETEXT and CF_HDROP.
    EXPECT_EQ(Clipboard::getFormatId("TEXT"), 13u);
    EXPECT_EQ(Clipboard::getFormatId("FILE"), 15u);
}

TEST_F(ClipboardTest, StagesBlocksAsUniquelyNamedFilesAndClearRemovesThem) {
    Clipboard clipboard("com.vardeko.zarvo");
    EXPECT_EQ(clipboard.getStagingFolder(), staging());
    // The colon becomes "_", and the second file, whose name is then taken, gets " 1" before its
    // extension although it belongs to another item.
    ASSERT_TRUE(clipboard.addFileData(0, "Pad: Wärme.fxp", "one", 3));
    ASSERT_TRUE(clipboard.addFileData(1, "Pad: Wärme.fxp", "two", 3));
    EXPECT_EQ(TempHome::read(staged("Pad_ Wärme.fxp")), "one");
    EXPECT_EQ(TempHome::read(staged("Pad_ Wärme 1.fxp")), "two");
    ASSERT_EQ(clipboard.getStagedPaths().size(), 2u);
    EXPECT_EQ(clipboard.getStagedPaths()[1], staged("Pad_ Wärme 1.fxp"));
    EXPECT_FALSE(clipboard.addFileData(0, "...", "x", 1));  // no legal name left

    clipboard.copyToClipboard();
    Clipboard reader("com.vardeko.zarvo");
    // The reader's items come from the published file list: two paths make items 0 and 1, so index
    // 2 has neither a file nor data.
    EXPECT_EQ(reader.getItemCount(), 2);
    std::unique_ptr<CFile> second = reader.getFile(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getPath(), staged("Pad_ Wärme 1.fxp"));
    EXPECT_EQ(reader.getFile(2), nullptr);
    std::size_t size = 0;
    EXPECT_TRUE(reader.getData(1, "FILE", size));
    EXPECT_EQ(reader.getData(2, "FILE", size), nullptr);  // only two items

    clipboard.clear();
    EXPECT_FALSE(TempHome::exists(staging()));
    EXPECT_TRUE(clipboard.getStagedPaths().empty());
}

TEST_F(ClipboardTest, ClearNeverDeletesAnythingButItsOwnStagingFolder) {
    ASSERT_TRUE(TempHome::write(temp.tmp() + "/someone-elses.txt", "keep"));
    // None of these will do as a folder name: "" and "." would make the temporary folder itself
    // the staging folder, "../.." one above the test's root, and clear() deletes the staging
    // folder. They all fall back to "Zarvo".
    for (const char* identifier : {"", ".", "..", "../..", "a/b", "x\ny"}) {
        Clipboard clipboard(identifier);
        EXPECT_EQ(clipboard.getStagingFolder(), shownForm(temp.tmp() + "/Zarvo")) << identifier;
        ASSERT_TRUE(clipboard.addFileData(0, "a.fxp", "a", 1));
        clipboard.clear();
        EXPECT_EQ(TempHome::read(temp.tmp() + "/someone-elses.txt"), "keep") << identifier;
    }

#ifndef _WIN32
    // A staging folder that is a link elsewhere is neither followed nor used.
    ASSERT_TRUE(TempHome::makeFolder(temp.path("elsewhere")));
    ASSERT_TRUE(TempHome::write(temp.path("elsewhere/precious"), "keep"));
    ASSERT_EQ(::symlink(temp.path("elsewhere").c_str(), staging().c_str()), 0);
    Clipboard clipboard("com.vardeko.zarvo");
    EXPECT_FALSE(clipboard.addFileData(0, "a.fxp", "a", 1));
    clipboard.clear();
    EXPECT_EQ(TempHome::read(temp.path("elsewhere/precious")), "keep");
#endif
}

TEST_F(ClipboardTest, AddDataOfFormatFileAddsThePath) {
    Clipboard clipboard("Zarvo");
    const std::string path = temp.path("Sounds/Ä.fxp");
    // The size counts the terminator here. Neither this file nor the next exists on disk, since
    // only the path is carried.
    clipboard.addData(0, "FILE", path.c_str(), path.size() + 1);
    CFile file(temp.path("b.fxp"));
    clipboard.addFile(1, file);
    clipboard.addData(2, "FILE", "/c.fxp", 0);  // size 0: up to the terminator
    ASSERT_EQ(clipboard.getFiles().size(), 3u);
    EXPECT_EQ(clipboard.getFiles()[2], "/c.fxp");
    clipboard.copyToClipboard();
    std::unique_ptr<CFile> first = clipboard.getFile(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getPath(), path);
}

TEST_F(ClipboardTest, ReadingTheClipboardsFileListReplacesGatheredFiles) {
    Clipboard source("Zarvo");
    source.addData(0, "FILE", "/a", 3);
    source.copyToClipboard();

    Clipboard clipboard("Zarvo");
    clipboard.addData(0, "FILE", "/x", 3);
    clipboard.addData(0, "FILE", "/y", 3);
    // Counting the items looks at the clipboard's file list, and that loads it over the gathered
    // "/x" and "/y": one item, "/a", is left.
    EXPECT_EQ(clipboard.getItemCount(), 1);
    ASSERT_EQ(clipboard.getFiles().size(), 1u);
    EXPECT_EQ(clipboard.getFiles()[0], "/a");
}

TEST(FileList, BuildsAndParsesBlocks) {
    const std::vector<std::string> paths = {"/tmp/Zarvo/One.fxp", "/tmp/Zarvo/Größe 音.fxp"};
    std::vector<uint8_t> block = Clipboard::buildFileList(paths);
    // Each name ends in a NUL and one more closes the list: 18 + 1 + 26 + 1 + 1 = 47 bytes after
    // the header. Lengths are in UTF-8 bytes, not characters.
    std::size_t expectedSize = Clipboard::kFileListHeaderSize + paths[0].size() + 1 + paths[1].size() + 1 + 1;
    EXPECT_EQ(block.size(), expectedSize);
    EXPECT_EQ(block[0], 20);
    std::vector<std::string> back;
    EXPECT_TRUE(Clipboard::parseFileListBlock(block.data(), block.size(), back));
    EXPECT_EQ(back, paths);

    std::vector<uint8_t> empty = Clipboard::buildFileList({});
    EXPECT_TRUE(Clipboard::parseFileListBlock(empty.data(), empty.size(), back));
    EXPECT_TRUE(back.empty());
}

// A block of UTF-16 names placed after a longer header, as other writers make them.
std::vector<uint8_t> wideBlock(uint32_t offset, const std::u16string& names) {
    std::vector<uint8_t> block(offset, 0);
    // The offset is a little-endian 32-bit field of which only the low byte is set, so it must
    // stay below 256. It must also be above 16, to leave room for the flag at byte 16 that marks
    // the names as UTF-16.
    block[0] = static_cast<uint8_t>(offset);
    block[16] = 1;
    for (char16_t unit : names) {
        block.push_back(static_cast<uint8_t>(unit & 0xFF));
        block.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return block;
}

TEST(FileList, ReadsNamesFromTheOffsetTheHeaderGives) {
    std::vector<std::string> list;
    // Twelve units: "/a/Ä" and its NUL, "/b/" with a surrogate pair and its NUL, then the closing
    // NUL. The names start at 24, so a reader that assumed 20 would begin in the padding.
    std::vector<uint8_t> block = wideBlock(24, std::u16string(u"/a/Ä\0/b/\U0001F3B9\0\0", 12));
    EXPECT_TRUE(Clipboard::parseFileListBlock(block.data(), block.size(), list));
    EXPECT_EQ(list, (std::vector<std::string>{"/a/Ä", "/b/🎹"}));

    // An unterminated last name and a lone surrogate.
    block = wideBlock(20, std::u16string(u"/c\xD800\0/unterminated", 16));
    // The sixteen units end inside the last name, which has no NUL and is dropped; the lone
    // surrogate becomes U+FFFD and its name stays.
    EXPECT_TRUE(Clipboard::parseFileListBlock(block.data(), block.size(), list));
    EXPECT_EQ(list, (std::vector<std::string>{"/c\xEF\xBF\xBD"}));

    // Offsets outside the block, and blocks shorter than a header.
    for (uint32_t offset : {0u, 19u, 200u}) {
        block = Clipboard::buildFileList({"/x"});
        // The block is 24 bytes long: offsets 0 and 19 point into the header, 200 past the end.
        // The stale entry shows that a failure empties the list.
        block[0] = static_cast<uint8_t>(offset);
        list = {"stale"};
        EXPECT_FALSE(Clipboard::parseFileListBlock(block.data(), block.size(), list)) << offset;
        EXPECT_TRUE(list.empty());
    }
    EXPECT_FALSE(Clipboard::parseFileListBlock(block.data(), 19, list));
    EXPECT_FALSE(Clipboard::parseFileListBlock(nullptr, 0, list));
}

TEST(ClipboardData, KeepsTheFirstBlockOfAFormat) {
    // Both blocks are stored, as the count shows, but a lookup, in whatever case the name is
    // written, finds the earlier one.
    ClipboardData data;
    data.add("HEX", {1});
    data.add("hex", {2});
    ASSERT_TRUE(data.find("Hex"));
    EXPECT_EQ((*data.find("Hex"))[0], 1);
    EXPECT_EQ(data.count(), 2u);
    EXPECT_FALSE(data.has("TEXT"));
}

TEST_F(ClipboardTest, ADragSourceTakesTheBuiltDataObject) {
    Clipboard clipboard("Zarvo");
    clipboard.addText(0, "line");
    clipboard.addData(0, "FILE", "/f", 3);
    std::unique_ptr<ClipboardData> data = clipboard.takeDataObject();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->has("TEXT"));
    EXPECT_TRUE(data->has("FILE"));
    EXPECT_FALSE(SystemClipboard::get());  // a drag does not touch the clipboard
    EXPECT_TRUE(clipboard.getFiles().empty());
}

}  // namespace
