#include "aax/Vst2Host.h"

#include "aax/SystemModifierKeys.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// The process-wide registry changes on the main thread while other instances' plug-ins call
// back from their audio threads. Callbacks from a plug-in whose record this process knows
// find their host through AEffect::user without touching it; only the rare call that cannot
// be traced that way (a null effect from another thread during an entry, a plug-in that
// overwrote the host's field) searches it, under this lock.
struct Registry {
    std::mutex mutex;
    std::vector<CVst2Host*> hosts;
    CVst2Host* current = nullptr;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::atomic<uint64_t> g_lockedLookups{0};
std::atomic<ModifierKeySource> g_modifierSource{nullptr};
// What the audio thread reports: asking the window system there would wait on its server.
std::atomic<int32_t> g_lastModifierMask{4};

// Static TLS: inside a module loaded at run time, the default model would allocate (and lock)
// on a thread's first access, which is the audio thread's first callback.
thread_local CVst2Plugin* t_pluginInEntry __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local int t_audioCallDepth __attribute__((tls_model("initial-exec"))) = 0;

}  // namespace

CVst2Host::CVst2Host() {
    std::memset(&timeInfo_, 0, sizeof(timeInfo_));
    timeInfo_.sampleRate = 44100.0;
    timeInfo_.tempo = 120.0;
    timeInfo_.timeSigNumerator = 4;
    timeInfo_.timeSigDenominator = 4;
    timeInfo_.smpteFrameRate = 25;
    timeInfo_.flags = kVstTransportPlaying | kVstTempoValid;

    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.hosts.push_back(this);
    if (!r.current) r.current = this;
}

CVst2Host::~CVst2Host() {
    std::vector<CVst2Plugin*> plugins;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.hosts.erase(std::remove(r.hosts.begin(), r.hosts.end(), this), r.hosts.end());
        // Only this host stops being current; another instance's editor keeps its own.
        if (r.current == this) r.current = nullptr;
        plugins.swap(plugins_);
    }
    // Outside the lock: a plug-in may call back while it closes.
    for (CVst2Plugin* plugin : plugins) delete plugin;
}

CVst2Plugin* CVst2Host::loadPlugin(const char* libraryPath) {
    lastError_.clear();
    auto* plugin = new CVst2Plugin();
    {
        // Listed before its entry runs, so a null-effect call from another thread still
        // finds it (the entry's own thread is bound through EntryScope).
        std::lock_guard lock(registry().mutex);
        plugins_.push_back(plugin);
    }
    if (!plugin->load(libraryPath, this)) {
        lastError_ = plugin->getLoadError();
        removePlugin(plugin);
        delete plugin;
        return nullptr;
    }
    if (blockSize_ > 0 && sampleRate_ > 0.0f) plugin->start(blockSize_, sampleRate_);
    return plugin;
}

void CVst2Host::unloadAll() {
    std::vector<CVst2Plugin*> plugins;
    {
        std::lock_guard lock(registry().mutex);
        plugins.swap(plugins_);
    }
    for (CVst2Plugin* plugin : plugins) delete plugin;
}

void CVst2Host::removePlugin(CVst2Plugin* plugin) {
    std::lock_guard lock(registry().mutex);
    plugins_.erase(std::remove(plugins_.begin(), plugins_.end(), plugin), plugins_.end());
}

std::vector<CVst2Plugin*> CVst2Host::getPlugins() const {
    std::lock_guard lock(registry().mutex);
    return plugins_;
}

void CVst2Host::makeCurrent() {
    std::lock_guard lock(registry().mutex);
    registry().current = this;
}

CVst2Host* CVst2Host::getCurrentHost() {
    std::lock_guard lock(registry().mutex);
    return registry().current;
}

void CVst2Host::idle() {
    if (displayUpdatePending_.exchange(false, std::memory_order_acq_rel)) {
        if (IMainHost* main = mainHost_.load()) main->refreshAll();
    }
}

