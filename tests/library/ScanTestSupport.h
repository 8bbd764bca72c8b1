// A scanner set up as the plug-in sets it up, a listener that records notifications, and codecs
// that count their nodes or stop a pass.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LibraryTestSupport.h"
#include "framework/core/Broadcaster.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/FolderScanThread.h"
#include "library/LibraryNodes.h"

namespace librarytest {

class RecordingListener : public Listener {
public:
    void notify(Broadcaster* sender, const char* message, int32_t, int32_t, float, void*) override {
        if (message == kMsgExecutionFinished) ++finished;
        senders.push_back(sender);
        threads.push_back(std::this_thread::get_id());
        if (onNotify) onNotify();
    }
    int finished = 0;
    std::vector<Broadcaster*> senders;
    std::vector<std::thread::id> threads;
    std::function<void()> onNotify;
};

// Program nodes that count themselves, so tests see when replaced nodes are freed.
class CountedPresetNode : public PresetNode {
public:
    CountedPresetNode(CodecBase* codec, const std::string& path) : PresetNode(codec, path) { ++live; }
    ~CountedPresetNode() override { --live; }
    static inline std::atomic<int> live{0};
};

// The program codec with hooks: counted nodes, and an action before each file (a stop, a wait).
class HookedProgramCodec : public FXPCodec {
public:
    HookedProgramCodec() : FXPCodec(kOurID) {}
    CNode* createNode(const std::string& path) override { return new CountedPresetNode(this, path); }
    CNode* createNodeForFile(const std::string& path, const std::string& name, CodecFileBuffer& buffer) override {
        const int number = ++files;
        if (beforeFile) beforeFile(number);
        return FXPCodec::createNodeForFile(path, name, buffer);
    }
    std::atomic<int> files{0};
    std::function<void(int)> beforeFile;
};

// The plug-in's scanner: program codec, then bank codec, both defaults, with this plug-in's ID.
inline std::unique_ptr<FolderScanThread> makeScanner(HookedProgramCodec** hooked = nullptr) {
    auto scanner = std::make_unique<FolderScanThread>();
    auto* programs = new HookedProgramCodec;
    auto* banks = new FXBCodec(kOurID);
    scanner->addCodec(programs, true);
    scanner->addCodec(banks, true);
    programs->release();
    banks->release();
    if (hooked) *hooked = programs;
    return scanner;
}

// Names of the children of node, in order.
inline std::vector<std::string> childNames(CNode* node) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < node->getChildCount(); ++i) names.push_back(node->getChild(i)->getName());
    return names;
}

// Every node below node, counted.
inline int countBelow(CNode* node) { return node->getDescendantCount(); }

}  // namespace librarytest
