// The programs of the plug-in, the program selected in each selection slot, and the
// handler of the global parameters (2010..2012) that belong to no program.
#pragma once

#include "parameters/NewParameterGraph.h"
#include "parameters/ZarvoProgram.h"

#include <atomic>
#include <memory>
#include <vector>

// Threads: selectProgram may run on the audio thread (MIDI program change) while the
// user-interface thread reads the selection; both are published atomically. Value reads and
// writes come from both threads. Program contents are changed by whole-program operations
// on the user-interface thread, which must not overlap the audio thread's use of that program.
class Bank : public NewParameterGraph {
public:
    Bank(int numPrograms, int numSlots);
    ~Bank() override;

    // The global handler when it holds the index, else the current program of slot part
    // (slot 0 for a slot that does not exist).
    ParameterHandler* findHandler(int32_t part, int32_t index) override;
    // The current program of slot 0 with part -1, then part 0, then the global handler.
    int32_t findIndexByName(int32_t part, const std::string& name) const override;

    using NewParameterGraph::getParameter;
    using NewParameterGraph::setValue;
    using NewParameterGraph::getValue;
    using NewParameterGraph::setNormalised;
    using NewParameterGraph::getNormalised;
    using NewParameterGraph::getMin;
    using NewParameterGraph::getMax;
    using NewParameterGraph::getStep;
    using NewParameterGraph::getDefault;
    using NewParameterGraph::normalisedToPlain;
    using NewParameterGraph::plainToNormalised;
    using NewParameterGraph::getDisplayText;
    using NewParameterGraph::valueToText;
    using NewParameterGraph::textToValue;
    using NewParameterGraph::getParameterName;
    using NewParameterGraph::getTinyName;
    using NewParameterGraph::getLabel;

    // Ignored when the slot or the program does not exist.
    virtual void selectProgram(int32_t part, int32_t program);
    virtual int64_t getProgramIndex(int32_t part) const;
    virtual ZarvoProgram* getCurrentProgram(int32_t part) const;
    // Null when the number is out of range.
    virtual ZarvoProgram* getProgram(int32_t number) const;
    virtual int32_t getNumPrograms() const;
    virtual int32_t getNumParts() const;
    virtual Parameter* getParameter(int32_t part, int32_t index);
    virtual void setValue(int32_t part, int32_t index, float plain);
    virtual float getValue(int32_t part, int32_t index);
    virtual void setNormalised(int32_t part, int32_t index, float normalised);
    virtual float getNormalised(int32_t part, int32_t index);
    virtual float getMin(int32_t part, int32_t index);
    virtual float getMax(int32_t part, int32_t index);
    virtual float getStep(int32_t part, int32_t index);
    virtual float getDefault(int32_t part, int32_t index);
    virtual float getDefaultNormalised(int32_t part, int32_t index);
    virtual float normalisedToPlain(int32_t part, int32_t index, float normalised);
    virtual float plainToNormalised(int32_t part, int32_t index, float plain);
    // The text of the plain value.
    virtual std::string getDisplayText(int32_t part, int32_t index);
    virtual std::string valueToText(int32_t part, int32_t index, float value);
    virtual float textToValue(int32_t part, int32_t index, float current, const std::string& text);
    virtual const std::string& getParameterName(int32_t part, int32_t index);
    virtual const std::string& getTinyName(int32_t part, int32_t index);
    virtual const std::string& getLabel(int32_t part, int32_t index);

    ParameterHandler& getGlobalHandler() { return *globalHandler_; }
    const ParameterHandler& getGlobalHandler() const { return *globalHandler_; }

protected:
    ZarvoProgram* slotProgram(int32_t slot) const;

private:
    std::vector<std::unique_ptr<ZarvoProgram>> programs_;
    std::unique_ptr<std::atomic<ZarvoProgram*>[]> currentPrograms_;
    std::unique_ptr<std::atomic<int64_t>[]> programIndices_;
    int32_t numSlots_;
    std::unique_ptr<ParameterHandler> globalHandler_;
};

// The plug-in's bank: one selection slot, which answers every part.
class ZarvoBank : public Bank {
public:
    explicit ZarvoBank(int numPrograms);

    ParameterHandler* findHandler(int32_t part, int32_t index) override;
};

// numParts is accepted and not used (the parts live inside each program). The caller owns the bank.
ZarvoBank* createZarvoBank(int numPrograms, int numParts);
