// Scans a generated library of 10,000 program files in 500 folders (two levels below one scan
// folder) and reports the time of a whole pass, on the calling thread and on the worker, and the
// memory the finished tree holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/FXBCodec.h"
#include "library/FXPCodec.h"
#include "library/FolderScanThread.h"
#include "parameters/FxpHeader.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int kFolders = 500;
constexpr int kProgramsPerFolder = 20;
constexpr int kGroups = 25;  // the 500 folders hang below 25 group folders

// The generated library, made once per process and removed at exit.
class GeneratedLibrary {
public:
    GeneratedLibrary() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zarvo-scan-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        root_ = pattern;
        std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
        const char* categories[] = {"Bass", "Lead", "Pad ", "Keys", "FX  "};
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root_ + "/Group " + std::to_string(f % kGroups) + "/Folder " + std::to_string(f);
            std::filesystem::create_directories(folder);
            for (int p = 0; p < kProgramsPerFolder; ++p) {
                program->setName("Program " + std::to_string(p));
                program->setProperty("Category", categories[(f + p) % 5]);
                std::vector<uint8_t> image(program->writeProgramChunk(nullptr, 0, true));
                program->writeProgramChunk(image.data(), image.size(), true);
                std::ofstream out(folder + "/Program " + std::to_string(p) + ".fxp", std::ios::binary);
                out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
                bytes_ += image.size();
            }
        }
    }
    ~GeneratedLibrary() {
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    const std::string& root() const { return root_; }
    uint64_t bytes() const { return bytes_; }

private:
    std::string root_;
    uint64_t bytes_ = 0;
};

const GeneratedLibrary& library() {
    static GeneratedLibrary generated;
    return generated;
}

std::unique_ptr<FolderScanThread> makeScanner() {
    auto scanner = std::make_unique<FolderScanThread>();
    auto* programs = new FXPCodec(int32_t(kProgramFxID));
    auto* banks = new FXBCodec(int32_t(kProgramFxID));
    scanner->addCodec(programs, true);
    scanner->addCodec(banks, true);
    programs->release();
    banks->release();
    scanner->addRootFolder(library().root(), "User Library", false);
    return scanner;
}

std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void report(benchmark::State& state, FolderScanThread& scanner) {
    state.counters["nodes"] = scanner.getDescendantCount();
    state.counters["files/s"] =
        benchmark::Counter(double(kFolders * kProgramsPerFolder), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(library().bytes()) / 1e6;
}

// A whole pass on the calling thread (as the browser's immediate rescan runs it).
void BM_ScanPassOnTheCallingThread(benchmark::State& state) {
    if (library().root().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto scanner = makeScanner();
    scanner->run();  // warms the page cache
    scanner->drainNotifications();
    std::size_t treeBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scanner = makeScanner();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        scanner->run();
        state.PauseTiming();
        treeBytes = heapInUse() - before;
        state.ResumeTiming();
    }
    report(state, *scanner);
    state.counters["tree_MB"] = double(treeBytes) / 1e6;
    state.counters["bytes_per_node"] = double(treeBytes) / scanner->getDescendantCount();
}

// A pass on the worker, with the UI thread draining notifications as the editor's idle does,
// and the old tree freed once replaced.
void BM_ScanPassOnTheWorker(benchmark::State& state) {
    if (library().root().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto scanner = makeScanner();
    for (auto _ : state) {
        scanner->start();
        while (scanner->isRunning()) {
            scanner->drainNotifications();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        scanner->stopAndWait();
        scanner->drainNotifications();
    }
    report(state, *scanner);
}

}  // namespace

BENCHMARK(BM_ScanPassOnTheCallingThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanPassOnTheWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
