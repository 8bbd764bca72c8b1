// links: zarvo_engine
// aim in inputs a second: 1000
// The engine driven by arbitrary MIDI, parameter changes (every part parameter, the effect and
// arpeggiator rows most often), programs, resets, sample rates, tempos and block sizes as hosts
// send them: every output sample stays finite, and the render never allocates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/control/EngineControl.h"
#include "fuzz/AudioAllocations.h"
#include "fuzz/FuzzInput.h"
#include "engine/control/SynthEngine.h"
#include "parameters/ParameterTables.h"

namespace {

class Input : public FuzzInput {
public:
    using FuzzInput::FuzzInput;
    uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    float value() {
        switch (byte() % 8) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -1.0f;
        case 3: return 0.0f;
        case 4: return 1.0f;
        case 5: {
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default: return byte() / 128.0f;
        }
    }
    // A part parameter row, most often one of the effect or arpeggiator rows.
    int row() {
        switch (byte() % 4) {
        case 0: return PartRow::FX1Active + byte() % 34;
        case 1: return PartRow::ArpStep1 + byte() % 94;
        case 2: return static_cast<int>(word() % 520) - 10;
        default: return byte() % 150;
        }
    }
};

// Voices an input may play at once: 33. With all 256, wavetable voices under the sanitizers made
// one input take seconds. Values that are no number, or below range, pass as they are.
constexpr float kMostVoices = 0.125f;
float bounded(int part, int row, float value) {
    return part == SynthEngine::kPartLevelPart && row == PartLevelRow::NumberOfVoices && value > kMostVoices ? kMostVoices
                                                                                                             : value;
}

struct Rig {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineControl> control = std::make_unique<EngineControl>(*engine);
    std::vector<float> buffers[SynthEngine::kOutputCount];
    std::vector<float> input = std::vector<float>(4096, 0.25f);
    float rate = 44100.0f;
    bool touched[kNumParts + 1] = {};  // the parts' and the part-level values an input changed
    Rig() { control->setParameter(SynthEngine::kPartLevelPart, PartLevelRow::NumberOfVoices, kMostVoices); }
};

void render(Rig& rig, uint32_t count, const EngineTime& time, bool withInput);

// Puts the shared engine back where a new one starts, as a host reuses an instance, so that each
// input begins alike: the usual rate (no input pays for the rate an earlier one chose), every
// part's and part-level value at its default, every channel's controllers and notes reset, the
// parts' voices stopped.
void reset(Rig& rig) {
    if (rig.rate != 44100.0f) rig.control->setSampleRate(rig.rate = 44100.0f);
    static const std::vector<float> defaults = [] {
        std::vector<float> values(kPartParameterCount);
        for (int i = 0; i < kPartParameterCount; ++i) values[size_t(i)] = PartParameterTable[i].defaultValue / 128.0f;
        return values;
    }();
    // Values no step of the input changed are at their defaults still.
    for (int row = 0; row < kPartLevelParameterCount && rig.touched[kNumParts]; ++row)
        rig.control->setParameter(SynthEngine::kPartLevelPart, row,
                                  row == PartLevelRow::NumberOfVoices ? kMostVoices
                                                                      : PartLevelParameterTable[size_t(row)].defaultValue / 128.0f);
    for (int part = 0; part < kNumParts; ++part)
        if (rig.touched[part]) rig.control->setPartProgram(part, defaults.data());
    std::fill(std::begin(rig.touched), std::end(rig.touched), false);
    for (uint8_t channel = 0; channel < 16; ++channel) {
        for (uint8_t controller : {uint8_t(121), uint8_t(123), uint8_t(120)}) {
            uint8_t message[4] = {uint8_t(0xB0 | channel), controller, 0, 0};
            rig.engine->queueMidiEvent(0, message);
        }
    }
    for (int part = 0; part < kNumParts; ++part) rig.control->resetPart(part);
    render(rig, 1, EngineTime(), false);
}

void render(Rig& rig, uint32_t count, const EngineTime& time, bool withInput) {
    float* outputs[SynthEngine::kOutputCount];
    for (int c = 0; c < SynthEngine::kOutputCount; ++c) {
        if (rig.buffers[c].size() < count) rig.buffers[c].resize(count);
        outputs[c] = rig.buffers[c].data();
    }
    if (rig.input.size() < count) rig.input.resize(count, 0.25f);
    const float* inputs[2] = {rig.input.data(), rig.input.data()};
    audio_allocations::watching = true;
    rig.engine->render(outputs, withInput ? inputs : nullptr, count, time);
    audio_allocations::watching = false;
    if (audio_allocations::count != 0) std::abort();  // the render allocated or freed
    for (int c = 0; c < SynthEngine::kOutputCount; ++c)
        for (uint32_t i = 0; i < count; ++i)
            if (!std::isfinite(outputs[c][i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_allocations::install();
    static Rig* const shared = new Rig();  // built once: a new engine per input is slow
    Rig& rig = *shared;
    Input in(data, size);
    EngineTime time;
    bool longBlockDone = false;
    bool rateChosen = false;
    // Samples rendered per input, beside the one long block: enough for every block size and for
    // short notes, few enough that the fuzzer tries many inputs (rendering took three quarters of
    // an input's time; with 16384 an input took 15 ms under the sanitizers). Longer notes grow
    // from inputs that leave them sounding across several blocks.
    uint32_t budget = 2048;
    float values[kPartParameterCount];

    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (in.byte() % 12) {
        case 0:
        case 1:
        case 2: {  // MIDI of any kind
            uint8_t message[4] = {in.byte(), in.byte(), in.byte(), in.byte()};
            rig.engine->queueMidiEvent(static_cast<int8_t>(in.byte()) * 8, message);
            break;
        }
        case 3: {
            const int part = in.byte() % 6 - 1;
            const int row = in.row();
            if (part >= 0) rig.touched[part] = true;
            rig.control->setParameter(part, row, bounded(part, row, in.value()));
            break;
        }
        case 4: {
            const int part = in.byte() % 5;
            const int row = in.row();
            rig.touched[part] = true;
            const uint32_t offset = in.byte() * 8u;  // inside the coming block or past its end
            rig.control->setParameterNow(part, row, bounded(part, row, in.value()), offset);
            break;
        }
        case 5: {
            const int row = in.byte() % 8;
            rig.touched[kNumParts] = true;
            rig.control->setParameter(SynthEngine::kPartLevelPart, row, bounded(SynthEngine::kPartLevelPart, row, in.value()));
            break;
        }
        case 6: {
            for (float& v : values) v = in.byte() / 128.0f;
            values[PartRow::PartActive] = 1 / 128.0f;
            const int part = in.byte() % 4;
            rig.touched[part] = true;
            if (in.byte() % 2)
                rig.control->setPartProgram(part, values);
            else
                rig.control->setPartProgramNow(part, values);
            break;
        }
        case 7:
            rig.control->resetPart(in.byte() % 4);
            break;
        case 8: {
            // One rate per input: each change prepares every effect for it (a third of an
            // input's time when inputs changed it a dozen times).
            static const float rates[] = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f};
            const float rate = rates[in.byte() % 8];
            if (rateChosen) break;
            rateChosen = true;
            rig.rate = rate;
            rig.control->setSampleRate(rig.rate);
            break;
        }
        case 9:
            time.tempo = in.byte() % 4 == 0 ? static_cast<double>(in.value()) : 20.0 + in.word() % 400;
            time.ppqPosition = in.byte() % 4 == 0 ? static_cast<double>(in.value()) : in.word() / 96.0;
            time.samplePosition = in.word() * 64.0;
            time.playing = in.byte() % 2;
            break;
        case 10: {
            uint32_t count = in.word() % 2048;
            const uint8_t kind = in.byte();
            if (kind % 16 == 0) count = kind % 3 == 0 ? 0 : kind % 3 == 1 ? 1 : 17;
            // Longer than an effect call may be (the unit tests render 100000 at once; under the
            // fuzzer's instrumentation that takes too long per input).
            if (kind == 255 && !longBlockDone) {
                count = 17000;
                longBlockDone = true;
            } else {
                count = std::min(count, budget);
                budget -= count;
            }
            render(rig, count, time, kind % 5 == 0);
            break;
        }
        default:
            rig.control->service();
            break;
        }
    }
    render(rig, 256, time, false);
    reset(rig);
    return 0;
}