uint64_t CVst2Host::getLockedLookupCount() {
    return g_lockedLookups.load(std::memory_order_relaxed);
}

intptr_t CVst2Host::audioMaster(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    CVst2Plugin* caller = t_pluginInEntry;
    if (!caller && effect) caller = CVst2Plugin::fromEffect(effect);
    if (caller) return caller->host_->hostCallback(caller, opcode, index, value, ptr, opt);

    CVst2Host* host = nullptr;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        g_lockedLookups.fetch_add(1, std::memory_order_relaxed);
        for (CVst2Host* h : r.hosts) {
            for (CVst2Plugin* p : h->plugins_) {
                if (p->getEffect() == effect) {
                    caller = p;
                    host = h;
                    break;
                }
            }
            if (caller) break;
        }
        if (!caller) {
            // Nobody knows the effect: only the product string has an answer.
            if (opcode == audioMasterGetProductString && r.current && ptr)
                std::strcpy(static_cast<char*>(ptr), kProductString);
            return 0;
        }
    }
    // A host outlives the plug-ins it lists, and a plug-in calls back only while it lives.
    return host->hostCallback(caller, opcode, index, value, ptr, opt);
}

intptr_t CVst2Host::hostCallback(CVst2Plugin* caller, int32_t opcode, int32_t index, intptr_t, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterAutomate:
            if (IMainHost* main = mainHost_.load()) main->automate(index, opt);
            if (IEditHost* edit = editHost_.load()) edit->performEdit(index, getModifierMask());
            return 0;
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterWantMidi:
            if (caller) {
                caller->wantsMidi_.store(true, std::memory_order_relaxed);
                caller->askedForMidi_.store(true, std::memory_order_relaxed);
            }
            return 0;
        case audioMasterGetTime:
            return reinterpret_cast<intptr_t>(&timeInfo_);
        case audioMasterNeedIdle:
            return 0;
        case audioMasterGetCurrentProcessLevel:
            return processLevel_.load(std::memory_order_relaxed);
        case audioMasterGetProductString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), kProductString);
            return 0;
        case audioMasterUpdateDisplay:
            if (caller && caller->getProgramCount() > 1) {
                // A MIDI program change makes the plug-in ask from inside its render:
                // the refresh waits for the main thread's idle.
                if (AudioCallScope::active())
                    displayUpdatePending_.store(true, std::memory_order_release);
                else if (IMainHost* main = mainHost_.load())
                    main->refreshAll();
            }
            return 1;
        case audioMasterBeginEdit:
            if (IEditHost* edit = editHost_.load()) edit->beginEdit(index, getModifierMask());
            return 0;
        case audioMasterEndEdit:
            if (IEditHost* edit = editHost_.load()) edit->endEdit(index, getModifierMask());
            return 0;
        default:
            return 0;
    }
}

CVst2Host::AudioCallScope::AudioCallScope() { ++t_audioCallDepth; }
CVst2Host::AudioCallScope::~AudioCallScope() { --t_audioCallDepth; }
bool CVst2Host::AudioCallScope::active() { return t_audioCallDepth > 0; }

CVst2Host::EntryScope::EntryScope(CVst2Plugin* plugin) : previous_(t_pluginInEntry) { t_pluginInEntry = plugin; }
CVst2Host::EntryScope::~EntryScope() { t_pluginInEntry = previous_; }

void setModifierKeySource(ModifierKeySource source) { g_modifierSource.store(source); }

int32_t getModifierMask() {
    if (CVst2Host::AudioCallScope::active()) return g_lastModifierMask.load(std::memory_order_relaxed);
    const ModifierKeySource source = g_modifierSource.load();
    const ModifierKeys keys = source ? source() : systemModifierKeys();
    int32_t mask = 4;
    if (keys.rightButton) mask |= 16;
    if (keys.shift) mask |= 1;
    if (keys.control) mask |= 8;
    if (keys.alt) mask |= 16;
    g_lastModifierMask.store(mask, std::memory_order_relaxed);
    return mask;
}
