// The state of a whole instance as fuzzers compare it, and the way back to the state the first
// input found, for fuzzers that reuse one instance between inputs as a host does.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "parameters/BankChunk.h"
#include "parameters/Parameter.h"
#include "parameters/ZarvoProgram.h"
#include "plugin/Zarvo.h"

// Whether two runs of bytes are equal, compared without the sanitizers and without coverage: the
// way back compares a whole bank (1 MB) after every input, and memcmp's interceptor checked both
// ranges' shadow as well, which doubled the cost. Nothing here reads an input.
__attribute__((no_sanitize("address", "undefined", "coverage"))) inline bool sameBytes(const void* a, const void* b,
                                                                                      std::size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    uint64_t differ = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t p, q;
        std::memcpy(&p, x + i, 8);
        std::memcpy(&q, y + i, 8);
        differ |= p ^ q;
    }
    for (; i < size; ++i) differ |= uint64_t(x[i] ^ y[i]);
    return differ == 0;
}

inline bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
}

// A program's values as bytes, read from its value array: writing its chunk instead costs a
// type lookup and a conversion per value, most of an input's time under the sanitizers.
inline void appendProgramValues(std::vector<uint8_t>& state, const ZarvoProgram& program) {
    const std::atomic<float>* values = program.valueArray(0, kProgramParameterCount);
    if (!values) {
        std::vector<uint8_t> chunk(kProgramValuesSize);
        program.writeProgramChunk(chunk.data(), chunk.size(), false);
        state.insert(state.end(), chunk.begin(), chunk.end());
        return;
    }
    // Copied as bytes: a loop here is the fuzzer's own code, instrumented for coverage, and cost
    // more than the input itself. The program is not being written meanwhile.
    const std::size_t at = state.size();
    state.resize(at + sizeof(float) * kProgramParameterCount);
    std::memcpy(state.data() + at, values, sizeof(float) * kProgramParameterCount);
}
static_assert(sizeof(std::atomic<float>) == sizeof(float));

// What a refused input must leave as it was: the bank chunk (all programs, the global
// values, the current program) and the values beside the programs. With whole false, to
// keep the fuzzer fast: the first two programs and the current one, every name, the globals
// and the current program's number (a load that goes wrong reaches the first programs first).
// Written into state, whose room is kept from one input to the next: made anew for each input,
// the sanitizer's allocator filled and quarantined it every time.
inline void fuzzState(Zarvo& plugin, bool whole, std::vector<uint8_t>& state) {
    state.clear();
    // Room made once: growing the vector step by step took most of the check under ASan.
    if (!whole) state.reserve(std::size_t(kBankPrograms) * 32 + 3 * kProgramValuesSize + 64);
    if (whole) {
        void* chunk = nullptr;
        const int32_t size = plugin.getChunk(&chunk, false);
        state.assign(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
    } else {
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            const std::string& name = plugin.getProgram(i)->getName();
            state.insert(state.end(), name.begin(), name.end());
            state.push_back(0);
        }
        for (int32_t i : {0, 1, int32_t(plugin.getProgram())}) appendProgramValues(state, *plugin.getProgram(i));
        for (int32_t j = 0; j < kGlobalParameterCount; ++j) {
            const float value = plugin.getParameter(kGlobalIndexBase + j);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            state.insert(state.end(), bytes, bytes + sizeof value);
        }
        state.push_back(uint8_t(plugin.getProgram()));
    }
    for (int32_t index : {kControlModeIndex, int32_t(InternalId::SelectedPart), int32_t(InternalId::CategoryList)}) {
        const float value = plugin.getParameter(index);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        state.insert(state.end(), bytes, bytes + sizeof value);
    }
    const float fallback = sharedFallbackParameter().getValue();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&fallback);
    state.insert(state.end(), bytes, bytes + sizeof fallback);
}

inline std::vector<uint8_t> fuzzState(Zarvo& plugin, bool whole) {
    std::vector<uint8_t> state;
    fuzzState(plugin, whole, state);
    return state;
}

