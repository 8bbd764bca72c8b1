// The browser's context menu and the file operations behind it, the inline rename, dragging files
// out of the browser and dropping files into its folders. They change files and folders on disk,
// then have the scanner rescan what changed, or change the library tree themselves (new folder,
// trash) and mirror it again.
//
// Safety rules kept by every command here:
// - Nothing is written outside the library's folders: every target is a library folder.
// - A drop from another application copies; it moves only when the user asks (Shift). A drag
//   inside the browser moves, or copies with Alt. A copy never falls back to a move.
// - The root and the scan folders are never trashed, whatever else is selected.
// - Failures are told to the user; nothing that failed is taken out of the view.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/browser/CFileBrowserController.h"
#include "editor/controls/CMenu.h"
#include "editor/core/CEditor.h"
#include "framework/core/TextUtils.h"
#include "framework/files/CFile.h"
#include "framework/files/FileSystemOps.h"
#include "framework/files/PathRules.h"
#include "framework/files/PathUtils.h"
#include "library/FolderScanThread.h"
#include "library/LibraryNodes.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cdropsource.h"
#include "platform/vstgui/cframe.h"
#include "platform/vstgui/ctextedit.h"
#include "plugin/PlugIn.h"

using namespace VSTGUI;

namespace {

struct BrowserMenuItem {
    int32_t id;
    const char* title;
    const char* key;
    int32_t modifier;
};

#ifdef _WIN32
constexpr const char* kRevealTitle = "Reveal in Explorer";
#else
constexpr const char* kRevealTitle = "Reveal in File Manager";
#endif

// The context menu, in menu order; "-" rows are separators, a null title ends the table.
const BrowserMenuItem kMenuItems[] = {
    {BrowserCommand::kOpen, "Open", "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kNewFolder, "New Folder...", "", 0},
    {BrowserCommand::kAdd, "Add...", "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kRename, "Rename...", "", 0},
    {BrowserCommand::kDuplicate, "Duplicate", "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kMoveToTrash, "Move To Trash", "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kReveal, kRevealTitle, "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kAddScanFolder, "Add Scan Folder...", "", 0},
    {BrowserCommand::kRemoveScanFolder, "Remove Scan Folder", "", 0},
    {-1, "-", "", 0},
    {BrowserCommand::kRefresh, "Refresh", "", 0},
    {BrowserCommand::kRefreshAll, "Refresh All", "", 0},
    {0, nullptr, nullptr, 0},
};

constexpr const char* kAddFilesTitle = "Add Files to Library";
constexpr const char* kScanFolderTitle = "Select Scan Folder";
constexpr const char* kNewFolderName = "New Folder";

// The longest file name the file systems take, and a name's length as they count it.
constexpr std::size_t kMaxFileNameLength = 255;
#ifdef _WIN32
constexpr const char* kFileNameUnits = "characters";
// UTF-16 units: one per character, two for a character beyond U+FFFF.
std::size_t fileNameLength(const std::string& name) {
    std::size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if ((byte & 0xF8) == 0xF0) ++units;
    }
    return units;
}
#else
constexpr const char* kFileNameUnits = "bytes";
std::size_t fileNameLength(const std::string& name) { return name.size(); }
#endif

// A text as a message quotes it: long ones cut, at a character's start, with an ellipsis.
std::string shortened(const std::string& text) {
    constexpr std::size_t kQuoted = 60;
    if (text.size() <= kQuoted) return text;
    std::size_t end = kQuoted;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
}

constexpr CViewAttributeID kRowAttribute = viewAttributeId("row ");
constexpr CViewAttributeID kColumnAttribute = viewAttributeId("col ");
constexpr CViewAttributeID kNodeAttribute = viewAttributeId("node");

std::string pathOf(CNode* node) {
    auto* file = dynamic_cast<CFile*>(node);
    return file && file->hasPath() ? file->getPath() : std::string();
}

// One message for many failures: the first few names and how many more.
std::string describeFailures(const std::string& what, const std::vector<std::string>& failures) {
    constexpr std::size_t kNamed = 5;
    std::string text = what;
    for (std::size_t i = 0; i < failures.size() && i < kNamed; ++i) text += (i ? ", " : ": ") + failures[i];
    if (failures.size() > kNamed) text += " and " + std::to_string(failures.size() - kNamed) + " more";
    return text + ".";
}

}  // namespace

// --- the context menu ------------------------------------------------------------------------------

bool CFileBrowserController::isCommandEnabled(int32_t command, CFileBrowserNode* node) {
    if (!node) return false;
    const bool searching = currentRoot_ == &searchRoot_;
    switch (command) {
    case BrowserCommand::kRename: return node->isRenamable();
    case BrowserCommand::kMoveToTrash: return isTrashable(node);
    // A search shows no scan folders, and a new folder would not show among the results.
    case BrowserCommand::kRemoveScanFolder: return !searching && node->isRemovable();
    case BrowserCommand::kNewFolder: return !searching && !commandFolderPath(node).empty();
    case BrowserCommand::kAdd:
    case BrowserCommand::kRefresh: return !commandFolderPath(node).empty();
    default: return true;
    }
}

void CFileBrowserController::showContextMenu(CFileBrowserNode* node, const CPoint& where, CButtonState buttons,
                                             int32_t row, int32_t column, CDataBrowser* browser) {
    if (!node || !browser) return;
    if (!node->isSelected()) {
        selectNode(node, false);
        invalidateChangedRows();
    }
    if (!contextMenu_) contextMenu_ = new CIndexedMenu(CRect(), this, -1, nullptr, nullptr, 0);
    contextMenu_->removeAllEntry();
    contextMenu_->setAttribute(kRowAttribute, sizeof row, &row);
    contextMenu_->setAttribute(kColumnAttribute, sizeof column, &column);
    contextMenu_->setAttribute(kNodeAttribute, sizeof node, &node);
    int32_t index = 0;
    for (const BrowserMenuItem* item = kMenuItems; item->title; ++item, ++index) {
        const bool separator = std::strcmp(item->title, "-") == 0;
        contextMenu_->setIndexedItem(index, float(item->id), item->title);
        const bool enabled = separator || isCommandEnabled(item->id, node);
        contextMenu_->addEntryText(item->title, -1, enabled ? CMenuItem::kNoFlags : CMenuItem::kDisabled);
    }
    popupContextMenu(where, buttons, browser);
}

void CFileBrowserController::popupContextMenu(const CPoint& where, CButtonState buttons, CDataBrowser* browser) {
    const CRect place(where.x, where.y, where.x, where.y);
    contextMenu_->setViewSize(place, false);
    contextMenu_->setMouseableArea(place);
    if (contextMenu_->getParentView() != browser) {
        if (CView* parent = contextMenu_->getParentView())
            if (auto* container = dynamic_cast<CViewContainer*>(parent)) container->CViewContainer::removeView(contextMenu_, true);
        contextMenu_->remember();  // the browser holds one reference, the controller its own
        browser->CViewContainer::addView(contextMenu_, static_cast<CView*>(nullptr));
    }
    // The kit's list reports the choice through valueChanged, at once or after this returns.
    contextMenu_->setMouseEnabled(true);
    CPoint point(where);
    contextMenu_->onMouseDown(point, buttons | kRButton);
    contextMenu_->setMouseEnabled(false);
}

void CFileBrowserController::runCommand(int32_t command, CFileBrowserNode* node, int32_t row, int32_t column) {
    if (!node || !isCommandEnabled(command, node)) return;
    CDataBrowser* browser = browser_;
    switch (command) {
    case BrowserCommand::kOpen:
        if (node->isExpandable()) {
            setNodeOpen(node, true);
            requestLayout();
        } else {
            openNode(node, row, column, browser);
        }
        break;
    case BrowserCommand::kReveal: revealInExplorer(selectedNodes()); break;
    case BrowserCommand::kNewFolder: {
        setNodeOpen(findFolderAncestor(node), true);
        CFileBrowserNode* made = newFolder(node, row, column, browser);
        // Only the new folder is renamed: when it failed, the clicked row stays as it is.
        if (!made) break;
        const int32_t madeRow = rowOf(made);
        if (browser && madeRow >= 0) {
            // The new row must exist in the kit's layout before it can be shown and edited.
            browser->recalculateLayout();
            browser->makeRowVisible(madeRow);
            beginRename(made, madeRow, kNameColumn, browser);
        }
        break;
    }
    case BrowserCommand::kAdd: addFiles(node, row, column, browser); break;
    case BrowserCommand::kDuplicate: duplicate(selectedNodes(), row, column, browser); break;
    case BrowserCommand::kRename:
        if (browser) browser->makeRowVisible(row);
        beginRename(node, row, kNameColumn, browser);
        break;
    case BrowserCommand::kMoveToTrash: moveToTrash(selectedNodes()); break;
    case BrowserCommand::kRefresh: refresh(node, browser); break;
    case BrowserCommand::kRefreshAll: refresh(nullptr, browser); break;
    case BrowserCommand::kAddScanFolder: addScanFolder(browser); break;
    case BrowserCommand::kRemoveScanFolder: removeScanFolder(node, row, column, browser); break;
    default: break;
    }
}

// --- where commands act --------------------------------------------------------------------------------

std::string CFileBrowserController::commandFolderPath(CFileBrowserNode* node) {
    if (!node || !scanner_) return std::string();
    auto lock = scanner_->lockTree();
    for (CNode* at = node->getLibraryNode(); at && at != static_cast<CNode*>(scanner_); at = at->getParent())
        if (auto* folder = dynamic_cast<CFolderNode*>(at)) return folder->hasPath() ? folder->getPath() : std::string();
    return std::string();
}

CNode* CFileBrowserController::liveNodeAt(const std::string& path) {
    if (!scanner_ || path.empty()) return nullptr;
    auto lock = scanner_->lockTree();
    std::vector<CNode*> stack;
    for (int32_t i = scanner_->getChildCount() - 1; i >= 0; --i) stack.push_back(scanner_->getChild(i));
    while (!stack.empty()) {
        CNode* node = stack.back();
        stack.pop_back();
        const std::string own = pathOf(node);
        if (own.empty()) continue;
        if (own == path) return node;
        // Only folders on the way to the path are entered.
        if (node->isContainer() && isPathBelow(path, own))
            for (int32_t i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
    }
    return nullptr;
}

CFileBrowserNode* CFileBrowserController::treeNodeFor(CNode* libraryNode) {
    if (!libraryNode) return nullptr;
    std::vector<CFileBrowserNode*> stack{&treeRoot_};
    while (!stack.empty()) {
        CFileBrowserNode* node = stack.back();
        stack.pop_back();
        if (node != &treeRoot_ && node->getLibraryNode() == libraryNode) return node;
        for (int32_t i = node->getChildCount() - 1; i >= 0; --i)
            if (CFileBrowserNode* child = node->getChild(i)) stack.push_back(child);
    }
    return nullptr;
}

CFileBrowserNode* CFileBrowserController::treeFolderAt(const std::string& path) {
    if (path.empty() || !scanner_) return nullptr;
    auto lock = scanner_->lockTree();
    std::vector<CFileBrowserNode*> stack;
    for (int32_t i = treeRoot_.getChildCount() - 1; i >= 0; --i) stack.push_back(treeRoot_.getChild(i));
    while (!stack.empty()) {
        CFileBrowserNode* node = stack.back();
        stack.pop_back();
        if (!node) continue;
        auto* folder = dynamic_cast<CFolderNode*>(node->getLibraryNode());
        if (!folder || !folder->hasPath()) continue;
        const std::string own = folder->getPath();
        if (own == path) return node;
        if (isPathBelow(path, own))
            for (int32_t i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
    }
    return nullptr;
}

bool CFileBrowserController::isScanFolderOrRoot(CNode* libraryNode) {
    if (!libraryNode || !scanner_) return true;
    auto lock = scanner_->lockTree();
    return libraryNode == static_cast<CNode*>(scanner_) || libraryNode->getParent() == static_cast<CNode*>(scanner_);
}

bool CFileBrowserController::isTrashable(CFileBrowserNode* node) {
    CNode* library = node ? node->getLibraryNode() : nullptr;
    return library && !pathOf(library).empty() && !isScanFolderOrRoot(library);
}

// --- rescans ----------------------------------------------------------------------------------------------------

void CFileBrowserController::refresh(CFileBrowserNode* node, CDataBrowser*) {
    if (!node) {
        rescan(&treeRoot_, false);
        return;
    }
    CFileBrowserNode* target = treeFolderAt(commandFolderPath(node));
    rescan(target ? target : &treeRoot_, false);
}

void CFileBrowserController::refreshNow(CFileBrowserNode* node, CDataBrowser*) {
    if (!node) {
        rescan(&treeRoot_, true);
        return;
    }
    CFileBrowserNode* target = treeFolderAt(commandFolderPath(node));
    rescan(target ? target : &treeRoot_, true);
}

void CFileBrowserController::rescanFolderPath(const std::string& path, bool now) {
    CFileBrowserNode* target = treeFolderAt(path);
    rescan(target ? target : &treeRoot_, now);
}

void CFileBrowserController::rescan(CFileBrowserNode* target, bool now) {
    if (!scanner_ || !target) return;
    const std::string path = target == &treeRoot_ ? std::string() : pathOf(target->getLibraryNode());
    // The rows go until the scan brings them back; the next notification mirrors the library.
    target->deleteChildren();
    viewStale_ = true;
    requestLayout();
    // The worker refills the library's own folder of that path (null: every scan folder).
    CNode* live = path.empty() ? nullptr : liveNodeAt(path);
    scanner_->setRescanNode(dynamic_cast<CFolderNode*>(live) ? live : nullptr);
    if (now)
        scanner_->run();
    else
        scanner_->start();
}

// --- file commands ---------------------------------------------------------------------------------------------

void CFileBrowserController::revealInExplorer(const std::vector<CFileBrowserNode*>& nodes) {
    // One file manager window per folder, however many of its files are selected.
    std::vector<std::string> folders;
    for (CFileBrowserNode* node : nodes) {
        const std::string path = node ? pathOf(node->getLibraryNode()) : std::string();
        if (path.empty()) continue;
        CFile file(path);
        const std::string folder = file.getFolderPath();
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        file.reveal();
    }
}

CFileBrowserNode* CFileBrowserController::newFolder(CFileBrowserNode* node, int32_t, int32_t, CDataBrowser*) {
    const std::string parentPath = commandFolderPath(node);
    if (parentPath.empty() || !scanner_) return nullptr;
    auto* folder = new CFolderNode();
    CFile parent(parentPath);
    const std::string name = CFile::makeUniqueNameIn(&parent, kNewFolderName);
    if (folder->setPathIn(&parent, name, CFile::kCreateFolder, CFile::kAccessWrite) != CFile::kStatusOk ||
        !folder->existsOnDisk() || !folder->isFolder()) {
        delete folder;
        report("Could not create a new folder in \"" + parentPath + "\".");
        return nullptr;
    }
    folder->setScanComplete(1);
    {
        // No pass runs while the folder joins the library.
        FolderScanThread::TreeChange change(*scanner_);
        CNode* live = liveNodeAt(parentPath);
        if (!live) {
            delete folder;
            report("The folder \"" + parentPath + "\" is no longer in the library.");
            return nullptr;
        }
        auto lock = scanner_->lockTree();
        live->addChild(folder);
        scanner_->noteTreeChange();
    }
    rebuildView();
    reapplySearch();
    return treeNodeFor(folder);
}

std::shared_ptr<CFileBrowserController> CFileBrowserController::keepUntilAnswered() {
    remember();
    return std::shared_ptr<CFileBrowserController>(this, [](CFileBrowserController* held) { held->forget(); });
}

void CFileBrowserController::addFiles(CFileBrowserNode* node, int32_t row, int32_t column, CDataBrowser*) {
    PlugIn* owner = plugIn();
    if (!owner || !scanner_) return;
    std::vector<CodecFileType> types;
    scanner_->getFileTypes(-1, types);
    // The rows may be rebuilt before the dialog answers: the folder is found again by its path.
    const std::string target = commandFolderPath(node);
    owner->runFileSelector(kOpenFiles, kAddFilesTitle, types, std::string(),
                           [keep = keepUntilAnswered(), target, row, column](const std::vector<std::string>& paths,
                                                                           const std::string&) {
                               if (paths.empty()) return;
                               keep->dropFiles(keep->treeFolderAt(target), row, column, keep->browser_, paths, true);
                           });
}

void CFileBrowserController::duplicate(const std::vector<CFileBrowserNode*>& nodes, int32_t, int32_t, CDataBrowser*) {
    if (!scanner_) return;
    // Every path first: the rescan below replaces the rows and the nodes they show.
    struct Copy {
        std::string source, folder, name;
    };
    std::vector<Copy> copies;
    {
        auto lock = scanner_->lockTree();
        for (CFileBrowserNode* node : nodes) {
            CNode* library = node ? node->getLibraryNode() : nullptr;
            auto* file = dynamic_cast<CFile*>(library);
            // Folders are not duplicated.
            if (!file || !file->hasPath() || library->isContainer()) continue;
            copies.push_back({file->getPath(), file->getFolderPath(), file->getFileName(true)});
        }
    }
    std::vector<std::string> failures;
    CFileBrowserNode* common = nullptr;
    for (const Copy& copy : copies) {
        CFile source(copy.source);
        const std::string name = CFile::makeUniqueName(copy.folder, copy.name);
        if (!source.copyTo(copy.folder, name)) failures.push_back(copy.name);
        CFileBrowserNode* target = treeFolderAt(copy.folder);
        if (!target) target = &treeRoot_;
        common = common ? common->getCommonAncestor(target) : target;
        if (!common) common = &treeRoot_;
    }
    if (!failures.empty()) report(describeFailures("Could not duplicate", failures));
    if (!common) return;
    // A few files in a small folder are rescanned at once; more on the worker.
    const bool later = int32_t(nodes.size()) > kFewFiles || common->getDescendantCount() >= kLargeFolderRows;
    rescan(common, !later);
}

void CFileBrowserController::moveToTrash(const std::vector<CFileBrowserNode*>& nodes) {
    if (!scanner_) return;
    // What the menu's rule allows, for each selected row: never the root or a scan folder.
    std::vector<std::string> paths;
    for (CFileBrowserNode* node : nodes)
        if (isTrashable(node)) paths.push_back(pathOf(node->getLibraryNode()));
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    // Items inside a selected folder go with it.
    std::vector<std::string> items;
    for (const std::string& path : paths)
        if (items.empty() || !isPathBelow(path, items.back())) items.push_back(path);

    std::vector<std::string> failures;
    {
        FolderScanThread::TreeChange change(*scanner_);
        for (const std::string& path : items) {
            CFile file(path);
            const std::string name = file.getFileName(true);
            if (!file.existsOnDisk()) {
                failures.push_back(name + " (no longer there)");
                continue;
            }
            if (file.moveToRecycleBin() != CFile::kStatusOk) {
                failures.push_back(name);
                continue;
            }
            CNode* live = liveNodeAt(path);
            if (!live) continue;
            // Its row goes with it; the rows beside it keep their state.
            if (CFileBrowserNode* row = treeNodeFor(live)) {
                if (CFileBrowserNode* parent = row->getParent()) parent->removeChild(row);
                row->deleteChildren();
                delete row;
            }
            scanner_->removeNode(live);
        }
    }
    rebuildView();
    if (!searchText_.empty()) {
        runSearch();
        requestLayout();
    }
    if (!failures.empty()) report(describeFailures("Could not move to the trash", failures));
}

// --- rename --------------------------------------------------------------------------------------------------------

void CFileBrowserController::beginRename(CFileBrowserNode* node, int32_t row, int32_t column, CDataBrowser* browser) {
    if (!node || !browser || !node->isRenamable() || row < 0) return;
    CNode* library = node->getLibraryNode();
    const std::string path = pathOf(library);
    if (path.empty()) return;
    renamePath_ = path;
    renameIsFolder_ = library->isContainer();
    renameName_ = getCellText(row, kNameColumn);
    renameShown_.clear();
    browser->beginTextEdit(row, column, renameName_.c_str());
}

void CFileBrowserController::dbCellSetupTextEdit(int32_t row, int32_t column, CTextEdit* edit, CDataBrowser*) {
    if (!edit) return;
    edit->setViewSize(getTextRect(edit->getViewSize(), row, column), false);
    edit->setHoriAlign(kLeftText);
    // Long names are shown whole; what the edit shows is what an unchanged edit hands back.
    edit->setMaxLength(4096);
    edit->setText(renameName_.c_str());
    renameShown_ = edit->getText();
}

void CFileBrowserController::dbCellTextChanged(int32_t, int32_t column, const char* text, CDataBrowser*) {
    textEdited_ = true;
    const std::string path = renamePath_;
    const std::string shown = renameShown_;
    const bool folder = renameIsFolder_;
    renamePath_.clear();
    renameName_.clear();
    renameShown_.clear();
    if (column != kNameColumn || path.empty() || !text || shown == text) return;

    CFile file(path);
    if (!file.existsOnDisk()) {
        report("\"" + file.getFileName(true) + "\" is no longer there; nothing was renamed.");
        return;
    }
    std::string wanted = text;
    bool keepExtension = false;
    if (!folder) {
        // The name is given with or without the file's extension; it ends with it once.
        const std::string extension = file.getExtension();
        if (!extension.empty()) {
            const std::string suffix = "." + extension;
            if (wanted.size() >= suffix.size() &&
                compareNoCase(wanted.substr(wanted.size() - suffix.size()), suffix) == 0)
                wanted.erase(wanted.size() - suffix.size());
            if (CFile::makeLegalFileName(wanted).empty()) {
                report("\"" + std::string(text) + "\" is no name for a file; nothing was renamed.");
                return;
            }
            wanted += suffix;
            keepExtension = true;
        }
    }
    const std::string current = file.getFileName(true);
    const std::string legal = CFile::makeLegalFileName(wanted);
    if (fileNameLength(legal) > kMaxFileNameLength) {
        const std::string quoted = shortened(text);
        report("\"" + quoted + "\" is too long for a file name: names hold at most " +
               std::to_string(kMaxFileNameLength) + " " + kFileNameUnits + ", and this one has " +
               std::to_string(fileNameLength(legal)) + ". \"" + current + "\" keeps its name.");
        return;
    }
    // Another file's name is never taken over, nor quietly changed into a numbered one.
    if (!legal.empty() && compareNoCase(legal, current) != 0 &&
        CFile(fsops::joinPath(file.getFolderPath(), legal)).existsOnDisk()) {
        report("There is already something named \"" + legal + "\" in this folder. \"" + current +
               "\" keeps its name.");
        return;
    }
    if (legal.empty() || file.rename(wanted, keepExtension, false) != CFile::kStatusOk) {
        report("Could not rename \"" + current + "\" to \"" + shortened(text) + "\"; it keeps its name.");
        return;
    }
    rescanFolderPath(file.getFolderPath(), false);
}

// --- scan folders ---------------------------------------------------------------------------------------------------

void CFileBrowserController::addScanFolder(CDataBrowser*) {
    PlugIn* owner = plugIn();
    if (!owner || !scanner_) return;
    std::vector<CodecFileType> types;
    scanner_->getFileTypes(-1, types);
    owner->runFileSelector(kChooseFolder, kScanFolderTitle, types, std::string(),
                           [keep = keepUntilAnswered()](const std::vector<std::string>& paths, const std::string&) {
                               if (!keep->scanner_) return;
                               int32_t added = 0;
                               for (const std::string& path : paths) {
                                   CFile folder(path);
                                   if (path.empty() || !folder.existsOnDisk() || !folder.isFolder()) continue;
                                   if (keep->scanner_->addRootFolder(path, folder.getFileName(true), false)) ++added;
                               }
                               if (added > 0) keep->refresh(nullptr, keep->browser_);
                           });
}

void CFileBrowserController::removeScanFolder(CFileBrowserNode* node, int32_t, int32_t, CDataBrowser*) {
    CNode* library = node ? node->getLibraryNode() : nullptr;
    if (!scanner_ || !dynamic_cast<CFolderNode*>(library)) return;
    if (scanner_->removeRootFolder(library)) refresh(nullptr, browser_);
}

// --- drag and drop ----------------------------------------------------------------------------------------------------

void CFileBrowserController::startDrag(const CPoint& where, int32_t, int32_t, CButtonState, CDataBrowser* browser) {
    CFrame* frame = browser ? browser->getFrame() : nullptr;
    if (!frame || !scanner_) return;
    // Everything is checked before anything is handed out: a selection with a scan folder
    // drags nothing.
    std::vector<std::string> paths;
    std::vector<int32_t> shownRows;
    {
        auto lock = scanner_->lockTree();
        const std::vector<CFileBrowserNode*>& shown = rows();
        for (std::size_t row = 0; row < shown.size(); ++row) {
            CFileBrowserNode* node = shown[row];
            if (!node || !node->isSelected()) continue;
            CNode* library = node->getLibraryNode();
            if (!library || isScanFolderOrRoot(library)) return;
            const std::string path = pathOf(library);
            paths.push_back(path.empty() ? library->getNodePath() : path);
            shownRows.push_back(int32_t(row));
        }
    }
    if (paths.empty()) return;
    auto* editor = dynamic_cast<CEditor*>(frame->getEditor());
    auto* source = new CDropSource;
    for (const std::string& path : paths) {
        source->add(path.c_str(), int32_t(path.size() + 1), CDragContainer::kFile);
        if (editor) editor->setPendingFilePaths(path.c_str(), false);
    }
    COffscreenContext* image = COffscreenContext::create(frame, browser->getWidth(), browser->getHeight());
    const CRect visible(0, 0, browser->getWidth(), browser->getHeight());
    for (int32_t row : shownRows) {
        const CRect cell = browser->getCellBounds(row, kNameColumn);
        if (cell.rectOverlap(visible)) dbDrawCell(image, cell, row, kNameColumn, 0, browser);
    }
    frame->doDrag(source, CPoint(-where.x, -where.y), image->getBitmap());
    image->forget();
    source->forget();
    // The staged paths served this drag only.
    if (editor) editor->setPendingFilePaths(nullptr, true);
}

bool CFileBrowserController::dbOnDrop(CDragContainer* drag, const CPoint& where, int32_t row, int32_t column,
                                      CDataBrowser* browser) {
    return onDrop(drag, where, row, column, browser);
}

bool CFileBrowserController::onDrop(CDragContainer* drag, const CPoint&, int32_t row, int32_t column,
                                    CDataBrowser* browser) {
    // A hint row stands for the empty folder above it.
    if (isHintRow(row)) --row;
    CFileBrowserNode* node = nodeAt(row);
    if (!node || !drag) return false;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < drag->getCount(); ++i) {
        int32_t size = 0, type = CDragContainer::kError;
        const void* data = drag->getItem(i, size, type);
        if (!data || type != CDragContainer::kFile || size <= 0) continue;
        const auto* text = static_cast<const char*>(data);
        paths.emplace_back(text, strnlen(text, std::size_t(size)));
    }
    if (paths.empty()) return false;
    const CButtonState buttons = browser && browser->getFrame() ? browser->getFrame()->getCurrentMouseButtons() : 0;
    // Inside the browser a drag moves (Alt copies); files from elsewhere are copied unless the
    // user holds Shift to move them.
    const bool copy = dragging_ ? (buttons & kAlt) != 0 : (buttons & kShift) == 0;
    dropFiles(node, row, column, browser, paths, copy);
    return true;
}

bool CFileBrowserController::dropFiles(CFileBrowserNode* node, int32_t, int32_t, CDataBrowser*,
                                       const std::vector<std::string>& paths, bool copy) {
    const std::string target = commandFolderPath(node);
    if (target.empty()) {
        report("There is no library folder to put the files in.");
        return false;
    }
    const bool own = dragging_;
    std::string common = CFile(target).getFolderPath();
    std::vector<std::string> failures;
    for (const std::string& dropped : paths) {
        // Dropped texts may use either separator on Windows: compared in the system's own form.
        CFile source(storedPathFromText(dropped));
        const std::string path = source.getPath();
        const std::string name = source.getFileName(true);
        const std::string label = name.empty() ? dropped : name;
        if (dropped.empty() || name.empty()) {
            failures.push_back(label);
            continue;
        }
        if (!source.existsOnDisk()) {
            failures.push_back(label + " (not found)");
            continue;
        }
        const bool isFolder = source.isFolder();
        if (copy) {
            if (isFolder) {
                failures.push_back(label + " (folders are not copied)");
                continue;
            }
            if (!source.copyTo(target, CFile::makeUniqueName(target, name))) failures.push_back(label);
            continue;
        }
        if (source.getFolderPath() == target) continue;  // already there
        if (isFolder && (target == path || isPathBelow(target, path))) {
            failures.push_back(label + " (a folder cannot go into itself)");
            continue;
        }
        if (!source.moveTo(target, CFile::makeUniqueName(target, name))) {
            failures.push_back(label);
            continue;
        }
        if (own) common = CFile(path).getCommonPath(common);
    }
    if (!failures.empty()) report(describeFailures(copy ? "Could not copy" : "Could not move", failures));
    // The folders that changed are scanned before the drop returns.
    if (own) {
        CFileBrowserNode* found = treeFolderAt(common);
        rescan(found ? found : &treeRoot_, true);
    } else {
        rescanFolderPath(target, true);
    }
    return true;
}
