/*
 * Plays a VST 2 host inside the test process: it loads a library, makes instances, logs and
 * answers their callbacks, and reads export names from the library's file. A HostedPlugin calls
 * the module's entry with HostRecorder::callback. Callbacks made before the entry returns reach
 * the recorder through a thread-local pointer, later ones through AEffect::user. The recorder must
 * outlive the instance, because effClose runs plug-in code that can still call back. The export
 * readers work on the file's bytes alone and need no loaded module.
 */
#include "PluginHarness.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../framework/TempHome.h"

namespace {

// One pointer per thread, so instances made on two threads at once don't log into each other's
// recorder.
thread_local HostRecorder* boundRecorder = nullptr;

// Plug-ins read and write preferences, library folders and staged files under the user's
// folders: every test program gets folders of its own, removed when it ends.
TempHome isolatedFolders;

// Not zero, so that a lone terminator written past the buffer shows up too.
constexpr unsigned char kCanary = 0xA5;
constexpr std::size_t kCanaryBytes = 256;

}  // namespace

// --- HostRecorder -------------------------------------------------------------------

HostRecorder::HostRecorder() {
    timeInfo.sampleRate = 44100.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTempoValid | kVstTimeSigValid;
}

intptr_t HostRecorder::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt) {
    // While the entry runs, the plug-in may pass null or a record whose user is still null; both
    // fall back to the bound recorder. A user that is set must point to a HostRecorder, as the
    // cast can't check it.
    HostRecorder* recorder = effect && effect->user ? static_cast<HostRecorder*>(effect->user) : boundRecorder;
    // Even with no recorder the version is answered, since a plug-in may refuse to start on 0.
    if (!recorder) return opcode == audioMasterVersion ? kVstVersion : 0;
    return recorder->answer(effect, opcode, index, value, ptr, opt);
}

void HostRecorder::bind() { boundRecorder = this; }

void HostRecorder::unbind() { boundRecorder = nullptr; }

intptr_t HostRecorder::answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    {
        // The lock covers the log alone. The answers below read the public fields without it, so
        // change those only while no plug-in thread is calling.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({effect, opcode, index, value, opt});
    }
    switch (opcode) {
    case audioMasterVersion:
        return versionAnswer;
    case audioMasterGetTime:
        // Hands out the live field, not a copy: what the plug-in writes there, such as a corrected
        // tempo, can be read back by the test.
        return answerTime ? reinterpret_cast<intptr_t>(&timeInfo) : 0;
    case audioMasterGetProductString:
        // Writes 16 bytes with the terminator, which the caller's buffer must hold.
        if (ptr) std::strcpy(static_cast<char*>(ptr), "Zarvo test host");
        return 1;
    // Acknowledged but not acted on: no window is resized and no display refreshed. Tests find
    // these requests in the log.
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterUpdateDisplay:
    case audioMasterWantMidi:
    case audioMasterSizeWindow:
        return 1;
    default:
        return 0;
    }
}

std::vector<HostRecorder::Call> HostRecorder::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<HostRecorder::Call> HostRecorder::callsOf(int32_t opcode) const {
    std::vector<Call> found;
    // Iterates over the copy calls() makes under the lock. Taking mutex_ here as well would
    // deadlock, since it isn't recursive.
    for (const Call& call : calls())
        if (call.opcode == opcode) found.push_back(call);
    return found;
}

void HostRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// --- PluginModule -------------------------------------------------------------------

PluginModule::PluginModule(const std::string& path) {
    // Like the AAX adapter, the tests keep a module mapped for the life of the process,
    // so its process-wide tables stay reachable and leak reports name their origin.
#if defined(_WIN32)
    std::string native = path;
    // The altered search path, which looks for dependencies beside the library, needs backslashes.
    for (char& c : native)
        if (c == '/') c = '\\';
    HMODULE module = LoadLibraryExA(native.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return;
    }
    // Pinned: never unloaded, as RTLD_NODELETE keeps it on Linux.
    HMODULE pinned = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, native.c_str(), &pinned);
    handle_ = module;
    void* symbol = reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain"));
    if (!symbol) symbol = reinterpret_cast<void*>(GetProcAddress(module, "main"));
#else
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the middle of
    // a test. RTLD_LOCAL keeps the library's symbols from satisfying those of libraries loaded
    // later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        error_ = why ? why : "dlopen failed";
        return;
    }
    void* symbol = dlsym(handle_, "VSTPluginMain");
    if (!symbol) symbol = dlsym(handle_, "main");
#endif
    entry_ = reinterpret_cast<Entry>(symbol);
    // The library stays loaded in this case: loaded() is true while entry() is null.
    if (!entry_) error_ = "no VST 2 entry point";
}

// Gives back the constructor's reference only; the code stays mapped, so a copied entry pointer
// remains callable.
PluginModule::~PluginModule() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_) dlclose(handle_);
#endif
}

// --- HostedPlugin -------------------------------------------------------------------

HostedPlugin::HostedPlugin(const PluginModule& module, HostRecorder& recorder) {
    if (!module.entry()) return;
    recorder.bind();
    effect_ = module.entry()(&HostRecorder::callback);
    HostRecorder::unbind();
    // From here callbacks on any thread find the recorder, provided the plug-in passes its effect.
    if (effect_) effect_->user = &recorder;
}

HostedPlugin::~HostedPlugin() { close(); }

