// The scanner's worker against the user-interface thread (this test's thread): notifications
// arrive only through the queue, a stopped pass resumes after a change, new passes and
// destruction wait for the worker, and the tree and the scratch program are never shared unsafely.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../ScanTestSupport.h"
#include "library/CodecManager.h"

using namespace librarytest;
using namespace std::chrono_literals;

namespace {

// Waits for the running pass to end by itself, then joins the worker (no stop is requested).
void waitForPass(FolderScanThread& scanner) {
    for (int i = 0; i < 20000 && scanner.isRunning(); ++i) std::this_thread::sleep_for(1ms);
    scanner.stopAndWait();
}

// Spins until the flag is set or a few seconds have passed.
bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 10000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

class ScanThreads : public ::testing::Test {
protected:
    ScanThreads() { FakePlugIn::install(); }
    ~ScanThreads() override {
        if (scanner) scanner->removeListener(&listener);
    }

    // folders sub-folders of files programs each, below one scan folder "Lib".
    void makeLibrary(int folders, int files) {
        library.folder("Lib");
        const std::vector<uint8_t> image = programImage("P", "Lead");
        for (int f = 0; f < folders; ++f) {
            const std::string folder = "Lib/F" + std::to_string(f);
            library.folder(folder);
            for (int i = 0; i < files; ++i) library.file(folder + "/P" + std::to_string(i) + ".fxp", image);
        }
        scanner->addRootFolder(library.path("Lib"), "", false);
    }

    // Every node of the tree, walked as a view does, under the tree lock.
    int walkTree() {
        auto lock = scanner->lockTree();
        int nodes = 0;
        std::vector<CNode*> stack = {scanner.get()};
        while (!stack.empty()) {
            CNode* node = stack.back();
            stack.pop_back();
            ++nodes;
            (void)node->getName();
            (void)node->getAttribute(kNodeAttributeCategory);
            for (int32_t i = 0; i < node->getChildCount(); ++i) stack.push_back(node->getChild(i));
        }
        (void)scanner->isScanPending();
        return nodes;
    }

