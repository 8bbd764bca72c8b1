// Parsing costs of the XML reader: an ordinary layout-sized document, and documents built
// to make entity expansion slow, which must be refused within milliseconds.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/xml/XmlDocument.h"

namespace {

// Sixteen references per level of values that add nothing.
std::string nestedEmptyEntities(int written) {
    std::string dtd = "<!ENTITY z \"\">";
    const char names[] = "zyxwvu";
    for (int level = 1; level < 6; ++level) {
        dtd += std::string("<!ENTITY ") + names[level] + " \"";
        for (int k = 0; k < 16; ++k) dtd += std::string("&") + names[level - 1] + ";";
        dtd += "\">";
    }
    std::string body;
    for (int i = 0; i < written; ++i) body += "&u;";
    return "<!DOCTYPE a [" + dtd + "]><a>" + body + "</a>";
}

std::string layoutLike() {
    std::string doc = "<Zarvo><CFrame Size=\"0 0 1000 700\">";
    for (int i = 0; i < 400; ++i)
        doc += "<CAnimKnob Size=\"" + std::to_string(i % 20 * 48) + " " + std::to_string(i / 20 * 48) +
               " 48 48\" Parameter=\"Osc 1 Wave\" Background=\"Knob48\" Part=\"0\"/>";
    return doc + "</CFrame></Zarvo>";
}

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        XMLRoot* doc = xmlParseCopy(text.data(), text.size());
        benchmark::DoNotOptimize(doc);
        xmlFree(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_LayoutDocument(benchmark::State& state) { parse(state, layoutLike()); }
void BM_NestedEmptyEntitiesRefused(benchmark::State& state) { parse(state, nestedEmptyEntities(8)); }

}  // namespace

BENCHMARK(BM_LayoutDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedEmptyEntitiesRefused)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
