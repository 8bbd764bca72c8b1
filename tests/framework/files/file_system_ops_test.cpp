// Changes to the file tree that must be safe against what is already there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TempHome.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"

namespace {

// Counts direct children only, names with a leading dot included, so a leftover temporary file
// shows up in the number. A folder that cannot be opened gives 0, the same as an empty one.
int entriesIn(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(TempHome::fsPath(folder), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

TEST(ReplaceFileAtomically, WritesWholeFilesAndLeavesNothingBeside) {
    TempHome temp;
    const std::string folder = temp.path("Bänke");
    ASSERT_TRUE(TempHome::makeFolder(folder));
    const std::string path = folder + "/Bank.fxb";

    // 100000 bytes are followed by 6, then by none: if old contents were overwritten in place
    // without being cut, a tail of them would show in the later reads.
    const std::string first(100000, 'a');
    ASSERT_TRUE(fsops::replaceFileAtomically(path, first.data(), first.size()));
    EXPECT_EQ(TempHome::read(path), first);
    const std::string second = "second";
    ASSERT_TRUE(fsops::replaceFileAtomically(path, second.data(), second.size()));
    EXPECT_EQ(TempHome::read(path), second);
    // A null pointer is accepted with size 0 and empties the file; with size 3, further down, it
    // is refused.
    ASSERT_TRUE(fsops::replaceFileAtomically(path, nullptr, 0));
    EXPECT_EQ(TempHome::read(path), "");
    EXPECT_EQ(entriesIn(folder), 1);

    // Refused: nothing written anywhere.
    EXPECT_FALSE(fsops::replaceFileAtomically(temp.path("Missing/Bank.fxb"), "x", 1));
    // The parent folder is not created on the caller's behalf.
    EXPECT_FALSE(TempHome::exists(temp.path("Missing")));
    EXPECT_FALSE(fsops::replaceFileAtomically(path, nullptr, 3));
    EXPECT_FALSE(fsops::replaceFileAtomically("", "x", 1));
    EXPECT_EQ(TempHome::read(path), "");
}

TEST(ReplaceFileAtomically, AFolderInTheWayStaysAndNoTemporaryFileIsLeft) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib/Bank.fxb")));
    // The file inside proves that the folder was neither removed nor emptied to make room for the
    // new file.
    ASSERT_TRUE(TempHome::write(temp.path("Lib/Bank.fxb/inside"), "keep"));
    EXPECT_FALSE(fsops::replaceFileAtomically(temp.path("Lib/Bank.fxb"), "x", 1));
    EXPECT_EQ(TempHome::read(temp.path("Lib/Bank.fxb/inside")), "keep");
    EXPECT_EQ(entriesIn(temp.path("Lib")), 1);
}

TEST(ReplaceFileAtomically, AReadOnlyFileIsRefusedWithAReasonAndStays) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    const std::string path = temp.path("Lib/Bank.fxb");
    ASSERT_TRUE(TempHome::write(path, "kept"));
    namespace fs = std::filesystem;
    // On POSIX a rename needs write access to the folder, not to the file it replaces, so the
    // refusal expected below has to come from looking at the file's own permissions.
    fs::permissions(TempHome::fsPath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string whyNot;
    EXPECT_FALSE(fsops::replaceFileAtomically(path, "new", 3, &whyNot));
    EXPECT_EQ(whyNot, "The file is read-only.");
    EXPECT_EQ(TempHome::read(path), "kept");
    EXPECT_EQ(entriesIn(temp.path("Lib")), 1);
    fs::permissions(TempHome::fsPath(path), fs::perms::owner_write, fs::perm_options::add);
    // whyNot still holds the earlier message on entry, so a successful call has to clear it.
    ASSERT_TRUE(fsops::replaceFileAtomically(path, "new", 3, &whyNot));
    EXPECT_EQ(whyNot, "");
    EXPECT_EQ(TempHome::read(path), "new");
}

#ifndef _WIN32
// Permission bits together with set-id and sticky bits. A path that cannot be examined gives 0,
// and links are followed to their target.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ReplaceFileAtomically, TheReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
    TempHome temp;
    // The mask can only be read by setting it, and it belongs to the whole process, so the old
    // value is kept to be put back at the end.
    const mode_t umask = ::umask(022);
    // Under mask 022 a file created with 0664 would end up as 0644, so keeping 0664 takes more
    // than passing the old mode at creation.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664), mode_t(0604), mode_t(0200)}) {
        SCOPED_TRACE(mode);
        const std::string path = temp.path("Program.fxp");
        ASSERT_TRUE(TempHome::write(path, "old"));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(fsops::replaceFileAtomically(path, "new", 3));
        EXPECT_EQ(modeOf(path), mode);
        // Mode 0200 denies reading even to the owner, so the contents can be checked only after
        // this change.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(TempHome::read(path), "new");
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        ::umask(mask);
        const std::string path = temp.path("New.fxp");
        ASSERT_TRUE(fsops::replaceFileAtomically(path, "new", 3));
        // With no earlier file to copy from, mask 022 gives 0644 and mask 077 gives 0600.
        EXPECT_EQ(modeOf(path), 0666 & ~mask);
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    ::umask(umask);
}

TEST(ReplaceFileAtomically, TheReplacedFileKeepsItsOwnerWhereTheProcessMaySetIt) {
    TempHome temp;
    const std::string path = temp.path("Bank.fxb");
    ASSERT_TRUE(TempHome::write(path, "old"));
    const bool privileged = ::geteuid() == 0;
    // Root may hand a file to arbitrary ids, which makes a lost owner visible. Other users can
    // generally set only ids they already have, so there the check is weaker but still runs.
    const uid_t owner = privileged ? 4321 : ::geteuid();
    const gid_t group = privileged ? 4322 : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    ASSERT_TRUE(fsops::replaceFileAtomically(path, "new", 3));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST(ReplaceFileAtomically, ALinkAtThePathIsWrittenThroughToItsTarget) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Store")));
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    ASSERT_TRUE(TempHome::write(temp.path("Store/Bank.fxb"), "old"));
    ASSERT_EQ(::chmod(temp.path("Store/Bank.fxb").c_str(), 0600), 0);
    // A relative link, through a second link: each resolves against its own folder.
    ASSERT_EQ(::symlink("../Store/Bank.fxb", temp.path("Lib/Middle.fxb").c_str()), 0);
    // The save has to go from Lib/Bank.fxb to Lib/Middle.fxb and on to Store/Bank.fxb. Resolving
    // the second step against anything but Lib would miss Store.
    ASSERT_EQ(::symlink("Middle.fxb", temp.path("Lib/Bank.fxb").c_str()), 0);
    ASSERT_TRUE(fsops::replaceFileAtomically(temp.path("Lib/Bank.fxb"), "new", 3));
    EXPECT_EQ(TempHome::read(temp.path("Store/Bank.fxb")), "new");
    EXPECT_EQ(modeOf(temp.path("Store/Bank.fxb")), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(TempHome::fsPath(temp.path("Lib/Bank.fxb"))));
    EXPECT_TRUE(std::filesystem::is_symlink(TempHome::fsPath(temp.path("Lib/Middle.fxb"))));
    EXPECT_EQ(entriesIn(temp.path("Store")), 1);
    // Just the two links: no temporary file was left beside the path the caller gave, nor, by the
    // count above, beside the target.
    EXPECT_EQ(entriesIn(temp.path("Lib")), 2);

    // A dangling link names the file to create; a loop of links is refused.
    ASSERT_EQ(::symlink("../Store/Fresh.fxb", temp.path("Lib/Fresh.fxb").c_str()), 0);
    ASSERT_TRUE(fsops::replaceFileAtomically(temp.path("Lib/Fresh.fxb"), "fresh", 5));
    EXPECT_EQ(TempHome::read(temp.path("Store/Fresh.fxb")), "fresh");
    // The link names itself, so following it never reaches a file.
    ASSERT_EQ(::symlink("Loop.fxb", temp.path("Lib/Loop.fxb").c_str()), 0);
    std::string whyNot;
    EXPECT_FALSE(fsops::replaceFileAtomically(temp.path("Lib/Loop.fxb"), "x", 1, &whyNot));
    EXPECT_EQ(whyNot, "The path holds a loop of links.");
}

// Each flush with what the descriptor was and whether the new file had its name by then.
struct SyncRecord {
    bool folder;
    ino_t inode;
    bool renamed;
};
// recordSync receives nothing but a descriptor, so what it collects, the path it watches and the
// error it should produce are kept at namespace scope and set by the test.
std::vector<SyncRecord> syncs;
std::string watchedFile;
// The errno value with which folder flushes fail; 0 lets them through.
int failFolderSync = 0;

// Takes the place of the flush call during a save. It notes the state at that moment, reading the
// watched path to see whether the new contents are already there, then either fails as fsync would
// or does the actual flush.
int recordSync(int descriptor) {
    struct stat info {};
    ::fstat(descriptor, &info);
    syncs.push_back({S_ISDIR(info.st_mode), info.st_ino, TempHome::read(watchedFile) == "new"});
    if (S_ISDIR(info.st_mode) && failFolderSync) {
        errno = failFolderSync;
        return -1;
    }
    return ::fsync(descriptor);
}

TEST(ReplaceFileAtomically, TheFolderIsSyncedAfterTheRename) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    watchedFile = temp.path("Lib/Bank.fxb");
    ASSERT_TRUE(TempHome::write(watchedFile, "old"));
    struct stat folder {};
    ASSERT_EQ(::stat(temp.path("Lib").c_str(), &folder), 0);
    // Recording starts only after the file and folder are set up, and the list is emptied so that
    // the indexes below refer to this one save.
    fsops::setSyncCallForTests(recordSync);
    syncs.clear();
    ASSERT_TRUE(fsops::replaceFileAtomically(watchedFile, "new", 3));
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].folder);  // the data first, under the temporary name
    EXPECT_FALSE(syncs[0].renamed);
    EXPECT_TRUE(syncs[1].folder);
    // A descriptor carries no path, so the inode is what ties the flush to Lib and not to some
    // other folder.
    EXPECT_EQ(syncs[1].inode, folder.st_ino);
    // Flushing the folder makes the new name itself last through a crash; done before the rename
    // it would not cover it.
    EXPECT_TRUE(syncs[1].renamed);

    // A folder that cannot be synced is reported; one whose file system cannot sync folders is not.
    for (const int error : {EIO, EINVAL}) {
        // Back to "old" for each round, since recordSync tells a finished rename by finding "new"
        // at the path.
        ASSERT_TRUE(TempHome::write(watchedFile, "old"));
        failFolderSync = error;
        std::string whyNot;
        // EIO must give false with a reason, EINVAL true with an empty one. The failing flush is
        // the one that follows the rename, so false here does not mean that the old file is still
        // in place.
        EXPECT_EQ(fsops::replaceFileAtomically(watchedFile, "new", 3, &whyNot), error == EINVAL) << whyNot;
        EXPECT_EQ(whyNot.empty(), error == EINVAL);
    }
    failFolderSync = 0;
    // Drops the hook, as later saves in the same process would otherwise still go through
    // recordSync.
    fsops::setSyncCallForTests(nullptr);
}

