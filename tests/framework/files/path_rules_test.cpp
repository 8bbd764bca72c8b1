// Path texts: the Windows long-path form as pure text work (the same on every system), and the
// path rules of the system the tests run on.
#include <gtest/gtest.h>

#include <string>

#include "framework/files/PathRules.h"
#include "framework/files/PathUtils.h"

namespace {

// Both LongPath tests sit outside the _WIN32 block below, so the prefix functions must not lean on
// the system they run on; only the PathRules tests differ by platform.
TEST(LongPath, AddsThePrefixToFullPathsAndTidiesThem) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Below the root, ".." stops: "C:\a\..\..\b" has one folder to drop and one ".." too many, and
    // still gives "C:\b". On a network path the root includes the share, so "\\server\share"
    // survives two of them. A trailing separator is kept.
    const Case cases[] = {
        {"C:/Presets/My.fxp", "\\\\?\\C:\\Presets\\My.fxp"},
        {"c:\\Presets\\My.fxp", "\\\\?\\c:\\Presets\\My.fxp"},
        {"C:\\", "\\\\?\\C:\\"},
        {"C:\\Lib\\", "\\\\?\\C:\\Lib\\"},
        // The system tidies no prefixed path: "." and ".." and doubled separators go here.
        {"C:\\a\\.\\b\\\\c", "\\\\?\\C:\\a\\b\\c"},
        {"C:\\a\\..\\..\\b", "\\\\?\\C:\\b"},
        {"\\\\server\\share\\Lib\\x.fxb", "\\\\?\\UNC\\server\\share\\Lib\\x.fxb"},
        {"//server/share", "\\\\?\\UNC\\server\\share"},
        {"\\\\server\\share\\..\\..\\x", "\\\\?\\UNC\\server\\share\\x"},
        // Already long, device paths, and paths the system resolves against its current folder.
        {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
        {"x\\\\?\\y", "x\\\\?\\y"},
        {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
        {"Presets/My.fxp", "Presets\\My.fxp"},
        {"\\Presets", "\\Presets"},
        {"C:Presets", "C:Presets"},
        {"\\\\server", "\\\\server"},
        {"", ""},
    };
    // The input text is added to each failure message, because the loop runs all rows through one
    // line.
    for (const Case& c : cases) EXPECT_EQ(addLongPathPrefix(c.text), c.expected) << c.text;
}

TEST(LongPath, RemovesThePrefixWherePathsAreShown) {
    // Four characters go here, but the UNC form needs more than a cut: "\\?\UNC\" must turn back
    // into the two leading backslashes of a network path.
    EXPECT_EQ(removeLongPathPrefix("\\\\?\\C:\\Presets\\My.fxp"), "C:\\Presets\\My.fxp");
    EXPECT_EQ(removeLongPathPrefix("\\\\?\\UNC\\server\\share\\x"), "\\\\server\\share\\x");
    // The prefix is also cut out in the middle of a text: taking "\\?\" from "C:\a\\?\b" joins "a"
    // and "b". The adding function leaves such a text alone, as the "x\\?\y" row above shows.
    EXPECT_EQ(removeLongPathPrefix("C:\\a\\\\?\\b"), "C:\\ab");
    EXPECT_EQ(removeLongPathPrefix("/home/x"), "/home/x");
    // Full paths come back as they went in, with "\" separators.
    for (const char* path : {"C:\\Presets\\My.fxp", "\\\\server\\share\\x", "C:\\", "C:\\Lib\\"})
        EXPECT_EQ(removeLongPathPrefix(addLongPathPrefix(path)), path) << path;

    // toLongPath changes its argument in place. A path that starts at the root but names no drive
    // gets "C:" here, whereas addLongPathPrefix returns "\Presets" without drive or prefix.
    std::string path = "/Presets/a.fxp";
    toLongPath(path);
    EXPECT_EQ(path, "\\\\?\\C:\\Presets\\a.fxp");
    // A path that already has the prefix still gets its "/" turned into "\", and no second prefix.
    path = "\\\\?\\D:/x";
    toLongPath(path);
    EXPECT_EQ(path, "\\\\?\\D:\\x");
}

#ifdef _WIN32
TEST(PathRules, WindowsPathsTakeEitherSeparatorAndAreStoredLong) {
    EXPECT_TRUE(isPathSeparator('\\'));
    EXPECT_TRUE(isPathSeparator('/'));
    EXPECT_EQ(pathSeparator(), '\\');
    // Stored paths carry the prefix and shown paths do not, so the two conversions must undo each
    // other.
    EXPECT_EQ(storedPathFromText("C:/Presets/My.fxp"), "\\\\?\\C:\\Presets\\My.fxp");
    EXPECT_EQ(displayPathFromStored("\\\\?\\C:\\Presets\\My.fxp"), "C:\\Presets\\My.fxp");
    // Shown with one separator; saved settings with "/", which older versions wrote and read.
    struct Form {
        const char* text;
        const char* shown;
        const char* saved;
    };
    // Each row is checked in three steps: the text to its shown form, the shown form to the saved
    // one, and the saved one back to the shown one. The last step keeps settings readable after a
    // save, for drive, network and root paths alike.
    for (const Form& f : {Form{"C:/Lib/Bass", "C:\\Lib\\Bass", "C:/Lib/Bass"},
                          Form{"C:\\Lib/./Bass", "C:\\Lib\\Bass", "C:/Lib/Bass"},
                          Form{"\\\\?\\C:\\Lib", "C:\\Lib", "C:/Lib"},
                          Form{"//server/share/Lib", "\\\\server\\share\\Lib", "//server/share/Lib"},
                          Form{"C:\\", "C:\\", "C:/"}}) {
        EXPECT_EQ(displayPathFromText(f.text), f.shown) << f.text;
        EXPECT_EQ(settingsPathFromDisplay(displayPathFromText(f.text)), f.saved) << f.text;
        EXPECT_EQ(displayPathFromText(f.saved), f.shown) << "read back: " << f.saved;
    }

    struct Case {
        const char* path;
        bool absolute;
    };
    // A drive with its colon decides these rows, not a separator: "C:x" counts as absolute, while
    // "/x" and a network path do not. The one-letter "C" covers a text too short to hold a colon.
    for (const Case& c : {Case{"C:\\x", true}, Case{"C:x", true}, Case{"\\\\?\\C:\\x", true},
                          Case{"\\\\server\\share", false}, Case{"/x", false}, Case{"x", false}, Case{"C", false}})
        EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << c.path;

    // A dot inside a folder name cuts there; extensions belong to the last component.
    EXPECT_EQ(baseNameWithoutExtension("C:\\a.b\\c"), "a");
    std::string extension;
    EXPECT_EQ(splitExtension("C:\\a.b\\c", extension), "C:\\a.b\\c");
    EXPECT_EQ(extension, "");
    // A dot that begins the last component starts no extension, so ".fxp" stays whole as a name.
    EXPECT_EQ(splitExtension("C:\\Lib\\.fxp", extension), "C:\\Lib\\.fxp");
    EXPECT_EQ(splitExtension("C:\\Lib\\My.fxp", extension), "C:\\Lib\\My");
    EXPECT_EQ(extension, "fxp");
}
#else
TEST(PathRules, PosixPathsAreKeptAsGivenAndBackslashIsAName) {
    EXPECT_TRUE(isPathSeparator('/'));
    EXPECT_FALSE(isPathSeparator('\\'));
    EXPECT_EQ(pathSeparator(), '/');
    // None of the conversions may touch these texts: no prefix for "C:/x", no separator change in
    // "a\b", and no folding of ".." in "/a/../b".
    for (const char* path : {"/Presets/My.fxp", "C:/x", "a\\b", "/a/../b"}) {
        EXPECT_EQ(storedPathFromText(path), path);
        EXPECT_EQ(displayPathFromStored(path), path);
        EXPECT_EQ(displayPathFromText(path), path);
        EXPECT_EQ(settingsPathFromDisplay(path), path);
    }
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_FALSE(isAbsolutePath("x/y"));
    EXPECT_FALSE(isAbsolutePath("C:\\x"));
    EXPECT_FALSE(isAbsolutePath(""));

    std::string extension;
    // With the backslash an ordinary character, the last component is "a.b\c", so everything after
    // its dot is the extension, backslash included.
    EXPECT_EQ(splitExtension("/Lib/a.b\\c", extension), "/Lib/a");
    EXPECT_EQ(extension, "b\\c");
}
#endif

}  // namespace
