// A small VST 2 host for tests: loads Zarvo.so (or any VST 2 library), creates
// instances through the library's "main" with a host callback that records every
// call, and offers the calls a host makes through the binary interface.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst2/aeffect.h"

// Everything a plug-in asked of its host, in order.
class HostRecorder {
public:
    struct Call {
        AEffect* effect;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        float opt;
    };

    // Answer to audioMasterVersion; 0 makes a VST 2 plug-in refuse to start.
    intptr_t versionAnswer = kVstVersion;
    // Whether audioMasterGetTime is answered with timeInfo.
    bool answerTime = true;
    VstTimeInfo timeInfo{};

    HostRecorder();

    // Any thread: the callback to hand to a plug-in made for this recorder. The
    // recorder is found through AEffect::user, or during construction through bind().
    static intptr_t callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // Routes callbacks with no known effect (during construction) to this recorder on this thread.
    void bind();
    static void unbind();

    std::vector<Call> calls() const;
    std::vector<Call> callsOf(int32_t opcode) const;
    void clear();

private:
    intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// One loaded library; once loaded, the module stays mapped until the process ends.
class PluginModule {
public:
    using Entry = AEffect* (*)(audioMasterCallback);

    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    // "VSTPluginMain", else "main"; null when neither exists.
    Entry entry() const { return entry_; }
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    Entry entry_ = nullptr;
    std::string error_;
};

// One plug-in instance driven only through its AEffect record.
class HostedPlugin {
public:
    // Creates an instance through the module's entry; effect() is null when the plug-in refused.
    HostedPlugin(const PluginModule& module, HostRecorder& recorder);
    // Closes the instance (effClose) unless close() ran already.
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    AEffect* effect() const { return effect_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void close();

    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    // Texts as a host reads them, into a buffer of the given size (the rest checked untouched).
    std::string text(int32_t opcode, int32_t index, std::size_t bufferSize = 64, intptr_t value = 0);
    std::string parameterName(int32_t index) { return text(effGetParamName, index); }
    std::string parameterDisplay(int32_t index) { return text(effGetParamDisplay, index); }
    std::string parameterLabel(int32_t index) { return text(effGetParamLabel, index); }
    std::string programName() { return text(effGetProgramName, 0, kVstMaxProgNameLen); }
    std::string programNameIndexed(int32_t index) { return text(effGetProgramNameIndexed, index, kVstMaxProgNameLen); }
    // True when the last text() call wrote nothing beyond its buffer.
    bool lastTextStayedInBuffer() const { return lastTextInBuffer_; }

private:
    AEffect* effect_ = nullptr;
    bool lastTextInBuffer_ = true;
};

// Names of the symbols a shared library defines for other modules (its dynamic symbol table).
std::vector<std::string> exportedSymbols(const std::string& path);

// Path of the Zarvo.so built with these tests.
const char* zarvoPluginPath();

// That Zarvo.so, loaded once for the whole program.
inline const PluginModule& zarvoModule() {
    static PluginModule module(zarvoPluginPath());
    return module;
}
