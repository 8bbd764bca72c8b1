// The move from the earlier edition: its bank layout, its modulation routings, and the export
// of program names; and the parameter-definition file written beside the plug-in.
#include "TempFolder.h"
#include "ZarvoFixture.h"

#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/ParameterType.h"
#include "parameters/XMLParameterReader.h"
#include "parameters/ZarvoProgram.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lowest byte first whatever the machine's own order: 0x7FFFFFF0 becomes F0 FF FF 7F.
void appendLittle(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void appendFloat(std::vector<uint8_t>& out, float value) {
    // The bits are copied with memcpy because reading a float through an integer pointer is
    // undefined behaviour.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittle(out, bits);
}

// A legacy program: its values by position, then as many bytes that are not read.
void appendProgram(std::vector<uint8_t>& out, const std::vector<float>& values) {
    // The size field counts the bytes of the values alone, not the filler after them. Twelve
    // values give 48, and the whole program takes 4 + 48 + 48 = 100 bytes.
    appendLittle(out, uint32_t(values.size() * 4));
    for (float v : values) appendFloat(out, v);
    out.insert(out.end(), values.size() * 4, 0xAA);
}

// mapLegacyValue turns a legacy position and a stored value into a present index and a plain
// value, both returned by reference. It returns false for a position that has no counterpart.
TEST(LegacyValues, PositionsAndScaling) {
    int32_t index = 0;
    float plain = 0.0f;
    ASSERT_TRUE(Zarvo::mapLegacyValue(10, 0.5f, index, plain));
    EXPECT_EQ(index, 10);
    // The usual scale is 128, so 0.5 becomes 64.
    EXPECT_FLOAT_EQ(plain, 64.0f);
    ASSERT_TRUE(Zarvo::mapLegacyValue(220, 0.5f, index, plain));
    // Position 220 is scaled by a further 127, giving 0.5 * 128 * 127 = 8128.
    EXPECT_FLOAT_EQ(plain, 64.0f * 127.0f);
    ASSERT_TRUE(Zarvo::mapLegacyValue(2092, 0.5f, index, plain));
    // 632 is 501 + 131: one part's worth of rows, then the row within the part.
    EXPECT_EQ(index, 632) << "part 2's \"Part Active\"";
    EXPECT_FALSE(Zarvo::mapLegacyValue(2050, 0.5f, index, plain));
    EXPECT_FALSE(Zarvo::mapLegacyValue(-1, 0.5f, index, plain));
}

TEST_F(ZarvoFixture, LegacyBankImport) {
    EXPECT_FALSE(zarvo->loadLegacyBank()) << "the module carries no legacy bank";
    std::vector<uint8_t> data;
    for (int p = 0; p < kZarvoNumPrograms; ++p) {
        std::vector<float> values(12, 0.0f);
        // Each program gets its own value at position 10. Scaled by 128 it becomes p / 2, so
        // program 100 must hold 50 and a program read from the wrong offset shows up.
        values[10] = float(p) / 256.0f;
        appendProgram(data, values);
    }
    // The names come after all the programs, not between them, each ended by a zero byte.
    for (int p = 0; p < kZarvoNumPrograms; ++p) {
        const std::string name = "Legacy " + std::to_string(p);
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(0);
    }
    data.insert(data.end(), 2 * 16416 + 10, 0);  // two blocks of user data
    // Selected before the import, so that the import has to refresh the engine for program 7 as
    // well as the bank. Its value is 7 / 256 * 128 = 3.5, and the part array holds plain values
    // divided by 128.
    zarvo->setProgram(7);
    zarvo->importLegacyBank(data.data(), data.size(), false);
    EXPECT_EQ(zarvo->getProgram(100)->getName(), "Legacy 100");
    EXPECT_FLOAT_EQ(zarvo->getProgram(100)->getValue(10), 50.0f);
    EXPECT_FLOAT_EQ(zarvo->getPartValueArray(0)[10], 3.5f / 128.0f) << "the current program reaches the engine";

    // One program into the current one; data that ends early stops there.
    std::vector<uint8_t> one;
    appendProgram(one, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f});
    const std::string name = "Single";
    one.insert(one.end(), name.begin(), name.end());
    one.push_back(0);
    // With true as the last argument the data is one program and goes into the current one, still
    // number 7. Its value of 0.25 becomes 32.
    zarvo->importLegacyBank(one.data(), one.size(), true);
    EXPECT_EQ(zarvo->getProgram(7)->getName(), "Single");
    EXPECT_FLOAT_EQ(zarvo->getProgram(7)->getValue(10), 32.0f);
    // Thirty bytes hold the size field, six whole values and half of a seventh. The name lies
    // beyond the cut, so the program must keep the one it has.
    std::vector<uint8_t> cut(one.begin(), one.begin() + 30);
    zarvo->importLegacyBank(cut.data(), cut.size(), true);
    EXPECT_EQ(zarvo->getProgram(7)->getName(), "Single");
    std::vector<uint8_t> wild;
    // The size field claims almost 2 GB with nothing behind it. No expectation follows: the check
    // is that the import returns without following that size.
    appendLittle(wild, 0x7FFFFFF0u);
    zarvo->importLegacyBank(wild.data(), wild.size(), false);
}

