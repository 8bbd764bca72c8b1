// The preset browser over a large library: mirroring it into rows (the browser opening), the type
// filter, a search per keystroke with the visible rows drawn, and drawing the visible rows of a
// long open list. Each runs at 1,000, 10,000 and 40,000 programs (50 per folder), so the figures
// show how the cost grows: linear in the library for a mirror or a search, independent of it for
// drawing the rows in view.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/browser/CFileBrowser.h"
#include "editor/browser/CFileBrowserController.h"
#include "library/CFileBrowserNode.h"
#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/FolderScanThread.h"
#include "library/LibraryNodes.h"
#include "parameters/FxpHeader.h"
#include "platform/vstgui/cdrawcontext.h"
#include "platform/vstgui/cframe.h"

using namespace VSTGUI;

namespace {

constexpr int kPerFolder = 50;
constexpr int kVisibleRows = 30;
constexpr int kColumns = 3;

// A library tree in memory as a scan leaves it: one scan folder, folders of programs with
// categories and one bank each. The files are not on disk (the date column finds none).
struct Library {
    std::unique_ptr<FolderScanThread> scanner = std::make_unique<FolderScanThread>();
    CFrame* frame = new CFrame(CRect(0, 0, 600, kVisibleRows * 16), nullptr, nullptr);
    CFileBrowserController* controller = nullptr;
    CFileBrowser* browser = nullptr;
    COffscreenContext* context = nullptr;

    explicit Library(int programs) {
        auto* fxp = new FXPCodec(int32_t(kProgramFxID));
        auto* fxb = new FXBCodec(int32_t(kProgramFxID));
        scanner->addCodec(fxp, true);
        scanner->addCodec(fxb, true);
        fxp->release();
        fxb->release();
        scanner->addRootFolder("/bench/Library", "Library", false);
        CNode* root = scanner->getChild(0);
        const char* categories[] = {"Bass", "Lead", "Pad", "Keys", "FX"};
        for (int f = 0; f * kPerFolder < programs; ++f) {
            const std::string folderPath = "/bench/Library/Folder " + std::to_string(f);
            auto* folder = new CFolderNode(folderPath);
            for (int p = 0; p < kPerFolder && f * kPerFolder + p < programs; ++p) {
                auto* node = new PresetNode(fxp, folderPath + "/Program " + std::to_string(f * kPerFolder + p) + ".fxp");
                node->setAttribute(kNodeAttributeCategory, categories[(f + p) % 5]);
                folder->addChild(node);
            }
            folder->addChild(new BankNode(fxb, folderPath + "/Folder " + std::to_string(f) + ".fxb"));
            root->addChild(folder);
        }
        scanner->noteTreeChange();
        controller = new CFileBrowserController(scanner.get());
        controller->setColumnCount(kColumns);
        browser = new CFileBrowser(frame->getViewSize(), frame, controller);
        controller->setBrowser(browser);
        controller->forget();
        frame->addView(browser);
        context = new COffscreenContext(frame, 600, kVisibleRows * 16);
    }
    ~Library() {
        context->forget();
        frame->forget();
        scanner.reset();
    }
    // Every folder open: one row per node.
    void openAll() {
        std::vector<CFileBrowserNode*> all;
        controller->getTreeRoot().collectVisible(all, true);
        for (CFileBrowserNode* node : all)
            if (node->isExpandable()) node->setOpen(true);
    }
    // The rows in view from first on, as the data browser draws them.
    void drawRows(int32_t first) {
        const int32_t rows = controller->dbGetNumRows(browser);
        for (int32_t row = first; row < rows && row < first + kVisibleRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column)
                controller->dbDrawCell(context, CRect(column * 200, (row - first) * 16, column * 200 + 200, (row - first + 1) * 16),
                                       row, column, 0, browser);
    }
};

void setSize(benchmark::State& state) { state.counters["programs"] = double(state.range(0)); }

// The browser opening on a library already scanned: every row made.
void BM_MirrorTheLibrary(benchmark::State& state) {
    Library library(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        library.controller->getTreeRoot().deleteChildren();
        state.ResumeTiming();
        library.controller->rebuildView();
        library.drawRows(0);
    }
    setSize(state);
}

// A scan's notification when the tree changed: the rows are mirrored again, all kept.
void BM_MirrorAgainUnchanged(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    for (auto _ : state) {
        library.scanner->noteTreeChange();
        library.controller->notify(nullptr, kMsgExecutionFinished, 0, 0, 0, nullptr);
    }
    setSize(state);
}

// Unmarking and marking the banks in the type filter, with the rows in view drawn each time.
void BM_FilterBanks(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    library.openAll();
    bool enabled = true;
    for (auto _ : state) {
        enabled = !enabled;
        library.scanner->getCodec(1)->setEnabled(enabled);
        library.controller->rebuildView();
        library.drawRows(0);
    }
    setSize(state);
}

// Typing a search: each keystroke's text searched and the first rows in view drawn.
void BM_SearchPerKeystroke(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    const std::vector<std::string> keystrokes{"p", "pr", "pro", "prog", "progr", "progra", "program", "program 1",
                                              "program 12", "program 1", "program", "l", "le", "lea", "lead"};
    std::size_t at = 0;
    for (auto _ : state) {
        library.controller->setSearchText(keystrokes[at++ % keystrokes.size()]);
        library.drawRows(0);
    }
    setSize(state);
}

// Scrolling to the end of a long open list: the rows in view only.
void BM_DrawRowsInView(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    library.openAll();
    const int32_t last = library.controller->dbGetNumRows(library.browser) - kVisibleRows;
    for (auto _ : state) library.drawRows(last);
    setSize(state);
    state.counters["rows"] = double(library.controller->dbGetNumRows(library.browser));
}

// For comparison: finding each drawn row by walking the view tree from its root.
void BM_RowsByWalkFromTheRoot(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    library.openAll();
    CFileBrowserNode& root = library.controller->getTreeRoot();
    const int32_t last = root.getVisibleCount(false) - kVisibleRows;
    for (auto _ : state)
        for (int32_t row = last; row < last + kVisibleRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) benchmark::DoNotOptimize(root.getVisibleNode(row, false));
    setSize(state);
}

// Opening one folder in a long list (the rows are listed again) and drawing.
void BM_OpenAFolder(benchmark::State& state) {
    Library library(int(state.range(0)));
    library.controller->rebuildView();
    library.openAll();
    CFileBrowserNode* folder = library.controller->getTreeRoot().getChild(0)->getChild(0);
    for (auto _ : state) {
        folder->setOpen(!folder->isOpen());
        library.drawRows(0);
    }
    setSize(state);
}

}  // namespace

BENCHMARK(BM_MirrorTheLibrary)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MirrorAgainUnchanged)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBanks)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPerKeystroke)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRowsInView)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsByWalkFromTheRoot)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAFolder)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
