/*
 * Fills a tree of folder and file nodes from disk, on a worker thread or, when run() is called
 * directly, on the caller's. A folder is read into a staging node and swapped into the live tree
 * under treeMutex_; its former children are retired, not deleted. Notifications raised by the
 * worker wait until drainNotifications delivers them, which then frees retired nodes and starts a
 * pass for folders changed on disk. Changes to the root folders or codecs first stop a running
 * pass, whose unfinished folders are taken up again afterwards.
 */
#include "library/FolderScanThread.h"

#include <algorithm>
#include <memory>

#include "framework/core/Broadcaster.h"
#include "framework/files/CFileIterator.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/NativeFile.h"
#include "framework/files/PathRules.h"
#include "framework/files/PathUtils.h"
#include "library/LibraryNodes.h"

namespace {

// The scanner whose worker is the current thread.
thread_local const FolderScanThread* tlsScanWorker = nullptr;

// Turns "/lib//" into "/lib"; a lone "/" stays, since stripping it would leave an empty path.
std::string withoutTrailingSeparators(std::string path) {
    // A drive's root (C:\) keeps its separator: without it the path means the drive's current folder.
    while (path.size() > 1 && isPathSeparator(path.back()) && path[path.size() - 2] != ':') path.pop_back();
    return path;
}

// Frees a subtree that is owned by nothing else if the pass ends early.
struct TreeDeleter {
    void operator()(CNode* node) const {
        node->deleteChildren();
        delete node;
    }
};
using OwnedTree = std::unique_ptr<CNode, TreeDeleter>;

}  // namespace

FolderScanThread::FolderScanThread() { setPriority(kPriorityBelowNormal); }

FolderScanThread::~FolderScanThread() {
    // Joins the worker, its completion and final notification included: nothing of this object
    // is in use on another thread afterwards.
    stopAndWait();
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    deleteChildren();
    // No further notification will be delivered, so the retired subtrees go now instead of waiting
    // for one.
    for (const Retired& retired : retired_) destroyTree(retired.subtree);
    retired_.clear();
    queue_.clear();
}

// --- passes ---------------------------------------------------------------------------------

bool FolderScanThread::onWorker() const { return tlsScanWorker == this; }

// A pass has two possible stop flags: the worker obeys the thread's own, an immediate pass on the
// calling thread obeys syncStop_. requestStop sets both, so it need not know which kind is
// running.
bool FolderScanThread::stopping() const { return onWorker() ? isStopRequested() : syncStop_.load(); }

bool FolderScanThread::start() {
    if (onWorker()) return false;
    // The "follows changes" mark holds for one pass: it is taken over and cleared here, and the
    // atomic copy is what the worker reads when it notifies.
    passFollowsChanges_ = nextPassFollows_;
    nextPassFollows_ = false;
    passFollowsForWorker_.store(passFollowsChanges_);
    // Inside a change, or asked by a listener during an immediate pass: after that.
    if (changeDepth_ > 0 || inImmediatePass_) {
        // True here means accepted, not running: endTreeChange or the end of the immediate pass
        // makes the actual start.
        startDeferred_ = true;
        return true;
    }
    // The old pass is joined before coverChanges and the new start, so two passes never fill the
    // tree at once and the request fields are not read while they change.
    if (isRunning()) stopForChange();
    coverChanges();
    return CThread::start();
}

void FolderScanThread::requestStop() {
    syncStop_.store(true);
    CThread::requestStop();
}

uint32_t FolderScanThread::threadMain() {
    // Set around the whole thread body, so whatever the base class broadcasts before or after
    // run() also counts as coming from the worker and is queued instead of delivered on this
    // thread.
    tlsScanWorker = this;
    uint32_t result = CThread::threadMain();
    tlsScanWorker = nullptr;
    return result;
}

void FolderScanThread::stopForChange() {
    stopAndWait();
    // Looked up only after the join, when the scan flags no longer move. If a pass over A, B and C
    // stopped inside B, then B and C are still at 0 and a later pass has to resume them.
    resumePending_ = !pendingFolders().empty();
}

