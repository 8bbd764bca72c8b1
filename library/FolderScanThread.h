// The preset library: the root of the library tree (its children are the scan folders), the
// codec list, and the worker that fills the tree by walking the scan folders.
//
// Threads and hand-over:
// - A pass runs on the worker (start) or, for an immediate rescan, on the UI thread (run); never
//   two at once. A UI request for a pass or a change of the tree first stops a running pass and
//   waits for it, worker and last notification included.
// - The worker builds every folder it refills apart from the tree and swaps the new children in
//   under the tree lock; the children it replaces are kept, not freed, until the UI thread has
//   been told of the change (drainNotifications), so pointers the UI took stay valid until then.
//   A listener therefore lets go of the nodes it holds (rebuilds its view) while it is told.
// - The UI thread takes the tree lock (lockTree) while it walks child lists or reads scan marks;
//   names, paths, codecs and attributes of nodes in the tree never change under it. The audio
//   thread never touches the library.
// - Notifications raised on the worker are queued and reach the listeners on the UI thread, from
//   drainNotifications, which the editor calls at every idle. Listeners are added and removed on
//   the UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/CNode.h"
#include "framework/files/FolderWatch.h"
#include "framework/files/NativeFile.h"
#include "framework/system/CThread.h"
#include "library/CodecManager.h"

class FolderScanThread : public CThread, public CodecManager, public CNode {
public:
    // UI thread. Not started; no scan folders, no codecs; passes run at below-normal priority.
    FolderScanThread();
    // UI thread, after the editor is gone: stops a running pass and waits for the worker to end,
    // then frees the whole tree (retired parts included) and releases the codecs.
    ~FolderScanThread() override;

    // --- passes (UI thread) ---
    // Starts a pass on the worker: the rescan node, else every scan folder. A running pass is
    // stopped first (its unfinished folders are refilled after the new pass's own work); inside a
    // tree change or an immediate pass the start waits for it to end.
    bool start() override;
    // Any thread.
    void requestStop() override;
    // Worker thread.
    uint32_t threadMain() override;
    // Worker thread, or the UI thread for a pass that must be done when the call returns (it
    // stops a running worker pass first and sends no final notification; asked again by a
    // listener meanwhile, it starts a worker pass once done).
    uint32_t run() override;

    // --- listeners (UI thread) ---
    void addListener(Listener* listener) override;
    // Safe from inside a notification: a listener removed meanwhile is not called any more.
    void removeListener(Listener* listener) override;
    // From the worker: queued for drainNotifications. From any other thread: delivered at once.
    void broadcast(const char* message, int32_t first, int32_t second, float amount, void* data) override;
    // UI thread (the editor's idle): delivers the queued notifications in order, then frees the
    // replaced parts of the tree that every listener has been told about, then follows the
    // changes of the scanned folders on disk (followChanges). Returns the number delivered.
    std::size_t drainNotifications();
    // UI thread: once the library has been read, the folders in the tree are watched; a change
    // inside them starts a pass on the worker over the folder that changed (every scan folder
    // when several did), after the pass running now.
    void followChanges();
    // UI thread: whether the last pass started was one followChanges started.
    bool passFollowsChanges() const { return passFollowsChanges_; }

    // --- the tree (UI thread) ---
    // Held while walking child lists or reading scan marks; recursive.
    std::unique_lock<std::recursive_mutex> lockTree() { return std::unique_lock<std::recursive_mutex>(treeMutex_); }

    // A change of the tree by the user interface (new folder, trash, rename, roots): stops a
    // running pass and waits for it; when the outermost change ends, the folders that pass left
    // unfinished are refilled by a new pass. Changes nest.
    void beginTreeChange();
    void endTreeChange();
    class TreeChange {
    public:
        explicit TreeChange(FolderScanThread& scanner) : scanner_(scanner) { scanner_.beginTreeChange(); }
        ~TreeChange() { scanner_.endTreeChange(); }
        TreeChange(const TreeChange&) = delete;
        TreeChange& operator=(const TreeChange&) = delete;

    private:
        FolderScanThread& scanner_;
    };

    // Any thread: counts every change of the tree's child lists (a pass's new contents of a
    // folder, scan folders added or taken out, and the user interface's own edits, which call
    // noteTreeChange). A reader that saw the same count before has nothing new to mirror.
    uint64_t getTreeVersion() const { return treeVersion_.load(std::memory_order_acquire); }
    // UI thread, tree lock held: the user interface changed child lists itself.
    void noteTreeChange() { treeVersion_.fetch_add(1, std::memory_order_acq_rel); }

