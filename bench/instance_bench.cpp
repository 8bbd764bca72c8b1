// What opening a plug-in instance costs: the instance made as the module's entry makes it, then
// opened (the factory bank loaded) and closed, as every host and every test that opens one does.
// The first instance of the process also builds the tables shared by all instances; the
// benchmark's later iterations show what each further instance costs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

// CPU time and page faults of the process so far. The faults (each a fresh page of memory the
// instance touches) count the same on a busy machine, where the times do not.
struct Usage {
    double cpuSeconds;
    long pageFaults;
};
Usage usage() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec),
            r.ru_minflt + r.ru_majflt};
}

void BM_FirstInstance(benchmark::State& state) {
    // Only the process's first instance pays for the shared tables: measured once, outside the
    // loop, and reported as counters.
    static const Usage first = [] {
        const Usage before = usage();
        closeInstance(openInstance());
        const Usage after = usage();
        return Usage{after.cpuSeconds - before.cpuSeconds, after.pageFaults - before.pageFaults};
    }();
    for (auto _ : state) benchmark::DoNotOptimize(first);
    state.counters["first_cpu_ms"] = first.cpuSeconds * 1e3;
    state.counters["first_page_faults"] = double(first.pageFaults);
}
BENCHMARK(BM_FirstInstance)->Iterations(1);

void BM_OpenAndCloseInstance(benchmark::State& state) {
    const Usage before = usage();
    for (auto _ : state) {
        AudioEffect* effect = openInstance();
        if (!effect) {
            state.SkipWithError("the instance could not be made");
            return;
        }
        closeInstance(effect);
    }
    state.counters["page_faults"] = double(usage().pageFaults - before.pageFaults) / double(state.iterations());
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
