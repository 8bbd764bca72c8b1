/*
 * Turns an integer value and a display kind into the text shown for it. Small kinds are positions
 * in one long name list, to which the value is added; larger ones select a formula in
 * formatValueText, and tempo-synced kinds go on to syncToTicks. Output goes into the caller's
 * buffer and is cut to its capacity. The name list's order is part of the contract, as kinds refer
 * to it by number.
 */
#include "parameters/ValueTexts.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "parameters/TempoSync.h"

namespace {

// A kind is the position of its first name, so moving or inserting an entry shifts the names of
// later kinds. Lists that look alike are repeated because a kind's names must be contiguous: the
// filter types at 23 and 34 are separate runs. Kind 23 with value 8 reads position 31, Comb+.
constexpr std::array<const char*, kValueNameCount> kValueNames = {
    // 0: file menu names
    "Load Bank", "Save Bank", "Load Sound", "Save Sound", "Load WT1", "Load WT2", "Import Kt", "File Menu",
    // 8: switches, 10: allocation
    "off", "on", "poly", "mono",
    // 12: oscillator shapes, 16: input sources, 20: LFOs
    "Pulse", "Saw", "Triangle", "Sine", "Noise", "ExtLeft", "ExtRight", "ExtL+R", "LFO1", "LFO2", "LFO3",
    // 23: filter 1 types
    "24dB LP", "12dB LP", "24dB BP", "12dB BP", "24dB HP", "12dB HP", "24dB Notch", "12dB Notch", "Comb+", "Comb-",
    "S&H",
    // 34: filter 2 types
    "24dB LP", "12dB LP", "24dB BP", "12dB BP", "24dB HP", "12dB HP", "24dB Notch", "12dB Notch", "Comb+", "Comb-",
    "S&H",
    // 45: arpeggiator mode, 48: direction, 52: sort order
    "Key", "One Shot", "Hold", "Up", "Down", "Alt Up", "Alt Down", "as played", "reversed", "Key Lo>Hi", "Key Hi>Lo",
    "Vel Lo>Hi", "Vel Hi>Lo", "All",
    // 59: arpeggiator patterns
    "off", "user", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
    // 76: arpeggiator steps, 84: velocity modes
    "normal", "pause", "previous", "first", "last", "first+last", "chord", "random", "EachNote", "FirstNote",
    "LastNote",
    // 87: destinations
    "Pitch", "O1 Pitch", "O1 FM", "O1 Wave", "O2 Pitch", "O2 FM", "O2 Wave", "O3 Pitch", "O3 FM", "O3 Wave",
    "O1 Level", "O1 Balance", "O2 Level", "O2 Balance", "O3 Level", "O3 Balance", "Ring Level", "Ring Balance",
    "Noise Level", "Noise Balance", "F1 Cutoff", "F1 Reson.", "F1 FM", "F1 Drive", "F1 Pan", "F2 Cutoff",
    "F2 Reson.", "F2 FM", "F2 Drive", "F2 Pan", "Volume",
    // 118: sources
    "off", "LFO1", "LFO1*ModWhl", "LFO2", "LFO2*Press", "LFO3", "FilterEnv", "AmpEnv", "Env3", "Env4", "Velocity",
    "Modwheel", "Pitchbend", "Pressure",
    // 132: matrix destinations
    "Pitch", "O1 Pitch", "O1 FM", "O1 Wave", "O2 Pitch", "O2 FM", "O2 Wave", "O3 Pitch", "O3 FM", "O3 Wave",
    "O1 Level", "O1 Balance", "O2 Level", "O2 Balance", "O3 Level", "O3 Balance", "Ring Level", "Ring Balance",
    "Noise Level", "Noise Balance", "F1 Cutoff", "F1 Reson.", "F1 FM", "F1 Drive", "F1 Pan", "F2 Cutoff",
    "F2 Reson.", "F2 FM", "F2 Drive", "F2 Pan", "Volume", "LFO1 Speed", "LFO2 Speed", "LFO3 Speed", "FE Attack",
    "FE Decay", "FE Sustain", "FE Release", "AE Attack", "AE Decay", "AE Sustain", "AE Release", "E3 Attack",
    "E3 Decay", "E3 Sustain", "E3 Release", "E4 Attack", "E4 Decay", "E4 Sustain", "E4 Release", "M1 Amount",
    "M2 Amount", "M3 Amount", "M4 Amount", "O1SubDiv", "O1SubVol", "O2SubDiv", "O2SubVol",
    // 190: drive curves, 198: input channels
    "Light", "Tube", "Medium", "Hard", "Shaper", "Fuzz", "Pickup 1", "Pickup 2", "left", "right", "left + right",
    // 201: modulation sources
    "off", "LFO1", "LFO1*ModWhl", "LFO2", "LFO2*Press", "LFO3", "FilterEnv", "AmpEnv", "Env3", "Env4", "Keytrack",
    "Velocity", "Rel Vel", "Pressure", "Poly Press", "Pitchbend", "Modwheel", "Sustain Ctrl", "Foot Ctrl",
    "Breath Ctrl", "Control W", "Control X", "Control Y", "Control Z", "Ctrl Delay", "Modifier 1", "Modifier 2",
    "Modifier 3", "Modifier 4", "Minimum", "Maximum", "Voice Num", "Voice %16", "Voice %8", "Voice %4", "Voice %2",
    "Unisono V", "Uni Detune", "Uni Spread", "U. De-Oct",
    // 241: modifier source B
    "Constant", "LFO1", "LFO1*ModWhl", "LFO2", "LFO2*Press", "LFO3", "FilterEnv", "AmpEnv", "Env3", "Env4",
    "Keytrack", "Velocity", "Rel Vel", "Pressure", "Poly Press", "Pitchbend", "Modwheel", "Sustain Ctrl",
    "Foot Ctrl", "Breath Ctrl", "Control W", "Control X", "Control Y", "Control Z", "Ctrl Delay", "Modifier 1",
    "Modifier 2", "Modifier 3", "Modifier 4", "Minimum", "Maximum", "Voice Num", "Voice %16", "Voice %8",
    "Voice %4", "Voice %2", "Unisono V", "Uni Detune", "Uni Spread", "U. De-Oct",
    // 281: modifier operands
    "+", "-", "*", "AND", "OR", "XOR", "Max", "Min",
    // 289: FM sources
    "off", "Osc1", "Osc2", "Osc3", "Noise", "LFO1", "LFO2", "LFO3", "FilterEnv", "AmpEnv", "Env3", "Env4",
    // 301: glide modes, 305: LFO shapes, 312: envelope modes
    "Porta", "F. Porta", "Glissando", "F. Gliss", "Sine", "Triangle", "Square", "Saw", "Random", "S&H", "Step",
    "ADSR", "ADS1DS2R", "One Shot", "Loop S1S2", "Loop All",
    // 317: filter routing, 319: envelope triggers, 321: polarity
    "Parallel", "Serial", "Multiple", "Single", "Positive", "Negative",
};
// Too few names would still compile and leave null pointers at the end, so the last position is
// checked.
static_assert(kValueNames[322] != nullptr, "323 value names");

// In order of the effect type's number.
constexpr const char* kEffectTypeNames[] = {"Chorus", "Flanger", "Phaser", "Overdrive", "Delay", "Reverb"};
constexpr const char* kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// snprintf that never reports truncation to the caller: the text is simply cut.
__attribute__((format(printf, 3, 4))) void print(char* text, std::size_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, capacity, format, arguments);
    va_end(arguments);
}

