// The host side of the in-house VST 2 host: owns the plug-ins it loads, holds the time
// information and the rate and block size they start with, and answers their callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "aax/Vst2HostLinks.h"
#include "aax/Vst2Plugin.h"
#include "platform/vst2/aeffect.h"

class CVst2Host {
public:
    static constexpr const char* kProductString = "QuvAaxVstHost";

    // Main thread: enters the registry; becomes the current host when there is none.
    CVst2Host();
    // Main thread: leaves the registry and deletes its plug-ins.
    virtual ~CVst2Host();
    CVst2Host(const CVst2Host&) = delete;
    CVst2Host& operator=(const CVst2Host&) = delete;

    // Main thread: null on failure (getLastError() says why).
    virtual CVst2Plugin* loadPlugin(const char* libraryPath);
    // Main thread.
    virtual void unloadAll();

    // Any thread: the callback handed to every plug-in entry.
    static intptr_t audioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Main thread.
    void setBlockSize(int32_t blockSize) { blockSize_ = blockSize; }
    int32_t getBlockSize() const { return blockSize_; }
    void setSampleRate(float sampleRate) { sampleRate_ = sampleRate; }
    float getSampleRate() const { return sampleRate_; }
    // Main thread: what the host answers when a plug-in asks how it processes (a real-time host
    // renders as fast as it plays; an offline one faster). Unknown, as many hosts answer, unless set.
    void setProcessLevel(VstProcessLevels level) { processLevel_.store(level, std::memory_order_relaxed); }
    const std::string& getLastError() const { return lastError_; }
    std::vector<CVst2Plugin*> getPlugins() const;

    // Audio thread: the record handed out for audioMasterGetTime; the render rewrites it.
    VstTimeInfo& getTimeInfo() { return timeInfo_; }

    // Main / user-interface thread: links are set and cleared by their owners.
    void setMainHost(IMainHost* link) { mainHost_.store(link); }
    void setEditHost(IEditHost* link) { editHost_.store(link); }
    // User-interface thread: clears the edit-host link only while it still leads to link.
    void clearEditHost(IEditHost* link) { editHost_.compare_exchange_strong(link, nullptr); }

    // User-interface thread: the editor makes its host current when it opens its view.
    void makeCurrent();
    // Any thread.
    static CVst2Host* getCurrentHost();

    // Main thread: applies the display refresh that a plug-in asked for on the audio thread.
    void idle();

    // Any thread: how often a callback had to search the registry under its lock
    // (only calls that cannot be traced to a loaded plug-in's record do).
    static uint64_t getLockedLookupCount();

    // Marks the calling thread as the audio thread while it is inside a plug-in's render
    // calls; callbacks made there are not acted on in place.
    class AudioCallScope {
    public:
        AudioCallScope();
        ~AudioCallScope();
        AudioCallScope(const AudioCallScope&) = delete;
        AudioCallScope& operator=(const AudioCallScope&) = delete;
        static bool active();
    };

private:
    friend class CVst2Plugin;

    // Binds callbacks from the calling thread to a plug-in while it is inside its entry.
    class EntryScope {
    public:
        explicit EntryScope(CVst2Plugin* plugin);
        ~EntryScope();
        EntryScope(const EntryScope&) = delete;
        EntryScope& operator=(const EntryScope&) = delete;

    private:
        CVst2Plugin* previous_;
    };

    intptr_t hostCallback(CVst2Plugin* caller, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void removePlugin(CVst2Plugin* plugin);

    std::vector<CVst2Plugin*> plugins_;  // guarded by the registry lock
    int32_t blockSize_ = -1;
    float sampleRate_ = -1.0f;
    VstTimeInfo timeInfo_;
    std::atomic<IMainHost*> mainHost_{nullptr};
    std::atomic<IEditHost*> editHost_{nullptr};
    std::atomic<bool> displayUpdatePending_{false};
    std::atomic<VstProcessLevels> processLevel_{kVstProcessLevelUnknown};
    std::string lastError_;
};

// The mouse and keyboard state the host reports with edit gestures.
struct ModifierKeys {
    bool rightButton = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};
using ModifierKeySource = ModifierKeys (*)();
// Main thread: where the key state comes from; null (the default) asks the system. Tests set
// their own.
void setModifierKeySource(ModifierKeySource source);
// Any thread: 4, plus 16 for the right button or Alt, 1 for Shift, 8 for Control. Inside a
// plug-in's render the system is not asked: the mask is the one last read on another thread.
int32_t getModifierMask();
