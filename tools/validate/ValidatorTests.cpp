/*
 * Drives one loaded plug-in through its AEffect callbacks as a host would and records what goes
 * wrong. validatorTests() hands out a table of test functions. Each takes a ValidatorContext,
 * loads its own PluginInstance and adds lines to the context's failures or notes. Sound is
 * rendered through Player, which sorts timed MIDI into blocks and passes them to the instance.
 * Findings about the output buffers gather in instance.check, and checkOutputs turns them into a
 * failure, usually once at the end of a test. Random values are drawn from generators seeded with
 * ctx.seed, so the same seed gives the same draws.
 */
#include "tools/validate/ValidatorTests.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <random>
#include <thread>

#include "tools/validate/PluginInstance.h"
#include "tools/validate/RealtimeGuard.h"

namespace {

constexpr float kDefaultRate = 44100.0f;
constexpr int32_t kDefaultBlock = 512;
constexpr float kSilence = 1e-4f;          // -80 dBFS
// Ten times kSilence, a gap of 20 dB: a level between the two is too weak to pass as sound and too
// strong to pass as silence.
constexpr float kAudible = 1e-3f;          // -60 dBFS
// Runs out after 20 of the half-second windows in runUntilSilent.
constexpr double kMaxReleaseSeconds = 10.0;
// An absolute difference, not a relative one. Floats just below 1 lie about 6e-8 apart, so this
// forgives some 16 rounding steps but not a value stored with few digits.
constexpr double kValueTolerance = 1e-6;

// Decibels for messages; silence reads as -inf.
double dB(float linear) { return linear > 0.0f ? 20.0 * std::log10(linear) : -INFINITY; }

// Cuts a message after 1023 characters instead of overrunning the buffer. The argument list is
// used up by the call, so the caller may only end it afterwards.
std::string vformat(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

}  // namespace

void ValidatorContext::note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    notes.push_back(vformat(format, args));
    va_end(args);
}

// Records the failure and returns; it does not end the test. A test that cannot go on must return
// by itself, and the others carry on to collect further failures.
void ValidatorContext::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    failures.push_back(vformat(format, args));
    va_end(args);
}

namespace {

// Reports a failed load itself, so a caller just returns on false. Passing 0 for both rate and
// block asks for an instance that is loaded but not yet started.
bool loadInstance(ValidatorContext& ctx, PluginInstance& instance, float rate = kDefaultRate, int32_t block = kDefaultBlock) {
    std::string error;
    if (instance.load(ctx.pluginPath, rate, block, error)) return true;
    ctx.fail("cannot load the plug-in: %s", error.c_str());
    return false;
}

// Judges what instance.check has gathered since it was last replaced by a fresh OutputCheck, so
// one call can cover many blocks. With needWritten false, outputs the plug-in left untouched are
// accepted.
bool checkOutputs(ValidatorContext& ctx, PluginInstance& instance, const char* when, bool needWritten = true) {
    if (instance.check.ok(needWritten)) return true;
    ctx.fail("%s: %s", when, instance.check.describe().c_str());
    return false;
}

// Plays timed MIDI through an instance in blocks of its block size.
class Player {
public:
    // Keeps a reference, so the instance must outlive the player. The event array gets its full
    // size here because run() fills it by index and does not grow it.
    explicit Player(PluginInstance& instance) : instance_(instance), blockEvents_(CVst2Plugin::kMaxEvents) {
        queue_.reserve(1024);
    }

    // Seconds count from the current play position, not from the start: at 44100 Hz, at(0.25, ...)
    // lands 11025 frames after the last frame rendered.
    void at(double seconds, int status, int data1, int data2) {
        const uint64_t frame = position_ + static_cast<uint64_t>(std::llround(seconds * instance_.sampleRate()));
        Timed t{frame, midiEvent(0, status, data1, data2)};
        // Searches from the back for the insertion point, which keeps the queue sorted by frame as
        // run() needs. The search stops at an equal frame, so events for the same moment keep the
        // order in which they were queued.
        auto it = queue_.end();
        while (it != queue_.begin() && (it - 1)->frame > frame) --it;
        queue_.insert(it, t);
    }
    // Notes on channels 1 to 4, one key each.
    void chordOnAllParts(double seconds, bool on) {
        static const int keys[4] = {60, 64, 67, 72};
        // The channel is the low four bits of the status: for ch 2, on gives 0x92, key 67,
        // velocity 100, and off gives 0x82, key 67 with release velocity 64.
        for (int ch = 0; ch < 4; ++ch) at(seconds, (on ? 0x90 : 0x80) | ch, keys[ch], on ? 100 : 64);
    }
    // Renders a span; answers the peak of the span.
    float run(double seconds) {
        const uint64_t end = position_ + static_cast<uint64_t>(std::llround(seconds * instance_.sampleRate()));
        float peak = 0.0f;
        while (position_ < end) {
            // The last block of a span may be shorter than the rest. With blocks of 512 at 44100
            // Hz, run(0.05) covers 2205 frames: four full blocks, then one of 157.
            const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(instance_.blockSize(), end - position_));
            int count = 0;
            size_t used = 0;
            // Takes the events that fall before the end of this block. Those beyond kMaxEvents
            // stay queued and go out with the next block.
            while (used < queue_.size() && queue_[used].frame < position_ + frames && count < CVst2Plugin::kMaxEvents) {
                blockEvents_[count] = queue_[used].event;
                // The offset counts from the start of the block: frame 700 in a block starting at
                // 512 gives 188. An event held back by the limit now lies before position_, where
                // the unsigned subtraction would wrap round to a huge number, so it is sent at
                // offset 0.
                blockEvents_[count].deltaFrames =
                    queue_[used].frame > position_ ? static_cast<int32_t>(queue_[used].frame - position_) : 0;
                ++count;
                ++used;
            }
            // The events were copied into blockEvents_, so the queue can let go of them before the
            // plug-in is called.
            queue_.erase(queue_.begin(), queue_.begin() + used);
            instance_.process(frames, blockEvents_.data(), count);
            peak = std::max(peak, instance_.lastPeak());
            position_ += frames;
        }
        return peak;
    }
    // Renders until a half second stays below the silence level; answers the seconds it took,
    // or a negative number when the output never fell silent within the limit.
    double runUntilSilent(double limitSeconds, float& lastPeak) {
        double elapsed = 0.0;
        const double window = 0.5;
        lastPeak = 0.0f;
        // Checked before a window is rendered, not within it. The time returned includes the
        // silent window itself, so 0.5 is the smallest positive answer.
        while (elapsed < limitSeconds) {
            lastPeak = run(window);
            elapsed += window;
            if (lastPeak < kSilence) return elapsed;
        }
        // lastPeak still holds the peak of the final window, which testProcessing prints to show
        // how loud the remaining sound was.
        return -1.0;
    }

private:
    struct Timed {
        // Absolute, on the same scale as position_.
        uint64_t frame;
        VstMidiEvent event;
    };
    PluginInstance& instance_;
    std::vector<Timed> queue_;
    std::vector<VstMidiEvent> blockEvents_;
    // Frames rendered by this player since it was made. It counts frames rather than seconds, and
    // at() and run() ask the instance for its rate on each call, so a player stays usable when the
    // instance is configured to another rate, as in testSuspendResume.
    uint64_t position_ = 0;
};