// Lists the unfinished folders in tree order; children are pushed last to first so that the first
// one is popped first. The root itself is not examined.
std::vector<CNode*> FolderScanThread::pendingFolders() {
    std::vector<CNode*> found;
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    std::vector<CNode*> stack;
    for (int32_t i = getChildCount() - 1; i >= 0; --i) stack.push_back(getChild(i));
    while (!stack.empty()) {
        CNode* node = stack.back();
        stack.pop_back();
        if (!node || !node->isContainer()) continue;
        if (node->isScanComplete() == 0) {
            // Its children are not searched, because scanFolder refills the folder as a whole. So
            // no entry lies below another, and refilling one cannot take a later one out of the
            // tree.
            found.push_back(node);
            continue;
        }
        for (int32_t i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
    }
    return found;
}

uint32_t FolderScanThread::run() {
    // A call from any other thread than the worker is an immediate pass: it does the whole scan
    // before returning, and its notifications go straight to the listeners.
    if (!onWorker()) {
        if (inImmediatePass_) {
            // A listener asks again while told of this pass: it runs once this one is done.
            startDeferred_ = true;
            return 0;
        }
        if (isRunning()) stopForChange();
        coverChanges();
        passFollowsChanges_ = false;
        passFollowsForWorker_.store(false);
        // Cleared after the earlier pass has been stopped, as requestStop sets this flag too; a
        // leftover true would end the new pass at its first check.
        syncStop_.store(false);
        struct Walking {
            bool& flag;
            explicit Walking(bool& f) : flag(f) { flag = true; }
            ~Walking() { flag = false; }
        };
        uint32_t result = 0;
        {
            Walking walking(inImmediatePass_);
            result = runPass();
        }
        // Done outside the scope of Walking: while inImmediatePass_ is still true, start() would
        // only defer itself again.
        if (startDeferred_ && changeDepth_ == 0) {
            startDeferred_ = false;
            start();
        }
        return result;
    }
    return runPass();
}

uint32_t FolderScanThread::runPass() {
    // The requests are copied and cleared at the start, so each serves one pass and the next plain
    // start() scans every root folder again.
    CNode* rescan = rescanNode_;
    const bool resume = resumePending_;
    const bool resumeOnly = resumeOnly_;
    rescanNode_ = nullptr;
    resumePending_ = false;
    resumeOnly_ = false;

    bool stoppedBetweenFolders = false;
    if (rescan) {
        scanFolder(rescan);
    } else if (!resumeOnly) {
        // Only the UI thread changes the root's list, and never while a pass runs.
        std::vector<CNode*> folders;
        for (int32_t i = 0; i < getChildCount(); ++i) folders.push_back(getChild(i));
        // All of them count as unfinished until refilled, so a stopped pass knows what is left.
        for (CNode* folder : folders) setScanCompleteLocked(folder, 0);
        for (CNode* folder : folders) {
            if (stopping()) {
                stoppedBetweenFolders = true;
                break;
            }
            scanFolder(folder);
        }
    }
    // Picks up what an earlier, stopped pass left. After a rescan of one folder these are the
    // remaining unfinished ones; in a resume-only pass this is the only scanning done. The list is
    // made now, so folders finished above are not read twice.
    if (resume && !stoppedBetweenFolders) {
        for (CNode* folder : pendingFolders()) {
            if (stopping()) {
                stoppedBetweenFolders = true;
                break;
            }
            scanFolder(folder);
        }
    }
    if (!stoppedBetweenFolders) setScanCompleteLocked(this, 1);
    return 0;
}

bool FolderScanThread::scanFolder(CNode* folder) {
    if (stopping()) return false;
    auto* file = dynamic_cast<CFile*>(folder);
    // The root is refused because its children are the scan folders, not the contents of a
    // directory.
    if (!folder || !file || !file->getWidePath() || folder == this) return false;
    const std::string path = file->getWidePath();
    setScanCompleteLocked(folder, 0);
    // Nodes are built outside the live tree, so the slow disk walk needs no lock and readers keep
    // seeing the old contents meanwhile.
    OwnedTree staging(new CFolderNode(path));
    walkStack_.clear();
    const Filled filled = fillFolder(staging.get(), path, false);
    // A stopped fill is published too: the partial list replaces the old one, and the folder stays
    // at 0 so that pendingFolders finds it.
    publish(folder, staging.get(), filled.completed);
    // After the swap the staging node holds the old children. It must be retired before the
    // broadcast below: that notification then has a higher number than the one noted here, and its
    // delivery releases the old nodes.
    retire(staging.release());
    if (filled.completed) broadcast(kMsgExecutionFinished, passFollowsForWorker_.load() ? 1 : 0, 0, 0.0f, nullptr);
    return filled.added && filled.completed;
}

// Fills target recursively. completed is false when a stop was seen, even after the last entry;
// added tells whether anything was put in, which lets the parent drop empty folders.
FolderScanThread::Filled FolderScanThread::fillFolder(CNode* target, const std::string& path, bool notify) {
    Filled result;
    target->setScanComplete(0);
    FolderId id{};
    const bool known = nativefile::identity(path, id);
    // walkStack_ holds the identities of the folders from the scanned one down to this one. Each
    // exit must pop what was pushed, or a later sibling would be taken for a loop.
    if (known) walkStack_.push_back(id);
    // Saves cut short (a crash, a killed host) leave their temporary files; the scan clears them.
    fsops::removeStaleSaveFiles(path);
    CFileIterator iterator(path);
    std::string entryPath;
    std::string name;
    bool isFolder = false;
    for (bool more = iterator.first(entryPath, name, isFolder); more;
         more = iterator.next(entryPath, name, isFolder)) {
        if (isFolder) {
            FolderId entryId{};
            // A link back to a folder being walked would never end; nor would absurd depth.
            const bool loop = nativefile::identity(entryPath, entryId) &&
                              std::find(walkStack_.begin(), walkStack_.end(), entryId) != walkStack_.end();
            if (!loop && walkStack_.size() < kMaxFolderDepth) {
                OwnedTree sub(new CFolderNode(entryPath));
                const Filled inner = fillFolder(sub.get(), entryPath, true);
                // An interrupted subfolder is dropped and freed by its owner; the folder above
                // then ends unfinished and is read again. Emptiness passes upward: unless empty
                // folders are kept, a folder holding only empty folders is itself left out.
                if (inner.completed && (inner.added || keepEmptyFolders_.load()) && !stopping()) {
                    target->addChild(sub.release());
                    result.added = true;
                }
            }
        } else if (CNode* node = createFileNode(target, entryPath, name)) {
            target->addChild(node);
            result.added = true;
        }
        if (stopping()) {
            if (known) walkStack_.pop_back();
            return result;
        }
    }
    if (known) walkStack_.pop_back();
    target->setScanComplete(1);
    result.completed = true;
    // Subfolders announce themselves while still in staging. The top folder passes notify as
    // false, since scanFolder announces it only after the swap.
    if (notify) broadcast(kMsgExecutionFinished, passFollowsForWorker_.load() ? 1 : 0, 0, 0.0f, nullptr);
    return result;
}

CNode* FolderScanThread::createFileNode(CNode*, const std::string& path, const std::string& name) {
    // One buffer serves all codecs tried for this file; the first codec to return a node decides,
    // and a file none of them takes gets no node.
    CodecFileBuffer buffer;
    const int32_t count = getCodecCount();
    for (int32_t i = 0; i < count; ++i) {
        CodecBase* codec = getCodec(i);
        if (!codec || !codec->acceptsFile(path)) continue;
        if (CNode* node = codec->createNodeForFile(path, name, buffer)) {
            node->setScanComplete(1);
            return node;
        }
    }
    return nullptr;
}

void FolderScanThread::publish(CNode* folder, CNode* staging, bool completed) {
    std::vector<CNode*> fresh = staging->releaseChildren();
    // Both halves of the swap happen under one lock, so a reader holding treeMutex_ sees the old
    // children or the new ones, never a mixture or an empty folder in between.
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    std::vector<CNode*> old = folder->releaseChildren();
    for (CNode* node : fresh) folder->addChild(node);
    for (CNode* node : old) staging->addChild(node);
    folder->setScanComplete(completed ? 1 : 0);
    noteTreeChange();
}

void FolderScanThread::setScanCompleteLocked(CNode* node, int32_t complete) {
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    node->setScanComplete(complete);
}

// --- notifications and retired nodes ---------------------------------------------------------

void FolderScanThread::addListener(Listener* listener) {
    // Null and repeated listeners are ignored, so each is told once per notification.
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    CThread::addListener(listener);
}

void FolderScanThread::removeListener(Listener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    CThread::removeListener(listener);
}

void FolderScanThread::broadcast(const char* message, int32_t first, int32_t second, float amount, void* data) {
    std::unique_lock<std::mutex> handOver(handOverMutex_);
    // Numbered and queued under the same lock, so queue order is number order and retire() can
    // note a count that fits both.
    const uint64_t sequence = ++notificationCount_;
    if (onWorker()) {
        queue_.push_back({message, first, second, amount, data, sequence});
        return;
    }
    // Released before delivery: a listener may cause another broadcast or a retire, which would
    // lock this non-recursive mutex a second time.
    handOver.unlock();
    deliver(message, first, second, amount, data);
    // The maximum matters when numbers finish out of order: if 8 is delivered directly while 7
    // still waits in the queue, delivering 7 later must not lower the mark.
    deliveredUpTo_ = std::max(deliveredUpTo_, sequence);
}

void FolderScanThread::deliver(const char* message, int32_t first, int32_t second, float amount, void* data) {
    // Listeners may add or remove listeners while being told. The copy keeps the loop valid, the
    // second lookup skips one removed meanwhile, and one added meanwhile first hears the next
    // notification.
    const std::vector<Listener*> snapshot = listeners_;
    for (Listener* listener : snapshot)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->notify(this, message, first, second, amount, data);
}

std::size_t FolderScanThread::drainNotifications() {
    // A listener that drains again from within a delivery gets 0; the outer call goes on with its
    // batch.
    if (draining_) return 0;
    draining_ = true;
    std::vector<Queued> batch;
    {
        std::lock_guard<std::mutex> handOver(handOverMutex_);
        // Taking the whole queue at once lets the worker go on queueing while listeners run
        // without the lock.
        batch.swap(queue_);
    }
    for (const Queued& queued : batch) {
        deliver(queued.message, queued.first, queued.second, queued.amount, queued.data);
        deliveredUpTo_ = std::max(deliveredUpTo_, queued.sequence);
    }
    freeRetired();
    draining_ = false;
    // Reached with an empty batch as well, so changes on disk are noticed even when nothing was
    // queued.
    followChanges();
    return batch.size();
}

void FolderScanThread::coverChanges() {
    // What changed on disk before the pass starts, the pass reads: only the changes outside
    // the folder it refills still ask for a pass of their own.
    for (std::string& path : watch_.takeChanged()) changedFolders_.push_back(std::move(path));
    auto* scope = dynamic_cast<CFile*>(rescanNode_);
    if (!scope || !scope->hasPath()) {
        changedFolders_.clear();
        return;
    }
    const std::string own = scope->getPath();
    // With /a/b to be rescanned, /a/b and /a/b/c are dropped, while /a/d stays for a later pass.
    std::erase_if(changedFolders_, [&](const std::string& path) {
        return path == own || isPathBelow(path, own);
    });
}

void FolderScanThread::followChanges() {
    if (!hasStarted() || inImmediatePass_ || changeDepth_ > 0) return;
    const uint64_t version = getTreeVersion();
    // The watched folders are collected again only after the tree has changed; otherwise the
    // existing watch is kept.
    if (version != watchedVersion_) {
        watchedVersion_ = version;
        std::vector<std::string> folders;
        std::lock_guard<std::recursive_mutex> tree(treeMutex_);
        std::vector<CNode*> stack;
        for (int32_t i = getChildCount() - 1; i >= 0; --i) stack.push_back(getChild(i));
        while (!stack.empty()) {
            auto* folder = dynamic_cast<CFolderNode*>(stack.back());
            stack.pop_back();
            if (!folder || !folder->hasPath()) continue;
            folders.push_back(folder->getPath());
            for (int32_t i = folder->getChildCount() - 1; i >= 0; --i) stack.push_back(folder->getChild(i));
        }
        watch_.setFolders(folders);
    }
    for (std::string& path : watch_.takeChanged()) changedFolders_.push_back(std::move(path));
    // Sorting and removing duplicates makes a folder reported several times count as one, which
    // decides below between a single rescan and a full pass.
    std::sort(changedFolders_.begin(), changedFolders_.end());
    changedFolders_.erase(std::unique(changedFolders_.begin(), changedFolders_.end()), changedFolders_.end());
    // While a pass runs the collected paths are kept, and a later drain tries them again.
    if (changedFolders_.empty() || isRunning()) return;
    // One folder: that folder alone (a folder the tree does not hold yet: its parent's pass
    // finds it). More: every scan folder.
    CNode* node = nullptr;
    if (changedFolders_.size() == 1) {
        std::string path = changedFolders_.front();
        while (!node && !path.empty()) {
            // Climbs until the tree holds the folder: for a new /lib/a/new the first lookup fails,
            // the path is cut to /lib/a, and that folder is rescanned. If nothing matches, node
            // stays null and a full pass follows.
            node = liveFolderAt(path);
            const std::size_t cut = path.find_last_of(pathSeparators());
            if (node || cut == std::string::npos || cut == 0) break;
            path.erase(cut);
        }
    }
    changedFolders_.clear();
    setRescanNode(node);
    nextPassFollows_ = true;
    start();
}

void FolderScanThread::retire(CNode* subtree) {
    std::lock_guard<std::mutex> handOver(handOverMutex_);
    // Notes the last number given out so far. A subtree retired at count 5 may still be in a
    // listener's hands until number 6 or higher has been delivered.
    retired_.push_back({subtree, notificationCount_});
}

void FolderScanThread::freeRetired() {
    // Without listeners no view holds nodes; otherwise a node goes once a notification raised
    // after it left the tree has been delivered (the listeners have rebuilt from the new tree).
    const bool unobserved = listeners_.empty();
    std::vector<CNode*> freeable;
    {
        std::lock_guard<std::mutex> handOver(handOverMutex_);
        // Those to keep move to the front: with deliveredUpTo_ at 5, a subtree noted at 5 stays,
        // and at 6 it goes. The subtrees are destroyed after the lock is released, so the worker
        // does not wait for it.
        auto keep = std::stable_partition(retired_.begin(), retired_.end(), [&](const Retired& retired) {
            return !(unobserved || retired.notificationsBefore < deliveredUpTo_);
        });
        for (auto it = keep; it != retired_.end(); ++it) freeable.push_back(it->subtree);
        retired_.erase(keep, retired_.end());
    }
    for (CNode* subtree : freeable) destroyTree(subtree);
}

void FolderScanThread::destroyTree(CNode* node) {
    node->deleteChildren();
    delete node;
}

// --- changes of the tree ---------------------------------------------------------------------

void FolderScanThread::beginTreeChange() {
    // Changes nest, and only the outermost one stops the pass.
    if (changeDepth_++ == 0 && isRunning()) stopForChange();
}

void FolderScanThread::endTreeChange() {
    // An end without a begin is ignored, and inner ends leave the restart to the outermost.
    if (changeDepth_ == 0 || --changeDepth_ > 0) return;
    // A deferred start goes first; resumePending_ stays set for it, so that pass also covers the
    // unfinished folders. Without one, resumeOnly_ limits the pass to those folders instead of
    // reading every root again.
    if (startDeferred_) {
        startDeferred_ = false;
        start();
    } else if (resumePending_ && !pendingFolders().empty()) {
        resumeOnly_ = true;
        start();
    } else {
        resumePending_ = false;
    }
}

// False for a folder already in the list; the new node is then freed by its owner. Adding requests
// no pass itself, so without a stopped or deferred one the folder waits for the next start().
bool FolderScanThread::addRootFolder(const std::string& path, const std::string& label, bool renamable) {
    OwnedTree folder(new CFolderNode(storedPathFromText(withoutTrailingSeparators(path))));
    auto* folderFile = dynamic_cast<CFile*>(folder.get());
    TreeChange change(*this);
    for (int32_t i = 0; i < getChildCount(); ++i)
        if (auto* existing = dynamic_cast<CFile*>(getChild(i)); existing && existing->isSamePath(folderFile))
            return false;
    if (!label.empty()) folder->setName(label);
    folder->setRenamable(renamable);
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    addChild(folder.release());
    noteTreeChange();
    return true;
}

bool FolderScanThread::removeRootFolder(CNode* node) {
    if (!node || node->getParent() != static_cast<CNode*>(this) || !node->isRemovable()) return false;
    TreeChange change(*this);
    {
        std::lock_guard<std::recursive_mutex> tree(treeMutex_);
        removeChild(node);
        noteTreeChange();
    }
    // Still works after the removal, because the parent links inside the subtree are intact.
    // Without it the next pass would fill a folder that has left the tree.
    if (rescanNode_ && isBelow(rescanNode_, node)) rescanNode_ = nullptr;
    // Not deleted here, since listeners may still hold the node until a later notification reaches
    // them.
    retire(node);
    return true;
}

bool FolderScanThread::removeNode(CNode* node) {
    if (!node || node == static_cast<CNode*>(this)) return false;
    TreeChange change(*this);
    {
        std::lock_guard<std::recursive_mutex> tree(treeMutex_);
        CNode* parent = node->getParent();
        // Checked once the pass has stopped, as its last swap may have taken the node out of the
        // tree. Scan folders are refused too; they go through removeRootFolder.
        if (!parent || parent == static_cast<CNode*>(this) || !isBelow(parent, this)) return false;
        parent->removeChild(node);
        noteTreeChange();
    }
    if (rescanNode_ && isBelow(rescanNode_, node)) rescanNode_ = nullptr;
    retire(node);
    return true;
}

// A node counts as below itself, and null is below nothing.
bool FolderScanThread::isBelow(CNode* node, CNode* ancestor) {
    for (CNode* at = node; at; at = at->getParent())
        if (at == ancestor) return true;
    return false;
}

void FolderScanThread::setRescanNode(CNode* node) {
    if (onWorker()) return;
    // Must come before the lock: the worker takes treeMutex_ to publish, so joining it with the
    // mutex held could wait forever.
    if (isRunning()) stopForChange();
    if (node == static_cast<CNode*>(this)) node = nullptr;
    // The pass just stopped may have refilled the folder's parent, taking the node given out of
    // the tree (to be freed soon): the folder is then the node that took its place.
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    if (node && !isBelow(node, this)) {
        auto* file = dynamic_cast<CFile*>(node);
        node = file && file->hasPath() ? liveFolderAt(file->getPath()) : nullptr;
    }
    rescanNode_ = node;
}

CNode* FolderScanThread::liveFolderAt(const std::string& path) {
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    std::vector<CNode*> stack;
    for (int32_t i = getChildCount() - 1; i >= 0; --i) stack.push_back(getChild(i));
    while (!stack.empty()) {
        CNode* node = stack.back();
        stack.pop_back();
        auto* folder = dynamic_cast<CFolderNode*>(node);
        if (!folder || !folder->hasPath()) continue;
        const std::string own = folder->getPath();
        if (own == path) return node;
        // Descends only toward the target: for /lib/a/b it enters /lib and /lib/a but skips /lib/c
        // with all its children.
        if (isPathBelow(path, own))
            for (int32_t i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
    }
    return nullptr;
}

void FolderScanThread::addCodec(CodecBase* codec, bool isDefault) {
    // The worker reads the codec list without a lock in createFileNode, so the pass has to be
    // stopped before the list grows.
    TreeChange change(*this);
    CodecManager::addCodec(codec, isDefault);
}

// --- lookups and loads ---------------------------------------------------------------------

CNode* FolderScanThread::findByPath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> tree(treeMutex_);
    std::size_t from = 0;
    while (true) {
        // A scan folder's path contains separators itself, so ever longer prefixes are tried:
        // "/lib/Bass/x.fxp" gives "", then "/lib", which matches and looks up "Bass/x.fxp" below
        // it. The shortest match decides, even when its lookup finds nothing.
        const std::size_t separator = path.find_first_of("/\\", from);
        // Scan folders are kept in the system's form; the path may use either separator.
        const std::string prefix = displayPathFromText(path.substr(0, separator));
        for (int32_t i = 0; i < getChildCount(); ++i) {
            CNode* folder = getChild(i);
            auto* file = dynamic_cast<CFile*>(folder);
            if (!file || !file->hasPath() || file->getPath() != prefix) continue;
            // A path that names just the scan folder leaves nothing to look up and gives null.
            return separator == std::string::npos ? nullptr : folder->findByPath(path.substr(separator + 1));
        }
        if (separator == std::string::npos) return nullptr;
        from = separator + 1;
    }
}

bool FolderScanThread::loadNode(PlugIn* plugIn, CNode* node) {
    if (!node) return false;
    // The node's own load goes first; if it returns 0, or the node is no BaseNode, the file behind
    // it is offered to the codecs as a bank.
    if (auto* base = dynamic_cast<BaseNode*>(node); base && base->load(plugIn) != 0) return true;
    auto* file = dynamic_cast<CFile*>(node);
    if (!file || !file->getWidePath()) return false;
    return loadBankFile(plugIn, file->getWidePath(), file->getFileName(true)) != 0;
}
