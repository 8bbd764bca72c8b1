// How the clipboard's blocks travel as X11 selection targets, and what data from other
// programs is refused before anyone reads it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/clipboard/Clipboard.h"
#include "framework/posix/ClipboardTargets.h"

namespace {

// Copies by the string's own length, so a NUL inside the text comes through as data.
std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One replacement stands for one bad byte, so a test can state its expected text as a count; zero
// times gives an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::vector<std::string> pathsOf(const std::string& list) {
    return cliptargets::pathsOfUriList(reinterpret_cast<const uint8_t*>(list.data()), list.size());
}

// The second argument is true for reading and false for offering. Format names match in either
// case, a format without a standard target travels under its own name, and an empty name has no
// target at all.
TEST(ClipboardTargets, FormatsMapToTheStandardTargets) {
    EXPECT_EQ(cliptargets::targetsFor("text", false),
              (std::vector<std::string>{"UTF8_STRING", "text/plain;charset=utf-8"}));
    EXPECT_EQ(cliptargets::targetsFor("TEXT", true).back(), "STRING") << "Latin-1 text is read, never offered";
    EXPECT_EQ(cliptargets::targetsFor("FILE", false), (std::vector<std::string>{"text/uri-list"}));
    EXPECT_EQ(cliptargets::targetsFor("HEX", true), (std::vector<std::string>{"HEX"}));
    EXPECT_TRUE(cliptargets::targetsFor("", true).empty());
}

TEST(ClipboardTargets, FileListsRoundTripThroughUriLists) {
    // Spaces, "%", "#", "?", bytes above ASCII and the line feed must be escaped: a raw line feed
    // would end its line and split the path in two. "100% #1?" becomes "100%25%20%231%3F", and "ä"
    // goes byte by byte as "%C3%A4".
    const std::vector<std::string> paths = {"/tmp/zarvo/Bright Pad.fxp", "/tmp/zarvo/100% #1?.fxp",
                                            "/tmp/Wärme\n.fxp"};
    std::vector<uint8_t> list;
    ASSERT_TRUE(cliptargets::encode("FILE", Clipboard::buildFileList(paths), list));
    EXPECT_EQ(std::string(list.begin(), list.end()),
              "file:///tmp/zarvo/Bright%20Pad.fxp\r\nfile:///tmp/zarvo/100%25%20%231%3F.fxp\r\n"
              "file:///tmp/W%C3%A4rme%0A.fxp\r\n");
    std::vector<uint8_t> block;
    ASSERT_TRUE(cliptargets::decode("FILE", "text/uri-list", list.data(), list.size(), block));
    std::vector<std::string> back;
    ASSERT_TRUE(Clipboard::parseFileListBlock(block.data(), block.size(), back));
    EXPECT_EQ(back, paths);
}

TEST(ClipboardTargets, UriListsKeepOnlyLocalFiles) {
    // The first row mixes a comment, a blank line, an upper-case scheme, "localhost" and a bare LF
    // as line end, and still gives both files. Other schemes, other hosts, broken escapes ("%2",
    // "%zz"), an escaped NUL, "file:" without slashes and plain paths yield nothing.
    struct Case {
        const char* list;
        std::vector<std::string> paths;
    } cases[] = {
        {"# a comment\r\nfile:///a.fxp\r\n\r\nFILE://localhost/b%20c.fxp\n", {"/a.fxp", "/b c.fxp"}},
        {"http://example.com/a.fxp\r\nsmb://server/b.fxp\r\n", {}},
        {"file://elsewhere.example/a.fxp\r\n", {}},
        {"file:///a%2\r\nfile:///b%zz\r\nfile:///c%00d\r\nfile://relative\r\n", {}},
        {"file:a.fxp\r\n/plain/path\r\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pathsOf(c.list), c.paths) << c.list;
    // The 22 bytes stop right after "/c", so the last line has no line end and still counts.
    EXPECT_EQ(pathsOf(std::string("file:///a\0b\r\nfile:///c\r\n", 22)), (std::vector<std::string>{"/c"}))
        << "a raw NUL spoils its line only";
    std::vector<uint8_t> block;
    const std::string remote = "http://example.com/a.fxp\r\n";
    // A list without a single local file has to fail and leave no block, or a paste would be shown
    // an empty file list.
    EXPECT_FALSE(cliptargets::decode("FILE", "text/uri-list", reinterpret_cast<const uint8_t*>(remote.data()),
                                     remote.size(), block));
    EXPECT_TRUE(block.empty());
}

TEST(ClipboardTargets, TextIsCheckedAndEndsWithItsNul) {
    struct Case {
        std::string target;
        std::string data;
        bool taken;
        std::string text;
    } cases[] = {
        {"UTF8_STRING", "3\tWärme", true, "3\tWärme"},
        {"UTF8_STRING", "tail NUL\0\0", true, "tail NUL"},
        {"UTF8_STRING", std::string("in\0side", 7), false, ""},
        // A cut sequence, an overlong form, a surrogate, a value above U+10FFFF: each byte of
        // them becomes U+FFFD.
        {"UTF8_STRING", "bad \xC3 \xE0\x80\x80 \xED\xA0\x80 \xF5\x80\x80\x80", true,
         "bad " + repeat(kReplacement, 1) + " " + repeat(kReplacement, 3) + " " + repeat(kReplacement, 3) + " " +
             repeat(kReplacement, 4)},
        {"STRING", "W\xE4rme", true, "Wärme"},
        {"UTF8_STRING", "", true, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block;
        const std::vector<uint8_t> data = bytesOf(c.data);
        EXPECT_EQ(cliptargets::decode("TEXT", c.target, data.data(), data.size(), block), c.taken) << c.data;
        if (!c.taken) continue;
        // An empty text is taken too and gives a block holding just the NUL, so a taken block has
        // at least one byte and back() is valid.
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block.back(), 0);
        EXPECT_EQ(std::string(block.begin(), block.end() - 1), c.text);
    }
    std::vector<uint8_t> sent;
    // Twelve bytes: ten characters, the written NUL and the literal's own terminator. Both NULs
    // are dropped.
    ASSERT_TRUE(cliptargets::encode("TEXT", bytesOf(std::string("tag\n3\tname\0", 12)), sent));
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "tag\n3\tname") << "offered without the NUL";
}

TEST(ClipboardTargets, OtherFormatsPassUnchangedUpToTheLimit) {
    const std::vector<uint8_t> hex = {0, 1, 0xFF, 0};
    std::vector<uint8_t> data, block;
    ASSERT_TRUE(cliptargets::encode("HEX", hex, data));
    EXPECT_EQ(data, hex);
    ASSERT_TRUE(cliptargets::decode("HEX", "HEX", data.data(), data.size(), block));
    EXPECT_EQ(block, hex);
    // One byte over the limit is enough for a refusal, for raw formats and for text alike.
    std::vector<uint8_t> huge(cliptargets::kMaxBlockSize + 1, 'x');
    EXPECT_FALSE(cliptargets::decode("HEX", "HEX", huge.data(), huge.size(), block));
    EXPECT_FALSE(cliptargets::decode("TEXT", "UTF8_STRING", huge.data(), huge.size(), block));
    EXPECT_FALSE(cliptargets::encode("FILE", {1, 2, 3}, data)) << "a broken file list is not offered";
}

}  // namespace