// A text buffer whose bytes past the allowed length must stay untouched.
class TextProbe {
public:
    // Must come before each query that verify() is to judge: leftovers of an earlier, longer text
    // would otherwise look like an overrun.
    char* arm() {
        std::memset(buffer_, kFill, sizeof(buffer_));
        return buffer_;
    }
    // Empty when the plug-in stayed within `limit` bytes (terminator included).
    std::string verify(size_t limit) const {
        for (size_t i = limit; i < sizeof(buffer_); ++i) {
            // The cast matters where char is signed: 0xA5 would then read as a negative number and
            // differ from kFill in untouched bytes too.
            if (static_cast<unsigned char>(buffer_[i]) != kFill)
                return "wrote past the " + std::to_string(limit) + " bytes a host provides";
        }
        // The terminator has to lie within the limit as well: with a limit of 64, the longest text
        // that passes has 63 characters.
        if (!std::memchr(buffer_, 0, limit)) return "left the text unterminated within " + std::to_string(limit) + " bytes";
        return "";
    }
    // Points into the probe, so it is valid only as long as the probe lives, and it is sure to be
    // terminated only once verify() has found no problem.
    const char* text() const { return buffer_; }

private:
    // Not zero, so that the filler cannot pass for a terminator.
    static constexpr unsigned char kFill = 0xA5;
    // Much larger than the parameter limit, so that an overrun lands in guard bytes instead of on
    // the stack: a limit of 64 leaves 960 of them.
    char buffer_[1024];
};

constexpr size_t kParamTextLimit = 64;

// Dispatches a text query and verifies the plug-in kept to the limit; answers the text.
std::string queryText(ValidatorContext& ctx, AEffect* e, int32_t opcode, int32_t index, size_t limit, const char* what,
                      intptr_t* answer = nullptr) {
    TextProbe probe;
    char* buffer = probe.arm();
    // A plug-in that ignores the query leaves the buffer alone. With this byte it then reads as an
    // empty text, not as unterminated filler.
    buffer[0] = 0;
    const intptr_t result = e->dispatcher(e, opcode, index, 0, buffer, 0.0f);
    // Handed back apart from the text, so that a caller can tell a query that was not answered
    // from one answered with an empty text.
    if (answer) *answer = result;
    const std::string problem = probe.verify(limit);
    if (!problem.empty()) {
        ctx.fail("%s %d: the plug-in %s", what, index, problem.c_str());
        // A text that broke the limit is not passed on, since it may have no terminator; the
        // caller sees an empty one.
        return "";
    }
    return probe.text();
}

// Reads what the plug-in reports, which can differ from what was set if it rounds or steps its
// values. That makes the result a fair reference for a later restore.
std::vector<float> readParameters(AEffect* e) {
    std::vector<float> values(e->numParams);
    for (int32_t i = 0; i < e->numParams; ++i) values[i] = e->getParameter(e, i);
    return values;
}

// Draws in index order from the caller's generator, so a second call goes on in the sequence and
// gives other values.
void randomiseParameters(AEffect* e, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int32_t i = 0; i < e->numParams; ++i) e->setParameter(e, i, value(rng));
}

// Names the first few parameters whose values differ.
std::string compareValues(const std::vector<float>& expected, const std::vector<float>& actual) {
    std::string text;
    int differing = 0;
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        // Written so that a NaN on either side counts as a difference: its comparison is false and
        // the loop does not skip it.
        if (std::fabs(double(expected[i]) - actual[i]) <= kValueTolerance) continue;
        // Counts on past five but stops naming. Seven differing parameters give five entries and
        // then "; 2 more"; an empty result means the values agree.
        if (++differing <= 5) {
            char item[96];
            std::snprintf(item, sizeof(item), "%sparameter %zu is %g, expected %g", text.empty() ? "" : "; ", i,
                          double(actual[i]), double(expected[i]));
            text += item;
        }
    }
    if (differing > 5) text += "; " + std::to_string(differing - 5) + " more";
    return text;
}

// A plug-in without inputs can only be made to sound by notes, even if it does not call itself an
// instrument. Where this is false, the tests feed a signal to the inputs.
bool wantsNotes(PluginInstance& instance) {
    return instance.plugin().isSynth() || instance.numInputs() == 0;
}

