// links: zarvo_plugin
// The plug-in as a host plays it, in any order: event lists through effProcessEvents (notes,
// controllers, NRPN and data entry, program changes, events of other kinds), blocks of any
// length with any transport, parameters set and read as values and as text, program names,
// program selection, effCanDo and vendor calls. No crash, every output sample finite, and the
// audio thread's calls allocate nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/AudioAllocations.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzPlugin.h"

namespace {

// Turns the fuzzer's bytes into host-like arguments. Every draw consumes input, so changing the
// number or order of draws changes what a saved input replays.
class Input : public FuzzInput {
public:
    using FuzzInput::FuzzInput;
    // The first byte drawn ends up highest: 1, 2, 3, 4 give 0x01020304.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | byte();
        return w;
    }
    // A number as hosts send them: ordinary, huge, negative or not a number at all.
    double number() {
        // Selectors 5 to 7 share the default, so three of eight draws give an ordinary number.
        switch (byte() % 8) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity() * (byte() & 1 ? 1 : -1);
        case 2: return std::numeric_limits<double>::max() * (byte() & 1 ? 1 : -1);
        // Finite, but beyond what a 64-bit integer holds (about 9.2e18), to exercise conversions
        // of positions to integers.
        case 3: return (byte() & 1 ? 1e19 : -1e19) * (1.0 + byte());
        case 4: {
            // Any bit pattern is a possible double here, denormals and NaNs with odd payloads
            // included.
            uint64_t bits = uint64_t(word()) << 32 | word();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        // At most 99999, and the divisor runs from 1 to 256, so it is never zero.
        default: return double(word() % 100000) / double(1 + byte());
        }
    }
    // Text of up to size - 1 bytes, NUL-terminated.
    void text(char* out, size_t size) {
        // The remainder leaves room for the terminator: size 256 gives lengths 0 to 255. Size must
        // not be zero, and a zero byte drawn below ends the string sooner.
        const size_t length = byte() % size;
        for (size_t i = 0; i < length; ++i) out[i] = char(byte());
        out[length] = 0;
    }
    // A parameter index: mostly a real one, sometimes beside or far from the table.
    int32_t index() {
        // Case 0 gives any 32-bit value, negatives included; case 1 gives kGlobalIndexBase - 2 to
        // + 5; the other half of the draws fall in 0 to kGlobalIndexBase + 7.
        switch (byte() % 4) {
        case 0: return int32_t(word());
        case 1: return kGlobalIndexBase + int32_t(byte() % 8) - 2;
        default: return int32_t((byte() << 8 | byte()) % (kGlobalIndexBase + 8));
        }
    }
};

// Sizes the output buffers, is the first block size announced and caps the frames of a block; the
// three must stay in step.
constexpr int32_t kLongestBlock = 4096;
constexpr int kMostEvents = 48;

// The memory a host owns and lends to the plug-in. The outputs point into the buffers, so these
// must not be resized after construction.
struct Host {
    std::vector<float> buffers[8];
    float* outputs[8] = {};
    VstTimeInfo time{};
    VstMidiEvent midi[kMostEvents] = {};
    // Raw bytes for a VstEvents header followed by room for kMostEvents pointers, since the list's
    // length varies.
    std::vector<char> list = std::vector<char>(sizeof(VstEvents) + kMostEvents * sizeof(VstEvent*));
    Host() {
        for (int c = 0; c < 8; ++c) {
            buffers[c].assign(kLongestBlock, 0.0f);
            outputs[c] = buffers[c].data();
        }
    }
};

