// The audio thread's calls allocate nothing, whatever MIDI arrives: notes, every mapped
// controller (effect values and types included), program changes, pitch bend, and blocks of
// any length, with effects switching types through MIDI program changes.
#include <vector>

#include "ZarvoFixture.h"
#include "tests/engine/AllocationCounter.h"

namespace {

class Realtime : public ZarvoFixture {
protected:
    void SetUp() override {
        ZarvoFixture::SetUp();
        zarvo->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
        zarvo->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        zarvo->dispatcher(effSetBlockSize, 0, 2048, nullptr, 0.0f);
        zarvo->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        for (auto& buffer : buffers) buffer.assign(2048, 0.0f);
        for (int c = 0; c < 8; ++c) outputs[c] = buffers[c].data();
        records.resize(64);
        storage.resize(sizeof(VstEvents) + 64 * sizeof(VstEvent*));
    }
    // One block as the host's audio thread runs it; the allocations made inside.
    long block(const std::vector<std::array<uint8_t, 3>>& messages, int32_t frames) {
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            records[i] = VstMidiEvent{};
            records[i].type = kVstMidiType;
            records[i].byteSize = sizeof(VstMidiEvent);
            records[i].deltaFrames = static_cast<int32_t>(i) % frames;
            for (int b = 0; b < 3; ++b) records[i].midiData[b] = static_cast<char>(messages[i][b]);
            vstEventAt(*list, int32_t(i)) = reinterpret_cast<VstEvent*>(&records[i]);
        }
        host.clear();  // the test host records calls; its list keeps its room
        CountAllocations counter;
        zarvo->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
        zarvo->processReplacing(nullptr, outputs, frames);
        return counter.count();
    }

    std::vector<VstMidiEvent> records;
    std::vector<char> storage;
    std::vector<float> buffers[8];
    float* outputs[8] = {};
};

TEST_F(Realtime, MidiOfEveryKindAllocatesNothingOnTheAudioThread) {
    // The first list ignores data entry; start past it (and give the test host's call list room).
    for (int i = 0; i < 4; ++i) block({}, 64);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::array<uint8_t, 3>> messages;
        const auto channel = static_cast<uint8_t>(round % 4);
        for (int k = 0; k < 8; ++k)
            messages.push_back({static_cast<uint8_t>(0x90 | (k % 4)), static_cast<uint8_t>(36 + (round * 5 + k * 7) % 60), 100});
        for (int controller = 1; controller < 128; controller += 3)
            messages.push_back({static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                                static_cast<uint8_t>((round * 37 + controller) % 128)});
        messages.resize(std::min<std::size_t>(messages.size(), 60));
        messages.push_back({static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(round * 3 % 128)});
        if (round % 5 == 4) messages.push_back({0xC0, static_cast<uint8_t>(round / 5 % 8), 0});
        EXPECT_EQ(block(messages, round % 3 == 0 ? 2048 : 100 + round), 0) << "round " << round;
    }
}

// A host may select programs between blocks on its audio thread: nothing of that allocates,
// however many selections come before an idle.
TEST_F(Realtime, EffSetProgramBetweenBlocksAllocatesNothing) {
    for (int i = 0; i < 4; ++i) block({{0x90, 60, 100}, {0x91, 64, 100}}, 64);
    for (int round = 0; round < 12; ++round) {
        host.clear();
        CountAllocations counter;
        zarvo->dispatcher(effSetProgram, 0, round % 8, nullptr, 0.0f);
        EXPECT_EQ(counter.count(), 0) << "round " << round;
        EXPECT_EQ(block({}, 64), 0) << "round " << round;
    }
}

}  // namespace