TEST(StaleSaveFiles, OnlyOurOwnThatCanNoLongerFinishAreRemoved) {
    TempHome temp;
    const std::string folder = temp.path("Lib");
    ASSERT_TRUE(TempHome::makeFolder(folder));
    // A process that has ended: a child that has been waited for.
    const pid_t ended = ::fork();
    // _exit leaves at once, without running exit handlers or flushing output buffers the child
    // copied from the test process.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child still occupies its process id and could pass for a
    // living one.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // The parent is running and is not the process doing the save, so its files stand for another
    // program's saves.
    const unsigned long living = static_cast<unsigned long>(::getppid());
    const std::string fromEnded = fsops::saveTemporaryName("Bank.fxb", static_cast<unsigned long>(ended), 7);
    const std::string oldOfLiving = fsops::saveTemporaryName("Old.fxb", living, 8);
    const std::string freshOfLiving = fsops::saveTemporaryName("Bank.fxb", living, 9);
    // Near misses that have to survive: an ending without the dot-led form, a suffix one letter
    // short, no file name before the numbers, a process part that is not a number, and a plain
    // bank file.
    const std::vector<std::string> others = {"Bank.fxb.Ab12Cd", ".Bank.fxb.12.34.zarvo-sav", "..1.2.zarvo-save",
                                             ".Bank.fxb.x1.2.zarvo-save", "Bank.fxb"};
    for (const std::string& name : others) ASSERT_TRUE(TempHome::write(folder + "/" + name, "keep"));
    for (const std::string& name : {fromEnded, oldOfLiving, freshOfLiving})
        ASSERT_TRUE(TempHome::write(folder + "/" + name, std::string(1000, 'x')));
    // Both the access and the modification time go 5 seconds past the limit, so the file counts as
    // stale however long the test takes.
    const timespec old[2] = {{::time(nullptr) - fsops::kStaleSaveSeconds - 5, 0}, {::time(nullptr) - fsops::kStaleSaveSeconds - 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + oldOfLiving).c_str(), old, 0), 0);

    // A save into the folder clears them, as does a scan (library tests).
    ASSERT_TRUE(fsops::replaceFileAtomically(folder + "/Other.fxp", "new", 3));
    // Written moments ago, but its process is gone, so its age does not matter.
    EXPECT_FALSE(TempHome::exists(folder + "/" + fromEnded));
    // Here the process still runs and age alone decides.
    EXPECT_FALSE(TempHome::exists(folder + "/" + oldOfLiving));
    // A living process and a recent time mean that the save may still be under way, so removing
    // this file could break it.
    EXPECT_TRUE(TempHome::exists(folder + "/" + freshOfLiving));
    for (const std::string& name : others) EXPECT_EQ(TempHome::read(folder + "/" + name), "keep") << name;
}
#endif

