// One complete sound: 4 parts x 501 values and the 6 part-level values (global 0..2009),
// a name and a four-character category.
#pragma once

#include "parameters/NewParameterGraph.h"

struct PlainConversion;

class ZarvoProgram : public NewParameterGraph {
public:
    // Every value at its type's default (use createZarvoProgram for a new program).
    ZarvoProgram();
    ZarvoProgram(const ZarvoProgram& other);

    // Reads one program block: headerless 2010 values, or behind an "FxCk"/"FPCh" header
    // (a foreign fxID is passed over whole). Upgrades older formats value by value from the
    // format version in the block, then forces the loader's fixed values (format 9, rows
    // 139/140 of each part and global 2009 at 0). Values beyond the 2010 of a program are
    // ignored. Never reads or reports past size. User-interface thread (or the thread that
    // owns the program while it is not being rendered).
    std::size_t readProgramChunk(const uint8_t* data, std::size_t size) override;
    // One block of a bank for each program (null: passed over): each read as readProgramChunk
    // reads it. Same thread as readProgramChunk.
    struct ProgramBlock {
        ZarvoProgram* program = nullptr;
        const uint8_t* data = nullptr;
        std::size_t size = 0;
    };
    static void readProgramChunks(const ProgramBlock* blocks, int32_t count);

    // Stores the name with every control character (codes below 32 and 127) as a blank, so
    // that a name from a host, a file or the panel always reads back as one line of text.
    // Bytes from 128 up are kept (UTF-8 and other encodings). User-interface or host thread.
    void setName(const std::string& name) override;

    // "Category": the four characters of 497..500, ending at the first 0; else the property map.
    std::string getProperty(const std::string& key) const override;
    // "Category": codes below 32, from 128 up and missing characters become a blank.
    void setProperty(const std::string& key, const std::string& value) override;

    // The normalised value a program load stores in place of w at a global index: loads
    // force the format version, clear the reserved switches (rows 139 and 140 of each part)
    // and the input level (2009), and keep the effect slots' on/off and polarity values at
    // 0 or 1 for the slot's current type. Setting values through it keeps every state a
    // host can reach one that the chunk carries unchanged.
    float pinnedValue(int32_t index, float w) const;
    // The values after an effect slot's Type (global index typeIndex) from plain values, each
    // passed through its normalised form and pinned as setNormalised(pinnedValue(...)) would
    // set it, in one pass. held[1..15] receives the values then held (held may be plain).
    // False, and nothing changed, when the index is no slot's Type or the values are not held
    // in the program's own array. Any thread; never allocates.
    bool setSlotFromPlain(int32_t typeIndex, const float* plain, float* held);

    // The format version (plain value of global 1, rounded); the arguments are not used.
    int32_t getPartIntValue(int32_t part, int32_t index) const;
    // index when above 500 (unsigned), else part * 501 + index; part 4 addresses the
    // part-level values, part -1 the selected part as global 32000 gives it (the fallback here).
    int32_t getGlobalIndex(int32_t part, int32_t index) const;

private:
    // w pinned for the value at position (1..15) after a slot's Type of the given type.
    static float pinnedSlotValue(int type, int32_t position, float w);
    // w pinned for a part's row; slotType(typeRow) gives the plain value of the slot's Type row.
    template <class SlotType>
    static float pinnedRowValue(int32_t row, float w, SlotType slotType);
    // A current-format block's values, left for the caller: where they are, how many, and the
    // program's array run and types they go into. values is null for any other block.
    struct CurrentValues {
        const uint8_t* values = nullptr;
        int32_t count = 0;
        std::atomic<float>* stored = nullptr;
        ParameterType* const* types = nullptr;
    };
    // readProgramChunk but for a current-format block's values and its forced format version.
    std::size_t readProgramChunk(const uint8_t* data, std::size_t size, CurrentValues& current);
    // The first count values of a current-format block into the array run of positions 0 on,
    // pinned and converted as the value-by-value path would store them. conversions: each
    // position's conversion of its type read ahead (plainConversions), or null.
    static void readCurrentValues(const uint8_t* values, int32_t count, std::atomic<float>* stored,
                                  ParameterType* const* types, const PlainConversion* conversions);
};

// A new program at its defaults with "Part Active" on for part 0 only. The caller owns it.
ZarvoProgram* createZarvoProgram();