// The instance as the first input finds it, and the way back to it after each input, as a host
// reuses an instance: each input starts from the same state, and nothing an input leaves carries
// into the next. An input that was taken changed the current program (a program chunk or file)
// or any of them (a bank); only what differs from the first state is put back: loading the
// first bank again after every taken input took a tenth of a second.
//
// The checks: after every input the smaller state (fuzzState) and the category list equal the
// first ones; every 64th input compares every program's values, names and user data too, and
// every 4096th the whole bank chunk.
// A refused input must pass them untouched; a taken one after the way back, which so checks
// that it restores all an input can reach.
class FuzzBaseline {
public:
    explicit FuzzBaseline(Zarvo& plugin)
        : small_(fuzzState(plugin, false)), whole_(fuzzState(plugin, true)), programs_(allPrograms(plugin)) {
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            const ZarvoProgram& program = *plugin.getProgram(i);
            names_.push_back(program.getName());
            userData_.push_back(program.getUserData());
            const std::atomic<float>* values = program.valueArray(0, kProgramParameterCount);
            if (!values) std::abort();  // the way back sets values in the programs' arrays
            values_.resize(values_.size() + kProgramParameterCount);
            std::memcpy(values_.data() + values_.size() - kProgramParameterCount, values, sizeof(float) * kProgramParameterCount);
        }
        for (int32_t j = 0; j < kGlobalParameterCount; ++j) globals_.push_back(plugin.getParameter(kGlobalIndexBase + j));
        current_ = plugin.getProgram();
        categories_ = plugin.getCategoryList();
    }

    // After an input. taken: the input was taken; anyProgram: it may have changed programs other
    // than the current one (a bank).
    void restoreAndCheck(Zarvo& plugin, bool taken, bool anyProgram) {
        const unsigned run = runs_++;
        if (taken) restore(plugin, anyProgram);
        fuzzState(plugin, false, scratch_);
        if (!sameBytes(scratch_, small_) || plugin.getCategoryList() != categories_) std::abort();
        if (run % 64 == 0) {
            allPrograms(plugin, scratch_);
            if (!sameBytes(scratch_, programs_)) std::abort();
        }
        // The bank chunk holds what the two checks above read (the programs' names and values,
        // the globals, the program chosen); building it costs as much as dozens of inputs.
        if (run % 4096 == 0 && fuzzState(plugin, true) != whole_) std::abort();
    }

private:
    static std::vector<uint8_t> allPrograms(Zarvo& plugin) {
        std::vector<uint8_t> state;
        allPrograms(plugin, state);
        return state;
    }

    static void allPrograms(Zarvo& plugin, std::vector<uint8_t>& state) {
        state.clear();
        state.reserve(std::size_t(kBankPrograms) * (kProgramValuesSize + 64));
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            const std::string& name = plugin.getProgram(i)->getName();
            state.insert(state.end(), name.begin(), name.end());
            state.push_back(0);
            appendProgramValues(state, *plugin.getProgram(i));
            const int64_t userData = plugin.getProgram(i)->getUserData();
            const auto* bytes = reinterpret_cast<const uint8_t*>(&userData);
            state.insert(state.end(), bytes, bytes + sizeof userData);
        }
    }

    void restore(Zarvo& plugin, bool anyProgram) {
        const int32_t current = plugin.getProgram();
        // What the engine plays (the current program's values, the globals, the program chosen)
        // goes to it again only when it changed; another program's values are the bank's alone.
        bool played = current != current_;
        for (int32_t i = 0; i < kBankPrograms; ++i) {
            if (!anyProgram && i != current) continue;
            ZarvoProgram& program = *plugin.getProgram(i);
            // The program's own array, written by nothing else meanwhile.
            auto* values = const_cast<std::atomic<float>*>(program.valueArray(0, kProgramParameterCount));
            const float* first = values_.data() + std::size_t(i) * kProgramParameterCount;
            if (program.getName() != names_[std::size_t(i)]) program.setName(names_[std::size_t(i)]);
            // The key its category sorts by, which choosing a category sets.
            if (program.getUserData() != userData_[std::size_t(i)]) program.setUserData(userData_[std::size_t(i)]);
            // As bytes (see appendProgramValues): the first values as they were stored, each within
            // its range already, which is all that setting them one by one would add.
            if (sameBytes(values, first, sizeof(float) * kProgramParameterCount)) continue;
            std::memcpy(static_cast<void*>(values), first, sizeof(float) * kProgramParameterCount);
            program.noteValuesChanged();  // what was made from the values no longer holds
            played = played || i == current_;
        }
        for (int32_t j = 0; j < kGlobalParameterCount; ++j) {
            if (plugin.getParameter(kGlobalIndexBase + j) == globals_[std::size_t(j)]) continue;
            plugin.setParameter(kGlobalIndexBase + j, globals_[std::size_t(j)]);
            played = true;
        }
        if (played) plugin.setProgram(current_);
        // The category list is made from the programs, which are the first ones again: made anew
        // only when an input changed it (a bank does; a program alone leaves it).
        if (plugin.getCategoryList() != categories_) plugin.rebuildCategoryList();
    }

    std::vector<uint8_t> small_, whole_, programs_;
    std::vector<uint8_t> scratch_;  // the state after an input, its room kept between inputs
    std::vector<float> values_;  // every program's plain values, program after program
    std::vector<std::string> names_, categories_;
    std::vector<float> globals_;
    std::vector<int64_t> userData_;
    int32_t current_ = 0;
    unsigned runs_ = 0;
};
