// The host's audio thread renders while its user-interface thread changes parameters, effect
// types, programs and the whole bank chunk, and idles the editor: every change arrives between
// blocks, nothing is touched by both threads at once, and the audio stays finite.
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "ZarvoFixture.h"

namespace {

using RenderThreads = ZarvoFixture;

// The set-up calls finish before the audio thread exists; after that both threads call the same
// plug-in, with no lock in the test itself. The audio thread sends four MIDI events and renders
// 128 frames per turn, while the main thread makes 300 rounds of changes. They report to each
// other through three atomics, and a hang shows up as a block count that stops rising.
TEST_F(RenderThreads, TheUserInterfaceChangesEverythingWhileTheAudioThreadRenders) {
    zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
    zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    zarvo->dispatcher(effSetBlockSize, 0, 128, nullptr, 0.0f);
    zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(8, std::vector<float>(128));
        float* outputs[8];
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
        VstMidiEvent events[4] = {};
        // VstEvents ends in a short pointer array, so the storage adds room for four more pointers
        // behind the struct.
        std::vector<char> storage(sizeof(VstEvents) + 4 * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        for (int n = 0; !stop.load(); ++n) {
            list->numEvents = 4;
            for (int i = 0; i < 4; ++i) {
                events[i] = VstMidiEvent{};
                events[i].type = kVstMidiType;
                events[i].byteSize = sizeof(VstMidiEvent);
                events[i].deltaFrames = 32 * i;
                // Block 0 gives off, on, on, off on channels 0 to 3 and each later block shifts
                // the pattern by one, so notes start and stop inside a block.
                const bool on = (n + i) % 3 != 0;
                events[i].midiData[0] = static_cast<char>((on ? 0x90 : 0x80) | i);
                events[i].midiData[1] = static_cast<char>(40 + (n * 7 + i * 5) % 50);
                events[i].midiData[2] = 100;
                vstEventAt(*list, i) = reinterpret_cast<VstEvent*>(&events[i]);
            }
            // In blocks 25, 75, 125 and 175 the first event becomes a change to program 1, 3, 5
            // and 7, so programs also change from the audio side.
            if (n % 50 == 25) events[0].midiData[0] = static_cast<char>(0xC0), events[0].midiData[1] = char(n % 8);
            zarvo->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
            zarvo->processReplacing(nullptr, outputs, 128);
            for (const auto& buffer : buffers)
                for (float v : buffer)
                    if (!std::isfinite(v)) finite = false;
            blocks.fetch_add(1);
        }
    });

    std::mt19937 random(11);
    std::uniform_int_distribution<int> part(0, 3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 300; ++round) {
        // The parts' parameters lie 501 apart, so part 2 starts at 1002.
        const int base = part(random) * 501;
        zarvo->setParameter(base + 142, 1.0f);                         // "FX1 Active"
        zarvo->setParameter(base + 143, float(round % 6) / 5.0f);      // "FX1 Type"
        zarvo->setParameter(base + 144 + round % 15, unit(random));    // its values
        zarvo->setParameter(base + 86, unit(random));                  // "F1 Cutoff"
        zarvo->setParameter(base + 428, round % 2 ? 1.0f : 0.0f);      // "Arp Active"
        // Rounds 0, 40 and so on up to 280 select programs 0 to 7.
        if (round % 40 == 0) zarvo->dispatcher(effSetProgram, 0, round / 40 % 8, nullptr, 0.0f);
        if (round % 100 == 50) {
            void* chunk = nullptr;
            const auto size = zarvo->dispatcher(effGetChunk, 0, 0, &chunk, 0.0f);
            std::vector<uint8_t> copy(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
            zarvo->dispatcher(effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data(), 0.0f);
        }
        zarvo->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    }
    // One block may already be under way when the count is read; waiting for three more means at
    // least two begin after the last change.
    const int target = blocks.load() + 3;
    while (blocks.load() < target) std::this_thread::yield();
    stop = true;
    // The thread uses this function's locals by reference, so it must end before they do.
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 3);
}

}  // namespace
