// zarvo-inspect: loads a VST 2 library and prints what a host sees of it:
// identity, names, pins, parameters with their value texts and the program names.
//   zarvo-inspect [--params <first>-<last>] [--texts <index>] <plugin.so>
// --params lists those parameters (default the first 12); --texts lists every value text
// one parameter shows as the host steps it through its range.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aax/SharedLibrary.h"
#include "platform/vst2/aeffect.h"

namespace {

using Entry = AEffect* (*)(audioMasterCallback);

// The host side of the conversation: a VST 2.4 host that offers nothing else.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    // Plug-ins commonly ask for the version while their entry function is still running and may
    // give up on 0, so this must work before main has an effect to look at. Opcodes without a case
    // get 0, the usual answer for unsupported.
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetProductString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "zarvo-inspect");
        return 1;
    default:
        return 0;
    }
}

// Hosts hand out buffers larger than the texts they expect, so plug-ins that write
// a little too much do not bring the tool down.
std::string ask(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0) {
    // Zero-filled, so a plug-in that ignores the opcode yields an empty string; the last byte is
    // cleared again afterwards in case the whole buffer was filled without a terminator.
    char text[512] = {};
    effect->dispatcher(effect, opcode, index, value, text, 0.0f);
    text[sizeof text - 1] = 0;
    return text;
}

