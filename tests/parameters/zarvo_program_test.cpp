// Programs: defaults, category, addressing, and reading blocks of every format version.
#include "parameters/BigEndian.h"
#include "parameters/FxpHeader.h"
#include "parameters/Parameter.h"
#include "parameters/ParameterTables.h"
#include "parameters/TempoSync.h"
#include "parameters/ZarvoProgram.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Program = std::unique_ptr<ZarvoProgram>;

// Takes ownership of the program that createZarvoProgram returns.
Program newProgram() { return Program(createZarvoProgram()); }

// The normalised values of a new program, with the format version and chosen values set;
// formats before 2 are laid out with 503 rows per part.
struct Block {
    // Starting from the values of a new program means a test has to name just the values it cares
    // about. Value 1 carries the format as version / 127, so format 9 is stored as about 0.071.
    explicit Block(int version) : version(version) {
        Program p = newProgram();
        for (int i = 0; i < 2010; ++i) values.push_back(p->getNormalised(i));
        values[1] = float(version) / 127.0f;
    }
    // The index is in the current layout of 501 rows per part, whatever the format; bytes() moves
    // the value if the format needs it. Setting index 1 replaces the format stored in the block,
    // but not the version member that decides the layout. Returning the block allows chained
    // calls.
    Block& set(int index, float normalised) {
        values[std::size_t(index)] = normalised;
        return *this;
    }
    // Writes the values as big-endian floats of four bytes without a header. The block itself is
    // left unchanged, since the older layout is built in a copy.
    Bytes bytes() const {
        std::vector<float> laidOut = values;
        if (version < 2) {  // rows 104..125 sit one later, 126.. two later; both older twins carry the value
            // Four parts of 503 rows and 6 closing values make 2018 values, against 2010 in the
            // current layout.
            laidOut.assign(4 * 503 + 6, 0.0f);
            for (int part = 0; part < 4; ++part)
                for (int old = 0; old < 503; ++old) {
                    // Old rows 104 and 105 both map to row 104, and old rows 127 and 128 both map
                    // to row 126. From there on the shift is 2, so the last old row, 502, is row
                    // 500.
                    const int row = old <= 104 ? old : old <= 127 ? old - 1 : old - 2;
                    laidOut[std::size_t(part * 503 + old)] = values[std::size_t(part * 501 + row)];
                }
            // The six values after the parts move from 2004 to 2012, because each of the four
            // parts has grown by two rows.
            for (int n = 0; n < 6; ++n) laidOut[std::size_t(2012 + n)] = values[std::size_t(2004 + n)];
        }
        Bytes b(4 * laidOut.size());
        for (std::size_t i = 0; i < laidOut.size(); ++i) writeBigEndianFloat(b.data() + 4 * i, laidOut[i]);
        return b;
    }
    int version;
    std::vector<float> values;
};

// Puts a header before the values. The parameter count is passed separately from the data, so a
// test can announce a count that the data does not bear out, and a foreign fxID can be given to
// make a block the program should refuse.
Bytes withHeader(const Bytes& values, const char* magic, uint32_t numParams, uint32_t fxID = kProgramFxID) {
    Bytes b(60, 0);
    writeProgramHeader(b.data(), "Loaded", numParams);
    // The header is written first and its magic and fxID are then replaced; the other way round,
    // writeProgramHeader could overwrite them.
    std::memcpy(b.data() + 8, magic, 4);
    writeBigEndianU32(b.data() + 16, fxID);
    // An "FxCk" header ends at 56 bytes and its values follow at once. The other form has four
    // more bytes, which hold the length of its data.
    const std::size_t headerLength = std::string(magic) == "FxCk" ? 56 : 60;
    b.resize(headerLength);
    b.insert(b.end(), values.begin(), values.end());
    // The size field leaves out the first 8 bytes, the leading tag and the field itself. It can be
    // filled in once the values are appended, as b.size() is not final before.
    writeBigEndianU32(b.data() + 4, uint32_t(b.size() - 8));
    // Skipped for the 56-byte header, where offset 56 already holds the first value.
    if (headerLength == 60) writeBigEndianU32(b.data() + 56, uint32_t(b.size() - 60));
    return b;
}

