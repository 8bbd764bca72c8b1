// An ordered set of parameters addressed by global index (index offset + position):
// value conversions, value texts, program chunks, program files, name, part and properties.
#pragma once

#include "framework/core/Broadcaster.h"
#include "parameters/ParameterTypeSet.h"
#include "parameters/ValueArrays.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFile;
class Parameter;
class ParameterType;

// Threads: values (setValue, setNormalised and their getters) may be read and written from
// the user-interface and the audio thread; each value is one untorn float. Everything else
// (init, clear, assign, insertParameter, names, properties, files) runs on the
// user-interface thread and must not overlap the audio thread's use of the same handler.
class ParameterHandler : public Listener, public Broadcaster {
public:
    using PropertyMap = std::map<std::string, std::string>;

    ParameterHandler();
    ParameterHandler(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset, const std::string& sectionName,
                     const std::string& category);
    // Default construction followed by assign.
    ParameterHandler(const ParameterHandler& other);
    ParameterHandler& operator=(const ParameterHandler&) = delete;
    ~ParameterHandler() override;

    // Passes every message of its parameters (or children) on to its own listeners unchanged.
    void notify(Broadcaster* sender, const char* message, int32_t first, int32_t second, float amount,
                void* data) override;

    // The handler that holds the index: this one here; graphs and banks route.
    virtual ParameterHandler* findHandler(int32_t part, int32_t index);
    virtual void clear();
    // Length of the parameter list, empty positions included.
    virtual int32_t size() const;
    // A new parameter of the type, placed at the type's index.
    virtual Parameter* addParameter(ParameterType* type);
    // Takes ownership; stores it at its type's index (replacing what was there) and listens to it.
    // A type index below 0 or from 65536 up has no position: the parameter is deleted, null returned.
    virtual Parameter* insertParameter(Parameter* parameter);
    // Stores the five values, then adds one parameter per type of the set, in index order.
    virtual void init(ParameterTypeSet* typeSet, int32_t part, int64_t indexOffset, const std::string& sectionName,
                      const std::string& category);
    virtual ParameterTypeSet* getTypeSet() const;
    virtual void setName(const std::string& name);
    virtual const std::string& getName() const;

    // Limits the plain value to Min..Max (NaN becomes Min), then stores it.
    virtual void setValue(int32_t index, float plain);
    virtual float getValue(int32_t index) const;
    virtual void setNormalised(int32_t index, float normalised);
    virtual float getNormalised(int32_t index) const;
    // Plain value + 0.5, truncated (saturated to the int range).
    virtual int32_t getIntValue(int32_t index) const;
    virtual bool getBoolValue(int32_t index) const;
    virtual float normalisedToPlain(int32_t index, float normalised) const;
    virtual float plainToNormalised(int32_t index, float plain) const;
    // The text of the normalised value.
    virtual std::string getDisplayText(int32_t index) const;
    // The type's text of the value, cut to fit the buffer (always NUL-terminated when capacity > 0).
    virtual void getDisplayTextInto(int32_t index, float value, char* buffer, std::size_t capacity) const;
    virtual std::string valueToText(int32_t index, float value) const;
    virtual float textToValue(int32_t index, float current, const std::string& text) const;
    virtual void setMin(int32_t index, float value);
    virtual float getMin(int32_t index) const;
    virtual void setMax(int32_t index, float value);
    virtual float getMax(int32_t index) const;
    virtual void setStep(int32_t index, float value);
    virtual float getStep(int32_t index) const;
    virtual void setDefault(int32_t index, float value);
    virtual float getDefault(int32_t index) const;
    // Text-valued parameters get an empty text, the others their type's default.
    virtual void resetToDefaults();
    virtual void resetToDefault(int32_t index);
    virtual void setParameterName(int32_t index, const std::string& name);
    virtual const std::string& getParameterName(int32_t index) const;
    virtual void setTinyName(int32_t index, const std::string& name);
    virtual const std::string& getTinyName(int32_t index) const;
    virtual void setLabel(int32_t index, const std::string& label);
    virtual const std::string& getLabel(int32_t index) const;
    // The parameter at index - offset, or the shared fallback parameter when there is none.
    // User-interface thread: an array position's object is made at the first request.
    virtual Parameter* getParameter(int32_t index) const;
    // indexOffset + position of the first parameter of that part (the handler's part, or each
    // type's part when the handler's is -1) whose type has exactly this name; kIndexNotFound otherwise.
    virtual int32_t findIndexByName(int32_t part, const std::string& name) const;
    virtual int64_t getIndexOffset() const;
    virtual void setIndexOffset(int64_t indexOffset);
    virtual bool ownsIndex(int32_t index) const;
    virtual int32_t getPart() const;
    virtual void setPart(int32_t part);

    // Reads a program file at the UTF-8 path; false (and nothing changed, nothing created)
    // when the file is missing, cannot be read or is empty.
    virtual bool loadFromFile(const char* path);
    virtual bool readFromFile(CFile& file);
    // Writes the values as a program file ("FPCh" header + chunk); false when the file
    // cannot be created, opened or completely written.
    virtual bool saveToFile(const char* path);
    virtual bool writeToFile(CFile& file);

