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
    const char* getName() const { return name_; }
    const char* getVendor() const { return vendor_; }
    const char* getProduct() const { return product_; }
    bool isSynth() const { return isSynth_; }
    bool getChannelCounts(int32_t& inputs, int32_t& outputs) const;
    int32_t getUniqueId() const { return uniqueId_; }
    int32_t getVersion() const { return version_; }
    const std::vector<Vst2PinInfo>& getInputPins() const { return inputPins_; }
    const std::vector<Vst2PinInfo>& getOutputPins() const { return outputPins_; }
    bool wantsMidi() const { return wantsMidi_.load(std::memory_order_relaxed); }
    int32_t getLoadState() const { return loadState_; }
    const char* getLoadError() const { return error_; }
    AEffect* getEffect() const { return effect_.load(std::memory_order_acquire); }
    CVst2Host* getHost() const { return host_; }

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

    uint32_t tag_;
    void* module_ = nullptr;
    AEffect* (*entry_)(audioMasterCallback) = nullptr;
    std::atomic<AEffect*> effect_{nullptr};
    CVst2Host* host_ = nullptr;
    int32_t loadState_ = kNotLoaded;
    bool opened_ = false;
    bool mainsOn_ = false;

    char name_[kTextSize] = {};
    char vendor_[kTextSize] = {};
    char product_[kTextSize] = {};
    char text_[kTextSize] = {};
    char error_[kTextSize] = {};

    int32_t numPrograms_ = 0;
    int32_t numParams_ = 0;
    int32_t numInputs_ = 0;
    int32_t numOutputs_ = 0;
    int32_t uniqueId_ = 0;
    int32_t version_ = 0;
    bool isSynth_ = false;
    std::vector<Vst2PinInfo> inputPins_;
    std::vector<Vst2PinInfo> outputPins_;

    std::atomic<bool> wantsMidi_{false};
    std::atomic<bool> askedForMidi_{false};

    EventList* eventList_;
    VstMidiEvent* eventRecords_;

    // Silent inputs for callers without any: sized on the main thread while the plug-in is off.
    std::vector<float> silence_;
    std::vector<float*> silentInputs_;

    void* bankChunk_ = nullptr;
    int32_t bankChunkSize_ = 0;
    int32_t blockSize_ = -1;
};

// Main thread: the Zarvo library inside the adapter's bundle ("Resources/Zarvo" beside the
// folder that holds the adapter). Empty when the module path cannot be read.
const char* getHostedPluginPath();