TEST(ZarvoProgram, ANewProgram) {
    Program p = newProgram();
    EXPECT_EQ(p->size(), 2010);
    EXPECT_EQ(p->getValue(131), 1);        // part 0 active
    EXPECT_EQ(p->getValue(501 + 131), 0);  // the others not
    EXPECT_EQ(p->getValue(1503 + 131), 0);
    EXPECT_EQ(p->getProperty("Category"), "Init");
    EXPECT_EQ(p->getPartIntValue(3, 77), 9);
    EXPECT_EQ(p->getName(), "");
    EXPECT_EQ(p->getValue(2006), 16);
    // Row 131 is left out because it differs between parts: 1 in part 0 and 0 in others. Every
    // other row of all four parts must match the table.
    for (int part = 0; part < 4; ++part)
        for (int row = 0; row < 501; ++row)
            if (row != 131) {
                ASSERT_EQ(p->getValue(part * 501 + row), PartParameterTable[std::size_t(row)].defaultValue);
            }
}

// The category has exactly four characters: "Pad" is filled up with a blank and "Basses" is cut.
// It is kept in the values as character codes, with the first character at index 497, while a
// property of another name comes back as it was given.
TEST(ZarvoProgram, CategoryProperty) {
    Program p = newProgram();
    p->setProperty("Category", "Pad");
    EXPECT_EQ(p->getProperty("Category"), "Pad ");
    p->setProperty("Category", "Basses");
    EXPECT_EQ(p->getProperty("Category"), "Bass");
    p->setProperty("Category", std::string("A\tB\xC3", 4));  // a tab and bytes from 128 up become blanks
    EXPECT_EQ(p->getProperty("Category"), "A B ");
    EXPECT_EQ(p->getValue(497), 'A');
    p->setProperty("Other", "Value");
    EXPECT_EQ(p->getProperty("Other"), "Value");
}

TEST(ZarvoProgram, GlobalIndexOfPartAndRow) {
    Program p = newProgram();
    // A row up to 500 is placed inside its part, 2 * 501 + 10 = 1012. A higher row, like 2005 in
    // the next check, is taken as a global index already and the part is ignored.
    EXPECT_EQ(p->getGlobalIndex(2, 10), 1012);
    EXPECT_EQ(p->getGlobalIndex(3, 2005), 2005);
    EXPECT_EQ(p->getGlobalIndex(4, 1), 2005);  // part 4: the part-level values
    EXPECT_EQ(p->getGlobalIndex(0, 500), 500);
    EXPECT_EQ(p->getGlobalIndex(1, -1), -1);  // above 500 when compared unsigned
    // The fallback parameter is shared beyond this program, so the test sets it itself instead of
    // relying on what another test left. With part 1 selected, row 10 is 501 + 10 = 511.
    sharedFallbackParameter().setValue(1);
    EXPECT_EQ(p->getGlobalIndex(-1, 10), 511);  // the selected part comes from the fallback here
}

TEST(ZarvoProgram, CopyCarriesValuesNameAndKey) {
    Program p = newProgram();
    p->setValue(77, 12);
    p->setName("Copied");
    p->setUserData(5);
    ZarvoProgram copy(*p);
    EXPECT_EQ(copy.getValue(77), 12);
    EXPECT_EQ(copy.getName(), "Copied");
    EXPECT_EQ(copy.getUserData(), 5);
    EXPECT_EQ(copy.size(), 2010);
}