// ---- the tests ---------------------------------------------------------------------------

void testOpenClose(ValidatorContext& ctx) {
    // Each round's instance is destroyed before the next is loaded, so state left behind by a
    // close shows up in the following open.
    for (int round = 0; round < 3; ++round) {
        PluginInstance instance;
        if (!loadInstance(ctx, instance)) return;
        Player player(instance);
        player.chordOnAllParts(0.0, true);
        player.run(0.05);
        checkOutputs(ctx, instance, "processing after open");
    }
    {
        // Loaded, never started: closing must be safe.
        PluginInstance instance;
        if (!loadInstance(ctx, instance, 0.0f, 0)) return;
    }
    // Two instances side by side, closed in the order they were opened.
    PluginInstance first, second;
    if (!loadInstance(ctx, first) || !loadInstance(ctx, second)) return;
    Player a(first), b(second);
    a.chordOnAllParts(0.0, true);
    b.chordOnAllParts(0.0, true);
    // The two take turns in spans of 441 frames, less than one block each, so data they wrongly
    // share would be overwritten while both are sounding.
    for (int i = 0; i < 10; ++i) {
        a.run(0.01);
        b.run(0.01);
    }
    checkOutputs(ctx, first, "first of two instances");
    checkOutputs(ctx, second, "second of two instances");
    // The second instance is still holding its chord here. If closing the first released something
    // common to both, the next span would show it.
    first.unload();
    b.run(0.05);
    checkOutputs(ctx, second, "an instance after another one closed");
}

void testInfo(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    const std::string name = queryText(ctx, e, effGetEffectName, 0, kVstMaxEffectNameLen, "effect name");
    const std::string vendor = queryText(ctx, e, effGetVendorString, 0, kVstMaxVendorStrLen, "vendor string");
    const std::string product = queryText(ctx, e, effGetProductString, 0, kVstMaxProductStrLen, "product string");
    if (name.empty()) ctx.fail("the effect name is empty");
    if (vendor.empty()) ctx.fail("the vendor string is empty");
    ctx.note("%s by %s (product \"%s\", version %d, unique ID 0x%08X)", name.c_str(), vendor.c_str(), product.c_str(),
             static_cast<int>(e->dispatcher(e, effGetVendorVersion, 0, 0, nullptr, 0.0f)), static_cast<unsigned>(e->uniqueID));
    if (e->uniqueID == 0) ctx.fail("the unique ID is 0 (hosts tell plug-ins and their saved states apart by it)");
    const intptr_t vstVersion = e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f);
    // 2400 stands for VST 2.4. Another answer is worth knowing but breaks nothing, so it is a note
    // and not a failure.
    if (vstVersion != 2400) ctx.note("effGetVstVersion answers %ld", static_cast<long>(vstVersion));
    const intptr_t category = e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0.0f);
    if (instance.plugin().isSynth() && category != kPlugCategSynth)
        ctx.fail("an instrument (effFlagsIsSynth) whose category is %ld, not synth", static_cast<long>(category));
    if (instance.plugin().isSynth() && !instance.plugin().wantsMidi())
        ctx.fail("an instrument that neither answers canDo \"receiveVstMidiEvent\" nor asks for MIDI");
    if (!(e->flags & effFlagsCanReplacing)) ctx.fail("effFlagsCanReplacing is not set");
    ctx.note("%d inputs, %d outputs, %d parameters, %d programs, flags 0x%X", e->numInputs, e->numOutputs, e->numParams,
             e->numPrograms, static_cast<unsigned>(e->flags));
    for (int32_t pin = 0; pin < e->numOutputs; ++pin) {
        VstPinProperties p;
        std::memset(&p, 0xA5, sizeof(p));
        // Cleared after the filler so that a plug-in which answers without writing a label passes
        // with an empty one. The check below fails only when the label is filled to its last byte.
        std::memset(p.label, 0, sizeof(p.label));
        p.flags = 0;
        // A zero answer means the plug-in does not describe this pin, which is allowed; the struct
        // then holds nothing to check.
        if (e->dispatcher(e, effGetOutputProperties, pin, 0, &p, 0.0f) == 0) continue;
        if (!std::memchr(p.label, 0, sizeof(p.label))) ctx.fail("output pin %d: the label is not terminated", pin);
    }
    // Queries with no answer must be harmless.
    for (const char* question : {"receiveVstMidiEvent", "sendVstMidiEvent", "receiveVstTimeInfo", "offline", "bypass",
                                 "zarvo-validate-unknown-capability"}) {
        // The dispatcher takes a writable pointer, so the question goes in as a copy and not as a
        // string constant.
        char text[64];
        std::snprintf(text, sizeof(text), "%s", question);
        e->dispatcher(e, effCanDo, 0, 0, text, 0.0f);
    }
    e->dispatcher(e, effGetTailSize, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effIdle, 0, 0, nullptr, 0.0f);
}

void testSuspendResume(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const int32_t blocks[] = {512, 64, 1024};
    Player player(instance);
    for (int cycle = 0; cycle < 12; ++cycle) {
        instance.plugin().suspend();
        instance.plugin().dispatch(effMainsChanged, 0, 0);  // a second suspend is harmless
        // Happens in cycles 3, 7 and 11, which pick entries 0, 1 and 2: 44100 Hz with 512 frames,
        // 48000 with 64, then 96000 with 1024. It sits between suspend and resume because rate and
        // block size may only change while the plug-in is suspended.
        if (cycle % 4 == 3) instance.configure(rates[cycle % 3], blocks[cycle % 3]);
        instance.plugin().resume();
        player.chordOnAllParts(0.0, true);
        player.run(0.02);
        player.chordOnAllParts(0.0, false);
        // Just 10 ms pass between the note-offs and the next suspend, so a plug-in with a longer
        // release is suspended while voices still sound.
        player.run(0.01);
    }
    checkOutputs(ctx, instance, "processing between suspend and resume");
}

