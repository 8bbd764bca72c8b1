// Variants (compile definitions): TP_MAIN_ONLY exports only "main"; TP_NO_ENTRY exports no
// entry; TP_NULL_ENTRY, TP_BAD_MAGIC, TP_ZERO_OUTPUTS and TP_THROWS are broken plug-ins;
// TP_CRASH_PROCESS crashes in its first render. Faults a validator must find: TP_ALLOCATES
// allocates in its render, TP_LOCKS takes a lock in processEvents, TP_SYSCALL writes to a file
// in its render, TP_CHUNK_IGNORED accepts a chunk without applying it, TP_CHUNK_UNSTABLE gives
// different bytes for every chunk request, TP_RACE_NAN writes NaN after a parameter change from
// a thread other than the one that renders (it assumes, wrongly, that the host never does that), TP_NO_RELEASE keeps sounding after note-off, TP_LOGS logs from its
// render as code built with _FORTIFY_SOURCE does, TP_WAITS waits on a semaphore with a timeout.
// Faults a host must survive: TP_HANGS never returns from its first render and blocks SIGALRM
// first; TP_READS_INPUTS has no inputs yet reads the first input array, as some plug-ins do.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "TestPlugin.h"

// C linkage keeps the names unmangled and default visibility keeps them exported, so a lookup by
// name finds them even in a build that hides symbols.
#define TP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Counts and flags are copied into an effect when it is made, so changes to them reach later
// effects only. Pin mode, editor size and the callback switches are read at each call and take
// effect at once.
TestPluginConfig g_config;
// Shared by every instance in this library, so counts add up across them. Nothing in this file
// clears it.
TestPluginLog g_log;
std::atomic<audioMasterCallback> g_master{nullptr};  // every instance shares it; instances may load while others render

// One instance. The AEffect the host holds lies inside it, and effect.object points back to the
// whole, so both live and die together.
struct Synth {
    AEffect effect;
    float params[64] = {};
    int32_t program = 0;
    char programNames[128][24] = {};
    float sampleRate = 44100.0f;
    // The key that sounds, or -1 for silence; a new note-on replaces the old one.
    int note = -1;
    // Position in the sine in cycles, kept from 0 up to but not including 1.
    double phase = 0.0;
    // Room for 64 floats and the four-byte counter that TP_CHUNK_UNSTABLE adds: 260 bytes.
    unsigned char chunk[64 * 4 + 4] = {};
    uint32_t chunkRequests = 0;
    std::atomic<pthread_t> renderThread{};
    std::atomic<bool> overlapped{false};
    ERect rect{};
    // MIDI events since the last render; the next render logs the number and resets it.
    int32_t pendingEvents = 0;
};

[[maybe_unused]] std::atomic<void*> g_scratch{nullptr};
[[maybe_unused]] std::mutex g_eventLock;
[[maybe_unused]] int g_devNull = -1;
[[maybe_unused]] FILE* g_logFile = nullptr;
[[maybe_unused]] sem_t g_semaphore;

}  // namespace

// What a fortified fprintf becomes.
extern "C" int __fprintf_chk(FILE*, int, const char*, ...);