// MIDI bytes, most often controllers (NRPN and data entry among them) and program changes.
void midiMessage(Input& in, char* bytes) {
    // Bank select (0, 32), data entry (6, 38), NRPN and RPN numbers (98 to 101) and channel mode
    // messages (120, 121, 123) are among them. The entries are single bytes, so sizeof is also
    // their count.
    static const uint8_t kControllers[] = {0, 1, 6, 7, 32, 38, 64, 98, 99, 100, 101, 120, 121, 123};
    const uint8_t channel = in.byte() & 0x0F;
    switch (in.byte() % 6) {
    case 0:
        bytes[0] = char(0xB0 | channel);
        bytes[1] = char(kControllers[in.byte() % sizeof kControllers]);
        break;
    case 1:
        bytes[0] = char(0xB0 | channel);
        bytes[1] = char(in.byte());
        break;
    case 2:
        bytes[0] = char(0xC0 | channel);
        bytes[1] = char(in.byte());
        break;
    // Half of the draws land here with a raw status byte, which may be a system message or no
    // status at all.
    default:
        bytes[0] = char(in.byte());
        bytes[1] = char(in.byte());
        break;
    }
    // Data bytes are not masked to seven bits, so values above 127 reach the plug-in too.
    bytes[2] = char(in.byte());
    bytes[3] = char(in.byte());
}

void processEvents(Host& host, AEffect* effect, Input& in) {
    auto* list = reinterpret_cast<VstEvents*>(host.list.data());
    // 0 to 48 events; an empty list is sent as well.
    list->numEvents = in.byte() % (kMostEvents + 1);
    for (int32_t i = 0; i < list->numEvents; ++i) {
        VstMidiEvent& event = host.midi[i];
        event = VstMidiEvent{};
        event.type = in.byte() % 8 == 0 ? int32_t(in.byte()) : kVstMidiType;
        event.byteSize = sizeof event;
        // Usually 0 to 4095, inside the longest block: bytes 255 and 255 give 4080 | 15 = 4095.
        // One in eight is any 32-bit offset, negative or far past the block.
        event.deltaFrames = in.byte() % 8 == 0 ? int32_t(in.word()) : int32_t(in.byte() << 4 | in.byte() >> 4);
        midiMessage(in, event.midiData);
        vstEventAt(*list, i) = in.byte() % 32 == 0 ? nullptr : reinterpret_cast<VstEvent*>(&event);
    }
    // Raised around the plug-in's call alone, so that the harness's own work stays outside the
    // watch.
    audio_allocations::watching = true;
    effect->dispatcher(effect, effProcessEvents, 0, 0, list, 0.0f);
    audio_allocations::watching = false;
}

void processBlock(Host& host, AEffect* effect, Input& in) {
    VstTimeInfo& time = host.time;
    time.samplePos = in.number();
    time.ppqPos = in.number();
    time.tempo = in.number();
    time.sampleRate = in.number();
    time.barStartPos = in.number();
    time.samplesToNextClock = int32_t(in.word());
    time.flags = int32_t(in.word());
    // Null stands for a host that offers no time information. The struct lives in Host, so the
    // pointer outlasts this call.
    fuzzTimeInfo() = in.byte() % 8 == 0 ? nullptr : &time;
    // 0 to 4096 frames, which the buffers can hold: a draw of 4096 stays, 4097 wraps to an empty
    // block.
    const int32_t frames = int32_t((in.byte() << 8 | in.byte()) % (kLongestBlock + 1));
    audio_allocations::watching = true;
    effect->processReplacing(effect, nullptr, host.outputs, frames);
    audio_allocations::watching = false;
    // Checked after the watch is lowered, and only over the frames requested.
    for (int c = 0; c < 8; ++c)
        for (int32_t i = 0; i < frames; ++i)
            if (!std::isfinite(host.outputs[c][i])) std::abort();
}

