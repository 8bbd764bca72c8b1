// A value typed into the editor's value entry, as the entry leaves it when the user confirms
// without editing (the value's own text) and as a number between two value texts, on a part's
// volume (128 steps): the entry is matched against the parameter's value texts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/ThrowAwayHome.h"
#include "parameters/ParameterTables.h"
#include "plugin/Zarvo.h"

namespace {

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) { return opcode == audioMasterVersion ? 2400 : 0; }


// The user-interface thread.
void BM_TypedEntry(benchmark::State& state, const char* text) {
    ThrowAwayHome home;
    auto* zarvo = static_cast<Zarvo*>(createEffectInstance(host));
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    for (auto _ : state) zarvo->setParameterFromText(0, PartRow::PartVolume, text);
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK_CAPTURE(BM_TypedEntry, ValueOwnText, "064")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TypedEntry, BetweenTexts, "63.5")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