    TempLibrary library;
    HookedProgramCodec* programs = nullptr;
    std::unique_ptr<FolderScanThread> scanner = makeScanner(&programs);
    RecordingListener listener;
};

TEST_F(ScanThreads, WorkerNotificationsReachTheListenersOnTheUIThread) {
    makeLibrary(2, 1);
    scanner->addListener(&listener);
    EXPECT_FALSE(scanner->hasStarted());
    ASSERT_TRUE(scanner->start());
    waitForPass(*scanner);
    EXPECT_EQ(listener.finished, 0);  // nothing delivered on the worker

    EXPECT_EQ(scanner->drainNotifications(), 4u);  // two sub-folders, the scan folder, the end
    EXPECT_EQ(listener.finished, 4);
    for (std::thread::id id : listener.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(walkTree(), 1 + 1 + 2 + 2);
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(scanner->drainNotifications(), 0u);
}

TEST_F(ScanThreads, AStopForAChangeResumesWhenTheChangeEnds) {
    makeLibrary(3, 3);
    scanner->addRootFolder(library.folder("Second"), "", false);
    library.file("Second/S.fxp", programImage("S"));
    std::atomic<bool> inside{false};
    programs->beforeFile = [&](int number) {
        if (number != 2) return;
        inside = true;
        waitFor([&] { return scanner->isStopRequested(); });
    };
    scanner->addListener(&listener);
    ASSERT_TRUE(scanner->start());
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    {
        FolderScanThread::TreeChange change(*scanner);
        EXPECT_FALSE(scanner->isRunning());
        EXPECT_TRUE(scanner->isScanPending());
        // What the change does: a new file the resumed pass must find.
        library.file("Second/New.fxp", programImage("New"));
        EXPECT_TRUE(scanner->start());  // waits for the change to end
        EXPECT_FALSE(scanner->isRunning());
        programs->beforeFile = nullptr;
    }
    EXPECT_TRUE(waitFor([&] { return !scanner->isRunning(); }));
    waitForPass(*scanner);
    scanner->drainNotifications();
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(scanner->isScanComplete(), 1);
    EXPECT_EQ(walkTree(), 1 + 2 + 3 + 9 + 2);
}

TEST_F(ScanThreads, AChangeWithoutAStoppedPassStartsNothing) {
    makeLibrary(1, 1);
    {
        FolderScanThread::TreeChange change(*scanner);
    }
    EXPECT_FALSE(scanner->hasStarted());
    EXPECT_FALSE(scanner->isRunning());
}

TEST_F(ScanThreads, ANewPassStopsAndWaitsForTheRunningOne) {
    makeLibrary(8, 10);
    scanner->addListener(&listener);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(scanner->start());
        std::this_thread::sleep_for(std::chrono::milliseconds(i));
        walkTree();
        scanner->drainNotifications();
    }
    // A rescan request stops a running pass too; its unfinished folders follow the rescan.
    scanner->setRescanNode(scanner->getChild(0));
    ASSERT_TRUE(scanner->start());
    waitForPass(*scanner);
    scanner->drainNotifications();
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(walkTree(), 1 + 1 + 8 + 80);
    for (std::thread::id id : listener.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ScanThreads, AnImmediatePassOnTheUIThreadStopsTheWorkerFirst) {
    makeLibrary(8, 10);
    ASSERT_TRUE(scanner->start());
    std::this_thread::sleep_for(2ms);
    scanner->run();  // as the browser does after a drop
    EXPECT_FALSE(scanner->isRunning());
    EXPECT_FALSE(scanner->isScanPending());
    EXPECT_EQ(walkTree(), 1 + 1 + 8 + 80);

    // A worker pass stopped from outside leaves its stop flag behind; an immediate pass runs anyway.
    const int before = programs->files.load();
    programs->beforeFile = [&](int number) {
        if (number == before + 3) scanner->requestStop();
    };
    ASSERT_TRUE(scanner->start());
    waitForPass(*scanner);
    EXPECT_TRUE(scanner->isScanPending());
    programs->beforeFile = nullptr;
    scanner->run();
    EXPECT_FALSE(scanner->isScanPending());
}

TEST_F(ScanThreads, PassesAskedForDuringAnImmediatePassFollowIt) {
    makeLibrary(3, 2);
    int asked = 0;
    listener.onNotify = [&] {
        if (asked++ > 0) return;
        EXPECT_TRUE(scanner->start());
        EXPECT_EQ(scanner->run(), 0u);
        EXPECT_FALSE(scanner->isRunning());  // not while this pass walks
    };
    scanner->addListener(&listener);
    scanner->run();
    EXPECT_TRUE(scanner->hasStarted() || scanner->isRunning());
    waitForPass(*scanner);
    scanner->drainNotifications();
    EXPECT_EQ(listener.finished, 4 + 5);  // the immediate pass, then the worker's with its end
    EXPECT_FALSE(scanner->isScanPending());
}

TEST_F(ScanThreads, TheUIThreadWalksTheTreeWhileTheWorkerRefillsIt) {
    makeLibrary(10, 8);
    scanner->addListener(&listener);
    int walks = 0;
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(scanner->start());
        while (scanner->isRunning()) {
            walkTree();
            scanner->drainNotifications();
            ++walks;
        }
        waitForPass(*scanner);
        scanner->drainNotifications();
    }
    EXPECT_GT(walks, 0);
    EXPECT_EQ(walkTree(), 1 + 1 + 10 + 80);
    EXPECT_EQ(CountedPresetNode::live, 80);  // every replaced node has been freed
}

TEST_F(ScanThreads, NodesAViewHoldsSurviveAPassUntilItIsTold) {
    makeLibrary(1, 3);
    scanner->run();
    scanner->addListener(&listener);
    CNode* shown;
    {
        auto lock = scanner->lockTree();
        shown = scanner->getChild(0)->getChild(0)->getChild(0);
    }
    ASSERT_TRUE(scanner->start());
    waitForPass(*scanner);
    // Replaced, not yet freed: a redraw before the idle still reads it.
    EXPECT_EQ(shown->getName().substr(0, 1), "P");
    EXPECT_EQ(CountedPresetNode::live, 6);
    scanner->drainNotifications();
    EXPECT_EQ(CountedPresetNode::live, 3);
}

TEST_F(ScanThreads, DestroyingTheScannerDuringAPassWaitsForTheWorker) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        scanner = makeScanner(&programs);
        if (round == 0) makeLibrary(10, 10);
        else scanner->addRootFolder(library.path("Lib"), "", false);
        scanner->addListener(&listener);
        const int stopAt = 1 + round * 7;
        ASSERT_TRUE(scanner->start());
        waitFor([&] { return programs->files.load() >= stopAt || !scanner->isRunning(); });
        scanner.reset();
        EXPECT_EQ(CountedPresetNode::live, 0);
    }
    EXPECT_EQ(listener.finished, 0);  // nothing reached a listener after its scanner was gone
}

TEST_F(ScanThreads, TheScratchProgramServesOneThreadAtATime) {
    makeLibrary(4, 20);
    const std::string path = library.file("Lib/F0/Own.fxp", programImage("Own", "Bass", kOurID, true, 0.75f));
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    ASSERT_TRUE(scanner->start());
    int loads = 0;
    do {
        program->setName("");
        ASSERT_GT(scanner->loadProgramFile(program.get(), path, "Own.fxp"), 0u);
        ASSERT_EQ(program->getName(), "Own");
        ASSERT_EQ(program->getProperty("Category"), "Bass");
        ++loads;
    } while (scanner->isRunning());
    waitForPass(*scanner);
    EXPECT_GT(loads, 0);
}

TEST_F(ScanThreads, AListenerMayRemoveListenersWhileBeingTold) {
    makeLibrary(2, 1);
    RecordingListener second;
    listener.onNotify = [&] {
        scanner->removeListener(&second);
        scanner->removeListener(&listener);
    };
    scanner->addListener(&listener);
    scanner->addListener(&second);
    ASSERT_TRUE(scanner->start());
    waitForPass(*scanner);
    scanner->drainNotifications();
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(second.finished, 0);
}

}  // namespace