    // UI thread: loads a library node into the plug-in: a bank or program node through its codec,
    // any other file node through the codec list. False when nothing was loaded.
    virtual bool loadNode(PlugIn* plugIn, CNode* node);
    // UI thread: appends a scan folder, kept in the system's form (closing separators dropped);
    // false when that path is one already. A non-empty label names the node, else the folder's
    // name shows.
    virtual bool addRootFolder(const std::string& path, const std::string& label, bool renamable);
    // UI thread: takes a removable scan folder out of the root; freed once the listeners have
    // been told of a later change. False for other nodes.
    virtual bool removeRootFolder(CNode* node);
    // UI thread: takes a node the user interface removed (a trashed file or folder) out of the
    // tree; it is freed once the listeners have been told of a later change. False for the root,
    // the scan folders (removeRootFolder) and nodes outside the tree.
    virtual bool removeNode(CNode* node);
    // UI thread: the folder the next pass refills; null or the root means every scan folder. A
    // running pass is stopped first; should it have replaced the folder's node, the new node of
    // the same path is refilled.
    virtual void setRescanNode(CNode* node);
    virtual void setKeepEmptyFolders(bool keep) { keepEmptyFolders_.store(keep); }
    virtual bool getKeepEmptyFolders() { return keepEmptyFolders_.load(); }
    // The pass's thread: refills one folder (built apart, then swapped in); true when it added a
    // node and was not stopped.
    virtual bool scanFolder(CNode* folder);
    // The pass's thread: the node the first accepting codec makes for the file, or null; the
    // file is read at most once. The folder is not used.
    virtual CNode* createFileNode(CNode* folder, const std::string& path, const std::string& name);
    // UI thread: the node a file-system path names: the scan folder whose path is the shortest
    // leading part of it (whole components), then that folder's lookup of the rest. A scan
    // folder's own path finds nothing.
    CNode* findByPath(const std::string& path) override;

    // CodecManager: the list changes only while no pass runs.
    void addCodec(CodecBase* codec, bool isDefault) override;

    // Deepest folder level a pass walks below a scan folder.
    static constexpr std::size_t kMaxFolderDepth = 128;

private:
    struct Queued {
        const char* message;
        int32_t first;
        int32_t second;
        float amount;
        void* data;
        uint64_t sequence;
    };
    struct Retired {
        CNode* subtree;
        uint64_t notificationsBefore;  // notifications raised before it left the tree
    };
    struct Filled {
        bool added = false;
        bool completed = false;
    };
    using FolderId = nativefile::Identity;

    bool onWorker() const;
    bool stopping() const;
    // One pass, on whichever thread run() was called.
    uint32_t runPass();
    // UI thread, as a pass starts: forgets the changes on disk that it reads.
    void coverChanges();
    // UI thread: stops the running pass and notes what it left unfinished.
    void stopForChange();
    // Topmost folders below the root that a stopped pass left unfinished (tree lock taken).
    std::vector<CNode*> pendingFolders();
    // Walks the folder at path into target (private to the pass); notify: tell the listeners
    // when the walk completes.
    Filled fillFolder(CNode* target, const std::string& path, bool notify);
    // Swaps staging's children into the live folder under the tree lock; staging leaves with
    // the old ones.
    void publish(CNode* folder, CNode* staging, bool completed);
    void setScanCompleteLocked(CNode* node, int32_t complete);
    void retire(CNode* subtree);
    void freeRetired();
    void deliver(const char* message, int32_t first, int32_t second, float amount, void* data);
    bool isBelow(CNode* node, CNode* ancestor);
    // The folder node in the tree at a file-system path (scan folders and below), or null.
    CNode* liveFolderAt(const std::string& path);
    static void destroyTree(CNode* node);

    // Set by the UI thread while no pass runs; taken by the next pass.
    CNode* rescanNode_ = nullptr;
    bool resumePending_ = false;
    bool resumeOnly_ = false;
    bool startDeferred_ = false;
    bool inImmediatePass_ = false;  // UI thread: run() is walking on it
    int changeDepth_ = 0;
    std::atomic<bool> keepEmptyFolders_{true};
    std::atomic<bool> syncStop_{false};
    std::atomic<uint64_t> treeVersion_{0};

    std::recursive_mutex treeMutex_;
    std::mutex handOverMutex_;  // queue_, retired_, notificationCount_
    std::vector<Queued> queue_;
    std::vector<Retired> retired_;
    uint64_t notificationCount_ = 0;

    // UI thread only.
    std::vector<Listener*> listeners_;
    uint64_t deliveredUpTo_ = 0;
    bool draining_ = false;

    // UI thread only: the folders on disk, as the tree last listed them.
    FolderWatch watch_;
    uint64_t watchedVersion_ = ~uint64_t(0);
    bool passFollowsChanges_ = false;
    bool nextPassFollows_ = false;  // set by followChanges for the pass it starts
    std::vector<std::string> changedFolders_;  // waiting for the running pass to end
    // Set before a pass starts, read by it: its notifications say whether it follows changes
    // (their first value), since the UI may start another pass before they are delivered.
    std::atomic<bool> passFollowsForWorker_{false};

    // The pass's own: folders being walked, for link loops.
    std::vector<FolderId> walkStack_;
};
