/*
 * Routes each parameter access, given as a part and an index, to the handler that holds the
 * parameter: the global handler, or the program selected in the part's slot. The value, range,
 * name and text methods go through the virtual findHandler, so a subclass that overrides it
 * redirects them together. The bank owns its programs; the slots hold plain pointers to them,
 * which selectProgram swaps atomically.
 */
#include "parameters/Bank.h"

#include "parameters/Parameter.h"
#include "parameters/ParameterTables.h"
#include "parameters/ParameterType.h"
#include "parameters/ValueConversion.h"
#include "parameters/ZarvoTypeSets.h"

#include <algorithm>

// Each slot starts on program 0, or on null when the bank has no programs. Negative counts are
// treated as zero.
Bank::Bank(int numPrograms, int numSlots) : numSlots_(std::max(0, numSlots)) {
    programs_.reserve(std::size_t(std::max(0, numPrograms)));
    for (int i = 0; i < numPrograms; ++i) programs_.emplace_back(createZarvoProgram());
    currentPrograms_ = std::make_unique<std::atomic<ZarvoProgram*>[]>(std::size_t(numSlots_));
    programIndices_ = std::make_unique<std::atomic<int64_t>[]>(std::size_t(numSlots_));
    for (int32_t slot = 0; slot < numSlots_; ++slot) {
        currentPrograms_[std::size_t(slot)].store(programs_.empty() ? nullptr : programs_[0].get());
        programIndices_[std::size_t(slot)].store(0);
    }
    globalHandler_ = std::make_unique<ParameterHandler>(&zarvoProgramTypeSet().globalSet, 0, kGlobalIndexBase, "", "");
}

Bank::~Bank() = default;

// A slot out of range reads slot 0: with 4 slots, slot 7 gives the program of slot 0. The result
// is null only without slots or without programs.
ZarvoProgram* Bank::slotProgram(int32_t slot) const {
    if (slot < 0 || slot >= numSlots_) slot = 0;
    return numSlots_ > 0 ? currentPrograms_[std::size_t(slot)].load(std::memory_order_acquire) : nullptr;
}

// The global handler is asked first, so a global index gives the same handler for every part. The
// program receives the part as it was passed, even where slotProgram fell back to slot 0. Without
// a program the bank itself is returned instead of null.
ParameterHandler* Bank::findHandler(int32_t part, int32_t index) {
    if (globalHandler_->ownsIndex(index)) return globalHandler_.get();
    if (ZarvoProgram* program = slotProgram(part)) return program->findHandler(part, index);
    return this;
}

// The part is ignored. The second search, with part 0, runs only when the one with part -1 found
// nothing, so a name known to both gives the index from the first.
int32_t Bank::findIndexByName(int32_t, const std::string& name) const {
    if (const ZarvoProgram* program = slotProgram(0)) {
        int32_t index = program->findIndexByName(-1, name);
        if (index == kIndexNotFound) index = program->findIndexByName(0, name);
        if (index != kIndexNotFound) return index;
    }
    return globalHandler_->findIndexByName(0, name);
}

// Unlike the reading methods, a part out of range does not fall back to slot 0 here, so a wrong
// part cannot change another slot's selection.
void Bank::selectProgram(int32_t part, int32_t program) {
    if (part < 0 || part >= numSlots_ || program < 0 || program >= getNumPrograms()) return;
    programIndices_[std::size_t(part)].store(program, std::memory_order_relaxed);
    // Stored after the index and with release order: a thread that loads this pointer through
    // slotProgram and then the index sees this index or a later one.
    currentPrograms_[std::size_t(part)].store(programs_[std::size_t(program)].get(), std::memory_order_release);
}

int64_t Bank::getProgramIndex(int32_t part) const {
    if (part < 0 || part >= numSlots_) part = 0;
    return numSlots_ > 0 ? programIndices_[std::size_t(part)].load(std::memory_order_relaxed) : 0;
}

ZarvoProgram* Bank::getCurrentProgram(int32_t part) const { return slotProgram(part); }

ZarvoProgram* Bank::getProgram(int32_t number) const {
    return number >= 0 && number < getNumPrograms() ? programs_[std::size_t(number)].get() : nullptr;
}

int32_t Bank::getNumPrograms() const { return int32_t(programs_.size()); }

int32_t Bank::getNumParts() const { return numSlots_; }

Parameter* Bank::getParameter(int32_t part, int32_t index) { return findHandler(part, index)->getParameter(index); }

void Bank::setValue(int32_t part, int32_t index, float plain) { findHandler(part, index)->setValue(index, plain); }

float Bank::getValue(int32_t part, int32_t index) { return findHandler(part, index)->getValue(index); }

void Bank::setNormalised(int32_t part, int32_t index, float normalised) {
    setValue(part, index, normalisedToPlain(part, index, normalised));
}

float Bank::getNormalised(int32_t part, int32_t index) {
    return plainToNormalised(part, index, getValue(part, index));
}

float Bank::getMin(int32_t part, int32_t index) { return findHandler(part, index)->getMin(index); }
float Bank::getMax(int32_t part, int32_t index) { return findHandler(part, index)->getMax(index); }
float Bank::getStep(int32_t part, int32_t index) { return findHandler(part, index)->getStep(index); }
float Bank::getDefault(int32_t part, int32_t index) { return findHandler(part, index)->getDefault(index); }

float Bank::getDefaultNormalised(int32_t part, int32_t index) {
    return plainToNormalised(part, index, getDefault(part, index));
}

// The leading :: picks the free function; without it the name would find the members of this
// class. The type is dereferenced, so the handler found must have one for the index.
float Bank::normalisedToPlain(int32_t part, int32_t index, float normalised) {
    return ::normalisedToPlain(*findHandler(part, index)->getParameterType(index), normalised);
}

float Bank::plainToNormalised(int32_t part, int32_t index, float plain) {
    return ::plainToNormalised(*findHandler(part, index)->getParameterType(index), plain);
}

std::string Bank::getDisplayText(int32_t part, int32_t index) {
    return valueToText(part, index, getValue(part, index));
}

std::string Bank::valueToText(int32_t part, int32_t index, float value) {
    return findHandler(part, index)->valueToText(index, value);
}

float Bank::textToValue(int32_t part, int32_t index, float current, const std::string& text) {
    return findHandler(part, index)->textToValue(index, current, text);
}

const std::string& Bank::getParameterName(int32_t part, int32_t index) {
    return findHandler(part, index)->getParameterName(index);
}

const std::string& Bank::getTinyName(int32_t part, int32_t index) {
    return findHandler(part, index)->getTinyName(index);
}

const std::string& Bank::getLabel(int32_t part, int32_t index) { return findHandler(part, index)->getLabel(index); }

ZarvoBank::ZarvoBank(int numPrograms) : Bank(numPrograms, 1) {}

// Part 0 replaces the caller's part, so a request for part 3 reaches the same handler as one for
// part 0. As the base class calls this override, the value and text methods follow suit.
// selectProgram does not pass through here and, with one slot, accepts only part 0.
ParameterHandler* ZarvoBank::findHandler(int32_t, int32_t index) { return Bank::findHandler(0, index); }

ZarvoBank* createZarvoBank(int numPrograms, int) { return new ZarvoBank(numPrograms); }
