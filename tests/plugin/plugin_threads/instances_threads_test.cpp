// A host opening a session makes many instances at once on several threads, and closing it
// destroys them the same way: what instances share (the factory bank, the tables, the parameter
// types) is built once and read whole, and each instance plays on its own.
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PluginHarness.h"
#include "plugin/Zarvo.h"

namespace {

// One instance's life as a host leads it: made, opened, started, a note played, stopped, closed.
// Its loudest sample, or -1 when it could not be made or played anything not finite.
float liveOneInstance(int note) {
    HostRecorder host;
    host.bind();
    AudioEffect* made = createEffectInstance(&HostRecorder::callback);
    HostRecorder::unbind();
    if (!made) return -1.0f;
    auto* zarvo = static_cast<Zarvo*>(made);
    zarvo->getAeffect()->user = &host;
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    zarvo->dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(256));
    float* outputs[8];
    for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = char(0x90);
    on.midiData[1] = char(note);
    on.midiData[2] = 100;
    VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&on);
    zarvo->dispatcher(effProcessEvents, 0, 0, &list, 0.0f);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block) {
        zarvo->processReplacing(nullptr, outputs, 256);
        for (const auto& buffer : buffers)
            for (float v : buffer) loudest = std::isfinite(v) && loudest >= 0.0f ? std::max(loudest, std::fabs(v)) : -1.0f;
    }
    zarvo->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    return loudest;
}

TEST(InstancesThreads, SixteenInstancesMadePlayedAndClosedOnFourThreadsAtOnce) {
    constexpr int kThreads = 4, kEach = 4;
    std::vector<float> loudest(kThreads * kEach, 0.0f);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();  // all start together
            for (int i = 0; i < kEach; ++i) loudest[std::size_t(t * kEach + i)] = liveOneInstance(48 + t * kEach + i);
        });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < loudest.size(); ++i) {
        EXPECT_GT(loudest[i], 0.0f) << "instance " << i << " played its note";
        EXPECT_LT(loudest[i], 4.0f) << "instance " << i;
    }
}

}  // namespace