void HostedPlugin::close() {
    if (effect_) effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    // The record must not be used after effClose; null turns a second close() and the destructor
    // into no-ops.
    effect_ = nullptr;
}

intptr_t HostedPlugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // A refused or closed instance gives 0, just like an unhandled opcode; check effect() to tell
    // them apart.
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

std::string HostedPlugin::text(int32_t opcode, int32_t index, std::size_t bufferSize, intptr_t value) {
    // With bufferSize 64 this is 320 bytes: 0 to 63 are the plug-in's, 64 to 319 must keep the
    // canary. A short overrun thus lands in memory owned here.
    std::vector<unsigned char> buffer(bufferSize + kCanaryBytes, kCanary);
    // An opcode the plug-in ignores then reads as empty text, not as canary bytes.
    buffer[0] = 0;
    dispatch(opcode, index, value, buffer.data());
    lastTextInBuffer_ = true;
    for (std::size_t i = bufferSize; i < buffer.size(); ++i)
        if (buffer[i] != kCanary) lastTextInBuffer_ = false;
    const auto* start = reinterpret_cast<const char*>(buffer.data());
    // Without a terminator the text ends at bufferSize, so canary bytes never get in from beyond
    // it.
    return std::string(start, strnlen(start, bufferSize));
}

// --- symbols ------------------------------------------------------------------------

#if defined(_WIN32)
namespace {

template <class T>
T readAt(const std::vector<char>& image, std::size_t at) {
    T value{};
    // Out-of-range reads give zero. Subtracting after the first test avoids the wrap that at +
    // sizeof value could have.
    if (at <= image.size() && sizeof value <= image.size() - at) std::memcpy(&value, image.data() + at, sizeof value);
    return value;
}

// The names in a PE image's export directory (a Windows DLL); empty when it is none.
std::vector<std::string> peExports(const std::vector<char>& image) {
    std::vector<std::string> names;
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') return names;
    const std::size_t pe = readAt<uint32_t>(image, 0x3C);
    if (readAt<uint32_t>(image, pe) != 0x00004550) return names;  // "PE\0\0"
    const std::size_t coff = pe + 4;
    const uint16_t sectionCount = readAt<uint16_t>(image, coff + 2);
    const uint16_t optionalSize = readAt<uint16_t>(image, coff + 16);
    const std::size_t optional = coff + 20;
    if (readAt<uint16_t>(image, optional) != 0x20B) return names;  // PE32+
    // The export entry lies at 112 only in the PE32+ layout, hence the check above.
    const uint32_t exportRva = readAt<uint32_t>(image, optional + 112);
    if (exportRva == 0) return names;
    // File offset of a relative virtual address, through the section that holds it.
    const auto offsetOf = [&](uint32_t rva) -> std::size_t {
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const std::size_t header = optional + optionalSize + std::size_t(i) * 40;
            const uint32_t virtualSize = readAt<uint32_t>(image, header + 8);
            const uint32_t address = readAt<uint32_t>(image, header + 12);
            const uint32_t rawSize = readAt<uint32_t>(image, header + 16);
            const uint32_t rawOffset = readAt<uint32_t>(image, header + 20);
            // Section at 0x1000 with file offset 0x400: rva 0x1234 gives 0x400 + 0x234 = 0x634.
            // Testing rva >= address first keeps the unsigned difference from wrapping.
            if (rva >= address && rva - address < std::max(virtualSize, rawSize)) return rawOffset + (rva - address);
        }
        // No section holds it: an offset at the end makes readAt give zero and the name loop skip
        // the entry.
        return image.size();
    };
    const std::size_t directory = offsetOf(exportRva);
    const uint32_t nameCount = readAt<uint32_t>(image, directory + 24);
    const std::size_t nameTable = offsetOf(readAt<uint32_t>(image, directory + 32));
    // The second condition stops a count larger than the file can hold.
    for (uint32_t i = 0; i < nameCount && nameTable + std::size_t(i) * 4 + 4 <= image.size(); ++i) {
        const std::size_t name = offsetOf(readAt<uint32_t>(image, nameTable + std::size_t(i) * 4));
        if (name >= image.size()) continue;
        names.emplace_back(image.data() + name, strnlen(image.data() + name, image.size() - name));
    }
    return names;
}

}  // namespace
#endif

// A file that can't be read gives an empty image, and so an empty list.
std::vector<std::string> exportedSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
#if defined(_WIN32)
    return peExports(image);
#else
    std::vector<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    const auto section = [&](std::size_t i) {
        Elf64_Shdr s{};
        const std::size_t at = header.e_shoff + i * header.e_shentsize;
        // A header outside the file stays zeroed; its type is then not SHT_DYNSYM and the loop
        // passes over it.
        if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
        // For a symbol table, sh_link is the index of the section holding its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            const std::size_t at = symbols.sh_offset + k * sizeof symbol;
            if (at + sizeof symbol > image.size()) break;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined entries are imports, and local ones can't be seen by other modules. Weak
            // ones count, as inline C++ functions are often exported that way.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            const std::size_t name = strings.sh_offset + symbol.st_name;
            if (name >= image.size()) continue;
            names.emplace_back(image.data() + name, strnlen(image.data() + name, image.size() - name));
        }
    }
    return names;
#endif
}

const char* zarvoPluginPath() { return ZARVO_PLUGIN_PATH; }