// Reads the ID from its highest byte down, so 0x41424344 gives "ABCD". Bytes outside printable
// ASCII become dots, which is why main prints the hexadecimal value beside it.
std::string fourCC(int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((id >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

// The texts a parameter shows across its range, each once, in order; the value is restored.
void printValueTexts(AEffect* effect, int32_t index) {
    VstParameterProperties properties{};
    // The plug-in's own step is used only when it answers the query with a step from 1/4096 up to,
    // but not including, 1. The lower bound limits the sweep to 4096 steps, and a zero step never
    // reaches the division.
    const bool stepped = effect->dispatcher(effect, effGetParameterProperties, index, 0, &properties, 0.0f) &&
                         properties.stepFloat > 0.0f && properties.stepFloat < 1.0f &&
                         properties.stepFloat >= 1.0f / 4096.0f;
    // Adding 0.5 rounds to the nearest count, as 1 / step may land just below a whole number. A
    // step of 0.25 gives 4 steps and so 5 values; without a usable step the range is sampled at
    // 101 points.
    const int32_t steps = stepped ? int32_t(1.0f / properties.stepFloat + 0.5f) : 100;
    // Must be read before the sweep, which sets the parameter on the live effect.
    const float saved = effect->getParameter(effect, index);
    std::printf("  value texts of %d \"%s\" (%d values):\n", index, ask(effect, effGetParamName, index).c_str(), steps + 1);
    std::string previous;
    int32_t first = 0;
    // Groups neighbouring positions with equal text into one line, printed when the text changes.
    // The extra pass at steps + 1 sets nothing and only flushes the last group. With 4 steps
    // showing Off, Off, On, On, On, the pass k = 2 prints 0.0000-0.2500 "Off" and k = 5 prints
    // 0.5000-1.0000 "On". A text that comes back after a different one gets a line of its own
    // again.
    for (int32_t k = 0; k <= steps + 1; ++k) {
        std::string text;
        if (k <= steps) {
            effect->setParameter(effect, index, float(k) / float(steps));
            text = ask(effect, effGetParamDisplay, index);
        }
        if (k > 0 && (text != previous || k > steps)) {
            if (first == k - 1)
                std::printf("    %.4f  \"%s\"\n", double(first) / steps, previous.c_str());
            else
                std::printf("    %.4f-%.4f  \"%s\"\n", double(first) / steps, double(k - 1) / steps, previous.c_str());
            first = k;
        }
        previous = text;
    }
    effect->setParameter(effect, index, saved);
}

void printPins(AEffect* effect, const char* what, int32_t opcode, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        VstPinProperties pin{};
        if (!effect->dispatcher(effect, opcode, i, 0, &pin, 0.0f)) {
            std::printf("  %s %d: (no properties)\n", what, i + 1);
            continue;
        }
        // The label is a fixed-size field filled by the plug-in, so it is terminated here before
        // printf reads it as a string.
        pin.label[sizeof pin.label - 1] = 0;
        std::printf("  %s %d: \"%s\" flags %d\n", what, i + 1, pin.label, pin.flags);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    long firstShown = 0, lastShown = 11, textsOf = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        char* end = nullptr;
        if (arg == "--params" && i + 1 < argc) {
            firstShown = std::strtol(argv[++i], &end, 10);
            // A single number selects just that parameter: "5" gives 5 to 5, "5-9" gives 5 to 9.
            lastShown = *end == '-' ? std::strtol(end + 1, &end, 10) : firstShown;
            // Malformed or reversed ranges clear the path and end the loop together, so no later
            // argument can set the path again and the usage text follows.
            if (*end || firstShown < 0 || lastShown < firstShown) path = nullptr, i = argc;
        } else if (arg == "--texts" && i + 1 < argc) {
            textsOf = std::strtol(argv[++i], &end, 10);
            if (*end || textsOf < 0) i = argc, path = nullptr;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: zarvo-inspect [--params <first>-<last>] [--texts <index>] <plugin.so>\n");
            return 0;
        } else if (!path && arg[0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: zarvo-inspect [--params <first>-<last>] [--texts <index>] <plugin.so>\n");
        return 2;
    }
    // The messages below name the library through argv[1], wherever on the command line it stood.
    // A path was found, so that element exists.
    argv[1] = const_cast<char*>(path);
    std::string why;
    void* module = SharedLibrary::load(argv[1], why);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    auto entry = reinterpret_cast<Entry>(SharedLibrary::findSymbol(module, "VSTPluginMain"));
    const char* entryName = "VSTPluginMain";
    if (!entry) {
        // Older VST 2 plug-ins export their entry function under the name "main".
        entry = reinterpret_cast<Entry>(SharedLibrary::findSymbol(module, "main"));
        entryName = "main";
    }
    if (!entry) {
        std::fprintf(stderr, "%s has no VST 2 entry point\n", argv[1]);
        SharedLibrary::unload(module);
        return 1;
    }
    AEffect* effect = entry(hostCallback);
    // The magic number is checked before any dispatcher call, since a library's "main" need not be
    // a plug-in entry at all.
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher) {
        std::fprintf(stderr, "%s made no plug-in\n", argv[1]);
        SharedLibrary::unload(module);
        return 1;
    }
    // Opened before the queries below, and paired with effClose ahead of the unload.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);

    std::printf("%s (entry %s)\n", argv[1], entryName);
    std::printf("  effect name    \"%s\"\n", ask(effect, effGetEffectName).c_str());
    std::printf("  vendor         \"%s\"\n", ask(effect, effGetVendorString).c_str());
    std::printf("  product        \"%s\"\n", ask(effect, effGetProductString).c_str());
    std::printf("  vendor version %ld\n", static_cast<long>(effect->dispatcher(effect, effGetVendorVersion, 0, 0, nullptr, 0.0f)));
    std::printf("  VST version    %ld\n", static_cast<long>(effect->dispatcher(effect, effGetVstVersion, 0, 0, nullptr, 0.0f)));
    std::printf("  unique ID      '%s' (0x%08X)\n", fourCC(effect->uniqueID).c_str(), static_cast<unsigned>(effect->uniqueID));
    std::printf("  version        0x%X\n", static_cast<unsigned>(effect->version));
    std::printf("  flags          0x%X%s%s%s%s\n", static_cast<unsigned>(effect->flags),
                effect->flags & effFlagsHasEditor ? " editor" : "", effect->flags & effFlagsCanReplacing ? " replacing" : "",
                effect->flags & effFlagsProgramChunks ? " chunks" : "", effect->flags & effFlagsIsSynth ? " synth" : "");
    std::printf("  category       %ld\n", static_cast<long>(effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f)));
    std::printf("  inputs %d, outputs %d, programs %d, parameters %d\n", effect->numInputs, effect->numOutputs,
                effect->numPrograms, effect->numParams);
    printPins(effect, "input", effGetInputProperties, effect->numInputs);
    printPins(effect, "output", effGetOutputProperties, effect->numOutputs);

    if (effect->flags & effFlagsHasEditor) {
        // The plug-in stores a pointer to its own rectangle here, so there is nothing to free. The
        // size is asked for without opening the editor.
        ERect* rect = nullptr;
        if (effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f) && rect)
            std::printf("  editor         %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
    }

    // Turns the inclusive range into a half-open one cut to the parameters present: with 8
    // parameters the default 0 to 11 becomes from 0, to 8. Comparing as long before narrowing
    // keeps huge numbers from wrapping. A first index past the end makes both bounds equal, and
    // nothing is listed.
    const int32_t from = int32_t(firstShown < effect->numParams ? firstShown : effect->numParams);
    const int32_t to = int32_t(lastShown < effect->numParams ? lastShown + 1 : effect->numParams);
    std::printf("  parameters %d to %d of %d: name = display label\n", from, to - 1, effect->numParams);
    for (int32_t i = from; i < to; ++i) {
        // Each ask returns a temporary string that lives until the whole printf statement ends, so
        // the c_str pointers stay valid for the call.
        std::printf("    %4d \"%s\" = \"%s\" \"%s\" (%.4f)\n", i, ask(effect, effGetParamName, i).c_str(),
                    ask(effect, effGetParamDisplay, i).c_str(), ask(effect, effGetParamLabel, i).c_str(),
                    static_cast<double>(effect->getParameter(effect, i)));
    }
    // The initial -1 means no texts were asked for; an index beyond the last parameter is passed
    // over without a message.
    if (textsOf >= 0 && textsOf < effect->numParams) printValueTexts(effect, int32_t(textsOf));
    // Programs are numbered from 1, as in the other tools (zarvo-render --select, zarvo-bankcheck).
    std::printf("  programs (%d, numbered from 1), current %ld \"%s\"\n", effect->numPrograms,
                static_cast<long>(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f)) + 1,
                ask(effect, effGetProgramName).c_str());
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        std::printf("    %3d \"%s\"%s", i + 1, ask(effect, effGetProgramNameIndexed, i).c_str(), i % 4 == 3 ? "\n" : "");
    }
    // Rows hold four names and end at the fourth, so only a partly filled last row still needs its
    // newline: 10 programs leave two names on it.
    if (effect->numPrograms % 4) std::printf("\n");

    // The effect's code lies in the module, so it has to be closed before the unload, and the
    // effect pointer must not be used afterwards.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    SharedLibrary::unload(module);
    return 0;
}
