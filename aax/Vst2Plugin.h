// One VST 2 plug-in library loaded into the process and driven from the host side.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/vst2/aeffect.h"

class CVst2Host;

struct Vst2PinInfo {
    char label[128];
    int32_t channelCount;  // 1 or 2
};

class CVst2Plugin {
public:
    static constexpr int kMaxEvents = 300;
    static constexpr int kTextSize = 256;
    // More channels than this is taken for a corrupt record, not a plug-in.
    static constexpr int32_t kMaxChannels = 256;

    enum LoadState : int32_t { kNotLoaded = 0, kLoaded = 1, kRunning = 2 };

    // Main thread.
    CVst2Plugin();
    // Main thread: mains off (when it was on) and close; the module stays loaded.
    ~CVst2Plugin();
    CVst2Plugin(const CVst2Plugin&) = delete;
    CVst2Plugin& operator=(const CVst2Plugin&) = delete;

    // Main thread. On failure nothing stays loaded and getLoadError() says why.
    bool load(const char* libraryPath, CVst2Host* owner);
    // Main thread: rate, block size, open (the first time only) and mains on.
    bool start(int32_t blockSize, float sampleRate);
    // Main thread: rate, block size and open (the first time only); the plug-in stays off.
    void prepare(int32_t blockSize, float sampleRate);
    // Main thread: mains off / on around rate or block-size changes.
    void suspend();
    void resume();

    // Audio thread: sends up to kMaxEvents events through the preallocated list when the
    // plug-in wants MIDI; answers how many were sent.
    int processEvents(const VstMidiEvent* events, int count);
    // Audio thread: renders only while running, and no more frames than the block size it
    // was started with. Null inputs are replaced by silent channels (at least one), as hosts
    // never hand a plug-in a null array.
    void processReplacing(float** inputs, float** outputs, int32_t frames);

    // Any thread: the plug-in's dispatcher, 0 without an effect.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Main thread: identity read at load.
    const char* getName() const { return m_name; }
    const char* getVendor() const { return m_vendor; }
    const char* getProduct() const { return m_product; }
    bool isSynth() const { return m_isSynth; }
    bool getChannelCounts(int32_t& inputs, int32_t& outputs) const;
    int32_t getUniqueId() const { return m_uniqueId; }
    int32_t getVersion() const { return m_version; }
    const std::vector<Vst2PinInfo>& getInputPins() const { return m_inputPins; }
    const std::vector<Vst2PinInfo>& getOutputPins() const { return m_outputPins; }
    bool wantsMidi() const { return m_wantsMidi.load(std::memory_order_relaxed); }
    int32_t getLoadState() const { return m_loadState; }
    const char* getLoadError() const { return m_error; }
    AEffect* getEffect() const { return m_effect.load(std::memory_order_acquire); }
    CVst2Host* getHost() const { return m_host; }

    // Main thread; texts land in one shared buffer that the next query overwrites.
    int32_t getParameterCount() const;
    float getParameter(int32_t index) const;
    void setParameter(int32_t index, float value);
    const char* getParameterName(int32_t index);
    const char* getParameterDisplay(int32_t index);
    const char* getParameterLabel(int32_t index);
    int32_t getProgramCount() const;
    int32_t getProgram();
    void setProgram(int32_t program);
    const char* getProgramName(int32_t program);
    // Main thread: the bank chunk as the plug-in answered it (the plug-in owns the memory).
    int32_t getBankChunk(void** data);
    // Main thread: hands the plug-in a bank chunk; false when it refused it.
    bool setBankChunk(const void* data, int32_t size);
    // Main thread: whether the plug-in keeps its state in chunks.
    bool hasProgramChunks() const;
    // Main thread: the latency the plug-in reports, 0 without an effect.
    int32_t getInitialDelay() const;

    // User-interface thread.
    bool hasEditor() const;
    bool openEditor(void* window, ERect* rect);
    // User-interface thread: the editor's rectangle; false when the plug-in gives none.
    bool getEditorRect(ERect& rect);
    void closeEditor();
    void idleEditor();

    // Any thread: the plug-in object behind an effect this process loaded, else null.
    static CVst2Plugin* fromEffect(AEffect* effect);

private:
    friend class CVst2Host;

    struct EventList {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[kMaxEvents];
    };

    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void releaseModule();
    void pinScan();
    void scanPins(int32_t opcode, int32_t count, std::vector<Vst2PinInfo>& pins);
    const char* queryText(int32_t opcode, int32_t index);

    uint32_t m_tag;
    void* m_module = nullptr;
    AEffect* (*m_entry)(audioMasterCallback) = nullptr;
    std::atomic<AEffect*> m_effect{nullptr};
    CVst2Host* m_host = nullptr;
    int32_t m_loadState = kNotLoaded;
    bool m_opened = false;
    bool m_mainsOn = false;

    char m_name[kTextSize] = {};
    char m_vendor[kTextSize] = {};
    char m_product[kTextSize] = {};
    char m_text[kTextSize] = {};
    char m_error[kTextSize] = {};

    int32_t m_numPrograms = 0;
    int32_t m_numParams = 0;
    int32_t m_numInputs = 0;
    int32_t m_numOutputs = 0;
    int32_t m_uniqueId = 0;
    int32_t m_version = 0;
    bool m_isSynth = false;
    std::vector<Vst2PinInfo> m_inputPins;
    std::vector<Vst2PinInfo> m_outputPins;

    std::atomic<bool> m_wantsMidi{false};
    std::atomic<bool> m_askedForMidi{false};

    EventList* m_eventList;
    VstMidiEvent* m_eventRecords;

    // Silent inputs for callers without any: sized on the main thread while the plug-in is off.
    std::vector<float> m_silence;
    std::vector<float*> m_silentInputs;

    void* m_bankChunk = nullptr;
    int32_t m_bankChunkSize = 0;
    int32_t m_blockSize = -1;
};

// Main thread: the Zarvo library inside the adapter's bundle ("Resources/Zarvo" beside the
// folder that holds the adapter). Empty when the module path cannot be read.
const char* getHostedPluginPath();
