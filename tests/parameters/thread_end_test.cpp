// Program reads on a thread that then ends, as the library scan's worker reads every program
// file of a pass and ends with the pass. On the Windows build (MinGW's emulated thread-local
// storage) a thread's thread_local objects are freed as it ends before their destructors run, so
// a destructor that frees what the object holds reads freed memory, while other threads may have
// taken that memory already: a thread's reads must leave nothing for its end to free.
//
// This file replaces the program's global operator new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "parameters/BigEndian.h"
#include "parameters/ParameterTables.h"
#include "parameters/ZarvoProgram.h"

namespace thread_end {

// Set around one watched thread's life, its end included.
std::atomic<bool> watching{false};
std::atomic<std::thread::id> watched{};
// The watched thread's own work runs, or has returned.
std::atomic<bool> working{false};
std::atomic<bool> workDone{false};
// What the work allocated and has not freed (written by the watched thread only).
constexpr int kMaxHeld = 1 << 16;
void* held[kMaxHeld];
int heldCount = 0;
std::atomic<int> freedAtEnd{0};

bool onWatchedThread() { return watching.load() && watched.load() == std::this_thread::get_id(); }

void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (p && working.load() && onWatchedThread() && heldCount < kMaxHeld) held[heldCount++] = p;
    return p;
}

void release(void* p) {
    if (p && onWatchedThread()) {
        for (int i = heldCount; i-- > 0;) {
            if (held[i] != p) continue;
            held[i] = held[--heldCount];
            if (workDone.load()) freedAtEnd.fetch_add(1);
            break;
        }
    }
    std::free(p);
}

// The number of blocks the work allocated on a thread of its own that were freed only as the
// thread ended, after the work returned.
int freedAsTheThreadEnds(const std::function<void()>& work) {
    heldCount = 0;
    freedAtEnd = 0;
    workDone = false;
    watching = true;
    std::thread thread([&] {
        watched = std::this_thread::get_id();
        working = true;
        work();
        working = false;
        workDone = true;
    });
    thread.join();
    watching = false;
    return freedAtEnd.load();
}

}  // namespace thread_end

void* operator new(std::size_t size) {
    if (void* p = thread_end::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = thread_end::allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return thread_end::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return thread_end::allocate(size); }
void operator delete(void* p) noexcept { thread_end::release(p); }
void operator delete[](void* p) noexcept { thread_end::release(p); }
void operator delete(void* p, std::size_t) noexcept { thread_end::release(p); }
void operator delete[](void* p, std::size_t) noexcept { thread_end::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { thread_end::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { thread_end::release(p); }

namespace {

std::vector<uint8_t> programChunk(int formatVersion) {
    std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
    std::vector<uint8_t> chunk(program->writeProgramChunk(nullptr, 0, false));
    program->writeProgramChunk(chunk.data(), chunk.size(), false);
    writeBigEndianFloat(chunk.data() + 4 * PartRow::FormatVersion, float(formatVersion) / 127.0f);
    return chunk;
}

TEST(ProgramReadsOnAThread, LeaveNothingForTheThreadsEndToFree) {
    const std::vector<uint8_t> current = programChunk(kCurrentProgramFormat);
    const std::vector<uint8_t> older = programChunk(kCurrentProgramFormat - 2);
    const struct {
        const char* what;
        std::function<void()> work;
    } cases[] = {
        {"a program chunk of the current format",
         [&] {
             std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
             program->readProgramChunk(current.data(), current.size());
         }},
        {"a program chunk of an older format",
         [&] {
             std::unique_ptr<ZarvoProgram> program(createZarvoProgram());
             program->readProgramChunk(older.data(), older.size());
         }},
        {"a bank's blocks, read together",
         [&] {
             std::unique_ptr<ZarvoProgram> first(createZarvoProgram()), second(createZarvoProgram());
             const ZarvoProgram::ProgramBlock blocks[] = {{first.get(), current.data(), current.size()},
                                                          {second.get(), older.data(), older.size()}};
             ZarvoProgram::readProgramChunks(blocks, 2);
         }},
    };
    for (const auto& c : cases) EXPECT_EQ(thread_end::freedAsTheThreadEnds(c.work), 0) << c.what;
}

}  // namespace
