// Program selections on a thread that does not render while the host has not resumed the plug-in
// (a host restoring a session before it starts processing, a user choosing programs with the
// transport off): each selection hands the whole program to an engine that nothing renders. Two
// programs of the factory bank that differ take turns, so that every selection loads.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/ThrowAwayHome.h"
#include "plugin/Zarvo.h"

namespace {

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) { return opcode == audioMasterVersion ? 2400 : 0; }

// The user-interface thread, with the plug-in opened and never resumed.
void BM_ProgramSelectedWhileSuspended(benchmark::State& state) {
    ThrowAwayHome home;
    auto* zarvo = static_cast<Zarvo*>(createEffectInstance(host));
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    int32_t program = 0;
    for (auto _ : state) {
        program ^= 1;
        zarvo->setProgram(program);
    }
    state.SetItemsProcessed(state.iterations());
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(BM_ProgramSelectedWhileSuspended)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
