/*
 * Checks that typed values put into a key come back unchanged, and that a missing, mistyped or
 * damaged value leaves the caller's variable alone. Each fixture case starts with a temporary home
 * and a per-user key already open in it, and the key is deleted afterwards. On Windows the values
 * sit in the registry; elsewhere each key is a text file, which several cases read or write
 * directly to check its format. The last case skips the store and runs the parser and the
 * serializer against each other.
 */
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>

#ifndef _WIN32
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "TempHome.h"
#include "framework/system/Preferences.h"
#include "framework/system/PreferencesFile.h"

namespace {

#ifdef _WIN32
// The registry is shared by every test program that runs at the same time: a key of its own.
const std::string kKey = "SOFTWARE\\Vardeko\\ZarvoTest" + std::to_string(std::random_device()());
#else
// A fixed name is enough here, because each case has a temporary home of its own.
const std::string kKey = "SOFTWARE\\Vardeko\\5e71a4d93b";
#endif

// Member order matters: temp is built before prefs and destroyed after it. The destructor body
// runs before either goes, so its cleanup still works inside the temporary home.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { prefs.open(kKey, false); }
    // Opens the key again instead of using prefs, which a case may have closed by now. In the
    // registry the values would otherwise outlast the program.
    ~PreferencesTest() override {
        Preferences cleanup;
        cleanup.open(kKey, false);
        cleanup.deleteKey();
    }
    // The first part of the key is dropped and the rest becomes folder and file:
    // SOFTWARE\Vardeko\5e71a4d93b is .config/Vardeko/5e71a4d93b under the home.
    std::string file() const { return temp.home() + "/.config/Vardeko/5e71a4d93b"; }

    TempHome temp;
    Preferences prefs;
};

#ifndef _WIN32

TEST_F(PreferencesTest, KeepsOneFilePerKeyUnderTheUsersConfigFolder) {
    EXPECT_EQ(prefs.getFilePath(), file());
    EXPECT_TRUE(prefs.writeInt("Control Mode", 2));
    EXPECT_TRUE(TempHome::exists(file()));
    // Slashes separate as well as backslashes, and the leading "Software" is dropped in this
    // spelling too.
    EXPECT_EQ(Preferences::filePathForKey("Software/Other/Key", false), temp.home() + "/.config/Other/Key");
    // A ".." part is refused outright, so a key cannot name a file outside the config folder. The
    // next key has nothing left once its first part is dropped, so it has no path either.
    EXPECT_EQ(Preferences::filePathForKey("SOFTWARE\\..\\x", false), "");
    EXPECT_EQ(Preferences::filePathForKey("SOFTWARE", false), "");
}
#else
TEST_F(PreferencesTest, KeepsTheValuesInTheUsersRegistryKey) {
    EXPECT_EQ(prefs.getFilePath(), "HKEY_CURRENT_USER\\" + kKey);
    // Either slash is accepted and a doubled one counts once; a key made only of separators names
    // nothing.
    EXPECT_EQ(Preferences::filePathForKey("Software/Other//Key", true), "HKEY_LOCAL_MACHINE\\Software\\Other\\Key");
    EXPECT_EQ(Preferences::filePathForKey("\\/", false), "");

    // A per-machine key, or the user's where the machine's may not be written: either way it works.
    Preferences machine;
    machine.open(kKey, true);
    EXPECT_TRUE(machine.getFilePath() == "HKEY_LOCAL_MACHINE\\" + kKey || machine.getFilePath() == prefs.getFilePath())
        << machine.getFilePath();
    EXPECT_TRUE(machine.writeInt("x", 1));
    // The fixture deletes only the user's key, so a per-machine one has to be removed here.
    machine.deleteKey();
}
#endif

