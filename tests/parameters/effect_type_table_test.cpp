// The effect-type records behind the two effect slots of a part.
#include "parameters/EffectTypeTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace {

// Compares the whole effect table, 6 types of 16 records, with expected values written out here.
// Records 0 and 1 follow a rule of their own, those listed in the map must match in name, default
// and kind, and the remaining ones must look empty. A new or changed record therefore needs its
// entry in the map as well.
TEST(EffectTypeTable, NamedRecordsDefaultsAndKinds) {
    // type -> {k -> {name, default, kind}}
    using Named = std::map<int, std::tuple<std::string, int, int>>;
    const std::map<int, Named> named = {
        {0, {{2, {"Speed", 45, 4099}}, {3, {"Depth", 64, 4099}}, {4, {"Spread", 127, 4099}}, {5, {"Delay", 20, 4099}},
             {6, {"Feedback", 0, 4099}}, {10, {"Polarity", 0, 321}}, {11, {"Stages", 0, 4129}}}},
        {1, {{2, {"Speed", 32, 4099}}, {3, {"Depth", 64, 4099}}, {5, {"Delay", 32, 4099}}, {6, {"Feedback", 64, 4099}},
             {10, {"Polarity", 1, 321}}}},
        {2, {{2, {"Speed", 5, 4099}}, {3, {"Depth", 50, 4099}}, {6, {"Feedback", 64, 4099}}, {7, {"Center", 80, 4099}},
             {8, {"Spacing", 0, 4099}}, {10, {"Polarity", 0, 321}}}},
        {3, {{3, {"Drive", 100, 4099}}, {4, {"Post Gain", 32, 4099}}, {7, {"Cutoff", 64, 4099}}}},
        {4, {{2, {"Speed", 20, 4099}}, {3, {"Depth", 0, 4099}}, {4, {"Spread", 64, 4100}}, {5, {"Delay", 105, 4099}},
             {6, {"Feedback", 100, 4099}}, {7, {"Low Pass", 100, 4099}}, {8, {"High Pass", 64, 4099}},
             {9, {"Clock", 0, 4120}}, {10, {"Polarity", 0, 321}}, {11, {"", 0, 4099}}, {12, {"", 15, 4099}},
             {13, {"", 64, 4099}}}},
        {5, {{2, {"Size", 96, 4099}}, {3, {"Shape", 75, 4099}}, {4, {"Decay", 40, 4099}}, {5, {"Predelay", 0, 4099}},
             {6, {"Density", 96, 4099}}, {7, {"High Cut", 80, 4099}}, {8, {"Low Cut", 0, 4099}},
             {9, {"Diffusion", 90, 4099}}, {10, {"High Damping", 84, 4099}}, {11, {"Low Damping", 0, 4099}}}},
    };
    const char* names[] = {"Chorus", "Flanger", "Phaser", "Overdrive", "Delay", "Reverb"};
    for (int type = 0; type < 6; ++type) {
        const EffectTypeRecord& t = EffectTypeTable[std::size_t(type)];
        EXPECT_STREQ(t.name, names[type]);
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(std::string(names[type]) + " " + std::to_string(k));
            const EffectParameterRecord& r = t.parameters[std::size_t(k)];
            // Holds for all 96 records, the empty ones included.
            EXPECT_EQ(r.max, 127);
            if (k == 0) {
                EXPECT_STREQ(r.name, "");
                EXPECT_EQ(r.defaultValue, 1);
            } else if (k == 1) {
                EXPECT_STREQ(r.name, "");
                // Overdrive, type 3, is the exception with a full 127.
                EXPECT_EQ(r.defaultValue, type == 3 ? 127 : 64);
            } else if (auto it = named.at(type).find(k); it != named.at(type).end()) {
                // The expected side is a std::string, so this compares characters and not
                // pointers. Type 4 lists records 11 to 13 with an empty name but defaults of 0, 15
                // and 64: a missing name alone does not make a record empty.
                EXPECT_EQ(r.name, std::get<0>(it->second));
                EXPECT_EQ(r.defaultValue, std::get<1>(it->second));
                EXPECT_EQ(r.kind, std::get<2>(it->second));
            } else {
                EXPECT_STREQ(r.name, "");
                // 255 lies above the maximum of 127, so it cannot be mistaken for a real default.
                EXPECT_EQ(r.defaultValue, 255);
                EXPECT_EQ(r.kind, 4099);
            }
        }
    }
}

}  // namespace
