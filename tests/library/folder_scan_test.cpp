// The folder scanner, one pass at a time on the test's own thread: scan folders, what a pass
// puts into the tree, notifications, lookups, loads, stops, link loops and odd names.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "ScanTestSupport.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/PathRules.h"
#include "library/LibraryFolders.h"

using namespace librarytest;

namespace {

// Gives the id of the test process itself in one type for both systems. Windows already returns an
// unsigned long, while pid_t is signed and needs the cast.
unsigned long ownProcessId() {
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// Takes its argument by value, so the caller's list keeps its order. Directory entries come in no
// fixed order, so tests that expect several children compare sorted names.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture holding one scanner over a temporary library. Tests call run() directly, so a pass has
// ended when the call returns and its results can be checked without waiting.
class FolderScan : public ::testing::Test {
protected:
    FolderScan() { FakePlugIn::install(); }
    ~FolderScan() override {
        // Members are destroyed in reverse order, so the listener goes before the scanner, which
        // would then hold a pointer to a dead object. Tests that add no listener come through here
        // too, so removeListener() has to accept one that is not registered.
        if (scanner) scanner->removeListener(&listener);
    }

    CNode* scanFolder(int index) { return scanner->getChild(index); }

    TempLibrary library;
    FakePlugIn plugIn;
    // Must stay above scanner: makeScanner() writes the codec's address here while scanner is
    // being initialised. Declared below it, this nullptr initialiser would run later and wipe the
    // pointer out.
    HookedProgramCodec* programs = nullptr;
    std::unique_ptr<FolderScanThread> scanner = makeScanner(&programs);
    RecordingListener listener;
};

TEST_F(FolderScan, ScanFoldersAreUniqueByPath) {
    const std::string sounds = library.folder("Sounds");
    EXPECT_TRUE(scanner->addRootFolder(sounds, "", false));
    // Label and flag both differ from the first call, so the refusal can rest only on the path.
    // The next call adds a trailing slash, which must not make it a different folder either.
    EXPECT_FALSE(scanner->addRootFolder(sounds, "Again", true));
    EXPECT_FALSE(scanner->addRootFolder(sounds + "/", "Again", true));
#ifdef _WIN32
    std::string backslashed = sounds;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_FALSE(scanner->addRootFolder(backslashed, "Again", true)) << "either separator";
#endif
    EXPECT_TRUE(scanner->addRootFolder(library.folder("Other"), "User Library", true));
    ASSERT_EQ(scanner->getChildCount(), 2);
    // An empty label leaves the folder's own name showing. The third argument of addRootFolder()
    // comes back as isRenamable(): false for this folder, true for the second one.
    EXPECT_EQ(scanFolder(0)->getName(), "Sounds");
    EXPECT_FALSE(scanFolder(0)->isRenamable());
    EXPECT_TRUE(scanFolder(0)->isRemovable());
    EXPECT_EQ(scanFolder(1)->getName(), "User Library");
    EXPECT_TRUE(scanFolder(1)->isRenamable());
    EXPECT_EQ(scanner->getName(), "");
    EXPECT_TRUE(scanner->isScanPending());  // nothing scanned yet
}

// Whatever form a scan folder is given in, it and every node below it carry the system's form,
// which is what the browser compares and shows.
TEST_F(FolderScan, ScanFoldersAndTheirNodesAreKeptInTheSystemsForm) {
    library.folder("Lib");
    library.folder("Lib/Bass");
    library.file("Lib/Bass/Sub.fxp", programImage("Sub"));
    const std::string lib = library.path("Lib");
    // The added slash must not survive: the first case below expects the path without it, and a
    // slash kept here would also show up doubled in the paths of the nodes underneath.
    ASSERT_TRUE(scanner->addRootFolder(lib + "/", "", false));
    scanner->run();
    CNode* bass = scanFolder(0)->getChildByName("Bass");
    ASSERT_NE(bass, nullptr);
    CNode* sub = bass->getChildByName("Sub.fxp");
    ASSERT_NE(sub, nullptr);
    struct Case {
        CNode* node;
        std::string path;
    };
    // One node for each level: scan folder, sub-folder and file. The expected paths are built with
    // forward slashes and converted, so the same table serves both systems.
    for (const Case& c : {Case{scanFolder(0), lib}, Case{bass, lib + "/Bass"}, Case{sub, lib + "/Bass/Sub.fxp"}}) {
        SCOPED_TRACE(c.path);
        auto* file = dynamic_cast<CFile*>(c.node);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->getPath(), withNativeSeparators(c.path));
        EXPECT_EQ(file->getWidePath(), storedPathFromText(c.path));
    }
}

TEST_F(FolderScan, APassKeepsOnlyFilesOfThisPlugIn) {
    library.folder("Mixed");
    library.file("Mixed/Lead.fxp", programImage("Lead", "Lead"));
    // Has a bank's extension but carries the id of another plug-in, so the extension alone must
    // not be enough to get a node. The two text files below cover a wrong extension and an empty
    // file whose name starts with a dot.
    library.file("Mixed/Other.fxb", bankImage(kForeignID));
    library.text("Mixed/readme.txt", "hello");
    library.text("Mixed/.hidden.fxp", "");
    scanner->addRootFolder(library.path("Mixed"), "", false);
    scanner->run();

    CNode* folder = scanFolder(0);
    ASSERT_EQ(folder->getChildCount(), 1);
    auto* preset = dynamic_cast<PresetNode*>(folder->getChild(0));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->getName(), "Lead.fxp");
    // The category comes from the second argument of programImage(), so the pass has read the
    // file's contents and not just its name.
    EXPECT_EQ(preset->getAttribute(kNodeAttributeCategory), "Lead");
    EXPECT_EQ(preset->isScanComplete(), 1);
    EXPECT_EQ(withNativeSeparators(preset->getNodePath()), withNativeSeparators(library.path("Mixed/Lead.fxp")));
    EXPECT_FALSE(scanner->isScanPending());
}