TEST_F(PreferencesTest, ReadsBackWhatWasWritten) {
    EXPECT_TRUE(prefs.writeBool("Flag", false));
    // Starts as the opposite of the stored value, so a read that reports success without storing
    // anything is noticed.
    bool flag = true;
    EXPECT_TRUE(prefs.readBool("Flag", flag));
    EXPECT_FALSE(flag);

    EXPECT_TRUE(prefs.writeInt("Number", -123456));
    int32_t number = 0;
    EXPECT_TRUE(prefs.readInt("number", number));  // names ignore case
    EXPECT_EQ(number, -123456);

    EXPECT_TRUE(prefs.writeFloat("Level", 0.5f));
    float level = 0;
    EXPECT_TRUE(prefs.readFloat("Level", level));
    EXPECT_EQ(level, 0.5f);
    int32_t bits = 0;
    EXPECT_TRUE(prefs.readInt("Level", bits));  // a float is its 32 bits
    // 0.5 is 2 to the power -1: exponent field 126, sign and fraction zero, which gives
    // 0x3F000000.
    EXPECT_EQ(bits, 0x3F000000);
#ifndef _WIN32
    // The file holds those same bits in hexadecimal, so no decimal rounding can change a float.
    EXPECT_NE(TempHome::read(file()).find("float Level=3f000000\n"), std::string::npos);
#endif

    EXPECT_TRUE(prefs.writeString("Text", "abc"));
    // The size goes in as the capacity of the buffer, 16, and comes out as the bytes of the value
    // with its terminator: 3 + 1 = 4 for "abc".
    uint32_t type = 0, size = 16;
    char raw[16];
    EXPECT_TRUE(prefs.queryValue("Text", type, raw, size));
    EXPECT_EQ(type, Preferences::kTypeString);
    EXPECT_EQ(size, 4u);
    std::string text;
    EXPECT_TRUE(prefs.readString("Text", text));
    EXPECT_EQ(text, "abc");

    // Overwriting replaces, in place.
    EXPECT_TRUE(prefs.writeInt("Number", 7));
    EXPECT_TRUE(prefs.readInt("Number", number));
    EXPECT_EQ(number, 7);
}

TEST_F(PreferencesTest, MissingValuesLeaveTheCallersDefaults) {
    // Both starting values are tried, since a read that always stored false, or always true, would
    // pass with just one of them.
    bool yes = true, no = false;
    EXPECT_FALSE(prefs.readBool("None", yes));
    EXPECT_FALSE(prefs.readBool("None", no));
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    int32_t number = 9;
    float value = 1.5f;
    std::string text = "keep";
    EXPECT_FALSE(prefs.readInt("None", number));
    EXPECT_FALSE(prefs.readFloat("None", value));
    EXPECT_FALSE(prefs.readString("None", text));
    EXPECT_EQ(number, 9);
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(text, "keep");
    // A value of another kind does not count as found.
    EXPECT_TRUE(prefs.writeString("Str", "x"));
    EXPECT_FALSE(prefs.readInt("Str", number));
    EXPECT_EQ(number, 9);
}

TEST_F(PreferencesTest, LongAndUnusualTextsAreKeptWhole) {
    // Far longer than a typical fixed buffer, with multi-byte characters at the end, where a cut
    // would show.
    std::string longText(5000, 'x');
    longText += "/Klänge/音";
    EXPECT_TRUE(prefs.writeString("File Browser 1", longText));
    // Holds the characters that have a meaning in a file of "kind name=value" lines: the equals
    // sign, the backslash and line ends. The name below has some of them too, so names need
    // escaping as much as texts.
    const std::string odd = "a=b\\c\nnext line\ttab\r";
    EXPECT_TRUE(prefs.writeString("Odd = name\n", odd));
    std::string text;
    EXPECT_TRUE(prefs.readString("File Browser 1", text));
    EXPECT_EQ(text, longText);
    EXPECT_TRUE(prefs.readString("Odd = name\n", text));
    EXPECT_EQ(text, odd);

    // A buffer that is too small makes the call fail but still reports the size needed, so a
    // caller can allocate and ask again. In UTF-8 that is 5000 + 12 bytes and the terminator,
    // 5013.
    uint32_t type = 0, size = 8;
    char small[8];
    EXPECT_FALSE(prefs.queryValue("File Browser 1", type, small, size));
    EXPECT_EQ(size, longText.size() + 1);
}

