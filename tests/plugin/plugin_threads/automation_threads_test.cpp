// Host automation on the audio thread and the editor's edits on the user-interface thread
// write the same parameter at once; the values the engine reads stay whole.
#include <atomic>
#include <thread>

#include "ZarvoFixture.h"
#include "parameters/ZarvoProgram.h"

namespace {

constexpr int32_t kPart2Volume = 501 + 132;

using AutomationThreads = ZarvoFixture;

TEST_F(AutomationThreads, BothThreadsSetTheSameParameterAndTheEngineReadsWholeValues) {
    float* engineView = const_cast<float*>(zarvo->getPartValueArray(1));
    ASSERT_NE(engineView, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<bool> torn{false};

    // The engine's side: one relaxed load per value, as it reads them while rendering.
    std::thread engine([&] {
        while (!stop.load()) {
            const float v = std::atomic_ref<float>(engineView[132]).load(std::memory_order_relaxed);
            if (v != 0.0f && v != 32.0f / 128.0f && v != 96.0f / 128.0f) torn = true;  // 0 until a program is applied
        }
    });
    std::thread audio([&] {
        for (int i = 0; i < 20000; ++i) zarvo->setParameter(kPart2Volume, 32.0f / 127.0f);
    });
    for (int i = 0; i < 20000; ++i) zarvo->setParameterPlain(1, 132, 96.0f);
    audio.join();
    stop = true;
    engine.join();

    EXPECT_FALSE(torn.load());
    const float last = zarvo->getCurrentProgram()->getValue(kPart2Volume);
    EXPECT_TRUE(last == 32.0f || last == 96.0f);
}

}  // namespace