TEST(ZarvoProgramChunk, ACurrentBlockLoadsUnchangedApartFromTheForcedValues) {
    Program source = newProgram();
    // Every third index gets a value on the 0..127 grid, such as 21 / 127 for index 3, so that the
    // block differs from a new program in many places.
    for (int i = 0; i < 2010; i += 3) source->setNormalised(i, float((i * 7) % 128) / 127.0f);
    for (int part = 0; part < 4; ++part) {  // reverbs: no slot value is a switch
        source->setValue(part * 501 + 143, 5);
        source->setValue(part * 501 + 160, 5);
    }
    // These rows and index 2009 are cleared by every load. They are set here so that a load which
    // kept them would fail.
    source->setValue(139, 1);
    source->setValue(501 + 140, 1);
    source->setValue(2009, 100);
    // Marks the block as the current format; otherwise the upgrades for older ones could change
    // values on the way in.
    source->setValue(1, 9);
    // Called without a buffer, writeProgramChunk returns the size needed; the second call fills
    // it.
    Bytes b(source->writeProgramChunk(nullptr, 0, false));
    source->writeProgramChunk(b.data(), b.size(), false);

    Program target = newProgram();
    // 2010 values of four bytes and no header.
    EXPECT_EQ(target->readProgramChunk(b.data(), b.size()), 8040u);
    for (int i = 0; i < 2010; ++i) {
        // The forced values are rows 139 and 140 in each part and index 2009. The limit of 2004
        // keeps the closing values out of the row test.
        const bool forced = i == 2009 || (i < 2004 && (i % 501 == 139 || i % 501 == 140));
        EXPECT_EQ(target->getValue(i), forced ? 0.0f : source->getValue(i)) << i;
    }
    EXPECT_EQ(target->getValue(1), 9);
}

TEST(ZarvoProgramChunk, AShortBlockStopsAtItsEndAndStillSetsTheFormat) {
    Program p = newProgram();
    p->setValue(1, 3);
    p->setValue(700, 99);
    const Bytes b = Block(9).set(0, 0.0f).bytes();
    // 402 bytes hold 100 whole values and half of another. The result counts the bytes offered,
    // including the two that make no value, and the format at index 1 lies within what is read.
    EXPECT_EQ(p->readProgramChunk(b.data(), 4 * 100 + 2), 402u);  // passed over, never more
    EXPECT_EQ(p->getValue(0), 0);
    EXPECT_EQ(p->getValue(700), 99);  // beyond the block: kept
    EXPECT_EQ(p->getValue(1), 9);
}

TEST(ZarvoProgramChunk, Version8ChorusGetsFixedDepthAndNoDrive) {
    Program p = newProgram();
    // The block asks for other settings, 0.1 at 147 and 0.9 at the three others, so the results
    // can come only from the upgrade of a slot whose type is 0.
    const Bytes b = Block(8).set(143, 0).set(147, 0.1f).set(149, 0.9f).set(153, 0.9f).set(154, 0.9f).bytes();
    p->readProgramChunk(b.data(), b.size());
    EXPECT_FLOAT_EQ(p->getNormalised(147), 64.0f / 127.0f);  // 0.5, quantised
    EXPECT_EQ(p->getValue(149), 0);
    EXPECT_EQ(p->getValue(153), 0);
    EXPECT_EQ(p->getValue(154), 0);
}

TEST(ZarvoProgramChunk, Version1BlocksUseTheOldLayout) {
    // Built by hand and not through Block, so the reader is checked against the old layout itself
    // and not against the mapping in Block::bytes().
    Bytes values(4 * 2018);
    for (int i = 0; i < 2018; ++i) writeBigEndianFloat(values.data() + 4 * i, 0.0f);
    // Indices here are those of the old layout with 503 rows per part.
    auto put = [&](int i, float w) { writeBigEndianFloat(values.data() + 4 * i, w); };
    put(1, 1.0f / 127.0f);  // format 1
    put(105, 1.0f);         // lands on row 104 of part 0
    put(503, 1.0f);         // row 0 of part 1
    put(2012, 1.0f);        // "Part"
    const Bytes b = withHeader(values, "FxCk", 2018);
    Program p = newProgram();
    // Moved off 1 beforehand, so that the 1 expected after the load must have come from old index
    // 2012.
    p->setValue(2004, 0);
    EXPECT_EQ(p->readProgramChunk(b.data(), b.size()), 56u + 4 * 2018);
    // Old row 104 holds 0 and its twin 105 holds 1, so 127 shows that the later of the two is
    // kept.
    EXPECT_EQ(p->getValue(104), 127);
    EXPECT_EQ(p->getValue(501), 127);
    EXPECT_EQ(p->getValue(2004), 1);
    EXPECT_EQ(p->getName(), "Loaded");
    EXPECT_EQ(p->getValue(1), 9);
}