void testProcessBeforeResume(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance, 0.0f, 0)) return;
    // Gives the plug-in its block size and rate, so that the calls below differ from normal
    // processing only in the missing resume.
    instance.plugin().prepare(kDefaultBlock, kDefaultRate);
    for (int i = 0; i < 4; ++i) instance.processUnchecked(kDefaultBlock);
    // Out of contract, so the outputs may stay unwritten; they must not hold garbage.
    checkOutputs(ctx, instance, "processing before resume", false);
    if (instance.check.notWritten) ctx.note("before resume the plug-in leaves its outputs unwritten");
    // Starts a clean record. Unwritten outputs were tolerated above, but would fail the strict
    // check at the end.
    instance.check = OutputCheck();
    instance.configure(kDefaultRate, kDefaultBlock);
    Player player(instance);
    player.chordOnAllParts(0.0, true);
    player.run(0.1);
    checkOutputs(ctx, instance, "processing after the late resume");
}

void testProcessing(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    // 1 makes each frame its own call, and 17 is one more than 16, so code that works in groups of
    // samples has a remainder to deal with.
    const int32_t blocks[] = {1, 16, 17, 64, 512, 1024, 4096};
    const bool notes = wantsNotes(instance);
    for (float rate : rates) {
        for (int32_t block : blocks) {
            instance.configure(rate, block);
            // Without a fresh record, a finding from one combination would be reported again under
            // the name of each later one.
            instance.check = OutputCheck();
            instance.setInputLevel(notes ? 0.0f : 0.25f);
            Player player(instance);
            player.chordOnAllParts(0.0, true);
            player.chordOnAllParts(0.25, false);
            // The note-offs are queued at the very frame where this span ends, so they go out with
            // the first block of runUntilSilent. At 44100 Hz that is frame 11025, and the chord
            // sounds for the whole span.
            player.run(0.25);
            // The input falls silent together with the note-offs, so that what follows is the
            // effect's own tail.
            if (!notes) instance.setInputLevel(0.0f);
            float peak = 0.0f;
            const double silentAfter = player.runUntilSilent(kMaxReleaseSeconds, peak);
            char when[96];
            std::snprintf(when, sizeof(when), "%.0f Hz, block %d", rate, block);
            checkOutputs(ctx, instance, when);
            if (silentAfter < 0.0)
                ctx.fail("%s: still sounding %.0f s after the release (peak %.1f dBFS)", when, kMaxReleaseSeconds,
                         dB(peak));
        }
    }
}

void testSound(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    Player player(instance);
    float peak = 0.0f;
    if (wantsNotes(instance)) {
        player.at(0.0, 0x90, 60, 110);
        peak = player.run(0.5);
        // The peak is taken over the whole half second, so a slow attack or a fast decay still
        // counts as sound.
        if (peak < kAudible) ctx.fail("a note on MIDI channel 1 gives no sound (peak %.1f dBFS)", dB(peak));
    } else {
        instance.setInputLevel(0.5f);
        peak = player.run(0.5);
        if (peak < kAudible) ctx.fail("a sine at every input gives no output (peak %.1f dBFS)", dB(peak));
    }
    checkOutputs(ctx, instance, "sound");
    // Left out after a failure, whose message may already give the peak.
    if (!ctx.failed()) ctx.note("peak %.1f dBFS", dB(peak));
}

void testAutomation(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    std::mt19937 rng(ctx.seed);
    instance.configure(kDefaultRate, 16);
    instance.setInputLevel(wantsNotes(instance) ? 0.0f : 0.25f);
    Player player(instance);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    // Two seconds in blocks of 16 frames: 88200 / 16 = 5512.5, cut to 5512.
    const int subBlocks = static_cast<int>(2.0 * kDefaultRate / 16);
    for (int i = 0; i < subBlocks; ++i) {
        // The chord repeats every 700 blocks, about 254 ms, and is released after 500 of them,
        // about 181 ms, so changes meet attacks, held notes and releases.
        if (i % 700 == 0) player.chordOnAllParts(0.0, true);
        if (i % 700 == 500) player.chordOnAllParts(0.0, false);
        if (e->numParams > 0) {
            std::uniform_int_distribution<int32_t> which(0, e->numParams - 1);
            for (int k = 0; k < 4; ++k) e->setParameter(e, which(rng), value(rng));
        }
        // Rounds back to exactly 16 frames, so each turn is one process call with its parameter
        // changes just before it.
        player.run(16.0 / kDefaultRate);
    }
    checkOutputs(ctx, instance, "processing 16-sample blocks with parameter changes");
}