// Three leftovers are told apart here. The stale file is both old and marked with another process
// id, the fresh one is new and marked with this process, and the third only resembles a temporary
// name. Only the first may be deleted.
TEST_F(FolderScan, APassRemovesOnlyStaleTemporaryFilesOfSaves) {
    library.folder("Lib");
    library.folder("Lib/Pads");
    library.file("Lib/Pads/Warm.fxp", programImage("Warm"));
    // Left by saves cut short: an old one, and a fresh one of a process still running (this one).
    const std::string stale = library.text("Lib/Pads/" + fsops::saveTemporaryName("Warm.fxp", 1, 1), "x");
    const std::string fresh = library.text("Lib/" + fsops::saveTemporaryName("Bank.fxb", ownProcessId(), 2), "x");
    // Not built by saveTemporaryName(), so it counts as a user's file and must stay on disk,
    // however much its ending looks like a temporary one.
    const std::string lookalike = library.text("Lib/Pads/Warm.fxp.Ab12Cd", "x");
    std::error_code error;
    // The file was written a moment ago, so its time is set back five minutes to make it look
    // abandoned. The assertion after it stops the test if the file system refuses, as the deletion
    // check would then mean nothing.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    std::filesystem::last_write_time(TempHome::fsPath(stale), old, error);
    ASSERT_FALSE(error);
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();

    EXPECT_FALSE(TempHome::exists(stale));
    EXPECT_TRUE(TempHome::exists(fresh));
    EXPECT_TRUE(TempHome::exists(lookalike));
    // The lookalike is still on disk but gets no node: its name ends in .Ab12Cd, not in .fxp.
    // Being spared by the clean-up and being shown in the tree are separate decisions.
    EXPECT_EQ(childNames(scanFolder(0)->getChildByName("Pads")), std::vector<std::string>({"Warm.fxp"}));
}

