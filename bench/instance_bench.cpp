// What opening a plug-in instance costs: the instance made as the module's entry makes it, then
// opened (the factory bank loaded) and closed, as every host and every test that opens one does.
// The first instance of the process also builds the tables shared by all instances; the
// benchmark's later iterations show what each further instance costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "plugin/Zarvo.h"

namespace {

// Answers the version question the entry asks, and nothing else.
intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

AudioEffect* openInstance() {
    AudioEffect* effect = createEffectInstance(&quietHost);
    if (effect) effect->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    return effect;
}

// effClose deletes the instance.
void closeInstance(AudioEffect* effect) {
    if (effect) effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

void BM_FirstInstance(benchmark::State& state) {
    // Only the process's first instance pays for the shared tables: timed once, outside the
    // loop, and reported as a counter.
    static double firstSeconds = [] {
        const auto start = std::chrono::steady_clock::now();
        closeInstance(openInstance());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }();
    for (auto _ : state) benchmark::DoNotOptimize(firstSeconds);
    state.counters["first_ms"] = firstSeconds * 1e3;
}
BENCHMARK(BM_FirstInstance)->Iterations(1);

void BM_OpenAndCloseInstance(benchmark::State& state) {
    for (auto _ : state) {
        AudioEffect* effect = openInstance();
        if (!effect) {
            state.SkipWithError("the instance could not be made");
            return;
        }
        closeInstance(effect);
    }
}
BENCHMARK(BM_OpenAndCloseInstance)->Unit(benchmark::kMillisecond);

void BM_MakeInstance(benchmark::State& state) {
    for (auto _ : state) {
        AudioEffect* effect = createEffectInstance(&quietHost);
        if (!effect) {
            state.SkipWithError("the instance could not be made");
            return;
        }
        delete effect;
    }
}
BENCHMARK(BM_MakeInstance)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