void testPrograms(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    if (e->numPrograms <= 0) {
        ctx.note("the plug-in has no programs");
        return;
    }
    int indexedAnswers = 0;
    for (int32_t p = 0; p < e->numPrograms; ++p) {
        intptr_t answer = 0;
        queryText(ctx, e, effGetProgramNameIndexed, p, kVstMaxProgNameLen, "program name (indexed)", &answer);
        // Adds 1 for an answered query. The opcode is optional, so a total of 0 leads to a note
        // and turns off the comparison of names further down.
        indexedAnswers += answer != 0;
    }
    if (indexedAnswers == 0) ctx.note("effGetProgramNameIndexed is not answered; names come through effGetProgramName");
    Player player(instance);
    for (int32_t p = 0; p < e->numPrograms; ++p) {
        e->dispatcher(e, effBeginSetProgram, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effSetProgram, 0, p, nullptr, 0.0f);
        e->dispatcher(e, effEndSetProgram, 0, 0, nullptr, 0.0f);
        const intptr_t current = e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f);
        if (current != p) {
            ctx.fail("after effSetProgram %d the plug-in reports program %ld", p, static_cast<long>(current));
            // A plug-in that does not follow the change would fail in the same way for the
            // remaining programs.
            break;
        }
        // effGetProgramName answers for the current program; the index passed here serves the
        // failure message.
        const std::string name = queryText(ctx, e, effGetProgramName, p, kVstMaxProgNameLen, "program name of program");
        if (indexedAnswers) {
            intptr_t answer = 0;
            const std::string indexed = queryText(ctx, e, effGetProgramNameIndexed, p, kVstMaxProgNameLen, "program name (indexed)", &answer);
            if (answer && indexed != name)
                ctx.fail("program %d is \"%s\" by index but \"%s\" when current", p, indexed.c_str(), name.c_str());
        }
        // Playing a chord after each change makes the next change arrive while voices may still be
        // in release.
        player.chordOnAllParts(0.0, true);
        player.run(0.005);
        player.chordOnAllParts(0.0, false);
        player.run(0.005);
        // Keeps a plug-in with many programs and one repeated fault from flooding the report.
        if (ctx.failures.size() > 10) break;
    }
    checkOutputs(ctx, instance, "processing after program changes");
}

void testParameters(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    std::mt19937 rng(ctx.seed);
    std::uniform_real_distribution<float> random(0.0f, 1.0f);
    // Gives up once ten failures have gathered, for the same reason.
    for (int32_t i = 0; i < e->numParams && ctx.failures.size() < 10; ++i) {
        queryText(ctx, e, effGetParamName, i, kParamTextLimit, "parameter name of");
        queryText(ctx, e, effGetParamLabel, i, kParamTextLimit, "parameter label of");
        e->dispatcher(e, effCanBeAutomated, i, 0, nullptr, 0.0f);
        VstParameterProperties properties;
        std::memset(&properties, 0, sizeof(properties));
        e->dispatcher(e, effGetParameterProperties, i, 0, &properties, 0.0f);
        // Both ends of the range, two random values, and 0.5 last, so that a parameter which
        // passes is left in the middle for the chord played afterwards.
        for (float v : {0.0f, 1.0f, random(rng), random(rng), 0.5f}) {
            e->setParameter(e, i, v);
            const float back = e->getParameter(e, i);
            // Does not ask for the value that was set, since a switch or stepped parameter may
            // snap to another. The test for finite numbers is needed because NaN compares false
            // with both bounds.
            if (!std::isfinite(back) || back < 0.0f || back > 1.0f) {
                ctx.fail("parameter %d set to %g reads back %g (outside 0..1)", i, double(v), double(back));
                break;
            }
            queryText(ctx, e, effGetParamDisplay, i, kParamTextLimit, "display text of parameter");
        }
    }
    Player player(instance);
    player.chordOnAllParts(0.0, true);
    player.run(0.1);
    checkOutputs(ctx, instance, "processing after parameter changes");
}

void testBounds(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    // Indices one past the end, and negative ones, must change nothing and do no harm.
    for (int32_t index : {e->numParams, -1}) {
        // The answers are not looked at. What counts is that the calls return, that the current
        // program stays put and that the chord at the end still renders cleanly.
        e->getParameter(e, index);
        e->setParameter(e, index, 0.5f);
        TextProbe probe;
        e->dispatcher(e, effGetParamName, index, 0, probe.arm(), 0.0f);
        e->dispatcher(e, effGetParamDisplay, index, 0, probe.arm(), 0.0f);
        e->dispatcher(e, effGetParamLabel, index, 0, probe.arm(), 0.0f);
        e->dispatcher(e, effCanBeAutomated, index, 0, nullptr, 0.0f);
    }
    if (e->numPrograms > 0) {
        // Selects a known program first, so that the number read back below can be compared with
        // 0.
        e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
        for (int32_t program : {e->numPrograms, -1}) {
            e->dispatcher(e, effSetProgram, 0, program, nullptr, 0.0f);
            TextProbe probe;
            e->dispatcher(e, effGetProgramNameIndexed, program, 0, probe.arm(), 0.0f);
        }
        const intptr_t after = e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f);
        // Clamping is a failure too: a plug-in with 128 programs that turns request 128 into 127
        // would report 127 here.
        if (after != 0) ctx.fail("an out-of-range effSetProgram changed the current program to %ld", static_cast<long>(after));
    }
    for (int32_t pin : {e->numOutputs, -1}) {
        VstPinProperties p;
        std::memset(&p, 0, sizeof(p));
        e->dispatcher(e, effGetOutputProperties, pin, 0, &p, 0.0f);
        e->dispatcher(e, effGetInputProperties, pin, 0, &p, 0.0f);
    }
    Player player(instance);
    player.chordOnAllParts(0.0, true);
    player.run(0.05);
    checkOutputs(ctx, instance, "processing after out-of-range requests");
}