// One call from outside the audio path, picked by a byte. The allocation watch stays down here, as
// these calls may allocate.
void hostCall(AEffect* effect, Input& in) {
    char text[256];
    switch (in.byte() % 12) {
    case 0:
        effect->setParameter(effect, in.index(), float(in.number()));
        break;
    case 1: {
        const float value = effect->getParameter(effect, in.index());
        (void)value;
        break;
    }
    case 2:
        in.text(text, sizeof text);
        effect->dispatcher(effect, effString2Parameter, in.index(), 0, text, 0.0f);
        break;
    case 3: {
        const int32_t opcode = effGetParamLabel + in.byte() % 3;  // label, display, name
        char out[256] = {};
        effect->dispatcher(effect, opcode, in.index(), 0, out, 0.0f);
        // The buffer started as zeros, so finding none means the plug-in filled all 256 bytes
        // without a terminator.
        if (std::memchr(out, 0, sizeof out) == nullptr) std::abort();
        break;
    }
    case 4:
        in.text(text, kVstMaxProgNameLen);
        effect->dispatcher(effect, effSetProgramName, 0, 0, text, 0.0f);
        break;
    case 5: {
        // The eight bytes past the longest name hold the 0x55 pattern; the check below reads the
        // first of them.
        char name[kVstMaxProgNameLen + 8];
        std::memset(name, 0x55, sizeof name);
        effect->dispatcher(effect, in.byte() & 1 ? effGetProgramName : effGetProgramNameIndexed, int32_t(in.word()), 0,
                           name, 0.0f);
        if (name[kVstMaxProgNameLen] != 0x55) std::abort();  // written past the host's buffer
        break;
    }
    case 6: {
        MidiProgramName record{};
        record.thisProgramIndex = int32_t(in.word());
        // Channels 0 to 15, plus 16, one past the last MIDI channel.
        effect->dispatcher(effect, in.byte() & 1 ? effGetMidiProgramName : effGetCurrentMidiProgram, in.byte() % 17, 0,
                           &record, 0.0f);
        if (std::memchr(record.name, 0, sizeof record.name) == nullptr) std::abort();
        break;
    }
    case 7:
        // -16 to 143, so negative program numbers are tried too.
        effect->dispatcher(effect, effSetProgram, 0, int32_t(in.word() % 160) - 16, nullptr, 0.0f);
        break;
    case 8:
        in.text(text, sizeof text);
        effect->dispatcher(effect, effCanDo, 0, 0, text, 0.0f);
        break;
    case 9: {
        // Vendor calls with any numbers; the pointer is null or the host's own memory.
        in.text(text, sizeof text);
        const int32_t index = int32_t(in.word());
        // Through int32_t first, so that the sign is kept when widened: 0xFFFFFFFF becomes -1.
        const intptr_t value = intptr_t(int32_t(in.word()));
        effect->dispatcher(effect, effVendorSpecific, index, value, in.byte() & 1 ? text : nullptr, float(in.number()));
        break;
    }
    case 10: {
        static const float kRates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f};
        // Processing is switched off before the rate and block size change and on again after. The
        // announced size is 1 to 4081, while processBlock may still ask for up to 4096 frames.
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, kRates[in.byte() % 5]);
        effect->dispatcher(effect, effSetBlockSize, 0, 1 + in.byte() * 16, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        break;
    }
    default:
        effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
        effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_allocations::install();
    // Built once per process: rate and block size are set before processing is switched on. The
    // plug-in is not reset here between inputs, so its state carries over.
    static Host* const host = [] {
        AEffect* effect = fuzzPlugin().getAeffect();
        effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher(effect, effSetBlockSize, 0, kLongestBlock, nullptr, 0.0f);
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        return new Host;
    }();
    AEffect* effect = fuzzPlugin().getAeffect();
    Input in(data, size);
    // Cleared after the setup above, so that only this input's steps count.
    audio_allocations::count = 0;
    // At most 64 steps keep an input short; half of the selectors go to hostCall.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        switch (in.byte() % 4) {
        case 0: processEvents(*host, effect, in); break;
        case 1: processBlock(*host, effect, in); break;
        default: hostCall(effect, in); break;
        }
    }
    // The next input starts without time information until its first processBlock sets it.
    fuzzTimeInfo() = nullptr;
    if (audio_allocations::count != 0) std::abort();  // the audio thread allocated or freed
    return 0;
}