namespace {

// Hosts call the dispatcher from several threads (editor idle beside processEvents).
void logOpcode(int32_t opcode) {
    // The atomic increment gives each calling thread a slot of its own. Once 512 are stored,
    // further opcodes are dropped and the count is put back to 512.
    const int32_t at = __atomic_fetch_add(&g_log.opcodeCount, 1, __ATOMIC_RELAXED);
    if (at < 512) g_log.opcodes[at] = opcode;
    else __atomic_store_n(&g_log.opcodeCount, 512, __ATOMIC_RELAXED);
}

Synth* synthOf(AEffect* e) { return static_cast<Synth*>(e->object); }

// The first switch handles closing, rate and programs, and turns away parameter text requests with
// a bad index. Whatever breaks out of it goes on to the second, which can then use the index
// unchecked.
intptr_t dispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Synth* s = synthOf(e);
    logOpcode(opcode);
    switch (opcode) {
        case effClose:
            --g_log.liveEffects;
            // This frees the AEffect too, so neither e nor s may be touched afterwards.
            delete s;
            return 0;
        case effSetSampleRate:
            s->sampleRate = opt;
            g_log.sampleRate = opt;
            return 0;
        case effSetProgram:
            ++g_log.setPrograms;
            // A program out of range leaves the current one in place, though the call is still
            // counted.
            if (value >= 0 && value < e->numPrograms) s->program = static_cast<int32_t>(value);
            return 0;
        case effGetProgram:
            return s->program;
        case effGetProgramNameIndexed:
            if (index < 0 || index >= e->numPrograms) return 0;
            std::snprintf(static_cast<char*>(ptr), 24, "%s", s->programNames[index]);
            return 1;
        case effGetProgramName:
            std::snprintf(static_cast<char*>(ptr), 24, "%s", s->programNames[s->program]);
            return 0;
        case effGetParamName:
        case effGetParamDisplay:
        case effGetParamLabel:
            if (index < 0 || index >= e->numParams) return 0;
            break;
        default:
            break;
    }
    switch (opcode) {
        case effGetParamName:
            std::snprintf(static_cast<char*>(ptr), 8, "P%d", index);
            return 0;
        case effGetParamDisplay:
            // Parameter text is cut to 8 bytes with its terminator; a value of 0.1 reads 0.100.
            std::snprintf(static_cast<char*>(ptr), 8, "%.3f", s->params[index]);
            return 0;
        case effGetParamLabel:
            std::snprintf(static_cast<char*>(ptr), 8, "u");
            return 0;
        case effGetEffectName:
            // The empty variant still returns 1: the call succeeds and the name is what is
            // missing.
            std::snprintf(static_cast<char*>(ptr), 32, "%s", g_config.emptyName ? "" : "TestSynth");
            return 1;
        case effGetVendorString:
            std::snprintf(static_cast<char*>(ptr), 64, "ZarvoTests");
            return 1;
        case effGetProductString:
            std::snprintf(static_cast<char*>(ptr), 64, "Test Synth");
            return 1;
        case effGetVstVersion:
            return kVstVersion;
        case effCanDo:
            if (ptr && std::strcmp(static_cast<char*>(ptr), "receiveVstMidiEvent") == 0) return g_config.canDoMidi;
            return 0;
        case effGetOutputProperties: {
            if (index < 0 || index >= e->numOutputs || g_config.pinMode == kPinsNone) return 0;
            auto* p = static_cast<VstPinProperties*>(ptr);
            std::snprintf(p->label, sizeof(p->label), "Out %d", index + 1);
            p->flags = kVstPinIsActive;
            // Both modes set the flag on every pin. With three outputs, the pin at index 2 claims
            // to be stereo although no fourth output exists.
            if (g_config.pinMode == kPinsAllStereo || g_config.pinMode == kPinsStereoOddCount) p->flags |= kVstPinIsStereo;
            if (g_config.pinMode == kPinsMonoSpeakerAt2 && index == 2) p->flags |= kVstPinUseSpeaker;
            return 1;
        }
        case effGetInputProperties:
            return 0;
        case effEditGetRect: {
            // The order is top, left, bottom, right, so height comes before width: the defaults
            // give 0, 0, 600, 800. The host gets a pointer, so the rectangle lives in the instance
            // and not on the stack.
            s->rect = ERect{0, 0, int16_t(g_config.editorHeight), int16_t(g_config.editorWidth)};
            *static_cast<ERect**>(ptr) = &s->rect;
            return 1;
        }
        case effEditOpen:
            g_log.editorWindow = reinterpret_cast<intptr_t>(ptr);
            ++g_log.editorOpens;
            return 1;
        case effEditClose:
            ++g_log.editorCloses;
            return 0;
        case effEditIdle:
            ++g_log.editorIdles;
            return 0;
        case effProcessEvents: {
#ifdef TP_LOCKS
            // Held until the case returns, thus also during the callback to the host below.
            std::lock_guard lock(g_eventLock);
#endif
            auto* events = static_cast<VstEvents*>(ptr);
            for (int i = 0; i < events->numEvents; ++i) {
                auto* m = reinterpret_cast<VstMidiEvent*>(vstEventAt(*events, i));
                if (m->type != kVstMidiType) continue;
                // Counts every MIDI event, while the stored list below stops at 2048.
                ++g_log.eventsReceived;
                if (g_log.eventCount < int32_t(sizeof(g_log.events) / sizeof(g_log.events[0]))) {
                    TestPluginEvent& logged = g_log.events[g_log.eventCount++];
                    logged.deltaFrames = m->deltaFrames;
                    std::memcpy(logged.bytes, m->midiData, 4);
                }
                s->pendingEvents++;
                const int status = m->midiData[0] & 0xF0;
                // The mask drops the channel, so 0x93 counts as 0x90. A note-on with velocity 0 is
                // a note-off and falls to the branch below, which silences the voice whatever its
                // key; TP_NO_RELEASE leaves that branch out.
                if (status == 0x90 && m->midiData[2] != 0) s->note = m->midiData[1];
#ifndef TP_NO_RELEASE
                else if (status == 0x80 || status == 0x90) s->note = -1;
#endif
            }
            // The host is called back while its own processEvents call is still under way.
            if (g_config.updateDisplayInEvents) g_master.load()(e, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
            return 1;
        }
        case effGetChunk: {
            // The chunk is the raw floats, 16 bytes for four parameters. The buffer stays the
            // plug-in's own, and the next request overwrites it.
            std::memcpy(s->chunk, s->params, sizeof(float) * e->numParams);
            *static_cast<void**>(ptr) = s->chunk;
#ifdef TP_CHUNK_UNSTABLE
            // A request counter after the values: equal values, different bytes.
            ++s->chunkRequests;
            // With four parameters the counter fills bytes 16 to 19 and the chunk is 20 bytes
            // long.
            std::memcpy(s->chunk + sizeof(float) * e->numParams, &s->chunkRequests, 4);
            return static_cast<intptr_t>(sizeof(float)) * e->numParams + 4;
#endif
            return static_cast<intptr_t>(sizeof(float)) * e->numParams;
        }
        case effSetChunk:
            // Recorded before the length is checked, so a refused chunk shows here too.
            g_log.lastChunkSize = static_cast<int32_t>(value);
            // Sent before the new values are copied, so a host that reads parameters inside this
            // callback still gets the old ones.
            if (g_config.updateDisplayOnChunk) g_master.load()(e, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
#ifdef TP_CHUNK_UNSTABLE
            // The length must include the counter, but only the values before it are restored.
            if (value != static_cast<intptr_t>(sizeof(float)) * e->numParams + 4) return 0;
            std::memcpy(s->params, ptr, static_cast<size_t>(value) - 4);
            return 1;
#endif
            // Only the exact length is accepted; otherwise 0 is returned and the parameters stay
            // as they were.
            if (value != static_cast<intptr_t>(sizeof(float)) * e->numParams) return 0;
#ifndef TP_CHUNK_IGNORED
            std::memcpy(s->params, ptr, static_cast<size_t>(value));
            std::memcpy(g_log.params, ptr, static_cast<size_t>(value));
#endif
            return 1;
        default:
            return 0;
    }
}

// Values are stored as given, without clamping. A bad index changes no parameter but still counts
// as a call and is still reported to the host if automation is on.
void setParameter(AEffect* e, int32_t index, float value) {
#ifdef TP_RACE_NAN
    // Decided by the calling thread, not by timing, so the fault shows on every machine.
    if (synthOf(e)->renderThread.load() != pthread_self()) synthOf(e)->overlapped = true;
#endif
    ++g_log.setParameterCalls;
    if (index >= 0 && index < e->numParams) synthOf(e)->params[index] = g_log.params[index] = value;
    // Runs inside the host's own call; a host that answers by setting the parameter comes straight
    // back here.
    if (g_config.automateOnSetParameter) g_master.load()(e, audioMasterAutomate, index, 0, nullptr, value);
}

float getParameter(AEffect* e, int32_t index) {
    if (index < 0 || index >= e->numParams) return 0.0f;
    return synthOf(e)->params[index];
}

void processReplacing(AEffect* e, [[maybe_unused]] float** inputs, float** outputs, int32_t frames) {
    Synth* s = synthOf(e);
    ++g_log.processCalls;
#ifdef TP_HANGS
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    // Blocks the signal for this thread only, so an alarm cannot break in here. The loop is needed
    // because pause() returns after any handled signal.
    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
    for (;;) pause();
#endif
#ifdef TP_CRASH_PROCESS
    raise(SIGSEGV);
#endif
#ifdef TP_ALLOCATES
    // Each render allocates a new block and frees the previous one. The atomic exchange hands each
    // old pointer to one thread only, so none is freed twice.
    std::free(g_scratch.exchange(std::malloc(static_cast<size_t>(frames) * sizeof(float))));
#endif
#ifdef TP_SYSCALL
    if (g_devNull >= 0 && ::write(g_devNull, "x", 1) < 0) g_devNull = -1;
#endif
#ifdef TP_LOGS
    // Called by its fortified name directly, so the variant uses this symbol whatever flags it is
    // built with.
    if (g_logFile) __fprintf_chk(g_logFile, 1, "block of %d\n", frames);
#endif
#ifdef TP_WAITS
    // The deadline is absolute, so zero lies long past. With the semaphore at 0 the call times out
    // at once: a wait is made, but no time is lost.
    timespec past{};
    sem_timedwait(&g_semaphore, &past);
#endif
#ifdef TP_RACE_NAN
    // Remembered so that setParameter can compare its caller with the thread that rendered last.
    s->renderThread = pthread_self();
#endif
    // The callback returns an address as an integer, and the value argument names the fields
    // wanted, here the tempo. The answer may be null, which is why it is tested before use.
    const auto* time = reinterpret_cast<const VstTimeInfo*>(g_master.load()(e, audioMasterGetTime, 0, kVstTempoValid, nullptr, 0.0f));
    if (g_log.blockCount < 64) {
        TestPluginBlock& block = g_log.blocks[g_log.blockCount++];
        block.frames = frames;
        block.events = s->pendingEvents;
        if (time) {
            block.samplePos = time->samplePos;
            block.ppqPos = time->ppqPos;
            block.tempo = time->tempo;
            block.timeFlags = time->flags;
        }
    }
    // Reset even when the block log is full, so the count never carries over into a later block.
    s->pendingEvents = 0;
    // Cycles per sample. Key 69 is 440 Hz; key 60 is about 261.6 Hz, or 0.0059 at 44100.
    const double step = s->note >= 0 ? 440.0 * std::pow(2.0, (s->note - 69) / 12.0) / s->sampleRate : 0.0;
    for (int32_t i = 0; i < frames; ++i) {
        const float v = s->note >= 0 ? static_cast<float>(0.25 * std::sin(2.0 * M_PI * s->phase)) : 0.0f;
        s->phase += step;
        // One subtraction is enough while the step stays below 1: even key 127, about 12544 Hz,
        // gives 0.28 at 44100.
        if (s->phase >= 1.0) s->phase -= 1.0;
#ifdef TP_READS_INPUTS
        // The effect declares no inputs, so this works only if the host still passes a first input
        // array of at least frames samples.
        for (int32_t c = 0; c < e->numOutputs; ++c) outputs[c][i] = v + inputs[0][i];
#else
        for (int32_t c = 0; c < e->numOutputs; ++c) outputs[c][i] = v;
#endif
    }
#ifdef TP_RACE_NAN
    // The exchange clears the mark, so several foreign changes before one block yield a single
    // NaN, in the first sample of the first output.
    if (s->overlapped.exchange(false)) outputs[0][0] = std::nanf("");
#endif
}

[[maybe_unused]] AEffect* makeEffect(audioMasterCallback master) {
    // Stored first, because the dispatcher, setParameter and the render all reach the host through
    // it.
    g_master = master;
    // Asked with a null effect, as none exists yet. An answer of 0 makes the entry give up before
    // anything is allocated.
    g_log.versionAnswer = master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    if (g_log.versionAnswer == 0 || g_config.refuseEntry) return nullptr;
#ifdef TP_BAD_MAGIC
    // The host cannot close a record without the magic, so it must not own memory.
    static Synth unclosable;
    Synth* s = &unclosable;
#else
    auto* s = new Synth();
#endif
    AEffect& e = s->effect;
    // Clears the fields not set below, including those reserved for the host.
    std::memset(&e, 0, sizeof(e));
    e.magic = kEffectMagic;
#ifdef TP_BAD_MAGIC
    e.magic = 0x12345678;
#endif
    e.dispatcher = dispatcher;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.processReplacing = processReplacing;
    // At most 128 programs and 64 parameters may be configured, the sizes of the arrays in Synth.
    e.numPrograms = g_config.numPrograms;
    e.numParams = g_config.numParams;
    e.numInputs = 0;
    e.numOutputs = g_config.numOutputs;
#ifdef TP_ZERO_OUTPUTS
    e.numOutputs = 0;
#endif
    e.flags = effFlagsCanReplacing;
    if (g_config.isSynth) e.flags |= effFlagsIsSynth;
    if (g_config.programChunks) e.flags |= effFlagsProgramChunks;
    e.initialDelay = g_config.initialDelay;
    e.object = s;
    e.uniqueID = 0x54737431;
    e.version = 1;
    for (int i = 0; i < 128; ++i) std::snprintf(s->programNames[i], 24, "Program %d", i + 1);
    // Parameter 0 starts at 0.1 and parameter 9 at 1.0; from index 10 on the values exceed 1.
    // Without this setting they start at 0 and the log's copy is left alone.
    if (g_config.risingDefaults)
        for (int i = 0; i < 64; ++i) s->params[i] = g_log.params[i] = 0.1f * float(i + 1);
    ++g_log.liveEffects;
    g_log.lastEffect = &e;
#ifdef TP_SYSCALL
    // Opened here and shared by all instances, so the render itself makes only the write call.
    if (g_devNull < 0) g_devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
#ifdef TP_LOGS
    if (!g_logFile) {
        // Unbuffered, as stderr is: every message is a write of its own.
        g_logFile = std::fopen("/dev/null", "w");
        // Must come before the first write to the stream.
        if (g_logFile) std::setvbuf(g_logFile, nullptr, _IONBF, 0);
    }
#endif
#ifdef TP_WAITS
    sem_init(&g_semaphore, 0, 0);
#endif
    // Comes last because the host receives the effect before the entry has returned it, so its
    // fields must already be filled in.
    if (g_config.wantMidiFromEntry) master(&e, audioMasterWantMidi, 0, 1, nullptr, 0.0f);
    return &e;
}

[[maybe_unused]] AEffect* entry(audioMasterCallback master) {
#if defined(TP_NULL_ENTRY)
    (void)master;
    return nullptr;
#elif defined(TP_THROWS)
    (void)master;
    // The exception leaves through the exported C function into the host.
    throw std::runtime_error("no licence");
#else
    return makeEffect(master);
#endif
}

}  // namespace

// The settings are copied, so the caller's struct need not outlive the call. Call it before the
// entry for counts and flags to apply.
TP_EXPORT void tp_configure(const TestPluginConfig* config) { g_config = *config; }
// Gives the live log and not a copy, so the caller sees later calls appear in it and can also
// clear it.
TP_EXPORT TestPluginLog* tp_log() { return &g_log; }
TP_EXPORT intptr_t tp_call_host(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Lets a test send any opcode to the host as if the plug-in had; before the entry has run
    // there is no callback and the answer is 0.
    audioMasterCallback master = g_master.load();
    return master ? master(effect, opcode, index, value, ptr, opt) : 0;
}

#if defined(TP_MAIN_ONLY)
// C++ reserves the name main for a function returning int, so the function has another name and
// the assembler label sets the exported symbol.
TP_EXPORT AEffect* tp_main(audioMasterCallback master) __asm__("main");
TP_EXPORT AEffect* tp_main(audioMasterCallback master) { return entry(master); }
#elif !defined(TP_NO_ENTRY)
TP_EXPORT AEffect* VSTPluginMain(audioMasterCallback master) { return entry(master); }
#endif