void testParameterText(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    if (e->numParams == 0) {
        ctx.note("the plug-in has no parameters");
        return;
    }
    std::mt19937 rng(ctx.seed);
    std::uniform_real_distribution<float> random(0.0f, 1.0f);
    int accepted = 0, refused = 0, mismatched = 0;
    for (int32_t i = 0; i < e->numParams; ++i) {
        e->setParameter(e, i, random(rng));
        // Read back because the plug-in may have snapped the value; the text below describes this
        // one, not the random number.
        const float wanted = e->getParameter(e, i);
        const std::string text = queryText(ctx, e, effGetParamDisplay, i, kParamTextLimit, "display text of parameter");
        // Moves at least 0.5 away, for example from 0.3 to 1.0. Otherwise a plug-in that accepts
        // the text but does nothing with it would seem to pass.
        e->setParameter(e, i, wanted < 0.5f ? 1.0f : 0.0f);
        // The text at the far end is kept to tell whether the display text identifies a value at
        // all.
        const std::string before = queryText(ctx, e, effGetParamDisplay, i, kParamTextLimit, "display text of parameter");
        char entry[256];
        std::snprintf(entry, sizeof(entry), "%s", text.c_str());
        if (e->dispatcher(e, effString2Parameter, i, 0, entry, 0.0f) == 0) {
            ++refused;
            continue;
        }
        ++accepted;
        const std::string after = queryText(ctx, e, effGetParamDisplay, i, kParamTextLimit, "display text of parameter");
        const float value = e->getParameter(e, i);
        // Fails only when three things hold. The text must differ: 0.3042 shown as "0.30" may come
        // back as 0.3000 and still read the same. The value must be off by more than 0.01, which
        // forgives rounding in the display. And the far end must have shown another text, since a
        // text shared by distant values cannot say which one is meant.
        if (after != text && std::fabs(value - wanted) > 0.01f && before != text) {
            if (++mismatched <= 5)
                ctx.fail("parameter %d: typing its own display text \"%s\" gives \"%s\"", i, text.c_str(), after.c_str());
        }
    }
    // When nothing was accepted one message says so; the count of refusals is given only when some
    // parameters took their text.
    if (accepted == 0) ctx.fail("typed entry (effString2Parameter) is refused for every parameter");
    else if (refused) ctx.fail("typed entry is refused for %d of %d parameters", refused, e->numParams);
    if (mismatched > 5) ctx.fail("%d more parameters do not take their own display text", mismatched - 5);
    ctx.note("%d of %d parameters take typed values", accepted, e->numParams);
}

void testParameterThreads(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    std::atomic<bool> stop{false};
    // This thread alone renders and owns its Player. It works on locals of the test by reference,
    // so the test must not return before it is joined.
    std::thread audio([&] {
        Player player(instance);
        int n = 0;
        instance.setInputLevel(wantsNotes(instance) ? 0.0f : 0.25f);
        while (!stop.load()) {
            // 40 blocks of 512 frames last about 464 ms; the chord is held for the first 30 of
            // them.
            if (n % 40 == 0) player.chordOnAllParts(0.0, true);
            if (n % 40 == 30) player.chordOnAllParts(0.0, false);
            player.run(double(kDefaultBlock) / kDefaultRate);
            ++n;
        }
    });
    std::thread automation([&] {
        std::mt19937 rng(ctx.seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        while (!stop.load()) {
            // Without parameters the range would be 0 to -1, which the distribution does not
            // allow.
            if (e->numParams == 0) break;
            std::uniform_int_distribution<int32_t> which(0, e->numParams - 1);
            e->setParameter(e, which(rng), value(rng));
        }
    });
    // The user-interface thread reads values and texts meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    char text[1024];
    for (int32_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
        if (e->numParams == 0) break;
        const int32_t index = i % e->numParams;
        e->getParameter(e, index);
        e->dispatcher(e, effGetParamDisplay, index, 0, text, 0.0f);
    }
    // With nothing to read the loop above ends at once; waiting here still gives the audio thread
    // its full 1.5 seconds.
    if (e->numParams == 0) std::this_thread::sleep_until(end);
    stop = true;
    automation.join();
    // Both threads must have ended before the outputs are judged, because the audio thread's
    // rendering feeds the record that checkOutputs reads.
    audio.join();
    checkOutputs(ctx, instance, "processing while another thread changes parameters");
}

// The plug-in keeps ownership of the memory it points to and may reuse it at the next call, so the
// bytes are copied at once. No pointer or no bytes gives false and an empty vector.
bool getChunk(AEffect* e, int32_t which, std::vector<uint8_t>& bytes) {
    void* data = nullptr;
    const intptr_t size = e->dispatcher(e, effGetChunk, which, 0, &data, 0.0f);
    bytes.clear();
    if (!data || size <= 0) return false;
    bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    return true;
}

// The plug-in's answer is not used; callers judge a restore by reading the parameters or the chunk
// again.
void setChunk(AEffect* e, int32_t which, std::vector<uint8_t> bytes) {
    // The plug-in gets its own copy: hosts hand over memory that the plug-in does not own.
    e->dispatcher(e, effSetChunk, which, static_cast<intptr_t>(bytes.size()), bytes.data(), 0.0f);
}

void chunkRoundTrip(ValidatorContext& ctx, AEffect* e, int32_t which, std::mt19937& rng) {
    // 0 asks for the whole bank and 1 for the current program, as effGetChunk and effSetChunk
    // define it.
    const char* what = which == 0 ? "bank chunk" : "program chunk";
    randomiseParameters(e, rng);
    const std::vector<float> saved = readParameters(e);
    std::vector<uint8_t> first, second;
    if (!getChunk(e, which, first)) {
        ctx.fail("%s: the plug-in declares program chunks but effGetChunk gives no data", what);
        return;
    }
    // New values before the restore, so that a plug-in which ignores effSetChunk is caught by the
    // comparison.
    randomiseParameters(e, rng);
    setChunk(e, which, first);
    const std::string differences = compareValues(saved, readParameters(e));
    if (!differences.empty()) ctx.fail("%s: after restoring it %s", what, differences.c_str());
    if (!getChunk(e, which, second)) {
        ctx.fail("%s: effGetChunk gives no data after a restore", what);
        return;
    }
    // Compares byte by byte, so equal parameter values are not enough: a chunk holding a counter
    // or uninitialised padding fails here although the sound would be the same.
    if (first != second)
        ctx.fail("%s: a second effGetChunk after the restore differs (%zu bytes, then %zu)", what, first.size(), second.size());
    ctx.note("%s: %zu bytes", what, first.size());
}

void testChunk(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    std::mt19937 rng(ctx.seed);
    if (!(e->flags & effFlagsProgramChunks)) {
        ctx.note("no chunks (effFlagsProgramChunks unset): state checked through the parameter values");
        randomiseParameters(e, rng);
        const std::vector<float> saved = readParameters(e);
        randomiseParameters(e, rng);
        // Done in index order, as a host would. If setting one parameter moves an earlier one, the
        // comparison below shows it.
        for (int32_t i = 0; i < e->numParams; ++i) e->setParameter(e, i, saved[i]);
        const std::string differences = compareValues(saved, readParameters(e));
        if (!differences.empty()) ctx.fail("restoring the parameter values: %s", differences.c_str());
        return;
    }
    chunkRoundTrip(ctx, e, 0, rng);
    chunkRoundTrip(ctx, e, 1, rng);
    Player player(instance);
    player.chordOnAllParts(0.0, true);
    player.run(0.1);
    checkOutputs(ctx, instance, "processing after chunk restores");
}

void testChunkProgramChange(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    if (e->numPrograms < 2) {
        ctx.note("fewer than two programs: no program change to check");
        return;
    }
    std::mt19937 rng(ctx.seed);
    const bool chunks = (e->flags & effFlagsProgramChunks) != 0;
    e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
    randomiseParameters(e, rng);
    const std::vector<float> programOne = readParameters(e);
    // Program 0 gets other values than program 1, so a change that switches the number but keeps
    // the old values cannot pass.
    e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
    randomiseParameters(e, rng);
    if (chunks) {
        std::vector<uint8_t> bank;
        if (!getChunk(e, 0, bank)) {
            ctx.fail("the plug-in declares program chunks but effGetChunk gives no bank");
            return;
        }
        // Spoil program 1, then bring the saved bank back.
        e->dispatcher(e, effSetProgram, 0, 1, nullptr, 0.0f);
        randomiseParameters(e, rng);
        // Program 0 has to be current again, as it was when the bank was saved; otherwise the MIDI
        // program change below would have nothing to switch.
        e->dispatcher(e, effSetProgram, 0, 0, nullptr, 0.0f);
        setChunk(e, 0, bank);
    } else {
        ctx.note("no chunks: checks that a MIDI program change keeps an edited program");
    }
    Player player(instance);
    // MIDI counts programs from 0, so data byte 1 selects index 1, called program 2 in the
    // messages.
    player.at(0.0, 0xC0, 1, 0);
    // The event reaches the plug-in with the first block of this span, so the current program can
    // only be asked for afterwards.
    player.run(0.05);
    const intptr_t current = e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f);
    if (current != 1) {
        ctx.fail("a MIDI program change to program 2 on channel 1 left program %ld current", static_cast<long>(current) + 1);
        // Program 1 is not current, so comparing its values would just add misleading differences.
        return;
    }
    const std::string differences = compareValues(programOne, readParameters(e));
    if (!differences.empty())
        ctx.fail("after %sa MIDI program change, program 2 lost its values: %s", chunks ? "a bank restore and " : "",
                 differences.c_str());
    checkOutputs(ctx, instance, "processing the program change");
}