TEST(ZarvoProgramChunk, AForeignBlockIsPassedOverWhole) {
    const Bytes b = withHeader(Block(9).set(132, 0).bytes(), "FPCh", 2010, fourCharCode("Othr"));
    Program p = newProgram();
    // The result is the full 60 + 8040 bytes although nothing is loaded, so a caller stepping
    // through a bank lands on the next block. Value 132 keeps its 110 where the block says 0, and
    // the name in the header is not taken either.
    EXPECT_EQ(p->readProgramChunk(b.data(), b.size()), 8100u);
    EXPECT_EQ(p->getValue(132), 110);
    EXPECT_EQ(p->getName(), "");
}

TEST(ZarvoProgramChunk, ValuesBeyondTheProgramAreIgnored) {
    Bytes values(4 * 2600);
    for (int i = 0; i < 2600; ++i) writeBigEndianFloat(values.data() + 4 * i, 0.5f);
    // The second value of the block is the format, here the current one, so no upgrade interferes.
    writeBigEndianFloat(values.data() + 4, 9.0f / 127.0f);
    const Bytes b = withHeader(values, "FPCh", 2600);
    // Set to 1 because a value written past the program's end could land in the shared fallback
    // parameter. The surplus values are 0.5, so such a write would change it.
    sharedFallbackParameter().setValue(1);
    Program p = newProgram();
    EXPECT_EQ(p->readProgramChunk(b.data(), b.size()), b.size());
    EXPECT_EQ(sharedFallbackParameter().getValue(), 1.0f);  // nothing written past the program
    EXPECT_EQ(p->getValue(2005), 2);                         // 0.5 of "Part Select"

    // A count far beyond the data stops at the data.
    Bytes huge = withHeader(Block(9).bytes(), "FPCh", 0xFFFFFFFFu);
    // The announced count times four does not even fit in 32 bits, so the length of the data has
    // to set the limit.
    EXPECT_EQ(p->readProgramChunk(huge.data(), huge.size()), huge.size());
    EXPECT_EQ(sharedFallbackParameter().getValue(), 1.0f);
}

TEST(ZarvoProgramChunk, SwitchValuesOfEffectSlotsAreLimited) {
    // Slot 1 reverb, slot 2 delay: the delay's "Clock" (169) is a switch, the reverb has none.
    const Bytes b = Block(9).set(143, 1.0f).set(160, 0.8f).set(169, 0.5f).set(152, 0.5f).bytes();
    Program p = newProgram();
    p->readProgramChunk(b.data(), b.size());
    // The checks below mean something only with a reverb in slot 1 and a delay in slot 2, so a
    // wrong type ends the test here.
    ASSERT_EQ(p->getValue(143), 5);
    ASSERT_EQ(p->getValue(160), 4);
    EXPECT_EQ(p->getValue(169), 1);  // 1/128
    // 152 lies 9 after its slot's type, just as 169 does in the delay. In a reverb it is no
    // switch, so 0.5 keeps its full value: 0.5 * 128 = 64.
    EXPECT_EQ(p->getValue(152), 64);
}

TEST(ZarvoProgramChunk, ForcedValuesAfterEveryLoad) {
    // One version with the old layout, one older version with the current layout, and the current
    // format.
    for (int version : {1, 5, 9}) {
        Block block(version);
        for (int part = 0; part < 4; ++part) block.set(part * 501 + 139, 1).set(part * 501 + 140, 1);
        block.set(2009, 1);
        const Bytes b = block.bytes();
        Program p = newProgram();
        p->readProgramChunk(b.data(), b.size());
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(p->getValue(part * 501 + 139), 0) << version;
            EXPECT_EQ(p->getValue(part * 501 + 140), 0) << version;
        }
        EXPECT_EQ(p->getValue(2009), 0);
        EXPECT_EQ(p->getValue(1), 9);
    }
}

