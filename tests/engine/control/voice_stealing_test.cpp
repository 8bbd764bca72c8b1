// Voices taken from sounding notes fade rather than cut, however many notes take them at one
// sample: the largest step between two output samples stays that of notes a millisecond apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "EngineRig.h"

namespace {

struct StealMeasure {
    float largestStep = 0.0f;  // over the render after the new notes, of the part's left output
    float peak = 0.0f;
};

// 16 held keys fill a 16-voice part; then `count` new keys, `spacing` samples apart.
StealMeasure stealAt(int count, uint32_t spacing, float rate = 44100.0f) {
    EngineRig rig(rate);
    rig.setPartLevel(PartLevelRow::NumberOfVoices, 15.0f / 256.0f);  // 16 voices, 22 in the pool
    rig.activate(0);
    rig.set(0, 244, 30);   // "AE Attack": the new notes start smoothly
    rig.set(0, 248, 127);  // "AE Sustain": the held notes stay loud
    rig.set(0, PartRow::F1Active, 1);  // a dark sound, whose own steps are small
    rig.set(0, PartRow::F1Cutoff, 64);
    for (int i = 0; i < 16; ++i) rig.noteOn(0, 36 + 3 * i, 100, i);
    std::vector<float> out;
    for (int block = 0; block < 40; ++block) {
        rig.render(256);
        out.insert(out.end(), rig.out[0].begin(), rig.out[0].end());
    }
    const std::size_t from = out.size() - 1;
    for (int i = 0; i < count; ++i) rig.noteOn(0, 40 + 5 * i, 100, static_cast<int32_t>(100 + i * spacing));
    for (int block = 0; block < 20; ++block) {
        rig.render(512);
        out.insert(out.end(), rig.out[0].begin(), rig.out[0].end());
    }
    StealMeasure m;
    for (std::size_t i = 1; i < out.size(); ++i) m.peak = std::max(m.peak, std::fabs(out[i]));
    for (std::size_t i = from + 1; i < out.size(); ++i)
        m.largestStep = std::max(m.largestStep, std::fabs(out[i] - out[i - 1]));
    return m;
}

// Six new notes take the six fading voices; from the seventh on every new note takes a sounding
// voice. Those must add no step beyond what six fades starting together give (at 96 kHz a little
// above notes a millisecond apart, whose fades overlap less) or notes a millisecond apart give.
TEST(VoiceStealing, ManyNotesAtOneSampleFadeAsNotesAMillisecondApart) {
    const auto relative = [](const StealMeasure& m) { return m.largestStep / m.peak; };
    for (const float rate : {44100.0f, 96000.0f}) {
        const float noneTaken = relative(stealAt(6, 0, rate));
        for (const int count : {7, 8, 12, 22, 40}) {
            const StealMeasure together = stealAt(count, 0, rate);
            const float apart = relative(stealAt(count, static_cast<uint32_t>(rate / 1000.0f), rate));
            ASSERT_GT(together.peak, 0.0f);
            EXPECT_LT(relative(together), 1.2f * std::max(apart, noneTaken))
                << count << " notes at " << rate << " Hz: " << 100.0f * relative(together) << " % of the peak against "
                << 100.0f * apart << " % a millisecond apart and " << 100.0f * noneTaken << " % for six";
        }
    }
}

}  // namespace