    // Reads values from a program chunk, optionally behind a program header; never reads
    // past size. Returns the bytes taken: the whole block (byteSize + 8) when a header gives
    // its size, else the position reached; never more than size.
    virtual std::size_t readProgramChunk(const uint8_t* data, std::size_t size);
    // Without a buffer (or capacity 0): the length the chunk needs. Otherwise writes it and
    // returns its length; when the capacity is smaller than that, writes nothing and returns 0.
    virtual std::size_t writeProgramChunk(uint8_t* buffer, std::size_t capacity, bool withHeader) const;

    virtual void setUserData(int64_t userData);
    virtual int64_t getUserData() const;
    virtual std::string getProperty(const std::string& key) const;
    virtual void setProperty(const std::string& key, const std::string& value);
    // Replaces the given map's content with a copy of the properties.
    virtual void copyProperties(PropertyMap& map) const;

    // Copies type set, layout, values, name, part, offset, texts and user data; not the properties.
    void assign(const ParameterHandler& other);

    const std::string& getSectionName() const { return sectionName_; }
    const std::string& getCategory() const { return category_; }

    // The type that answers the index (the fallback parameter's when nobody holds it). Any
    // thread; never allocates.
    ParameterType* getParameterType(int32_t index) const;
    // Any thread; never allocates: the plain values of count indices from first on, as one
    // array of untorn floats (read them with relaxed loads), when the handler keeps every one
    // of them in its own array; null otherwise.
    const std::atomic<float>* valueArray(int32_t first, int32_t count) const;
    // Any thread: a number that every write to the handler's own arrays renews, never the same
    // for two handlers or two writes in the process, so that what is made from the values can
    // name the values it was made from. Read it before the values.
    uint64_t valuesVersion() const { return valuesVersion_.load(std::memory_order_acquire); }
    // Any thread, after values were written other than through the handler's setters (arrayRun,
    // a test's or a fuzzer's own restore).
    void noteValuesChanged();
    // Any thread: how many renewals of a values version the process has finished, each counted
    // once the handler holds it; while the count stays, no handler's values have changed.
    static uint64_t valuesRenewals();

protected:
    // Where the value of one index lives: a position of a handler's value arrays, or a
    // parameter object (one inserted from outside, or the shared fallback).
    struct Slot {
        ParameterType* type = nullptr;  // null: the handler has no parameter there
        ParameterHandler* owner = nullptr;  // array positions: the handler that holds the arrays
        std::size_t position = 0;
        Parameter* object = nullptr;  // object-held values
    };

    // The own list alone (graphs add their children in size()).
    int32_t ownSize() const { return int32_t(positions_); }
    // This handler's own slot for the index; one without a type when it holds none.
    Slot ownSlot(int32_t index) const;
    // The slot that answers the index: the own one, else (in graphs) a child's, else the
    // shared fallback parameter's.
    virtual Slot findSlot(int32_t index) const;
    // findSlot's answer for the position's index (0 up to size()), without a lookup for the
    // leading array positions.
    Slot chunkSlot(int32_t position) const;
    int32_t ownFindIndexByName(int32_t part, const std::string& name) const;
    // Any thread; never allocates: the values and types of count indices from first on, when
    // the handler keeps every one of them in its own array (false otherwise), so that a run of
    // values can be set in one pass.
    bool arrayRun(int32_t first, int32_t count, std::atomic<float>*& values, ParameterType* const*& types) const;

    static Slot fallbackSlot();
    static float slotValue(const Slot& slot);
    static void setSlotValue(const Slot& slot, float value);
    static const std::string& slotText(const Slot& slot);
    static void setSlotText(const Slot& slot, const std::string& text);

private:
    // Programs keep their values in plain arrays beside one description of the types shared
    // by every handler of the set: a program holds 2010 values and an instance hundreds of
    // programs, so an object per value made opening an instance slow and large. A parameter
    // object for an array position is made only when someone asks for it (getParameter).
    Parameter* viewAt(std::size_t position) const;
    void countArrayPositions();
    // A value into the own array; the version is renewed only when its bits change, so that
    // storing back what a program holds keeps what was made from it.
    void storeValue(std::size_t position, float value);
    // The position of an index held in values_, or arrayPositions_ when it is not.
    std::size_t arrayPosition(int32_t index) const {
        const auto position = uint64_t(int64_t(index) - indexOffset_);
        return position < arrayPositions_ ? std::size_t(position) : arrayPositions_;
    }

    ParameterTypeSet* typeSet_ = nullptr;
    std::string name_;
    std::shared_ptr<const ParameterLayout> layout_;  // types by position, shared
    ValueArray values_;                               // one plain value per position of the layout
    std::map<std::size_t, std::string> texts_;        // values of text-valued positions that hold a text
    std::map<std::size_t, std::unique_ptr<Parameter>> inserted_;  // parameters given by insertParameter
    mutable std::map<std::size_t, std::unique_ptr<Parameter>> views_;  // objects handed out for array positions
    std::size_t positions_ = 0;
    // The leading positions that all hold their value in values_ (a type each, no inserted
    // object): value reads and writes reach these without a lookup, so a pass over the 2010
    // values of a program (a program change on the audio thread) stays cheap.
    std::size_t arrayPositions_ = 0;
    int32_t part_ = -1;
    int64_t indexOffset_ = 0;
    std::string sectionName_;
    std::string category_;
    int64_t userData_ = -1;
    PropertyMap properties_;
    std::atomic<uint64_t> valuesVersion_;

    friend class NewParameterGraph;
};