// A current-format block goes into the program's array in one pass: every value must be the
// one that setting it through setNormalised, pinned, would store, whatever the block holds.
TEST(ZarvoProgramChunk, ACurrentBlockStoresWhatSettingEachValueWould) {
    // A fixed seed draws the same numbers on every run, so a failing trial can be repeated.
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float odd[] = {std::nanf(""), -0.0f, -0.5f, 1.5f, 1e12f, -1e12f, 1.0f, 0.0f};
    for (int trial = 0; trial < 40; ++trial) {
        Block block(9);
        for (int i = 0; i < 2010; ++i) {
            // Drawn before the switch for every value; case 0 stores it and case 2 uses it to
            // choose a direction.
            const float u = unit(random);
            switch (random() % 4) {
            case 0: block.set(i, u); break;
            case 1: block.set(i, float(random() % 129) / 128.0f); break;  // on a step
            // The smallest possible float step below or above the normalised form of a plain
            // value, where a slightly different order of arithmetic may end in another step.
            case 2: block.set(i, std::nextafter(float(random() % 128) / 127.0f, u < 0.5f ? 0.0f : 2.0f)); break;
            default: block.set(i, odd[random() % 8]); break;
            }
        }
        block.set(1, trial % 8 == 7 ? 1.0f : 9.0f / 127.0f);  // later formats load as the current one
        const Bytes b = block.bytes();
        Program loaded = newProgram();
        loaded->readProgramChunk(b.data(), b.size());

        Program expected = newProgram();
        // The reference sets one value at a time by ascending index, so a slot's type at 143 or
        // 160 is already in the program when the values after it are pinned. The format and the
        // values from 2004 on are set without pinning.
        for (int i = 0; i < 2010; ++i) {
            float w = block.values[std::size_t(i)];
            if (i == 2009) w = 0.0f;
            else if (i < 2004 && i != 1) w = expected->pinnedValue(i, w);
            expected->setNormalised(i, w);
        }
        // A load leaves the current format number behind, also for the trials whose block named a
        // later one.
        expected->setValue(1, 9);
        // Comparing bits tells -0.0 from 0.0, which == treats as equal, and lets identical NaNs
        // match.
        for (int i = 0; i < 2010; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(loaded->getValue(i)), std::bit_cast<uint32_t>(expected->getValue(i)))
                << "trial " << trial << ", value " << i << ": " << block.values[std::size_t(i)];
    }
}