TEST_F(PreferencesTest, DeletingOneLibraryFolderKeepsTheOthers) {
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(prefs.writeString("File Browser " + std::to_string(i), "/lib/" + std::to_string(i)));
    prefs.deleteValue("File Browser 3");
    std::string text;
    EXPECT_FALSE(prefs.readString("File Browser 3", text));
    // The numbers are part of the names, so the gap at 3 stays and the later folder is not
    // renumbered.
    for (int i : {1, 2, 4}) {
        EXPECT_TRUE(prefs.readString("File Browser " + std::to_string(i), text));
        EXPECT_EQ(text, "/lib/" + std::to_string(i));
    }
    EXPECT_FALSE(prefs.setValue("File Browser 3", Preferences::kTypeString, nullptr, 0));  // already gone
}

#ifndef _WIN32
TEST_F(PreferencesTest, AnUnreadableLineHidesNothingAfterItAndSurvivesWrites) {
    // The file is replaced while prefs is already open, so the reads below pass only if they see
    // its current content and not a copy taken at opening.
    ASSERT_TRUE(TempHome::write(file(),
                                "# comment\n"
                                "int First=1\n"
                                "int Broken=12abc\n"
                                "garbage without structure\n"
                                "string Bad=\\q\n"
                                "float Level=3f800000\n"
                                "string File Browser 1=/home/x\n"));
    int32_t first = 0;
    float level = 0;
    std::string folder;
    EXPECT_TRUE(prefs.readInt("First", first));
    EXPECT_TRUE(prefs.readFloat("Level", level));
    EXPECT_TRUE(prefs.readString("File Browser 1", folder));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(folder, "/home/x");
    // "12abc" is rejected as a whole; it is not read as 12, and the default of 5 stays.
    int32_t broken = 5;
    EXPECT_FALSE(prefs.readInt("Broken", broken));
    EXPECT_EQ(broken, 5);

    // A write has to carry over the lines it could not parse, or changing one setting would lose
    // what a user or another program put there.
    EXPECT_TRUE(prefs.writeInt("First", 2));
    std::string content = TempHome::read(file());
    EXPECT_NE(content.find("garbage without structure\n"), std::string::npos);
    EXPECT_NE(content.find("int Broken=12abc\n"), std::string::npos);
    EXPECT_TRUE(prefs.readString("File Browser 1", folder));
}

TEST_F(PreferencesTest, WritesLeaveNoTemporaryFilesBehind) {
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(prefs.writeInt("N" + std::to_string(i), i));
    int entries = 0;
    DIR* folder = ::opendir((temp.home() + "/.config/Vardeko").c_str());
    ASSERT_NE(folder, nullptr);
    // Names that start with a dot are skipped, among them "." and "..", which readdir also
    // returns.
    while (dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.') ++entries;
    ::closedir(folder);
    EXPECT_EQ(entries, 1);
}

#endif

TEST_F(PreferencesTest, CloseDeleteKeyAndFailedOpens) {
    EXPECT_TRUE(prefs.writeInt("x", 1));
    EXPECT_TRUE(prefs.close());
    // Deleting works after close, so the object still knows its key. From here on, closing again
    // or writing fails.
    EXPECT_EQ(prefs.deleteKey(), 0);
#ifndef _WIN32
    EXPECT_FALSE(TempHome::exists(file()));
#endif
    EXPECT_FALSE(prefs.close());
    EXPECT_FALSE(prefs.writeInt("x", 1));
    Preferences reopened;
    reopened.open(kKey, false);
    int32_t gone = 5;
    EXPECT_FALSE(reopened.readInt("x", gone));
    EXPECT_EQ(gone, 5);

    Preferences empty;
    // Deleting through an object that was never opened has nothing to do and counts as success.
    EXPECT_EQ(empty.deleteKey(), 0);

    Preferences failed;
#ifdef _WIN32
    // A key path that names no key: nothing is open, every call fails.
    failed.open("\\", false);
#else
    // The config folder is a file: nothing can be opened, every call fails.
    temp.set("XDG_CONFIG_HOME", temp.path("blocked"));
    // A plain file in the folder's place stops root as well, which permission bits would not do.
    ASSERT_TRUE(TempHome::write(temp.path("blocked"), ""));
    failed.open(kKey, false);
#endif
    EXPECT_EQ(failed.getFilePath(), "");
    int32_t number = 3;
    std::string text = "t";
    EXPECT_FALSE(failed.writeInt("x", 1));
    EXPECT_FALSE(failed.readInt("x", number));
    EXPECT_FALSE(failed.writeString("x", "y"));
    EXPECT_FALSE(failed.readString("x", text));
    EXPECT_FALSE(failed.close());
    EXPECT_EQ(number, 3);
}

#ifndef _WIN32
TEST_F(PreferencesTest, PerMachineKeysLiveUnderTheSystemConfigFolder) {
    Preferences machine;
    machine.open(kKey, true);
    // The system folder is redirected into the temporary root, so the case needs no rights on the
    // real one.
    EXPECT_EQ(machine.getFilePath(), temp.root() + "/etc-xdg/Vardeko/5e71a4d93b");
    EXPECT_TRUE(machine.writeInt("x", 1));
}

// Called by nftw for each entry. A nonzero return ends the walk and becomes the result of nftw, so
// one failed change of owner is enough to stop the setup. lchown changes a link itself, not its
// target.
int chownEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::lchown(path, 65534, 65534) == 0 ? 0 : 1;
}

