// Values and program selections shared between the user-interface and the audio thread.
#include "parameters/Bank.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterType.h"
#include "parameters/ZarvoTypeSets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Lets one thread change a bank while another reads it, and accepts only values and selections
// that could have been set whole. An atomic flag set by the changing thread ends the reading loop.
// The last test instead builds separate banks on four threads, which meet only in the shared types
// and the fallback parameter.
TEST(SharedValues, ValuesWrittenOnOneThreadReadWholeOnAnother) {
    std::unique_ptr<ZarvoBank> bank(createZarvoBank(4, 4));
    ZarvoProgram* program = bank->getCurrentProgram(0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 20000; ++round) {
            const float x = (round % 2) ? 1.0f : 0.0f;
            program->setNormalised(132, x);  // 0 or 127, nothing between
            bank->setNormalised(0, 2010, x);
        }
        done = true;
    });
    int reads = 0;
    // Reads at least 1000 times, even if the writer finishes first.
    while (!done || reads < 1000) {
        const float v = program->getValue(132);
        // The writer produces only 0 and 127; 110 is allowed for reads that come before its first
        // write.
        ASSERT_TRUE(v == 0.0f || v == 127.0f || v == 110.0f) << v;
        const float g = bank->getValue(0, 2010);
        ASSERT_TRUE(g == 0.0f || g == 127.0f || g == 64.0f) << g;
        ++reads;
    }
    writer.join();
}

TEST(SharedValues, ProgramSelectionIsPublishedWhole) {
    std::unique_ptr<ZarvoBank> bank(createZarvoBank(128, 4));
    std::atomic<bool> done{false};
    std::thread audio([&] {  // MIDI program changes
        for (int i = 0; i < 50000; ++i) bank->selectProgram(0, i % 128);
        done = true;
    });
    while (!done) {
        ZarvoProgram* current = bank->getCurrentProgram(0);
        ASSERT_NE(current, nullptr);
        // The selection may change between the two calls, so program and number are each checked
        // alone, not against each other.
        const int64_t number = bank->getProgramIndex(0);
        ASSERT_GE(number, 0);
        ASSERT_LT(number, 128);
        ASSERT_EQ(current->size(), 2010);
    }
    audio.join();
}

TEST(SharedValues, InstancesBuildProgramsOnSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 3; ++i) {
                std::unique_ptr<ZarvoBank> bank(createZarvoBank(8, 4));
                bank->getCurrentProgram(0)->setValue(132, 1);
                sharedFallbackParameter().setValue(0.5f);
            }
        });
    // Each bank is destroyed inside its thread, so the reference count is settled only after all
    // four have been joined.
    for (std::thread& t : threads) t.join();
    // Every program released its references to the shared types again.
    EXPECT_EQ(zarvoPTypeSet().getType(132)->getRefCount(), 1);
}

}  // namespace