TEST(SaveTemporaryNames, AreHiddenAndNameTheirProcess) {
    // The file name has dots of its own, so the process number can be found only by counting parts
    // from the end: .zarvo-save, then 17, then 4242.
    const std::string name = fsops::saveTemporaryName("My Bank.v2.fxb", 4242, 17);
    EXPECT_EQ(name[0], '.');
    unsigned long process = 0;
    ASSERT_TRUE(fsops::isSaveTemporaryName(name, process));
    EXPECT_EQ(process, 4242u);
    // Rejected in turn: no leading dot or numbers, no suffix, one number instead of two, process
    // 0, a bare suffix, no file name before the numbers, and a process number beyond 32 bits.
    for (const char* other : {"My Bank.fxb", ".My Bank.fxb.4242.17", ".My Bank.fxb.4242.zarvo-save",
                              ".My Bank.fxb.0.17.zarvo-save", ".zarvo-save", ".4242.17.zarvo-save",
                              ".a.99999999999.1.zarvo-save"})
        EXPECT_FALSE(fsops::isSaveTemporaryName(other, process)) << other;
}

}  // namespace

namespace {

TEST(FileIdentity, EveryPathToAnEntryGivesItsIdentity) {
    TempHome temp;
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib")));
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Lib/Pads")));
    ASSERT_TRUE(TempHome::write(temp.path("Lib/a.fxp"), "a"));
    nativefile::Identity lib, again, pads, file;
    ASSERT_TRUE(nativefile::identity(temp.path("Lib"), lib));
    // The text of this path differs from that of Lib, though both lead to the same folder, so
    // comparing strings would not match them.
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/Pads/.."), again));
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/Pads"), pads));
    ASSERT_TRUE(nativefile::identity(temp.path("Lib/a.fxp"), file));
    EXPECT_EQ(lib, again);
    EXPECT_FALSE(lib == pads);
    EXPECT_FALSE(lib == file);
    nativefile::Identity missing;
    // A missing entry and an empty path give false, so the identity passed in should be used only
    // after a true answer.
    EXPECT_FALSE(nativefile::identity(temp.path("Lib/none"), missing));
    EXPECT_FALSE(nativefile::identity("", missing));
#ifndef _WIN32
    // The link has an inode of its own, so equality with Lib holds only if the lookup follows the
    // link.
    ASSERT_EQ(::symlink(temp.path("Lib").c_str(), temp.path("Link").c_str()), 0);
    nativefile::Identity linked;
    ASSERT_TRUE(nativefile::identity(temp.path("Link"), linked));
    EXPECT_EQ(linked, lib);
#endif
}

}  // namespace