TEST_F(PreferencesTest, DeniedPerMachineKeysFallBackToTheUsersFile) {
    const std::string system = temp.root() + "/etc-xdg";
    // The folder must exist before it loses its write permission, so that opening the key meets a
    // folder it may not write to.
    ASSERT_TRUE(TempHome::makeFolder(system));
    ::chmod(system.c_str(), 0555);
    // True only if the key opened at the user's path and also takes a write there.
    auto check = [&] {
        Preferences machine;
        machine.open(kKey, true);
        return machine.getFilePath() == file() && machine.writeInt("x", 1);
    };
    // In the child, the whole tree first goes to the unprivileged user, so that the fallback file
    // can be written, and then the system folder goes back to root. The group is dropped before
    // the user, because after setuid the process may no longer change its group. Exit code 2 means
    // the setup failed, 1 that the check did. _Exit skips destructors, so the child does not clean
    // up the folder its parent still uses.
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
    } else {
        // Root is never denied: the check runs in a child that gives up root first.
        EXPECT_EXIT(
            {
                bool ready = ::nftw(temp.root().c_str(), chownEntry, 16, FTW_PHYS) == 0 &&
                             ::lchown(system.c_str(), 0, 0) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
                std::_Exit(!ready ? 2 : (check() ? 0 : 1));
            },
            ::testing::ExitedWithCode(0), "");
    }
    ::chmod(system.c_str(), 0755);
}
#endif

TEST(PreferencesFile, ReadsWhatItWritesAndKeepsUnreadableLines) {
    std::vector<PreferenceEntry> entries(4);
    entries[0].kind = PreferenceEntry::kInt;
    entries[0].name = "Int";
    // All 32 bits set, which is -1 as an int: the sign bit has to survive the text form.
    entries[0].bits = 0xFFFFFFFFu;
    entries[1].kind = PreferenceEntry::kFloat;
    entries[1].name = "=Float\\";
    // The bits of a NaN, which never equals itself, so the loop below compares bits and not
    // floats. The name has an equals sign and a backslash for the escaping.
    entries[1].bits = 0x7FC00000u;
    entries[2].kind = PreferenceEntry::kString;
    entries[2].name = "Text";
    entries[2].text = std::string("nul\x01 and \xff bytes", 15);
    // An unreadable line keeps its raw text and has no name, so a lookup by that text finds
    // nothing.
    entries[3].kind = PreferenceEntry::kUnreadable;
    entries[3].text = "???";
    std::vector<PreferenceEntry> back = parsePreferences(serializePreferences(entries));
    ASSERT_EQ(back.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i].kind, entries[i].kind);
        EXPECT_EQ(back[i].name, entries[i].name);
        EXPECT_EQ(back[i].bits, entries[i].bits);
        EXPECT_EQ(back[i].text, entries[i].text);
    }
    // The result points into the vector, so it is valid only while the vector is left unchanged.
    EXPECT_EQ(findPreference(back, "int"), &back[0]);
    EXPECT_EQ(findPreference(back, "???"), nullptr);
}

}  // namespace
