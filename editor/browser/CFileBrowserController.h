// The preset browser's data source and delegate: it owns the view tree (the tree root mirrors the
// scanner's library root; the search root holds a search's flat results), the columns, colours,
// fonts and the selection; answers the kit's row, column and drawing questions; handles the mouse;
// and carries out the browser's commands, the type filter and the text search. It listens to the
// scanner ("Execution Finished") and tells its own listeners (the plug-in) "Selection Changed"
// with the row's node when a file is opened.
//
// Threads: user-interface thread only. The scanner's notifications reach it from the editor's
// idle; every read of the library tree takes the tree's lock, and nodes the scanner replaced are
// let go of while it is told of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Broadcaster.h"
#include "library/CFileBrowserNode.h"
#include "platform/vstgui/ccontrol.h"
#include "platform/vstgui/cdatabrowser.h"

class CBitmapFont;
class CIndexedMenu;
class CNode;
class CodecManager;
class FolderScanThread;
class PlugIn;

// The commands of the browser's context menu, by their menu value.
namespace BrowserCommand {
inline constexpr int32_t kOpen = 0;
inline constexpr int32_t kReveal = 1;
inline constexpr int32_t kNewFolder = 2;
inline constexpr int32_t kAdd = 3;
inline constexpr int32_t kDuplicate = 4;
inline constexpr int32_t kRename = 5;
inline constexpr int32_t kMoveToTrash = 6;
inline constexpr int32_t kRefresh = 7;
inline constexpr int32_t kRefreshAll = 8;
inline constexpr int32_t kAddScanFolder = 9;
inline constexpr int32_t kRemoveScanFolder = 10;
}  // namespace BrowserCommand