// A bank's blocks read together are the blocks read one by one: current formats (their values
// drawn as in the test above), an older format, a foreign block, one cut short, a header and
// none, and a program that is passed over.
TEST(ZarvoProgramChunk, BlocksReadTogetherStoreWhatEachReadAloneStores) {
    std::mt19937 random(591);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float odd[] = {std::nanf(""), -0.0f, -0.5f, 1.5f, 1e12f, -1e12f, 1.0f, 0.0f};
    constexpr int kCount = 24;
    std::vector<Bytes> chunks;
    for (int n = 0; n < kCount; ++n) {
        // Blocks 5, 11, 17 and 23 are of format 7 and need upgrading; they stand between current
        // ones, so the two ways of reading have to mix in one call.
        Block block(n % 6 == 5 ? 7 : 9);
        for (int i = 0; i < 2010; ++i) {
            const float u = unit(random);
            switch (random() % 4) {
            case 0: block.set(i, u); break;
            case 1: block.set(i, float(random() % 129) / 128.0f); break;
            case 2: block.set(i, std::nextafter(float(random() % 128) / 127.0f, u < 0.5f ? 0.0f : 2.0f)); break;
            default: block.set(i, odd[random() % 8]); break;
            }
        }
        // The loop has overwritten the format at index 1, so it is put back here. Blocks 7 and 15
        // get 1.0, a format later than the current one.
        block.set(1, n % 6 == 5 ? 7.0f / 127.0f : n % 8 == 7 ? 1.0f : 9.0f / 127.0f);
        Bytes b = block.bytes();
        // Blocks 3, 10 and 17 end after 1000 values and two loose bytes, in the middle of part 1.
        // Number 17 is also of the older format.
        if (n % 7 == 3) b.resize(4 * 1000 + 2);  // cut short
        // Blocks 1, 11 and 21 get the short header, 6 and 16 the long one. None of them is among
        // those cut short.
        if (n % 5 == 1) b = withHeader(b, n % 2 ? "FxCk" : "FPCh", uint32_t(b.size() / 4));
        if (n == 9) b = withHeader(b, "FPCh", uint32_t(b.size() / 4), fourCharCode("Othr"));
        chunks.push_back(b);
    }
    std::vector<Program> alone, together;
    std::vector<ZarvoProgram::ProgramBlock> blocks;
    for (int n = 0; n < kCount; ++n) {
        alone.push_back(newProgram());
        together.push_back(newProgram());
        if (n == 4) continue;  // passed over: it keeps its values
        alone.back()->readProgramChunk(chunks[std::size_t(n)].data(), chunks[std::size_t(n)].size());
        // The entry holds bare pointers to the program and its bytes. The list of chunks is
        // complete by now, so its data no longer moves.
        blocks.push_back({together.back().get(), chunks[std::size_t(n)].data(), chunks[std::size_t(n)].size()});
    }
    // An entry without a program must be skipped without disturbing the others.
    blocks.push_back({nullptr, chunks[0].data(), chunks[0].size()});
    ZarvoProgram::readProgramChunks(blocks.data(), int32_t(blocks.size()));
    for (int n = 0; n < kCount; ++n) {
        EXPECT_EQ(together[std::size_t(n)]->getName(), alone[std::size_t(n)]->getName()) << "block " << n;
        for (int i = 0; i < 2010; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(together[std::size_t(n)]->getValue(i)),
                      std::bit_cast<uint32_t>(alone[std::size_t(n)]->getValue(i)))
                << "block " << n << ", value " << i;
    }
}

// One load and the single value it is judged by. The values in block come from the file, while
// those in before are already in the program when reading starts, which matters for upgrades that
// consult other rows.
struct UpgradeCase {
    const char* what;
    int version;
    std::vector<std::pair<int, float>> block;   // global index, normalised value in the block
    std::vector<std::pair<int, float>> before;  // global index, plain value in the program before the load
    int index;
    float plain;
};