void printNumber(char* text, std::size_t capacity, int32_t v) {
    // -128 is shown as 127. Other values get at least three characters, the minus sign included,
    // so 5 gives 005 and -5 gives -05.
    print(text, capacity, "%03i", v == -128 ? 127 : v);
}

void syncText(char* text, std::size_t capacity, int32_t v, int ticksPerBar) {
    syncToTicks(v, text, capacity, ticksPerBar);
}

}  // namespace

// Null for a position outside the list, which callers must check before printing.
const char* valueName(int position) {
    return position >= 0 && position < kValueNameCount ? kValueNames[std::size_t(position)] : nullptr;
}

const char* effectTypeName(int32_t type) {
    // The limit has to match the number of names above.
    return type >= 0 && type < 6 ? kEffectTypeNames[type] : nullptr;
}

void formatValueText(char* text, std::size_t capacity, int32_t kind, int32_t v) {
    if (!text || capacity == 0) return;
    // Leaves an empty text for the paths that print nothing, such as a negative kind.
    text[0] = 0;
    if (kind < 0) return;
    if (kind < kFirstFormatKind) {
        // Added in 64 bits so that a large value cannot wrap round to a valid position. The sum
        // cannot fall below the int range because kind is not negative here, so only the upper end
        // is tested before the cast.
        const int64_t position = int64_t(kind) + v;
        const char* name = position <= INT32_MAX ? valueName(int(position)) : nullptr;
        print(text, capacity, "%s", name ? name : "");
        return;
    }
    const long long w = v;  // formulas below never overflow
    switch (kind) {
    case 4097:
    case kKindEffectType:
        // A type without a name falls back to its number.
        if (const char* name = effectTypeName(v))
            print(text, capacity, "%s", name);
        else
            printNumber(text, capacity, v);
        return;
    case 4100:
    case 4110:
        // Centred on 64 with the sign always shown: 0 gives -64, 64 gives +00 and 127 gives +63.
        print(text, capacity, "%+03lld", w - 64);
        return;
    case 4101: {
        // Organ-style footage that halves every 12 steps: up to 16 is 128', 17 to 28 is 64', and
        // 53 to 64 is 8'.
        if (v < 17) {
            print(text, capacity, "%i'", 128);
            return;
        }
        const int shift = (v - 17) / 12 + 1;
        // From shift 8, reached at value 101, 128 would shift down to 0, which stands for 1/2'
        // below. Testing first also avoids shifting by more bits than an int has.
        const int feet = shift >= 8 ? 0 : 128 >> shift;
        if (feet == 0)
            print(text, capacity, "1/2'");
        else
            print(text, capacity, "%i'", feet);
        return;
    }
    case kKindPartNumber:
        // Counted from 0 inside and from 1 on display.
        print(text, capacity, "%03lld", w + 1);
        return;
    case 4103:
    case 4123:
        print(text, capacity, "%03i", v);
        return;
    case 4104:
        // The first two values are words, so the numbered entries start at value 2, shown as 1.
        if (v == 0)
            print(text, capacity, "off");
        else if (v == 1)
            print(text, capacity, "User");
        else
            print(text, capacity, "%lld", w - 1);
        return;
    case 4105:
        syncText(text, capacity, v, kSyncTicksPerBar);
        return;
    case 4106:
        // The top value is a word of its own and must be caught before the scale would give it a
        // length.
        if (v == 127)
            print(text, capacity, "legato");
        else
            syncText(text, capacity, v, kSyncTicksPerBar);
        return;
    case 4107: {
        const long long d = w - 64;
        // Three and an eighth percent per step, with the eighth rounded down, stretches the range
        // to about 200 either way: 0 gives -192 - 8 = -200% and 127 gives 189 + 7 = +196%.
        print(text, capacity, "%+04lld%%", 3 * d + (d >> 3));
        return;
    }
    case 4108:
        // Distance from the middle towards either filter: 0 gives F1 64, 63 gives F1 01 and 127
        // gives F2 63.
        if (v <= 63)
            print(text, capacity, "F1 %02lld", 64 - w);
        else if (v == 64)
            print(text, capacity, "mid");
        else
            print(text, capacity, "F2 %02lld", w - 64);
        return;
    case 4109:
        // Same split as the filter balance: 0 gives left 64 and 127 gives right 63.
        if (v <= 63)
            print(text, capacity, "left %02lld", 64 - w);
        else if (v == 64)
            print(text, capacity, "center");
        else
            print(text, capacity, "right %02lld", w - 64);
        return;
    case 4111:
        if (v == 0)
            print(text, capacity, "omni");
        else
            print(text, capacity, "%02i", v);
        return;
    case 4112:
        // Two words come before the channels, so channel 1 is value 2.
        if (v == 0)
            print(text, capacity, "global");
        else if (v == 1)
            print(text, capacity, "omni");
        else
            print(text, capacity, "%02lld", w - 1);
        return;
    case 4113:
        if (v == 0)
            print(text, capacity, "off");
        else
            print(text, capacity, "%i", v);
        return;
    case 4114:
        // Decimal with the same value in hexadecimal, so 100 gives 100 (64).
        print(text, capacity, "%03i (%02X)", v, unsigned(v));
        return;
    case 4115: {
        // Natural notes are padded to the width of the sharps ("C3 ", "C#3").
        const int note = ((v % 12) + 12) % 12;
        // The remainder was wrapped to 0..11, so a negative value still finds a note name.
        const char* name = kNoteNames[note];
        // Value 60 is C3 and 61 is C#3; a one-letter name has its terminator at position 1 and
        // gets the padding.
        print(text, capacity, "%s%i%s", name, v / 12 - 2, name[1] ? "" : " ");
        return;
    }
    case 4116:
        if (v == 0)
            print(text, capacity, "off");
        else
            print(text, capacity, "%03i", v);
        return;
    case kKindSyncInverse:
        // Reversed so that a higher speed value means a shorter length: 127 gives 1/64T. The clamp
        // comes before the cast because the subtraction is done in a wider type.
        syncText(text, capacity, int32_t(std::clamp<long long>(127 - w, 0, 127)), kSyncTicksPerBar);
        return;
    case 4118:
        // Tuning in steps of one around 440 at value 64, from 376 at 0 to 503 at 127.
        print(text, capacity, "%03lld", w + 376);
        return;
    case 4119:
        // Above Dual the text is one more than the value, so 2 is shown as 3.
        if (v == 0)
            print(text, capacity, "off");
        else if (v == 1)
            print(text, capacity, "Dual");
        else
            print(text, capacity, "%lld", w + 1);
        return;
    case 4120:
        // Unlike the name kinds, this takes any value other than 0 as on.
        print(text, capacity, "%s", v == 0 ? "off" : "on");
        return;
    case 4121:
        print(text, capacity, "%03i%%", v);
        return;
    case 4122:
        print(text, capacity, "%+03lld%%", w - 64);
        return;
    case kKindSyncFine:
        // The same value means another length at this resolution: value 2 is 3 ticks, shown as
        // 1/256 here and as 1/32 at 96 ticks per bar.
        syncText(text, capacity, v, kSyncFineTicksPerBar);
        return;
    case 4125:
        // Value 0 is free running, so the phase starts at value 1 with 0 degrees; 64 gives 180 and
        // 127 gives 360. The factor 366 makes up for the division by 128 over only 126 steps. The
        // degree sign is two bytes in UTF-8.
        if (v == 0)
            print(text, capacity, "free");
        else
            print(text, capacity, "%03i%s", int((int64_t(v) * 366 - 366) / 128), "\xC2\xB0");
        return;
    case 4126:
        print(text, capacity, "n.a.");
        return;
    case 4127:
        // Values from 121 up all mean the global setting.
        if (v < 121)
            print(text, capacity, "%03i (%02X)", v, unsigned(v));
        else
            print(text, capacity, "global");
        return;
    case 4128:
        // Centre is 64, with 0 as L64 and 127 as R63.
        if (v == 64)
            print(text, capacity, "Ctr");
        else if (v > 64)
            print(text, capacity, "R%02lld", w - 64);
        else
            print(text, capacity, "L%02lld", 64 - w);
        return;
    case 4129:
        // Values 1 and 2 give 4 and 6; anything else reads as 2.
        print(text, capacity, "%s", v == 1 ? "4" : v == 2 ? "6" : "2");
        return;
    case 4130:
        // Anything but 0 and 1 reads as Linear.
        print(text, capacity, "%s", v == 0 ? "Auto" : v == 1 ? "Circular" : "Linear");
        return;
    default:
        // A format kind without a case of its own still shows its number.
        printNumber(text, capacity, v);
        return;
    }
}