TEST_F(FolderScan, FoldersAndFilesNestAsOnDisk) {
    library.folder("Lib");
    library.folder("Lib/Bass");
    library.folder("Lib/Bass/Deep");
    library.file("Lib/Bass/Deep/Sub.fxp", programImage("Sub"));
    library.file("Lib/Bass/Bank.fxb", bankImage());
    library.file("Lib/Top.fxp", programImage("Top"));
    // The label changes only what the scan folder shows. Node paths further down still contain the
    // real folder name, Lib.
    scanner->addRootFolder(library.path("Lib"), "User Library", false);
    scanner->run();

    CNode* lib = scanFolder(0);
    EXPECT_EQ(sorted(childNames(lib)), std::vector<std::string>({"Bass", "Top.fxp"}));
    CNode* bass = lib->getChildByName("Bass");
    ASSERT_NE(bass, nullptr);
    EXPECT_TRUE(dynamic_cast<CFolderNode*>(bass));
    EXPECT_EQ(sorted(childNames(bass)), std::vector<std::string>({"Bank.fxb", "Deep"}));
    EXPECT_TRUE(dynamic_cast<BankNode*>(bass->getChildByName("Bank.fxb")));
    // Called on a node, findByPath() takes a path relative to that node. Called on the scanner, as
    // in PathsFindNodesBelowScanFoldersOnly, it takes a full path.
    EXPECT_EQ(withNativeSeparators(lib->findByPath("Bass/Deep/Sub.fxp")->getNodePath()),
              withNativeSeparators(library.path("Lib/Bass/Deep/Sub.fxp")));
    EXPECT_EQ(scanner->isScanComplete(), 1);
}

// Empty means without any node below, not without files. Text holds only a file that no codec
// takes, and Nested holds only an empty folder, so with keeping switched off both go along with
// Empty and just With remains.
TEST_F(FolderScan, EmptyFoldersStayOnlyWhenAsked) {
    struct Case {
        const char* label;
        bool keep;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"kept", true, {"Empty", "Nested", "Text", "With"}},
        {"dropped", false, {"With"}},
    };
    library.folder("Lib");
    library.folder("Lib/Empty");
    library.folder("Lib/Text");
    library.text("Lib/Text/notes.txt", "x");
    library.folder("Lib/Nested");
    library.folder("Lib/Nested/Empty");
    library.folder("Lib/With");
    library.file("Lib/With/Lead.fxp", programImage("Lead"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Holds in the second round only because the end of the loop body sets the value back to
        // true.
        EXPECT_TRUE(scanner->getKeepEmptyFolders());  // the default
        scanner->setKeepEmptyFolders(c.keep);
        // Both cases use the same scanner and the same folders on disk. The second pass therefore
        // also shows that folders kept by the first one disappear once the setting changes.
        scanner->run();
        EXPECT_EQ(sorted(childNames(scanFolder(0))), c.names);
        scanner->setKeepEmptyFolders(true);
    }
}

