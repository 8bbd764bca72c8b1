// The per-part definition table: the sound parameters of one part. Every attribute is
// kept as a compact list of rows and expanded into the 501 records at compile time.
#include "parameters/ParameterTables.h"
#include "parameters/RowList.h"

namespace {

// The number of real rows, without the end record. A row's number is both its place in the table
// and the index stored in its record, so inserting a row in the middle would shift the meaning of
// every list below.
constexpr int kRows = kPartParameterCount;
// Room for the longest name made here, "Modulation 16 Destination" with 25 characters. Check a
// longer name or a longer series prefix against this before adding it.
constexpr int kNameCapacity = 28;
using Name = rowlist::NameText<kNameCapacity>;

// A text tied to a row number. The name list and the help list both use it, and buildNames() and
// buildTable() index their arrays directly with the row, so a row past the end is an error when
// the table is compiled.
struct NamedRow {
    int row;
    const char* name;
};

// Rows whose names are written out; the numbered series follow in buildNames(). Rows
// without a name have an empty one (a null name would end the table).
constexpr NamedRow kNamedRows[] = {
    {2, "Osc 1 Active"}, {3, "Osc 1 Octave"}, {4, "Osc 1 Semitone"}, {5, "Osc 1 Detune"}, {6, "Osc 1 Bend Range"},
    {7, "Osc 1 Keytrack"}, {8, "Osc 1 FM Source"}, {9, "Osc 1 FM Amount"}, {10, "Osc 1 Shape"}, {11, "Osc 1 Wave"},
    {12, "Osc 1 Wave Source"}, {13, "Osc 1 Wave Amount"}, {14, "Osc 1 Sub Osc Octave"}, {15, "Osc 1 Sub Osc Level"},
    {16, "Osc 1 Limit Wavetable"}, {17, "Osc 1 Startphase"}, {18, "Osc 1 Brilliance"}, {19, "Osc 2 Active"},
    {20, "Osc 2 Octave"}, {21, "Osc 2 Semitone"}, {22, "Osc 2 Detune"}, {23, "Osc 2 Bend Range"},
    {24, "Osc 2 Keytrack"}, {25, "Osc 2 FM Source"}, {26, "Osc 2 FM Amount"}, {27, "Osc 2 Shape"}, {28, "Osc 2 Wave"},
    {29, "Osc 2 Wave Source"}, {30, "Osc 2 Wave Amount"}, {31, "Osc 2 Sub Osc Octave"}, {32, "Osc 2 Sub Osc Level"},
    {33, "Osc 2 Limit Wavetable"}, {34, "Osc 2 Startphase"}, {35, "Osc 2 Brilliance"}, {36, "Osc 3 Active"},
    {37, "Osc 3 Octave"}, {38, "Osc 3 Semitone"}, {39, "Osc 3 Detune"}, {40, "Osc 3 Bend Range"},
    {41, "Osc 3 Keytrack"}, {42, "Osc 3 FM Source"}, {43, "Osc 3 FM Amount"}, {44, "Osc 3 Shape"}, {45, "Osc 3 Wave"},
    {46, "Osc 3 Wave Source"}, {47, "Osc 3 Wave Amount"}, {51, "Osc 3 Startphase"}, {52, "Osc 3 Brilliance"},
    {53, "Osc 2 Sync To Osc 3"}, {54, "Pitch Mod Source"}, {55, "Pitch Mod Amount"}, {57, "Glide Active"},
    {59, "Glide Steps"}, {60, "Glide Mode"}, {61, "Glide Time"}, {63, "Allocation"}, {64, "Unisono Voices"},
    {65, "Unisono Detune"}, {66, "Unisono Spread"}, {68, "Osc 1 Level"}, {69, "Osc 1 Balance"}, {70, "Osc 2 Level"},
    {71, "Osc 2 Balance"}, {72, "Osc 3 Level"}, {73, "Osc 3 Balance"}, {74, "Noise Level"}, {75, "Noise Balance"},
    {76, "Noise Colour"}, {78, "Ring Modulation"}, {79, "Ring Mod Balance"}, {84, "F1 Active"}, {85, "F1 Type"},
    {86, "F1 Cutoff"}, {88, "F1 Resonance"}, {89, "F1 Level"}, {90, "F1 Drive"}, {91, "F1 Drive Curve"},
    {95, "F1 Keytrack"}, {96, "F1 Envelope Amount"}, {97, "F1 Envelope Velocity"}, {98, "F1 Cutoff Mod Source"},
    {99, "F1 Cutoff Mod Amount"}, {100, "F1 FM Source"}, {101, "F1 FM Amount"}, {102, "F1 Pan"},
    {103, "F1 Pan Mod Source"}, {104, "F1 Pan Mod Amount"}, {106, "F2 Active"}, {107, "F2 Type"}, {108, "F2 Cutoff"},
    {110, "F2 Resonance"}, {111, "F2 Level"}, {112, "F2 Drive"}, {113, "F2 Drive Curve"}, {117, "F2 Keytrack"},
    {118, "F2 Envelope Amount"}, {119, "F2 Envelope Velocity"}, {120, "F2 Cutoff Mod Source"},
    {121, "F2 Cutoff Mod Amount"}, {122, "F2 FM Source"}, {123, "F2 FM Amount"}, {124, "F2 Pan"},
    {125, "F2 Pan Mod Source"}, {126, "F2 Pan Mod Amount"}, {128, "Filter Routing"}, {130, "Bass Boost"},
    {131, "Part Active"}, {132, "Part Volume"}, {133, "Amp Velocity"}, {134, "Amp Mod Source"},
    {135, "Amp Mod Amount"}, {142, "FX1 Active"}, {143, "FX1 Type"}, {144, "FX1 Mix"}, {145, "FX1 Speed Coarse"},
    {146, "FX1 Speed Fine"}, {147, "FX1 Depth"}, {148, "FX1 Feedback"}, {149, "FX1 Drive"}, {150, "FX1 Time Coarse"},
    {151, "FX1 Time Fine"}, {152, "FX1 Cutoff High"}, {153, "FX1 Cutoff Low"}, {154, "FX1 Resonance"},
    {155, "FX1 Sync"}, {156, "FX1 Pan"}, {157, "FX1 Extra 1"}, {158, "FX1 Extra 2"}, {159, "FX2 Active"},
    {160, "FX2 Type"}, {161, "FX2 Mix"}, {162, "FX2 Speed Coarse"}, {163, "FX2 Speed Fine"}, {164, "FX2 Depth"},
    {165, "FX2 Feedback"}, {166, "FX2 Drive"}, {167, "FX2 Time Coarse"}, {168, "FX2 Time Fine"},
    {169, "FX2 Cutoff High"}, {170, "FX2 Cutoff Low"}, {171, "FX2 Resonance"}, {172, "FX2 Sync"}, {173, "FX2 Pan"},
    {174, "FX2 Extra 1"}, {175, "FX2 Extra 2"}, {176, "LFO1 Shape"}, {177, "LFO1 Speed"}, {179, "LFO1 Sync"},
    {180, "LFO1 Clock"}, {181, "LFO1 Startphase"}, {182, "LFO1 Delay"}, {183, "LFO1 Fade"}, {186, "LFO1 Keytrack"},
    {188, "LFO2 Shape"}, {189, "LFO2 Speed"}, {191, "LFO2 Sync"}, {192, "LFO2 Clock"}, {193, "LFO2 Startphase"},
    {194, "LFO2 Delay"}, {195, "LFO2 Fade"}, {198, "LFO2 Keytrack"}, {200, "LFO3 Shape"}, {201, "LFO3 Speed"},
    {203, "LFO3 Sync"}, {204, "LFO3 Clock"}, {205, "LFO3 Startphase"}, {206, "LFO3 Delay"}, {207, "LFO3 Fade"},
    {210, "LFO3 Keytrack"}, {211, "LFO3 Step Count"}, {228, "LFO3 Contour"}, {229, "FE Mode"}, {232, "FE Attack"},
    {233, "FE Attack Level"}, {234, "FE Decay"}, {235, "FE Sustain"}, {236, "FE Decay 2"}, {237, "FE Sustain 2"},
    {238, "FE Release"}, {241, "FE Trigger"}, {242, "AE Mode"}, {245, "AE Attack"}, {246, "AE Attack Level"},
    {247, "AE Decay"}, {248, "AE Sustain"}, {249, "AE Decay 2"}, {250, "AE Sustain 2"}, {251, "AE Release"},
    {254, "AE Trigger"}, {255, "E3 Mode"}, {258, "E3 Attack"}, {259, "E3 Attack Level"}, {260, "E3 Decay"},
    {261, "E3 Sustain"}, {262, "E3 Decay 2"}, {263, "E3 Sustain 2"}, {264, "E3 Release"}, {267, "E3 Trigger"},
    {268, "E4 Mode"}, {271, "E4 Attack"}, {272, "E4 Attack Level"}, {273, "E4 Decay"}, {274, "E4 Sustain"},
    {275, "E4 Decay 2"}, {276, "E4 Sustain 2"}, {277, "E4 Release"}, {280, "E4 Trigger"},
    {282, "Modifier 1 Source A"}, {283, "Modifier 1 Source B"}, {284, "Modifier 1 Operand"},
    {285, "Modifier 1 Constant"}, {286, "Modifier 2 Source A"}, {287, "Modifier 2 Source B"},
    {288, "Modifier 2 Operand"}, {289, "Modifier 2 Constant"}, {290, "Modifier 3 Source A"},
    {291, "Modifier 3 Source B"}, {292, "Modifier 3 Operand"}, {293, "Modifier 3 Constant"},
    {294, "Modifier 4 Source A"}, {295, "Modifier 4 Source B"}, {296, "Modifier 4 Operand"},
    {297, "Modifier 4 Constant"}, {428, "Arp Active"}, {429, "Arp Mode"}, {430, "Arp Pattern"},
    {431, "Arp Maximum Notes"}, {432, "Arp Clock"}, {433, "Arp Length"}, {434, "Arp Octave Range"},
    {435, "Arp Direction"}, {436, "Arp Sort Order"}, {437, "Arp Velocity Mode"}, {438, "Arp Timing Factor"},
    {439, "Arp Same Note Overlap"}, {440, "Arp Pattern Reset"}, {441, "Arp Pattern Length"}, {444, "Arp Tempo"},
    {445, "EQ Active"}, {446, "EQ Low Frequency"}, {447, "EQ Low Quality"}, {448, "EQ Low Gain"},
    {449, "EQ Mid 1 Frequency"}, {450, "EQ Mid 1 Quality"}, {451, "EQ Mid 1 Gain"}, {452, "EQ Mid 2 Frequency"},
    {453, "EQ Mid 2 Quality"}, {454, "EQ Mid 2 Gain"}, {455, "EQ High Frequency"}, {456, "EQ High Quality"},
    {457, "EQ High Gain"}, {497, "Category"}, {498, "Category2"}, {499, "Category3"},
    {500, "Category4"},
};

// Starts with empty text in each row and appends to it. Since nothing is overwritten, a row that
// stood both in kNamedRows and in a numbered series would end up with the two names run together.
constexpr std::array<Name, kRows> buildNames() {
    std::array<Name, kRows> names{};
    for (const NamedRow& r : kNamedRows) names[r.row].append(r.name);
    // Six series of sixteen, numbered from 1 in the text and from 0 in the row arithmetic.
    // Modulation slots take three rows: k = 0 gives source 298, destination 299 and amount 300,
    // and k = 15 gives 343, 344 and 345. Position and Length alternate, from 380 and 381 up to 410
    // and 411. The range, group and kind lists address the same rows with strides, so moving a
    // series means changing those lists too.
    for (int k = 0; k < 16; ++k) {
        names[212 + k].append("LFO3 Step ").appendNumber(k + 1);
        names[298 + 3 * k].append("Modulation ").appendNumber(k + 1).append(" Source");
        names[299 + 3 * k].append("Modulation ").appendNumber(k + 1).append(" Destination");
        names[300 + 3 * k].append("Modulation ").appendNumber(k + 1).append(" Amount");
        names[348 + k].append("Arp Step ").appendNumber(k + 1);
        names[364 + k].append("Glide ").appendNumber(k + 1);
        names[380 + 2 * k].append("Position ").appendNumber(k + 1);
        names[381 + 2 * k].append("Length ").appendNumber(k + 1);
        names[412 + k].append("Accent ").appendNumber(k + 1);
    }
    return names;
}

// Has to be a namespace constant: the table's records hold pointers into these texts from c_str(),
// and pointers into a local array of buildTable() would not outlive the call.
constexpr std::array<Name, kRows> kNames = buildNames();

// Ranges; every row not listed is 0..127 with 128 steps.
struct RangeRule {
    // steps counts the values with both ends included, not the distance between them: 0..1 has 2
    // and 60..67 has 8. Where it is smaller than the span plus one, the values lie further apart:
    // 16..112 with 9 steps gives 96 / 8 = 12 between neighbours.
    float min, max, steps;
    const char* rows;
};
// Row lists are separated by spaces: a single row, a span "first-last", or a span with a stride,
// "first-last/stride". So "298-345/3" means 298, 301 and so on to 343, the source rows of the
// modulation slots, while "299-345/3" gives their destinations. A list split over two string
// literals needs the space at the end of the first one; without it "280" and "364-379" would join
// into one wrong entry.
constexpr RangeRule kRangeRules[] = {
    {0, 1, 2, "2 16 19 33 36 53 57 59 63 84 106 128 130-131 139-140 142 159 179-180 191-192 203-204 241 254 267 280 "
              "364-379 428 439-440 445"},
    {16, 112, 9, "3 20 37"},
    {52, 76, 25, "4 21 38"},
    {40, 88, 49, "6 23 40"},
    {0, 11, 12, "8 25 42 100 122"},
    {0, 71, 72, "10 27"},
    {0, 38, 39, "12 29 46 54 98 103 120 125 134 282-283 286-287 290-291 294-295 298-345/3"},
    {0, 3, 4, "14 31 44 60 82-83 435"},
    {0, 5, 6, "58 64 80-81 143 160 176 188 436"},
    {0, 9, 10, "85 107 434"},
    {0, 7, 8, "91 113 284 288 292 296 348-363 381-411/2"},
    {1, 3, 3, "129"},
    {0, 2, 3, "136 429 437"},
    {0, 6, 7, "200"},
    {0, 15, 16, "211 431 441"},
    {0, 4, 5, "229 242 255 268"},
    {0, 57, 58, "299-345/3"},
    {61, 67, 7, "380-410/2"},
    {60, 67, 8, "412-427"},
    {0, 16, 17, "430"},
    {32, 127, 96, "481-500"},  // character codes
};

// Plain defaults of rows 0..480, ten per line; rows 481..500 hold the texts below as
// character codes.
constexpr float kDefaults[481] = {
    1, 9, 1, 64, 64, 64, 66, 96, 5, 0,  // 0
    1, 127, 1, 64, 0, 0, 0, 0, 0, 0,  // 10
    64, 64, 64, 66, 96, 0, 0, 1, 127, 3,  // 20
    64, 0, 0, 0, 0, 0, 0, 64, 64, 64,  // 30
    66, 96, 0, 0, 1, 127, 5, 64, 0, 0,  // 40
    0, 0, 0, 0, 2, 64, 0, 0, 0, 0,  // 50
    0, 22, 0, 0, 0, 11, 127, 0, 127, 0,  // 60
    127, 0, 127, 0, 0, 0, 64, 64, 0, 0,  // 70
    0, 0, 0, 0, 1, 0, 127, 64, 0, 127,  // 80
    0, 3, 64, 64, 64, 64, 64, 64, 1, 64,  // 90
    0, 0, 64, 1, 64, 0, 0, 0, 127, 64,  // 100
    0, 127, 0, 0, 64, 64, 64, 64, 64, 64,  // 110
    3, 64, 0, 0, 64, 3, 64, 0, 0, 3,  // 120
    0, 0, 110, 114, 5, 64, 0, 0, 0, 0,  // 130
    0, 0, 0, 0, 64, 45, 64, 127, 20, 0,  // 140
    100, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 150
    5, 32, 96, 75, 40, 0, 96, 80, 0, 90,  // 160
    84, 0, 0, 0, 0, 0, 0, 46, 0, 0,  // 170
    0, 0, 0, 64, 0, 0, 64, 0, 0, 48,  // 180
    0, 0, 0, 0, 0, 64, 0, 0, 64, 0,  // 190
    0, 50, 0, 0, 0, 0, 0, 64, 0, 0,  // 200
    64, 15, 127, 0, 127, 0, 127, 0, 127, 0,  // 210
    127, 0, 127, 0, 127, 1, 127, 0, 30, 0,  // 220
    64, 0, 1, 64, 64, 0, 64, 64, 14, 0,  // 230
    0, 0, 0, 64, 0, 0, 64, 61, 127, 64,  // 240
    64, 15, 0, 0, 0, 0, 64, 0, 0, 64,  // 250
    63, 65, 64, 64, 0, 0, 0, 0, 0, 64,  // 260
    0, 0, 64, 64, 65, 64, 64, 0, 0, 0,  // 270
    0, 1, 0, 0, 0, 64, 0, 0, 0, 64,  // 280
    0, 0, 0, 64, 0, 0, 0, 64, 0, 0,  // 290
    64, 0, 0, 64, 0, 0, 64, 0, 0, 64,  // 300
    0, 0, 64, 0, 0, 64, 0, 0, 64, 0,  // 310
    0, 64, 0, 0, 64, 0, 0, 64, 0, 0,  // 320
    64, 0, 0, 64, 0, 0, 64, 0, 0, 64,  // 330
    0, 0, 64, 0, 0, 64, 64, 0, 0, 0,  // 340
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 350
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 360
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 370
    64, 3, 64, 3, 64, 3, 64, 3, 64, 3,  // 380
    64, 3, 64, 3, 64, 3, 64, 3, 64, 3,  // 390
    64, 3, 64, 3, 64, 3, 64, 3, 64, 3,  // 400
    64, 3, 64, 64, 64, 64, 64, 64, 64, 64,  // 410
    64, 64, 64, 64, 64, 64, 64, 64, 0, 0,  // 420
    1, 15, 4, 127, 0, 0, 0, 0, 0, 0,  // 430
    0, 15, 0, 0, 55, 0, 50, 0, 64, 56,  // 440
    38, 64, 89, 38, 64, 113, 0, 64, 0, 0,  // 450
    0, 68, 71, 68, 71, 68, 71, 68, 71, 68,  // 460
    71, 68, 71, 68, 71, 68, 71, 68, 0, 0,  // 470
    0,  // 480
};
// Sixteen characters, one per row, and the space at the end is part of them. Without it row 496
// would take the terminating zero, which is below the range's minimum of 32, and the check at the
// end of buildTable() would stop the build.
constexpr char kDefaultSoundText[] = "Init Sound V1.3 ";  // rows 481..496
// Four characters for four rows, so the terminating zero is not read. Row 497 gets 'I', which is
// 73.
constexpr char kDefaultCategory[] = "Init";               // rows 497..500

// Randomisation groups; every row not listed is kept out of randomising.
struct GroupRule {
    // Copied unchanged into the record's group.
    uint8_t group;
    const char* rows;
};
// Rows of group 0 have to be listed like the others, because an unlisted row keeps kNotRandomised.
// The parts of one modulation slot may differ: source 298 and destination 299 are in group 0,
// amount 300 is in group 3.
constexpr GroupRule kGroupRules[] = {
    {0, "2 5-6 8 10-12 17-18 22-23 25 27-29 34-35 39-40 42 44-46 51-52 54 61 63-66 68-73 75-76 79 85-86 88 91 "
        "96-98 100 102-103 107-108 110 113 118-120 122 124-125 128 130 133-134 143 160 176-177 180 188-189 192 "
        "200-201 204 211-228 233-238 241 246-251 254 259-264 267 272-277 280 283-285 287-289 291-293 295-299 "
        "301-302 304-305 307-308 310-311 313-314 316-317 319-320 322-323 325-326 328-329 331-332 334-335 337-338 "
        "340-341 343-344 348-363 432 434-438 441 445-460"},
    {1, "3 19-20 36-37 84 106 131 142 159 179 191 203"},
    {3, "14-15 31-32 53 60 78 232 245 258 271 300-345/3 364-431 433 439-440"},
    {7, "57 59 74 229 242 255 268"},
    {15, "9 13 26 30 43 47 55 90 95 99 101 104 112 117 121 123 126 181-183 186 193-195 198 205-207 282 286 290 294"},
    {31, "4 21 38 41"},
    {63, "24 135"},
    {127, "7 89 111"},
};

// Display kinds; every row not listed has 4099 (a plain number).
struct KindRule {
    // Copied into the record's kind. It is independent of the range, so a row given a new range
    // may need a new kind as well.
    int32_t kind;
    const char* rows;
};
// Rows that play the same role in repeated blocks share a rule, as 10, 27 and 44 do for the three
// oscillators' Shape. A new row that should show as a plain number needs no entry.
constexpr KindRule kKindRules[] = {
    {-1, "129 137-138 481-500"},
    {8, "53 57 59 179-180 191-192 203-204 364-379 428 439-440 445"},
    {10, "63"},
    {12, "10 27 44"},
    {16, "82-83"},
    {23, "85"},
    {34, "107"},
    {45, "429"},
    {48, "435"},
    {52, "436"},
    {59, "430"},
    {84, "437"},
    {190, "91 113"},
    {198, "136"},
    {301, "60"},
    {317, "128"},
    {76, "348-363"},
    {132, "299-345/3"},
    {201, "12 29 46 54 98 103 120 125 134 282 286 290 294 298-345/3"},
    {241, "283 287 291 295"},
    {281, "284 288 292 296"},
    {289, "8 25 42 100 122"},
    {305, "176 188 200"},
    {312, "229 242 255 268"},
    {319, "241 254 267 280"},
    {4098, "143 160"},
    {4100, "4-6 13 21-23 30 38-40 47 55 76 96-97 99 104 118-119 121 126 133 135 212-227 285 289 293 297 300-345/3 "
           "380-410/2 412-427"},
    {4101, "3 20 37"},
    {4102, "14 31 64 211 431 434 441"},
    {4105, "432"},
    {4106, "433"},
    {4107, "7 24 41 95 117 186 198 210"},
    {4108, "69 71 73 75 79"},
    {4109, "102 124"},
    {4110, "183 195 207"},
    {4116, "101 123"},
    {4120, "0 2 16 19 33 36 84 106 130-131 139-140 142 159"},
    {4123, "444"},
    {4125, "17 34 51 181 193 205"},
};

// MIDI controllers that drive a row, {controller, row}; every other row has none.
struct ControllerRule {
    // Must lie in 1..127, because 0 in a record means that no controller drives the row.
    int32_t controller;
    int row;
};
// The pairing is one to one: a controller drives one row and a row has one controller, which
// buildTable() enforces. Controllers 5, 7 and 65 drive "Glide Time", "Part Volume" and "Glide
// Active", in line with their standard MIDI meanings of portamento time, channel volume and
// portamento switch. The list ends at 118, below the channel mode messages at 120 to 127.
constexpr ControllerRule kControllers[] = {
    {5, 61},    {7, 132},   {12, 434},  {13, 433},  {14, 428},  {15, 176},  {16, 177},  {17, 179},  {18, 182},
    {19, 188},  {20, 189},  {21, 191},  {22, 194},  {23, 200},  {24, 201},  {25, 203},  {26, 206},  {27, 3},
    {28, 4},    {29, 5},    {30, 9},    {31, 10},   {33, 11},   {34, 13},   {35, 20},   {36, 21},   {37, 22},
    {38, 26},   {39, 27},   {40, 28},   {41, 30},   {42, 37},   {43, 38},   {44, 39},   {45, 43},   {46, 44},
    {47, 45},   {48, 47},   {49, 53},   {50, 55},   {51, 60},   {52, 68},   {53, 69},   {54, 78},   {55, 79},
    {56, 70},   {57, 71},   {58, 72},   {59, 73},   {60, 74},   {61, 75},   {62, 76},   {63, 89},   {65, 57},
    {67, 128},  {68, 85},   {69, 86},   {70, 88},   {71, 90},   {72, 95},   {73, 96},   {74, 97},   {75, 99},
    {76, 101},  {77, 102},  {78, 104},  {79, 107},  {80, 108},  {81, 110},  {82, 112},  {83, 117},  {84, 118},
    {85, 119},  {86, 121},  {87, 123},  {88, 124},  {89, 126},  {90, 111},  {91, 133},  {92, 135},  {93, 144},
    {94, 161},  {95, 232},  {96, 234},  {97, 235},  {98, 236},  {99, 237},  {100, 238}, {101, 245}, {102, 247},
    {103, 248}, {104, 249}, {105, 250}, {106, 251}, {107, 258}, {108, 260}, {109, 261}, {110, 262}, {111, 263},
    {112, 264}, {113, 271}, {114, 273}, {115, 274}, {116, 275}, {117, 276}, {118, 277},
};

// Help texts are for people reading the table; no operation reads them.
constexpr NamedRow kHelpTexts[] = {
    {1, "Program format version"},
    {136, "Channels of the audio input"},
    {139, "Reserved switch, cleared when a program loads"},
    {140, "Reserved switch, cleared when a program loads"},
};

// Fills the records in layers: common values for all rows, then ranges, defaults, groups, kinds,
// controllers and help, and last a check of the result. As the function runs during compilation,
// reaching a throw is a compile error and not an exception at run time.
constexpr std::array<ParameterDefinition, kRows + 1> buildTable() {
    std::array<ParameterDefinition, kRows + 1> table{};
    // Common values come first so that the lists need to name only the exceptions; running this
    // after them would wipe their work. Rows 0 and 1 have no name, and their pointer to an empty
    // text, unlike a null, keeps a reader such as ParameterTypeSet::addDefinitions() going.
    for (int row = 0; row < kRows; ++row)
        table[row] = {row, -1, kNames[row].c_str(), "", "", 0, 0.0f, 127.0f, 128.0f, 0.0f, kSoundRecordKind, 4099, 0,
                      kNotRandomised, ""};
    // The extra record ends the table by its null name, so addDefinitions() stops here even when
    // it is given a larger count.
    table[kRows] = {kRows, -1, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr};

    // Marks are kept separately for each attribute, since one row may rightly stand in several
    // lists: row 3 has a range, a group and a kind. Within one list a row belongs in a single
    // rule, because the assignments below overwrite and a later rule would replace the earlier
    // one's values.
    rowlist::RowMarks<kRows> ranged;
    for (const RangeRule& rule : kRangeRules) {
        ranged.mark(rule.rows);
        rowlist::forEachRow(rule.rows, kRows, [&](int row) {
            table[row].min = rule.min;
            table[row].max = rule.max;
            table[row].steps = rule.steps;
        });
    }
    // The bound is the length of kDefaults. The two loops after it continue without a gap: 481 to
    // 496 for the sound text, then 497 to 500 for the category.
    for (int row = 0; row < 481; ++row) table[row].defaultValue = kDefaults[row];
    for (int k = 0; k < 16; ++k) table[481 + k].defaultValue = float(kDefaultSoundText[k]);
    for (int k = 0; k < 4; ++k) table[497 + k].defaultValue = float(kDefaultCategory[k]);

    rowlist::RowMarks<kRows> grouped;
    for (const GroupRule& rule : kGroupRules) {
        grouped.mark(rule.rows);
        rowlist::forEachRow(rule.rows, kRows, [&](int row) { table[row].group = rule.group; });
    }
    rowlist::RowMarks<kRows> kinded;
    for (const KindRule& rule : kKindRules) {
        kinded.mark(rule.rows);
        rowlist::forEachRow(rule.rows, kRows, [&](int row) { table[row].kind = rule.kind; });
    }
    // Indexed by controller number, hence 128 entries; entry 0 stays unused because 0 stands for
    // no controller.
    std::array<bool, 128> controllerUsed{};
    for (const ControllerRule& rule : kControllers) {
        // The limits are tested first, so the array is not indexed with a number outside it.
        if (rule.controller < 1 || rule.controller > 127 || controllerUsed[rule.controller]) throw "controller repeats";
        // Works because the common values set the controller to 0, so a different number here
        // means that an earlier rule has claimed the row.
        if (table[rule.row].controller != 0) throw "row has two controllers";
        controllerUsed[rule.controller] = true;
        table[rule.row].controller = rule.controller;
    }
    for (const NamedRow& help : kHelpTexts) table[help.row].help = help.name;

    // Needs both ranges and defaults in place, so it comes last, and it leaves out the end record.
    // It catches a range changed without its default: row 129 has range 1..3 and default 3, and a
    // default of 0 there would stop the build.
    for (int row = 0; row < kRows; ++row) {
        const ParameterDefinition& d = table[row];
        if (d.defaultValue < d.min || d.defaultValue > d.max) throw "default outside its range";
    }
    return table;
}

}  // namespace

// Built during compilation, so it needs no set-up at program start and can be read from other
// static initialisers. Its texts are string literals or lie in kNames, so the pointers stay valid
// for the whole run.
constexpr std::array<ParameterDefinition, kPartParameterCount + 1> PartParameterTable = buildTable();