TEST_F(ZarvoFixture, LegacyModulationMovesIntoTheDedicatedParameters) {
    // Writes plain values straight into program 3, past the set chain. A matrix slot has three
    // rows for source, destination and amount, starting at 298, so slot 5 lies 5 * 3 = 15 rows
    // further on.
    auto set = [&](int32_t index, float plain) { zarvo->getProgram(3)->setValue(index, plain); };
    // Part 1: matrix slot 5 routes source 3 to filter 1 cutoff (destination 20) with amount 80.
    set(298 + 15, 3.0f);
    set(299 + 15, 20.0f);
    set(300 + 15, 80.0f);
    set(98, 0.0f);
    // Part 2: the same routing, but its own source is in use already.
    const int32_t part2 = kPartParameterCount;
    set(part2 + 298 + 15, 3.0f);
    set(part2 + 299 + 15, 20.0f);
    set(part2 + 300 + 15, 80.0f);
    set(part2 + 98, 5.0f);
    set(part2 + 99, 70.0f);
    zarvo->convertLegacyModulation(3);
    ZarvoProgram* program = zarvo->getProgram(3);
    // The conversion leaves the converted program selected, although program 0 was current before.
    EXPECT_EQ(zarvo->getProgram(), 3);
    // Source and amount now sit in rows 98 and 99, which belong to filter 1 cutoff. The matrix
    // slot is emptied so that the routing does not act twice, and its amount goes back to 64, not
    // to 0.
    EXPECT_FLOAT_EQ(program->getValue(98), 3.0f);
    EXPECT_FLOAT_EQ(program->getValue(99), 80.0f);
    EXPECT_FLOAT_EQ(program->getValue(298 + 15), 0.0f);
    EXPECT_FLOAT_EQ(program->getValue(299 + 15), 0.0f);
    EXPECT_FLOAT_EQ(program->getValue(300 + 15), 64.0f);
    // The dedicated source of part 2 was already 5, so neither it nor the matrix slot may change.
    // Moving the routing would overwrite a setting in use.
    EXPECT_FLOAT_EQ(program->getValue(part2 + 98), 5.0f) << "in use: nothing moves";
    EXPECT_FLOAT_EQ(program->getValue(part2 + 299 + 15), 20.0f);
}

TEST_F(ZarvoFixture, ProgramNamesExportStopsAtTheFirstInitProgram) {
    TempFolder folder;
    zarvo->setExportFolder(folder.file("exports"));
    for (int p = 0; p < 3; ++p) {
        zarvo->getProgram(p)->setName("Sound " + std::to_string(p));
        zarvo->setProgramCategory(p, "Lead");
    }
    // This name ends the list: programs 0 to 2 are written, and program 3 is left out together
    // with those after it.
    zarvo->getProgram(3)->setName("Init Program");
    ASSERT_TRUE(zarvo->exportProgramNames());
    const std::vector<uint8_t> names = TempFolder::read(folder.file("exports/nkfs_names/names.txt"));
    EXPECT_EQ(std::string(names.begin(), names.end()), "Sound 0\tLead\r\nSound 1\tLead\r\nSound 2\tLead\r\n");
    ASSERT_TRUE(zarvo->exportProgramNames());
    const std::vector<uint8_t> all = TempFolder::read(folder.file("exports/nkfs_names/allnames.txt"));
    // Two exports of three programs leave six entries, one asterisk each, so allnames.txt grows
    // with each export.
    EXPECT_EQ(std::count(all.begin(), all.end(), '*'), 6) << "appended on every export";

    // Without a first "Init Program" the export ends after program 127.
    zarvo->getProgram(3)->setName("Sound 3");
    ASSERT_TRUE(zarvo->exportProgramNames());
    const std::vector<uint8_t> full = TempFolder::read(folder.file("exports/nkfs_names/names.txt"));
    // One line for each of the 128 programs. The lines of the earlier exports are gone, so
    // names.txt is replaced each time, unlike allnames.txt.
    EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 128);
}

// A Zarvo whose folder is a temporary one, for the definition file written beside it.
class ZarvoInFolder : public Zarvo {
public:
    ZarvoInFolder(audioMasterCallback host, std::string folder) : Zarvo(host), folder_(std::move(folder)) {}
    // The slash is added because a file name is joined directly to the result. A call from within
    // the Zarvo constructor would not reach this override, as the derived part does not exist yet.
    std::string getPlugInFolder() override { return folder_ + "/"; }

private:
    std::string folder_;
};

TEST(DefinitionFile, RepeatedExportsTakeEffect) {
    TempFolder folder;
    HostRecorder host;
    // The callback is a plain function without an object, so the recorder is bound while the
    // constructor runs and calls the host.
    host.bind();
    auto* zarvo = new ZarvoInFolder(&HostRecorder::callback, folder.path());
    HostRecorder::unbind();
    zarvo->getParameterReader().createType(0, 4, "Osc/Level", "", 0, 1, 0, 127);
    ASSERT_TRUE(zarvo->exportParameterDefinitions());
    // Added between the two exports, so this type is found in the file only if the second export
    // really wrote it again.
    zarvo->getParameterReader().createType(0, 5, "Osc/Pan", "", 0, 1, 0, 127);
    ASSERT_TRUE(zarvo->exportParameterDefinitions());

    XMLRoot* document = xmlParseFile(folder.file("zarvo.xml").c_str());
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(xmlAttribute(document, "Name"), "Zarvo");
    int parametersElements = 0;
    // An export that added to the file or to a kept document would leave two such elements here.
    for (XMLNode* child = xmlFirstChild(document); child; child = xmlNextSibling(child))
        parametersElements += std::strcmp(child->name, "Parameters") == 0;
    EXPECT_EQ(parametersElements, 1) << "the second export replaced the first";
    // A fresh reader knows nothing of the types created above, so type 5 can come only from the
    // file. It is queried after the document is freed and must not depend on it.
    auto* reader = new XMLParameterReader();
    reader->readDocument(document, "");
    xmlFreeDocument(document);
    ASSERT_NE(reader->getType(5), nullptr) << "what the second export added is read";
    EXPECT_EQ(reader->getType(5)->getName(), "Osc/Pan");
    reader->release();
    zarvo->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