TEST_F(FolderScan, EachFinishedFolderTellsTheListenersInnermostFirst) {
    library.folder("Lib");
    library.folder("Lib/A");
    library.folder("Lib/B");
    library.file("Lib/A/Lead.fxp", programImage("Lead"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->addListener(&listener);
    std::vector<int> seen;
    // Runs inside run(), at the moment of each notification, and notes whether the scan folder is
    // complete by then. With A, B and Lib this gives 0, 0, 1: the two sub-folders report while Lib
    // is still being walked.
    listener.onNotify = [&] { seen.push_back(scanFolder(0)->isScanComplete()); };

    scanner->run();  // on this thread: delivered at once, no final notification
    EXPECT_EQ(listener.finished, 3);
    EXPECT_EQ(seen, std::vector<int>({0, 0, 1}));  // the scan folder's own comes last
    // The sender is the scanner itself, whichever folder has finished, so a listener cannot learn
    // from it which part of the tree changed.
    for (Broadcaster* sender : listener.senders) EXPECT_EQ(sender, static_cast<Broadcaster*>(scanner.get()));
    // Zero means nothing is left queued: the three notifications were delivered during the pass
    // and are not sent a second time.
    EXPECT_EQ(scanner->drainNotifications(), 0u);

    listener.finished = 0;
    scanner->removeListener(&listener);
    scanner->run();
    EXPECT_EQ(listener.finished, 0);
}

TEST_F(FolderScan, PathsFindNodesBelowScanFoldersOnly) {
    library.folder("Lib");
    library.folder("Lib/Bass");
    library.file("Lib/Bass/Sub.fxp", programImage("Sub"));
    library.file("Lib/Top.fxp", programImage("Top"));
    const std::string lib = library.path("Lib");
    // Added first so that the folder searched for sits at index 1. A lookup that tried only the
    // first scan folder would fail here.
    scanner->addRootFolder(library.folder("Other"), "", false);
    scanner->addRootFolder(lib, "User Library", false);
    scanner->run();
    CNode* bass = scanFolder(1)->getChildByName("Bass");
    CNode* sub = bass->getChildByName("Sub.fxp");

    struct Case {
        std::string path;
        CNode* found;
    };
    // The scan folder's own path finds nothing, with or without a trailing slash, because only
    // nodes below it count. The last entry starts with the label instead of the disk path and must
    // fail too: labels play no part in lookups.
    const std::vector<Case> cases = {
        {lib + "/Bass/Sub.fxp", sub},
        {lib + "\\Bass\\Sub.fxp", sub},  // either separator
        {lib + "/Bass\\Sub.fxp", sub},
        {lib + "/Bass", bass},
        {lib + "/Bass/Sub.fxp/more", sub},  // past a file: the file
        {lib + "/Bass/Nothing.fxp", nullptr},
        {lib, nullptr},
        {lib + "/", nullptr},
        {library.path("Elsewhere/Bass/Sub.fxp"), nullptr},
        {"", nullptr},
        {"User Library/Bass/Sub.fxp", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(scanner->findByPath(c.path), c.found);
    }
}

TEST_F(FolderScan, LoadingNodesIntoThePlugIn) {
    library.folder("Lib");
    library.file("Lib/Lead.fxp", programImage("Lead", "Lead", kOurID, true, 0.75f));
    library.file("Lib/All.fxb", bankImage());
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    CNode* lib = scanFolder(0);

    EXPECT_TRUE(scanner->loadNode(plugIn.asPlugIn(), lib->getChildByName("Lead.fxp")));
    EXPECT_EQ(plugIn.current->getName(), "Lead");
    // The image was made with a volume of 0.75. storedVolume() turns that into the value the
    // program is expected to hold, so both sides are compared in stored form.
    EXPECT_EQ(plugIn.current->getNormalised(PartRow::PartVolume), storedVolume(0.75f));
    // A single program changes the current program and leaves the applied list alone. Loading the
    // bank below adds one entry, so the list tells the two kinds of load apart.
    EXPECT_TRUE(plugIn.applied.empty());

    EXPECT_TRUE(scanner->loadNode(plugIn.asPlugIn(), lib->getChildByName("All.fxb")));
    EXPECT_EQ(plugIn.applied.size(), 1u);

    // A folder, the scanner's own root node and a null node are all refused with false. The bank
    // count of 2 at the end confirms that none of these three calls applied anything.
    EXPECT_FALSE(scanner->loadNode(plugIn.asPlugIn(), lib));
    EXPECT_FALSE(scanner->loadNode(plugIn.asPlugIn(), scanner.get()));
    EXPECT_FALSE(scanner->loadNode(plugIn.asPlugIn(), nullptr));
    // A file node nothing made still loads through the codec list.
    CFolderNode stray(library.path("Lib/All.fxb"));
    EXPECT_TRUE(scanner->loadNode(plugIn.asPlugIn(), &stray));
    EXPECT_EQ(plugIn.applied.size(), 2u);
}

TEST_F(FolderScan, AStoppedPassLeavesItsUnfinishedFoldersPending) {
    library.folder("Lib");
    library.folder("Lib/Sub");
    for (int i = 0; i < 4; ++i) library.file("Lib/Sub/P" + std::to_string(i) + ".fxp", programImage("P"));
    library.folder("Later");
    library.file("Later/Late.fxp", programImage("Late"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->addRootFolder(library.path("Later"), "", false);
    scanner->addListener(&listener);
    // The stop is tied to a count and not to a file name, because the order of directory entries
    // is not fixed. With four files in Sub, a stop at the second one lands in the middle of the
    // folder whichever comes first.
    programs->beforeFile = [&](int number) {
        if (number == 2) scanner->requestStop();
    };

    scanner->run();
    EXPECT_TRUE(scanFolder(0)->isScanPending());
    // The pass never got as far as the second scan folder. It has to stay pending, or the next
    // pass could take its empty list for a finished result.
    EXPECT_TRUE(scanFolder(1)->isScanPending());
    EXPECT_EQ(scanFolder(1)->getChildCount(), 0);
    EXPECT_EQ(scanner->isScanComplete(), 0);
    EXPECT_EQ(listener.finished, 0);  // no folder finished
    EXPECT_EQ(CountedPresetNode::live, 0);  // the half-walked sub-folder went with its files

    programs->beforeFile = nullptr;
    // The stop request ends with the pass it interrupted, so this run completes both folders. The
    // count of 5 below is Sub plus its four files.
    scanner->run();
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(countBelow(scanFolder(0)), 5);
    EXPECT_EQ(countBelow(scanFolder(1)), 1);
}

TEST_F(FolderScan, ARescanRefillsOnlyItsFolder) {
    library.folder("Lib");
    library.folder("Lib/Sub");
    library.file("Lib/Sub/A.fxp", programImage("A"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    CNode* sub = scanFolder(0)->getChildByName("Sub");
    // One new file goes inside the folder to be rescanned and one beside it. Only the first may
    // appear after the rescan, which shows that the parent was not walked again.
    library.file("Lib/Sub/B.fxp", programImage("B"));
    library.file("Lib/C.fxp", programImage("C"));

    scanner->setRescanNode(sub);
    scanner->run();
    // The folder's node stays the same object and only its children are replaced, so pointers to
    // the rescanned folder itself remain good.
    EXPECT_EQ(scanFolder(0)->getChildByName("Sub"), sub);
    EXPECT_EQ(sorted(childNames(sub)), std::vector<std::string>({"A.fxp", "B.fxp"}));
    EXPECT_EQ(scanFolder(0)->getChildByName("C.fxp"), nullptr);

    scanner->setRescanNode(scanner.get());  // the root: everything
    scanner->run();
    EXPECT_NE(scanFolder(0)->getChildByName("C.fxp"), nullptr);
}

TEST_F(FolderScan, ARescanOfAFolderThatAPassReplacedRefillsItsNewNode) {
    library.folder("Lib");
    library.folder("Lib/Sub");
    library.file("Lib/Sub/A.fxp", programImage("A"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    CNode* old = scanFolder(0)->getChildByName("Sub");
    scanner->run();  // a pass (or one stopped for the request) replaced the folder's node
    CNode* live = scanFolder(0)->getChildByName("Sub");
    // The comparison means something only while both nodes exist. The old one has not been freed,
    // because drainNotifications() has not been called since the pass, so its address cannot have
    // been reused.
    ASSERT_NE(live, old);
    library.file("Lib/Sub/B.fxp", programImage("B"));

    scanner->setRescanNode(old);  // a pointer taken before that pass
    scanner->run();
    // The request was made with the outdated node but is carried out on the one that now stands
    // for the same folder. Without that, B.fxp would be missing from the visible tree.
    EXPECT_EQ(scanFolder(0)->getChildByName("Sub"), live);
    EXPECT_EQ(sorted(childNames(live)), std::vector<std::string>({"A.fxp", "B.fxp"}));
}

TEST_F(FolderScan, NodesTheUserInterfaceRemovesLeaveTheTreeAndAreFreedLikeReplacedOnes) {
    library.folder("Lib");
    library.folder("Lib/Sub");
    library.file("Lib/Sub/A.fxp", programImage("A"));
    library.file("Lib/B.fxp", programImage("B"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    scanner->addListener(&listener);
    CNode* sub = scanFolder(0)->getChildByName("Sub");
    const uint64_t version = scanner->getTreeVersion();

    EXPECT_FALSE(scanner->removeNode(scanFolder(0))) << "scan folders go through removeRootFolder";
    EXPECT_FALSE(scanner->removeNode(scanner.get()));
    EXPECT_FALSE(scanner->removeNode(nullptr));
    // Has the same path as Sub but is not part of the tree. The refusal shows that a matching path
    // is not enough to remove a node.
    CFolderNode stranger(library.path("Lib/Sub"));
    EXPECT_FALSE(scanner->removeNode(&stranger));
    // Refused removals must leave the version alone. It may rise only when the tree has really
    // changed, as it does after the successful call below.
    EXPECT_EQ(scanner->getTreeVersion(), version);

    scanner->setRescanNode(sub);
    EXPECT_TRUE(scanner->removeNode(sub));
    EXPECT_GT(scanner->getTreeVersion(), version);
    EXPECT_EQ(scanFolder(0)->getChildByName("Sub"), nullptr);
    // B.fxp is still in the tree, and A.fxp went out with Sub but has not been freed yet, which
    // makes 2.
    EXPECT_EQ(CountedPresetNode::live, 2) << "kept until the listeners are told of a later change";
    scanner->run();  // the pending rescan of the removed folder went with it: a pass of everything
    scanner->drainNotifications();
    EXPECT_NE(scanFolder(0)->getChildByName("Sub"), nullptr) << "still on disk";
    // Again 2, but for another reason: the full pass made new nodes for A.fxp and B.fxp, and
    // draining freed the old pair. A count of 4 would mean that the replaced nodes were still
    // held.
    EXPECT_EQ(CountedPresetNode::live, 2);
}

TEST_F(FolderScan, ReplacedNodesLiveUntilTheListenersHaveBeenTold) {
    library.folder("Lib");
    library.file("Lib/A.fxp", programImage("A"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    ASSERT_EQ(CountedPresetNode::live, 1);
    CNode* old = scanFolder(0)->getChild(0);
    scanner->addListener(&listener);

    // A view that still shows the old node may read it until it has rebuilt.
    scanner->run();
    EXPECT_NE(scanFolder(0)->getChild(0), old);
    EXPECT_EQ(old->getName(), "A.fxp");
    // The old and the new node for A.fxp exist side by side after the pass. Draining tells the
    // listener and then frees the old one, so the count falls back to 1.
    EXPECT_EQ(CountedPresetNode::live, 2);
    scanner->drainNotifications();
    EXPECT_EQ(CountedPresetNode::live, 1);

    // A removed scan folder waits for the next notification, however many idles pass.
    CNode* lib = scanFolder(0);
    EXPECT_TRUE(scanner->removeRootFolder(lib));
    EXPECT_EQ(scanner->getChildCount(), 0);
    // No pass has run since the removal, so there is no notification to deliver and nothing may be
    // freed. The node is therefore still readable on the next line.
    scanner->drainNotifications();
    EXPECT_EQ(lib->getChild(0)->getName(), "A.fxp");
    EXPECT_EQ(CountedPresetNode::live, 1);
    // Any later pass will do. This one walks an empty folder, and its notification is what finally
    // lets the removed scan folder and its preset go.
    scanner->addRootFolder(library.folder("Other"), "", false);
    scanner->run();
    scanner->drainNotifications();
    EXPECT_EQ(CountedPresetNode::live, 0);
}

TEST_F(FolderScan, OnlyRemovableScanFoldersCanBeRemoved) {
    scanner->addRootFolder(library.folder("Lib"), "", false);
    scanner->addRootFolder(library.folder("Fixed"), "", false);
    // Created after Lib was added and still found by the pass: adding a scan folder only registers
    // it, and the disk is read in run().
    library.folder("Lib/Sub");
    scanner->run();
    CNode* sub = scanFolder(0)->getChildByName("Sub");
    scanFolder(1)->setRemovable(false);

    EXPECT_FALSE(scanner->removeRootFolder(scanFolder(1)));
    EXPECT_FALSE(scanner->removeRootFolder(sub));
    EXPECT_FALSE(scanner->removeRootFolder(nullptr));
    CFolderNode stranger(library.path("Lib"));
    EXPECT_FALSE(scanner->removeRootFolder(&stranger));
    EXPECT_EQ(scanner->getChildCount(), 2);

    // A pending rescan of the removed folder goes with it.
    scanner->setRescanNode(sub);
    EXPECT_TRUE(scanner->removeRootFolder(scanFolder(0)));
    ASSERT_EQ(scanner->getChildCount(), 1);
    library.file("Fixed/New.fxp", programImage("New"));
    scanner->run();
    // Index 0 now means Fixed, because removing Lib moved the remaining scan folder up by one.
    EXPECT_NE(scanFolder(0)->getChildByName("New.fxp"), nullptr);
}

#ifndef _WIN32
// Symbolic links, and names that are not UTF-8, exist only on POSIX systems.
TEST_F(FolderScan, LinkLoopsAreNotFollowed) {
    library.folder("Lib");
    library.folder("Lib/Real");
    library.file("Lib/Real/A.fxp", programImage("A"));
    library.folder("Elsewhere");
    library.file("Elsewhere/B.fxp", programImage("B"));
    // Relative link targets are resolved from the folder that holds the link. Self therefore leads
    // to Lib itself and Up, inside Real, leads to Lib as well, while Back reaches it by its full
    // path.
    ASSERT_EQ(::symlink(".", library.path("Lib/Self").c_str()), 0);
    ASSERT_EQ(::symlink("..", library.path("Lib/Real/Up").c_str()), 0);
    ASSERT_EQ(::symlink(library.path("Lib").c_str(), library.path("Lib/Real/Back").c_str()), 0);
    ASSERT_EQ(::symlink(library.path("Elsewhere").c_str(), library.path("Lib/Linked").c_str()), 0);
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();

    CNode* lib = scanFolder(0);
    // Links as such are followed: Linked leads outside the scan folder and is listed with its
    // file. Self is left out altogether and does not even show as an empty folder, although empty
    // folders are kept by default.
    EXPECT_EQ(sorted(childNames(lib)), std::vector<std::string>({"Linked", "Real"}));
    EXPECT_EQ(sorted(childNames(lib->getChildByName("Real"))), std::vector<std::string>({"A.fxp"}));
    EXPECT_EQ(childNames(lib->getChildByName("Linked")), std::vector<std::string>({"B.fxp"}));
    EXPECT_FALSE(scanner->isScanPending());
}

TEST_F(FolderScan, NamesOfAnyBytesPassThrough) {
    // Mixes bytes that are not valid UTF-8 with a newline, a backslash and a tab, all allowed in a
    // POSIX file name. The name must come back byte for byte, with nothing replaced or trimmed.
    const std::string odd = "\xff\xfe odd\nname\\ \t.fxp";
    library.folder("Lib");
    library.folder("Lib/\x80\x81");
    library.file("Lib/\x80\x81/" + odd, programImage("Odd"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    scanner->run();
    CNode* folder = scanFolder(0)->getChildByName("\x80\x81");
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(childNames(folder), std::vector<std::string>({odd}));
    EXPECT_EQ(scanner->findByPath(library.path("Lib/\x80\x81/") + odd), nullptr);  // "\" splits the name
    // Loading goes through the node and not through a text path, so a name that findByPath()
    // cannot reach still loads.
    EXPECT_TRUE(scanner->loadNode(plugIn.asPlugIn(), folder->getChild(0)));
    EXPECT_EQ(plugIn.current->getName(), "Odd");
}

#endif

TEST_F(FolderScan, FilesAndFoldersThatVanishDuringAPassAreSkipped) {
    library.folder("Lib");
    library.folder("Lib/Sub");
    library.file("Lib/Sub/S.fxp", programImage("S"));
    for (int i = 0; i < 6; ++i) library.file("Lib/P" + std::to_string(i) + ".fxp", programImage("P"));
    scanner->addRootFolder(library.path("Lib"), "", false);
    // The first file read takes every other file and the sub-folder away.
    programs->beforeFile = [&](int number) {
        if (number != 1) return;
        std::error_code error;
        for (int i = 0; i < 6; ++i)
            std::filesystem::remove(TempHome::fsPath(library.path("Lib/P" + std::to_string(i) + ".fxp")), error);
        // The file has to go before its folder, because remove() deletes a directory only when it
        // is empty. The error code keeps a failed removal from throwing out of the hook in the
        // middle of the pass.
        std::filesystem::remove(TempHome::fsPath(library.path("Lib/Sub/S.fxp")), error);
        std::filesystem::remove(TempHome::fsPath(library.path("Lib/Sub")), error);
    };
    scanner->run();
    // An upper bound and not an exact count: the directory order decides which file is read first
    // and whether Sub is entered before it vanishes. What matters is that the pass ends and leaves
    // nothing pending.
    EXPECT_LE(countBelow(scanFolder(0)), 2);
    EXPECT_FALSE(scanner->isScanPending());
}

TEST_F(FolderScan, AFolderOfThousandsOfFilesIsWalkedOnce) {
    library.folder("Big");
    const std::vector<uint8_t> program = programImage("P");
    for (int i = 0; i < 2000; ++i) {
        const std::string stem = "Big/F" + std::to_string(i);
        // Of each ten files one is a real program, one has the right extension but the wrong
        // contents, and eight have another extension. For 2000 files that makes 200, 200 and 1600.
        if (i % 10 == 0)
            library.file(stem + ".fxp", program);
        else if (i % 10 == 1)
            library.text(stem + ".fxp", "not a program");
        else
            library.text(stem + ".wav", "");
    }
    scanner->addRootFolder(library.path("Big"), "", false);
    scanner->run();
    EXPECT_EQ(scanFolder(0)->getChildCount(), 200);
    // 200 real programs and 200 false ones make 400, so each was handed to the codec exactly once.
    // A folder walked twice in one pass would push the number up.
    EXPECT_EQ(programs->files.load(), 400);  // only the files with its extension were looked at
    scanner->run();
    // Still 200 and not 400: a new pass replaces the children and does not add to them.
    EXPECT_EQ(scanFolder(0)->getChildCount(), 200);
    scanner->drainNotifications();
    EXPECT_EQ(CountedPresetNode::live, 200);  // without listeners the old tree goes at the next idle
}

TEST_F(FolderScan, MissingScanFoldersEndEmptyAndComplete) {
    // path() only builds the name, unlike folder(), so nothing exists there. The missing folder
    // still counts as finished and sends its one notification, so it does not stay pending for
    // ever.
    scanner->addRootFolder(library.path("Gone"), "", false);
    scanner->addListener(&listener);
    scanner->run();
    EXPECT_EQ(scanFolder(0)->getChildCount(), 0);
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(listener.finished, 1);
}

TEST_F(FolderScan, TheStandardLibraryFoldersAreCreatedAndAdded) {
    // The company's folders exist (an installer made them): the last level is made.
    const std::string shared = library.folder("shared");
    const std::string user = library.folder("user");
    // Each root is prepared up to the level above the one to be made. The shared library lies one
    // level deeper than the user's, so it needs two folders here where the user's needs one.
    library.folder("shared/Vardeko");
    library.folder("shared/Vardeko/Zarvo");
    library.folder("user/Vardeko");
    addStandardLibraryFolders(*scanner, shared, user);
    ASSERT_EQ(scanner->getChildCount(), 2);
    EXPECT_EQ(scanFolder(0)->getName(), "Local Library");
    // In the system's form: one separator throughout, stored in the long-path form on Windows.
    EXPECT_EQ(dynamic_cast<CFile*>(scanFolder(0))->getPath(),
              withNativeSeparators(shared + "/Vardeko/Zarvo/Zarvo Sounds"));
    EXPECT_EQ(scanFolder(1)->getName(), "User Library");
    EXPECT_EQ(dynamic_cast<CFile*>(scanFolder(1))->getPath(), withNativeSeparators(user + "/Vardeko/Zarvo"));
    EXPECT_EQ(dynamic_cast<CFile*>(scanFolder(1))->getWidePath(), storedPathFromText(user + "/Vardeko/Zarvo"));
    EXPECT_FALSE(scanFolder(0)->isRenamable());
    EXPECT_TRUE(TempHome::exists(user + "/Vardeko/Zarvo"));

    // The second call finds both paths already registered and the folders already made, so it may
    // be repeated without doubling the list.
    addStandardLibraryFolders(*scanner, shared, user);
    EXPECT_EQ(scanner->getChildCount(), 2);

    // A shared folder that cannot be made is left out.
    auto other = makeScanner();
    // A plain file stands where the shared root should be, so no folder can be created below it.
    // The user's folder is still added, which shows that one failing root does not hold back the
    // other.
    const std::string blocked = library.text("not-a-folder", "x");
    addStandardLibraryFolders(*other, blocked, user);
    ASSERT_EQ(other->getChildCount(), 1);
    EXPECT_EQ(other->getChild(0)->getName(), "User Library");
}

TEST_F(FolderScan, WithoutTheCompanysFolderNothingIsWrittenAndTheRootIsLeftOut) {
    // A fresh machine: a host's scan opens an instance and must leave no folder behind.
    const std::string shared = library.folder("fresh-shared");
    const std::string user = library.folder("fresh-user");
    addStandardLibraryFolders(*scanner, shared, user);
    EXPECT_EQ(scanner->getChildCount(), 0);
    EXPECT_FALSE(TempHome::exists(shared + "/Vardeko"));
    EXPECT_FALSE(TempHome::exists(user + "/Vardeko"));
}

TEST_F(FolderScan, TheStandardLibraryFoldersFollowTheSystemsDataFolders) {
#ifndef _WIN32
    // By default the user's part follows XDG_DATA_HOME and the shared part ZARVO_ALL_USERS_DATA
    // (Windows asks the known-folder API).
    EXPECT_EQ(userLibraryFolder(), library.home().home() + "/.local/share/Vardeko/Zarvo");
    EXPECT_EQ(localLibraryFolder(), library.home().root() + "/all-users/Vardeko/Zarvo/Zarvo Sounds");
#endif
}

}  // namespace