void testEditor(ValidatorContext& ctx) {
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    AEffect* e = instance.effect();
    if (!(e->flags & effFlagsHasEditor)) {
        ctx.note("the plug-in has no editor");
        return;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        // Fails instead of passing quietly, since no part of the editor could be tried.
        ctx.fail("no X display to open the editor on (set DISPLAY, or skip this test with --skip editor)");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Player player(instance);
        for (int n = 0; !stop.load(); ++n) {
            if (n % 40 == 0) player.chordOnAllParts(0.0, true);
            if (n % 40 == 30) player.chordOnAllParts(0.0, false);
            player.run(double(kDefaultBlock) / kDefaultRate);
        }
    });
    // A failure ends the loop through its condition and not by a return, because the audio thread
    // still has to be stopped and joined below.
    for (int round = 0; round < 2 && !ctx.failed(); ++round) {
        ERect* rect = nullptr;
        // Asks for the size before opening, as hosts do. The answer is not used, since some
        // plug-ins know their size only once the editor is open.
        e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f);
        const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display, parent);
        // Sends the buffered requests to the X server now. The plug-in may use a connection of its
        // own, over which the window would not exist yet.
        XFlush(display);
        // On X11 the parent is a window ID and not a pointer; it travels in the pointer argument.
        if (e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(parent), 0.0f) == 0) {
            ctx.fail("effEditOpen failed although the plug-in has an editor");
        } else {
            rect = nullptr;
            if (e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f) == 0 || !rect) {
                ctx.fail("effEditGetRect gives no rectangle while the editor is open");
            } else {
                const int width = rect->right - rect->left, height = rect->bottom - rect->top;
                if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
                    ctx.fail("the editor's rectangle is %d x %d", width, height);
                else if (round == 0)
                    ctx.note("editor %d x %d", width, height);
            }
            // About 0.3 seconds of idling at 10 ms steps, the time the editor gets to draw while
            // audio runs.
            for (int i = 0; i < 30; ++i) {
                e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
                // Empties this connection's event queue, so that events for the parent window do
                // not pile up.
                while (XPending(display)) {
                    XEvent event;
                    XNextEvent(display, &event);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Only after a successful open, and before the parent goes: destroying the parent
            // would take the editor's window with it.
            e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        }
        XDestroyWindow(display, parent);
        // Waits until the server has destroyed the window, so the next round starts from a clean
        // state.
        XSync(display, False);
    }
    stop = true;
    audio.join();
    XCloseDisplay(display);
    checkOutputs(ctx, instance, "processing while the editor opens and closes");
}