class CFileBrowserController : public VSTGUI::IDataBrowser,
                               public Listener,
                               public Broadcaster,
                               public VSTGUI::CControlListener,
                               public VSTGUI::CBaseObject {
public:
    // Columns by their index: the name, the file's date, the program's category.
    static constexpr int32_t kNameColumn = 0;
    static constexpr int32_t kDateColumn = 1;
    static constexpr int32_t kCategoryColumn = 2;
    // The tag of the search field's edit, which may report to the controller directly.
    static constexpr int32_t kSearchEditTag = 32030;
    // Pixels: the disclosure's place and each level of indentation in the name column.
    static constexpr VSTGUI::CCoord kIndent = 16;
    // Pixels the mouse moves with the button held before a drag starts.
    static constexpr VSTGUI::CCoord kDragThreshold = 10;
    // A second click within this many milliseconds on the only selected row renames it.
    static constexpr uint32_t kRenameClickWindow = 2000;
    // A copy into a folder with at least this many rows below it rescans on the worker.
    static constexpr int32_t kLargeFolderRows = 257;
    // More selected files than this are duplicated with a rescan on the worker.
    static constexpr int32_t kFewFiles = 4;

    // UI thread (the view factory): listens to the scanner and holds its codec list.
    explicit CFileBrowserController(FolderScanThread* scanner);
    // Leaves the scanner's listeners and releases the codec list; frees both view trees.
    ~CFileBrowserController() override;

    // --- the data browser's questions (UI thread, from the kit) ----------------------------------
    bool dbOnDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where, int32_t row, int32_t column,
                  VSTGUI::CDataBrowser* browser) override;
    int32_t dbGetNumRows(VSTGUI::CDataBrowser* browser) override;
    int32_t dbGetNumColumns(VSTGUI::CDataBrowser* browser) override;
    VSTGUI::CCoord dbGetCurrentColumnWidth(int32_t index, VSTGUI::CDataBrowser* browser) override;
    void dbSetCurrentColumnWidth(int32_t index, const VSTGUI::CCoord& width, VSTGUI::CDataBrowser* browser) override;
    VSTGUI::CCoord dbGetRowHeight(VSTGUI::CDataBrowser* browser) override;
    bool dbGetLineWidthAndColor(VSTGUI::CCoord& width, VSTGUI::CColor& color, VSTGUI::CDataBrowser* browser) override;
    void dbDrawHeader(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t column, int32_t flags,
                      VSTGUI::CDataBrowser* browser) override;
    void dbDrawCell(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t row, int32_t column,
                    int32_t flags, VSTGUI::CDataBrowser* browser) override;
    VSTGUI::CMouseEventResult dbOnMouseDown(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                            int32_t row, int32_t column, VSTGUI::CDataBrowser* browser) override;
    VSTGUI::CMouseEventResult dbOnMouseMoved(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                             int32_t row, int32_t column, VSTGUI::CDataBrowser* browser) override;
    VSTGUI::CMouseEventResult dbOnMouseUp(const VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons,
                                          int32_t row, int32_t column, VSTGUI::CDataBrowser* browser) override;
    // The end of an inline rename: renames the file the edit was opened for.
    void dbCellTextChanged(int32_t row, int32_t column, const char* text, VSTGUI::CDataBrowser* browser) override;
    void dbCellSetupTextEdit(int32_t row, int32_t column, VSTGUI::CTextEdit* edit, VSTGUI::CDataBrowser* browser) override;

    // --- set-up (UI thread, the view factory) ---------------------------------------------------
    void setBrowser(VSTGUI::CDataBrowser* browser) { browser_ = browser; }
    VSTGUI::CDataBrowser* getBrowser() const { return browser_; }
    FolderScanThread* getScanner() const { return scanner_; }
    void setFont(CBitmapFont* font) { font_ = font; }
    void setSelectedFont(CBitmapFont* font) { selectedFont_ = font; }
    void setTextColor(const VSTGUI::CColor& color) { textColor_ = color; }
    void setLineColor(const VSTGUI::CColor& color) { lineColor_ = color; }
    void setBackColor(const VSTGUI::CColor& color) { backColor_ = color; }
    void setAlternateBackColor(const VSTGUI::CColor& color) { alternateBackColor_ = color; }
    void setSelectedFrameColor(const VSTGUI::CColor& color) { selectedFrameColor_ = color; }
    void setSelectedFillColor(const VSTGUI::CColor& color) { selectedFillColor_ = color; }
    void setDragHighlightColor(const VSTGUI::CColor& color) { dragHighlightColor_ = color; }
    void setDisclosureBitmap(VSTGUI::CBitmap* bitmap) { disclosure_ = bitmap; }
    void setDisclosureClickedBitmap(VSTGUI::CBitmap* bitmap) { disclosureClicked_ = bitmap; }
    // New columns: width 100, no insets, alignment 0 (left).
    void setColumnCount(int32_t count);
    void setColumnInsets(int32_t column, const VSTGUI::CRect& insets);
    // 0 left, 2 right, anything else centred (the kit's reading; bitmap fonts read it their way).
    void setColumnAlignment(int32_t column, int32_t alignment);
    void setRowHeight(int32_t height);

    // --- the view (UI thread) ------------------------------------------------------------------------
    // Mirrors the library into the tree root (open and selected rows of kept nodes stay; with
    // keepRows also those of files and folders read again).
    void rebuildView(bool keepRows = false);
    // The browser was drawn: the library's first scan starts unless one ran or runs.
    void browserShown();
    // Empty: the tree; else a flat list of every file whose name or category holds the text
    // (any letter case). The same text again keeps the results unless the library changed.
    void setSearchText(const std::string& text);
    const std::string& getSearchText() const { return searchText_; }
    // The nodes shown as rows, in order (kept between changes of the rows). An open scan folder
    // with nothing in it is followed by a hint row (null) that says how to fill it.
    const std::vector<CFileBrowserNode*>& rows();
    // "Nothing here", not "empty": the type filter may hide what a folder holds.
    static constexpr const char* kEmptyFolderHint = "Nothing here: drop programs here or right-click, Add...";
    bool isHintRow(int32_t row);
    // The row's node; null for a hint row or a row out of range.
    CFileBrowserNode* nodeAt(int32_t row);
    int32_t rowOf(CFileBrowserNode* node);
    CFileBrowserNode& getTreeRoot() { return treeRoot_; }
    CFileBrowserNode& getSearchRoot() { return searchRoot_; }
    CFileBrowserNode* getCurrentRoot() const { return currentRoot_; }
    // The selected rows' nodes (closed folders' contents not included), in row order.
    std::vector<CFileBrowserNode*> selectedNodes();
    // Selected nodes below the current root, counted now.
    int32_t getSelectionCount();
    std::string getCellText(int32_t row, int32_t column);
    // The cell less the disclosure and the indentation of the row's depth, in the name column.
    VSTGUI::CRect getTextRect(const VSTGUI::CRect& rect, int32_t row, int32_t column);

    // --- selection and opening (UI thread) --------------------------------------------------------
    void selectNode(CFileBrowserNode* node, bool extend);
    void toggleSelection(CFileBrowserNode* node);
    void selectRange(int32_t from, int32_t to, bool extend);
    // Redraws the rows whose selection changed.
    void invalidateChangedRows();
    void setNodeOpen(CFileBrowserNode* node, bool open);
    // Selects the row and tells the listeners "Selection Changed" with its node (a load).
    void openNode(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    // The node itself without a library node; else it or its nearest ancestor showing a folder.
    CFileBrowserNode* findFolderAncestor(CFileBrowserNode* node);

    // --- commands (UI thread; CFileBrowserCommands.cpp) ----------------------------------------------
    // Selects the node alone unless it is selected, then fills and pops up the context menu.
    void showContextMenu(CFileBrowserNode* node, const VSTGUI::CPoint& where, VSTGUI::CButtonState buttons,
                         int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    // Whether the menu offers the command for a row's node.
    bool isCommandEnabled(int32_t command, CFileBrowserNode* node);
    // Runs a command on the clicked row and the selection, as the menu does.
    void runCommand(int32_t command, CFileBrowserNode* node, int32_t row, int32_t column);
    // Rescans the row's folder, or every scan folder for null: on the worker, or at once.
    void refresh(CFileBrowserNode* node, VSTGUI::CDataBrowser* browser);
    void refreshNow(CFileBrowserNode* node, VSTGUI::CDataBrowser* browser);
    void revealInExplorer(const std::vector<CFileBrowserNode*>& nodes);
    // A new folder in the row's folder, on disk and in the library: its row, or null.
    CFileBrowserNode* newFolder(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    void addFiles(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    void duplicate(const std::vector<CFileBrowserNode*>& nodes, int32_t row, int32_t column,
                   VSTGUI::CDataBrowser* browser);
    void moveToTrash(const std::vector<CFileBrowserNode*>& nodes);
    void beginRename(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    void addScanFolder(VSTGUI::CDataBrowser* browser);
    void removeScanFolder(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser);
    // Drags the selected files out of the browser.
    void startDrag(const VSTGUI::CPoint& where, int32_t row, int32_t column, VSTGUI::CButtonState buttons,
                   VSTGUI::CDataBrowser* browser);
    // Files dropped on a row: copied into the row's folder, or moved when the user asks (see .cpp).
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where, int32_t row, int32_t column,
                VSTGUI::CDataBrowser* browser);
    bool dropFiles(CFileBrowserNode* node, int32_t row, int32_t column, VSTGUI::CDataBrowser* browser,
                   const std::vector<std::string>& paths, bool copy);
    CIndexedMenu* getContextMenu() const { return contextMenu_; }
    bool isDragging() const { return dragging_; }

    // --- Listener and CControlListener (UI thread) -----------------------------------------------------
    // "Execution Finished" of the scanner: the rows and a search follow the library.
    void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                void* data) override;
    using VSTGUI::CBaseObject::notify;
    // The context menu's choice, the filter menu's marks, a search edit.
    void valueChanged(VSTGUI::CControl* control) override;

    // --- messages and time ------------------------------------------------------------------------------
    // What the user was told last (a failed command), empty when nothing.
    const std::string& getLastMessage() const { return lastMessage_; }
    void clearLastMessage() { lastMessage_.clear(); }
    // Tests: the millisecond clock of the click timing (null: the system's tick count).
    void setClockForTesting(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

private:
    struct Column {
        VSTGUI::CCoord width = 100;
        VSTGUI::CRect insets;
        int32_t alignment = 0;
    };

    uint32_t now() const;
    void requestLayout();
    void drawHint(VSTGUI::CDrawContext* context, const VSTGUI::CRect& size, int32_t row, int32_t column);
    // The search after a change of the library: only when the library changed since it ran.
    void reapplySearch();
    void runSearch();
    // Tells the user that a command failed (and keeps the text for getLastMessage).
    void report(const std::string& text);
    PlugIn* plugIn() const;
    void applyFilter(VSTGUI::CControl* menu);

    // --- commands' helpers (CFileBrowserCommands.cpp) ---
    // Commands take the paths of what they act on first and find the library's own nodes by path
    // when they change the tree: a row may still show a node that a finished pass replaced.
    // The path of the folder a command on this row acts in: the row's own folder in the tree,
    // the found file's folder for a search result; empty when there is none.
    std::string commandFolderPath(CFileBrowserNode* node);
    // The library's node (in the tree now) at a file-system path, or null. Tree lock taken.
    CNode* liveNodeAt(const std::string& path);
    // The tree's row node that shows a library node (open or not), or null.
    CFileBrowserNode* treeNodeFor(CNode* libraryNode);
    // The tree's row node of the folder at a path (scan folders and below), or null.
    CFileBrowserNode* treeFolderAt(const std::string& path);
    // UI thread: the controller held for a dialog's answer, released with it.
    std::shared_ptr<CFileBrowserController> keepUntilAnswered();
    // Rescans a tree row's folder (the tree root: every scan folder): its rows go until the scan
    // brings them back; on the worker, or before it returns.
    void rescan(CFileBrowserNode* target, bool now);
    void rescanFolderPath(const std::string& path, bool now);
    // The library root and its children, the scan folders.
    bool isScanFolderOrRoot(CNode* libraryNode);
    bool isTrashable(CFileBrowserNode* node);
    void popupContextMenu(const VSTGUI::CPoint& where, VSTGUI::CButtonState buttons, VSTGUI::CDataBrowser* browser);

    FolderScanThread* scanner_;
    CodecManager* codecs_;
    VSTGUI::CDataBrowser* browser_ = nullptr;
    CFileBrowserNode treeRoot_;
    CFileBrowserNode searchRoot_;
    CFileBrowserNode* currentRoot_ = &treeRoot_;

    std::vector<CFileBrowserNode*> rows_;
    CFileBrowserNode* rowsRoot_ = nullptr;
    uint64_t rowsVersion_ = 0;

    std::vector<Column> columns_;
    int32_t rowHeight_ = 16;
    VSTGUI::CColor textColor_{0, 0, 0, 255};
    VSTGUI::CColor lineColor_{0, 0, 0, 255};
    VSTGUI::CColor backColor_{255, 255, 255, 255};
    VSTGUI::CColor alternateBackColor_{255, 255, 255, 255};
    VSTGUI::CColor selectedFrameColor_{127, 255, 255, 255};
    VSTGUI::CColor selectedFillColor_{127, 255, 255, 255};
    VSTGUI::CColor dragHighlightColor_{127, 255, 255, 255};
    int32_t treeColumn_ = 0;
    CBitmapFont* font_ = nullptr;
    CBitmapFont* selectedFont_ = nullptr;
    VSTGUI::CBitmap* disclosure_ = nullptr;
    VSTGUI::CBitmap* disclosureClicked_ = nullptr;
    VSTGUI::CCoord disclosureZone_ = kIndent;

    int32_t pressedDisclosureRow_ = -1;
    int32_t dropTargetRow_ = -1;
    int32_t anchorRow_ = 0;
    bool pendingClick_ = false;
    bool textEdited_ = false;
    bool dragging_ = false;
    bool dragDone_ = false;  // a drag ended; later moves of this press start none
    VSTGUI::CPoint pressPoint_;
    uint32_t lastClickTime_ = 0;
    CIndexedMenu* contextMenu_ = nullptr;

    std::string searchText_;
    uint64_t searchTreeVersion_ = 0;  // the library's version the results were found in
    uint64_t seenTreeVersion_ = 0;    // the library's version the tree root mirrors
    bool viewStale_ = false;          // rows were taken away for a rescan

    // The inline rename in progress: the file it renames and the name it showed.
    std::string renamePath_;
    std::string renameName_;
    std::string renameShown_;  // the text the edit started with
    bool renameIsFolder_ = false;

    std::string lastMessage_;
    std::function<uint32_t()> clock_;
};
