// "Demo Ensemble" with four parts holding chords, as zarvo_bench_audio_thread plays it, in host
// blocks of one size at 48 kHz: what zarvo_host_block_cost and zarvo_host_block_pair time.
#pragma once

#include <cstdint>
#include <vector>

#include "MidiEvents.h"
#include "aax/Vst2Host.h"
#include "aax/Vst2Plugin.h"

struct ChordPlayer {
    static constexpr float kRate = 48000.0f;
    static constexpr int32_t kSecond = 49152;  // a second, a whole number of blocks of every power of two up to 4096
    static constexpr int32_t kProgram = 90;    // "Demo Ensemble"

    CVst2Host host;
    CVst2Plugin* plugin = nullptr;
    int32_t block = 0;
    std::vector<std::vector<float>> buffers;
    float* outputs[8] = {};
    std::vector<VstMidiEvent> chords = partChords(4);

    // Loads the plug-in and lets the chords settle for 2048 samples; false when it does not load.
    bool load(const char* path, int32_t size) {
        block = size;
        host.setSampleRate(kRate);
        host.setBlockSize(block);
        plugin = host.loadPlugin(path);
        if (plugin == nullptr) return false;
        plugin->start(block, kRate);
        buffers.assign(8, std::vector<float>(std::size_t(block)));
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[std::size_t(c)].data();
        plugin->setProgram(kProgram);
        for (int32_t done = 0; done < 2048; done += block) {
            plugin->processEvents(chords.data(), done == 0 ? static_cast<int>(chords.size()) : 0);
            plugin->processReplacing(nullptr, outputs, block);
        }
        return true;
    }

    // The chords held for `samples`, a block at a time, as a host hands them.
    void play(int32_t samples) {
        for (int32_t done = 0; done < samples; done += block) {
            plugin->processEvents(chords.data(), 0);
            plugin->processReplacing(nullptr, outputs, block);
        }
    }
};
