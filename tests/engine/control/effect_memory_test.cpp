// The memory an effect slot may switch to is in place before the audio thread needs it: once the
// host has resumed the engine, the audio thread's first switch to any effect type, and the blocks
// the new effect then plays, take no page fault (each costs the block microseconds, tens on some
// machines). The slot's buffers and the first pages of a spare's lines come in at the resume; the
// rest of its lines on the control's own thread once the audio thread has taken it. The same holds
// for the voices a voice count asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineRig.h"
#include "ResidentPages.h"
#include "ThreadPageFaults.h"
#include "parameters/EffectTypeTable.h"

namespace {


// Every part plays a chord through an active FX1 of another type, resumed at 48 kHz with
// 32-sample host blocks.
struct SwitchRig : EngineRig {
    static constexpr uint32_t kBlock = 32;
    explicit SwitchRig(int startType) : EngineRig(48000.0f) {
        for (int part = 0; part < kNumParts; ++part) {
            activate(part);
            set(part, PartRow::FX1Active, 1);
            set(part, PartRow::FX1Type, startType);
            set(part, PartRow::FX1Mix, 64);
            // The longest times and depths: the taps read farthest from the write position.
            for (int value : {4, 5, 7}) set(part, PartRow::FX1Type + value, 127);
        }
        control->setBlockSize(kBlock);
        control->startProcessing();
        for (int part = 0; part < kNumParts; ++part)
            for (int key : {48, 55, 60}) noteOn(part, key);
        renderSeconds(0.05);
    }
    void renderSeconds(double seconds) {
        for (int block = 0; block < std::lround(seconds * rate / kBlock); ++block) render(kBlock);
    }
    void switchEveryPartTo(int type) {
        for (int part = 0; part < kNumParts; ++part)
            control->setParameterNow(part, PartRow::FX1Type, float(type) / 128.0f);
    }
    // Until the control's thread has mapped the memory of `spares` spares the render took.
    bool awaitPopulated(int64_t spares) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (control->populatedSpares() < spares) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

// The system may take a page from under a running process at any time (compaction, large pages
// built in the background), and the next touch of it faults whatever the engine prepared. What the
// engine leaves unprepared faults in every fresh rig, so a case passes once one measured rig is
// clean; the counts of each are kept for the failure's message.
constexpr int kMeasuredRigs = 4;

struct FaultRuns {
    std::string counts;
    bool clean = false;
    // One rig's counts, phase by phase.
    void add(std::initializer_list<long> faults) {
        std::string text;
        for (long count : faults) text += (text.empty() ? "" : ", ") + std::to_string(count);
        counts += " (" + text + ")";
        clean = clean || std::all_of(faults.begin(), faults.end(), [](long count) { return count == 0; });
    }
};

TEST(EffectMemory, AnEffectTheAudioThreadChoosesAfterTheResumeTakesNoPageFaultThere) {
    SKIP_PAGE_FAULT_COUNT();
    struct Case {
        const char* name;
        int type;
    };
    const Case cases[] = {{"chorus", kEffectChorus},       {"flanger", kEffectFlanger}, {"phaser", kEffectPhaser},
                          {"overdrive", kEffectOverdrive}, {"delay", kEffectDelay},     {"reverb", kEffectReverb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig each time; the first only runs the effect's code once, whose pages come in
        // at their first run in any process.
        FaultRuns runs;
        for (int run = 0; run <= kMeasuredRigs && !runs.clean; ++run) {
            SwitchRig rig(c.type == kEffectChorus ? kEffectFlanger : kEffectChorus);
            const int64_t populated = rig.control->populatedSpares();
            // The switch (between the audio thread's blocks) and the block that takes the spares.
            long faults = threadPageFaults();
            rig.switchEveryPartTo(c.type);
            // The control's thread, woken at the block's end, maps the rest of their lines; a read
            // of a page at the moment it is mapped waits for it and counts as a fault, so the
            // blocks after it are counted once it is done.
            rig.render(SwitchRig::kBlock);
            const long first = threadPageFaults() - faults;
            // The slot's reverb is lent to be written through rather than taken from the spares.
            if (c.type != kEffectReverb) {
                ASSERT_TRUE(rig.awaitPopulated(populated + kNumParts));
            }
            // Long enough for every line to be written all through (the delay's: 2.7 s).
            faults = threadPageFaults();
            rig.renderSeconds(3.0);
            if (run > 0) runs.add({first, threadPageFaults() - faults});
        }
        EXPECT_TRUE(runs.clean) << "faults (in the block that takes the spares, once the effects play on) in "
                                << kMeasuredRigs << " fresh rigs:" << runs.counts;
    }
}

// A host resumes with every part reset: the resume applies the resets on the host's thread, with
// the work they bring (objects renewed, used ones freed), so the first block does none of it.
TEST(EffectMemory, TheResumeAppliesWhatWasQueuedBeforeTheFirstBlock) {
    EngineRig rig(48000.0f);
    rig.activate(0);
    rig.set(0, PartRow::FX1Active, 1);
    rig.set(0, PartRow::FX1Type, kEffectDelay);
    rig.noteOn(0, 60);
    rig.render(64);
    ASSERT_EQ(rig.activeVoices(0), 1);
    rig.control->setProcessing(false);
    rig.control->resetPart(0);
    const uint64_t blocks = rig.engine->renderedBlocks();
    rig.control->startProcessing();
    EXPECT_EQ(rig.activeVoices(0), 0);
    EXPECT_EQ(rig.engine->renderedBlocks(), blocks);
    EXPECT_EQ(rig.engine->effectKind(0, 0), kEffectDelay);
}

// The program change a host sends first on the audio thread: each part's voices fade with the
// old program while the chords at the change start with the new one, whose filters are of other
// kinds, so the voice batch holds twice the voices it held, in lane sets it has not used before.
// What the batch writes for them came in at the resume: with a kind for each part's filters (the
// sets the batch claims first), and with both filters of every part of kinds no other part plays,
// before and after the change (sixteen sets at once).
TEST(EffectMemory, AProgramChangeTheAudioThreadTakesAfterTheResumeTakesNoPageFaultThere) {
    SKIP_PAGE_FAULT_COUNT();
    struct Case {
        const char* name;
        int firstTypes[2];  // part p's filters before the change: these + p (-1: as they are)
        int nextTypes[2];   // and after it (-1: as before)
        int leastSets;      // the batch holds more than this many sets after the change
    };
    const Case cases[] = {{"first filter of a kind a part", {-1, -1}, {2, -1}, 0},
                          {"both filters of kinds of their own", {0, 4}, {4, 0}, 8}};
    // Filter n's type on every part, of `types[n]` + part, and the filter on.
    const auto setTypes = [](auto&& setRow, const int* types) {
        for (int filter = 0; filter < 2; ++filter) {
            if (types[filter] < 0) continue;
            setRow(PartRow::F1Active + filter * PartRow::FilterStride, 1);
            setRow(PartRow::F1Type + filter * PartRow::FilterStride, types[filter]);
        }
    };
    for (const Case& c : cases) {
        for (const uint32_t block : {32u, 256u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(block));
            FaultRuns runs;
            // Each rig stays alive until the case ends: the allocator would give the next one the
            // pages a freed one had brought in, and its faults would not show.
            std::vector<std::unique_ptr<EngineRig>> rigs;
            for (int run = 0; run <= kMeasuredRigs && !runs.clean; ++run) {
                EngineRig& rig = *rigs.emplace_back(std::make_unique<EngineRig>(48000.0f));
                for (int part = 0; part < kNumParts; ++part) {
                    rig.activate(part);
                    const int types[2] = {c.firstTypes[0] < 0 ? -1 : c.firstTypes[0] + part,
                                          c.firstTypes[1] < 0 ? -1 : c.firstTypes[1] + part};
                    setTypes([&](int row, int value) { rig.set(part, row, value); }, types);
                }
                rig.control->setBlockSize(static_cast<int32_t>(block));
                rig.control->startProcessing();
                const auto chords = [&rig] {
                    for (int part = 0; part < kNumParts; ++part)
                        for (int key : {48, 55, 60, 64}) rig.noteOn(part, key + 12 * (part % 2), 90);
                };
                chords();
                for (int b = 0; b < 8; ++b) rig.render(block);
                std::vector<std::vector<float>> programs;
                for (int part = 0; part < kNumParts; ++part) {
                    const float* values = rig.engine->partValues(part);
                    std::vector<float>& program = programs.emplace_back(values, values + kPartParameterCount);
                    const int types[2] = {c.nextTypes[0] < 0 ? -1 : c.nextTypes[0] + part,
                                          c.nextTypes[1] < 0 ? -1 : c.nextTypes[1] + part};
                    setTypes([&](int row, int value) { program[std::size_t(row)] = float(value) / 128.0f; }, types);
                    program[PartRow::F1Cutoff] = 40 / 128.0f;
                }
                const int setsBefore = rig.engine->laneSetsInUse();
                const long faults = threadPageFaults();
                for (int part = 0; part < kNumParts; ++part)
                    rig.control->setPartProgramNow(part, programs[std::size_t(part)].data());
                chords();
                // Past the old voices' fade.
                for (uint32_t done = 0; done < 2400; done += block) rig.render(block);
                const long faulted = threadPageFaults() - faults;
                if (run == 0) continue;
                EXPECT_GT(rig.engine->laneSetsInUse(), setsBefore) << "the change claims lane sets of its own";
                EXPECT_GT(rig.engine->laneSetsInUse(), c.leastSets);
                runs.add({faulted});
            }
            EXPECT_TRUE(runs.clean) << "faults at the change and in the blocks after it, in " << kMeasuredRigs
                                    << " fresh rigs:" << runs.counts;
        }
    }
}

// A voice count raised on the audio thread (automation, a program change beyond the bank the
// plug-in made voices for) asks for more voices than are made: the render goes on with those made,
// touching no page of the others, while the control's thread makes them; then the count sounds
// them all.
TEST(VoiceMemory, ACountRaisedOnTheAudioThreadTouchesNoVoiceBeforeTheControlsThreadMakesIt) {
    SKIP_PAGE_FAULT_COUNT();
    constexpr uint32_t kBlock = 32;
    const float sixteen = 15.0f / 256.0f;
    const float sixtyFour = 63.0f / 256.0f;
    FaultRuns runs;
    for (int run = 0; run <= kMeasuredRigs && !runs.clean; ++run) {
        EngineRig rig(48000.0f, SynthEngine::VoicesOnDemand{});
        rig.setPartLevel(PartLevelRow::NumberOfVoices, sixteen);
        rig.activate(0);
        rig.control->setBlockSize(static_cast<int32_t>(kBlock));
        rig.control->startProcessing();
        ASSERT_EQ(rig.engine->madeVoices(), SynthEngine::poolFor(sixteen));
        for (int key = 40; key < 44; ++key) rig.noteOn(0, key);
        for (int b = 0; b < 8; ++b) rig.render(kBlock);
        const long faults = threadPageFaults();
        rig.control->setParameterNow(SynthEngine::kPartLevelPart, PartLevelRow::NumberOfVoices, sixtyFour);
        for (int key = 50; key < 80; ++key) rig.noteOn(0, key);
        for (int b = 0; b < 64; ++b) rig.render(kBlock);
        const long faulted = threadPageFaults() - faults;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rig.engine->madeVoices() < SynthEngine::poolFor(sixtyFour) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(rig.engine->madeVoices(), SynthEngine::poolFor(sixtyFour));
        // However many of the thirty the voices made so far took, twenty more now fit the count.
        const int before = rig.activeVoices(0);
        for (int key = 80; key < 100; ++key) rig.noteOn(0, key);
        rig.render(kBlock);
        EXPECT_EQ(rig.activeVoices(0), before + 20);
        // The pages wholly beyond the voices made have stayed out of memory.
        const uint32_t made = rig.engine->madeVoices();
        const auto* beyond = reinterpret_cast<const char*>(&rig.engine->voice(0)) + sizeof(Voice) * made;
        EXPECT_EQ(residentPages(beyond, sizeof(Voice) * (SynthEngine::kVoiceCount - made)), 0);
        if (run > 0) runs.add({faulted});
    }
    EXPECT_TRUE(runs.clean) << "faults from the count's change on, in " << kMeasuredRigs
                            << " fresh rigs:" << runs.counts;
}

}  // namespace