void testRealtime(ValidatorContext& ctx) {
    // Relies on the order of the enum: the kinds below kTryLock are the ones that count as faults.
    // A kind that cannot be watched would stay at zero and look like a pass, so it fails the test
    // up front.
    for (int kind = 0; kind < RealtimeGuard::kTryLock; ++kind) {
        std::string why;
        if (!RealtimeGuard::canWatch(static_cast<RealtimeGuard::Kind>(kind), why)) {
            ctx.fail("this build of the validator cannot watch %s: %s", kind == RealtimeGuard::kLock ? "locks" : "system calls", why.c_str());
            return;
        }
    }
    PluginInstance instance;
    if (!loadInstance(ctx, instance)) return;
    // As a real-time host answers when asked: these blocks come faster than they play, which a
    // plug-in may rightly wait out where the host renders offline or does not say.
    instance.host().setProcessLevel(kVstProcessLevelRealtime);
    AEffect* e = instance.effect();
    std::mt19937 rng(ctx.seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    instance.setInputLevel(wantsNotes(instance) ? 0.0f : 0.25f);
    Player player(instance);
    // Warm up: the first blocks after resume belong to the test as well.
    RealtimeGuard::reset();
    const double block = double(kDefaultBlock) / kDefaultRate;
    // 240 blocks of 512 frames, about 2.8 seconds of sound. The loop opens no RealtimeGuard::Scope
    // itself, so Player's queueing and the setParameter calls made here are not counted.
    for (int n = 0; n < 240; ++n) {
        if (n % 8 == 0) {
            // The four notes start 1 ms apart, at offsets 0, 44, 88 and 132, so the plug-in has to
            // split the block. Keys stay within 48 to 83: for n = 16 and ch = 1, (10 + 7) % 36
            // gives 17, hence key 65.
            for (int ch = 0; ch < 4; ++ch) player.at(0.001 * ch, 0x90 | ch, 48 + (n / 8 * 5 + ch * 7) % 36, 100);
        }
        if (n % 8 == 6) {
            // Controller 123 is All Notes Off, so the notes end without a note-off for each key.
            for (int ch = 0; ch < 4; ++ch) player.at(0.0, 0xB0 | ch, 123, 0);
        }
        // Once, halfway through: loading a program is a likely place for an allocation.
        if (n == 120 && e->numPrograms > 1) player.at(0.0, 0xC0, 1, 0);
        // Pitch bend with 80 as the high seven bits: 80 * 128 = 10240, a little above the centre
        // of 8192. The next line moves the modulation wheel.
        if (n % 16 == 4) player.at(0.0, 0xE0, 0, 80);
        if (n % 16 == 5) player.at(0.0, 0xB0, 1, 90);
        if (e->numParams > 0) {
            std::uniform_int_distribution<int32_t> which(0, e->numParams - 1);
            e->setParameter(e, which(rng), value(rng));
        }
        player.run(block);
    }
    const RealtimeGuard::Counts counts = RealtimeGuard::read();
    // In the order of the enum, since the loop below uses the kind as index.
    const char* kinds[] = {"memory allocations or releases", "lock calls", "system calls"};
    if (counts.calls[RealtimeGuard::kTryLock])
        ctx.note("%llu non-blocking try-locks inside the render calls (allowed; first: %s)",
                 static_cast<unsigned long long>(counts.calls[RealtimeGuard::kTryLock]),
                 counts.first[RealtimeGuard::kTryLock].c_str());
    // One failure for each kind, however many calls there were; the first caller is named as the
    // place to start looking.
    for (int k = 0; k < RealtimeGuard::kTryLock; ++k) {
        if (counts.calls[k])
            ctx.fail("%llu %s inside processReplacing/processEvents (first: %s)",
                     static_cast<unsigned long long>(counts.calls[k]), kinds[k], counts.first[k].c_str());
    }
    checkOutputs(ctx, instance, "real-time processing");
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. The test
// functions are local to this file and can be reached only through this table, so a new test must
// be entered here. The short names serve on the command line, as in --skip editor, and should stay
// stable.
const std::vector<ValidatorTest>& validatorTests() {
    static const std::vector<ValidatorTest> tests = {
        {"open-close", "opens and closes instances, alone and side by side", testOpenClose},
        {"info", "names, identity, category, pins and capability queries", testInfo},
        {"suspend-resume", "suspend and resume cycles with rate and block-size changes", testSuspendResume},
        {"process-before-resume", "processReplacing after open but before resume", testProcessBeforeResume},
        {"processing", "notes on channels 1-4 at 44.1/48/96 kHz and blocks of 1 to 4096: clean numbers, silence after release", testProcessing},
        {"sound", "a note on channel 1 (or a signal at the inputs) gives sound", testSound},
        {"automation", "16-sample blocks with random parameter changes", testAutomation},
        {"programs", "every program's name and a change to every program", testPrograms},
        {"params", "names, labels, display texts and random values of every parameter", testParameters},
        {"bounds", "out-of-range parameter, program and pin numbers are ignored", testBounds},
        {"param-text", "typed values (effString2Parameter) from each parameter's own display text", testParameterText},
        {"param-threads", "parameter changes from another thread while processing", testParameterThreads},
        {"chunk", "state through the bank and program chunks: restore gives equal values and identical chunks", testChunk},
        {"chunk-program-change", "a bank restored from its chunk holds through a MIDI program change", testChunkProgramChange},
        {"editor", "the editor opens, idles and closes twice while processing", testEditor},
        {"realtime", "no allocation, lock or system call inside processReplacing and processEvents", testRealtime},
    };
    return tests;
}