TEST(ZarvoProgramChunk, UpgradesOlderFormats) {
    // Shape 24 out of 0..71 in normalised form. Format 1 turns it into 2 in parts 1 to 3 and
    // leaves it alone in part 0.
    const float w24 = 24.0f / 71.0f;
    // Several upgrades come with a case where they must not apply: the arp clock changes at format
    // 2 and stays at 3, and at format 4 index 165 is copied from part 0 to part 2 while 161 is
    // not. The two cases with the same block at 85 and 88 differ only in before, and give 84 and
    // 64: row 88 is converted with what rows 100 and 101 held before the load.
    const UpgradeCase cases[] = {
        {"shape of parts 1..3 at format 1", 1, {{511, w24}}, {}, 511, 2},
        {"shape of part 0 stays", 1, {{10, w24}}, {}, 10, 24},
        {"equaliser takes its defaults", 1, {{446, 1.0f}}, {}, 446, 50},
        {"drive curve", 2, {{91, 1.0f}}, {}, 91, 6},
        {"arp clock", 2, {{432, 10.0f / 127.0f}}, {}, 432, 2},
        {"arp clock from format 3 stays", 3, {{432, 10.0f / 127.0f}}, {}, 432, 10},
        {"slot 2 of part 2 follows part 0", 4, {{165, 1.0f}, {1002 + 165, 0.0f}}, {}, 1002 + 165, 127},
        {"slot 2 mix stays", 4, {{161, 1.0f}, {1002 + 161, 0.0f}}, {}, 1002 + 161, 0},
        {"LFO3 step count", 5, {{211, 0.0f}}, {}, 211, 15},
        {"delay depth", 6, {{160, 0.8f}, {170, 0.5f}}, {}, 164, 96},
        {"delay speeds", 6, {{160, 0.8f}, {162, 1.0f}, {170, 0.5f}}, {}, 162, 0},
        {"delay time without clock", 6, {{160, 0.8f}, {169, 0.0f}, {165, 0.5f}, {170, 0.5f}}, {}, 165, 91},
        {"delay depth without cutoff", 6, {{160, 0.8f}, {170, 0.0f}}, {}, 164, 64},
        {"FX1 type", 7, {{143, 1.0f}}, {}, 143, 3},
        {"brilliance of pulse and saw", 7, {{10, 0.0f}, {18, 0.0f}}, {}, 18, 50},
        {"brilliance of triangle", 7, {{10, 2.0f / 71.0f}, {18, 1.0f}}, {}, 18, 0},
        {"LFO fade", 7, {{183, 0.2f}}, {}, 183, 37},
        {"arp step used", 7, {{348, 0.5f}}, {}, 348, 0},
        {"arp step unused", 7, {{348, 0.0f}}, {}, 348, 1},
        {"delay speed fine", 8, {{143, 0.8f}, {146, 0.25f}}, {}, 146, 64},
        {"comb filter resonance", 8, {{85, 8.0f / 9.0f}, {88, 0.1f}}, {}, 88, 23},
        {"frequency-modulated resonance", 8, {{85, 0.0f}, {88, 0.5f}}, {{100, 3}, {101, 50}}, 88, 84},
        {"plain resonance", 8, {{85, 0.0f}, {88, 0.5f}}, {{100, 0}}, 88, 64},
        {"current format keeps the resonance", 9, {{85, 8.0f / 9.0f}, {88, 0.1f}}, {}, 88, 12},
    };
    for (const UpgradeCase& c : cases) {
        Block block(c.version);
        for (const auto& [index, w] : c.block) block.set(index, w);
        const Bytes b = block.bytes();
        Program p = newProgram();
        // Has to come before the load, and in plain values, unlike those in the block.
        for (const auto& [index, plain] : c.before) p->setValue(index, plain);
        p->readProgramChunk(b.data(), b.size());
        EXPECT_FLOAT_EQ(p->getValue(c.index), c.plain) << c.what;
        EXPECT_EQ(p->getValue(1), 9) << c.what;
    }
}

TEST(ZarvoProgramChunk, LfoClockOfFormat2ConvertsTheSpeed) {
    const Bytes b = Block(2).set(177, 46.0f / 127.0f).set(180, 1.0f).bytes();
    Program p = newProgram();
    p->readProgramChunk(b.data(), b.size());
    const int speed = convertLegacyLfoRate(46, 2);
    // Without this check, a conversion that returned its input would let a load without any
    // upgrade pass.
    EXPECT_NE(speed, 46);
    EXPECT_EQ(p->getValue(177), float(speed));
    // The clock has two states and turns on from 0.5: a speed of 64 gives 64 / 127 = 0.504 and
    // switches it on, 63 gives 0.496 and leaves it off. The 1.0 in the block is thereby replaced.
    EXPECT_EQ(p->getValue(180), speed >= 64 ? 1.0f : 0.0f);  // the clock takes the speed's normalised value
}

TEST(ZarvoProgramChunk, DelayTimeWithClockOfFormat6Doubles) {
    // 1 / 127 is enough to switch the clock on, as it stands for the plain value 1. The time value
    // goes from 31 to 55 and not to 62, so the stored number itself is not what doubles.
    const Bytes b = Block(6).set(160, 0.8f).set(169, 1.0f / 127.0f).set(165, 31.0f / 127.0f).set(170, 0.5f).bytes();
    Program p = newProgram();
    p->readProgramChunk(b.data(), b.size());
    EXPECT_EQ(p->getValue(165), 55);
}

}  // namespace
