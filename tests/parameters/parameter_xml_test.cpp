// The parameter-definition document: sections, parts that use a sibling's content, lists,
// the first definition of an index winning, and writing a set back.
#include "framework/xml/XmlDocument.h"
#include "framework/xml/XmlHelpers.h"
#include "parameters/DisplayConverter.h"
#include "parameters/ParameterType.h"
#include "parameters/XMLParameterReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Feeds small XML texts to a parameter reader and checks the types and lists it holds afterwards.
// A test goes through read(), which parses a copy of the text, hands the tree to the reader and
// frees it, so whatever type() returns later has to outlive the document. gtest builds a new
// fixture for each test, so no reader state passes between tests. The reader is given up through
// release() in TearDown, not deleted.
class ParameterXml : public ::testing::Test {
protected:
    void read(const std::string& text) {
        XMLRoot* document = xmlParseCopy(text.c_str(), text.size());
        // A fatal assertion leaves only read(), not the test that called it, which carries on with
        // whatever the reader holds.
        ASSERT_NE(document, nullptr);
        reader->readDocument(document, "");
        xmlFreeDocument(document);
    }
    const ParameterType* type(int32_t index) { return reader->getType(index); }
    void TearDown() override { reader->release(); }

    XMLParameterReader* reader = new XMLParameterReader();
};

TEST_F(ParameterXml, SectionsNameAndOffsetTheirParameters) {
    read(R"(<Device><Parameters>
        <Section Name="Osc"><Parameter Index="3" Name="Level" Min="-1" Max="2" Step="4" Default="0.5" Label="dB"/>
                            <Parameter Index="4" Name="Level"/></Section>
        <Section Name="Far" IndexOffset="501"><Parameter Index="3" Name="Level"/></Section>
        <Parameter Index="3+4" Name="Loose"/>
        <Parameter Name="No index"/>
        </Parameters></Device>)");
    ASSERT_NE(type(3), nullptr);
    EXPECT_EQ(type(3)->getName(), "Osc/Level");
    EXPECT_FLOAT_EQ(type(3)->getMin(), -1.0f);
    EXPECT_FLOAT_EQ(type(3)->getMax(), 2.0f);
    EXPECT_FLOAT_EQ(type(3)->getStep(), 4.0f);
    EXPECT_FLOAT_EQ(type(3)->getDefault(), 0.5f);
    EXPECT_EQ(type(3)->getLabel(), "dB");
    EXPECT_EQ(type(4)->getName(), "Osc/Level_4") << "a name used twice gets its index";
    // The section's offset is added to the index: 501 + 3 = 504. "Level" stays without a suffix
    // because the section prefix already makes the full name different from "Osc/Level".
    EXPECT_EQ(type(504)->getName(), "Far/Level");
    ASSERT_NE(type(7), nullptr) << "the index is an expression";
    EXPECT_EQ(type(7)->getName(), "/Loose") << "a parameter outside any section";
    // Indexes 3, 4, 7 and 504 are counted; the parameter without an index adds nothing.
    EXPECT_EQ(reader->size(), 4);
}

TEST_F(ParameterXml, PartsUseASiblingsContentAndTheFirstDefinitionWins) {
    read(R"(<Device><Parameters>
        <Part Name="P1" IndexOffset="0"><Parameter Index="0" Name="A"/><Parameter Index="1" Name="B"/></Part>
        <Part Name="P2" IndexOffset="501" Uses="P1"><Parameter Index="9" Name="Ignored"/></Part>
        <Parameter Index="0" Name="Late"/>
        </Parameters></Device>)");
    EXPECT_EQ(type(0)->getName(), "P1/A") << "the first definition of an index wins";
    EXPECT_EQ(type(1)->getName(), "P1/B");
    // P2 reads P1's children under its own name and offset, so indexes 0 and 1 become 501 and 502.
    EXPECT_EQ(type(501)->getName(), "P2/A");
    EXPECT_EQ(type(502)->getName(), "P2/B");
    // The part's own child would have landed here, at 501 + 9 = 510.
    EXPECT_EQ(type(510), nullptr) << "a part that uses another reads only that content";
}

TEST_F(ParameterXml, ListsBecomeValueTexts) {
    read(R"(<Device><Lists><List Name="Shapes"><Entry Name="Pulse"/><Entry Name="Saw"/><Entry Name="Sine" Value="9"/>
        </List><List Name="Shapes"><Entry Name="Second"/></List></Lists>
        <Parameters><Parameter Index="10" Name="Shape" List="Shapes"/><Parameter Index="11" Name="Bare" List="None"/>
        </Parameters></Device>)");
    DisplayConverterList* list = reader->findList("Shapes");
    ASSERT_NE(list, nullptr);
    // Two lists of the same name merge: three entries come from the first and one from the second.
    ASSERT_EQ(list->size(), 4u) << "entries without an index count from 1";
    EXPECT_EQ(list->entry(1).name, "Pulse");
    EXPECT_EQ(list->entry(3).value, 9);
    EXPECT_EQ(list->entry(2).value, 2) << "the value defaults to the index";
    // Compares pointers: the type must hold the very list that findList() returns, not an equal
    // one.
    EXPECT_EQ(type(10)->getDisplayConverter(), list);
    EXPECT_EQ(type(10)->valueToText(2.0f), "Saw");
    EXPECT_EQ(type(11)->getDisplayConverter(), nullptr) << "a list that does not exist";
}

TEST_F(ParameterXml, ReadingAgainStartsEmpty) {
    const std::string text = R"(<Device><Parameters><Parameter Index="1" Name="One"/></Parameters></Device>)";
    read(text);
    read(text);
    EXPECT_EQ(reader->size(), 1);
    // A name left over from the first read could make this one count as a repeat, giving "/One_1".
    EXPECT_EQ(type(1)->getName(), "/One");
}

TEST_F(ParameterXml, WrittenSetsReadBackTheSame) {
    read(R"(<Device><Lists><List Name="L"><Entry Name="x" Index="0"/><Entry Name="y"/></List></Lists>
        <Parameters><Section Name="Osc"><Section Name="Sub"><Parameter Index="5" Name="Level" Max="127" Step="128"
        ShortName="Lv" TinyName="L" Label="%" List="L"/></Section></Section><Parameter Index="8" Name="Top"/>
        </Parameters></Device>)");
    XMLRoot* written = xmlNew("Device");
    // Writes the parameters as well as the lists: the second reader sees nothing but this output
    // and still finds types 5 and 8.
    reader->writeLists(written, "");
    char* text = xmlToString(written);
    // The text is a separate allocation, so the tree can go before the text is used.
    xmlFreeDocument(written);
    // A second reader proves that the results come from the written text and not from state kept
    // in the first. TearDown does not cover it, hence the release() at the end.
    XMLParameterReader* again = new XMLParameterReader();
    XMLRoot* document = xmlParseCopy(text, std::strlen(text));
    // xmlParseCopy works on its own copy, so the buffer may be freed before the document is read.
    std::free(text);
    again->readDocument(document, "");
    xmlFreeDocument(document);
    ASSERT_NE(again->getType(5), nullptr);
    EXPECT_EQ(again->getType(5)->getName(), "Osc/Sub/Level");
    EXPECT_EQ(again->getType(5)->getShortName(), "Lv");
    EXPECT_EQ(again->getType(5)->getTinyName(), "L");
    EXPECT_EQ(again->getType(5)->getLabel(), "%");
    EXPECT_FLOAT_EQ(again->getType(5)->getMax(), 127.0f);
    // The leading slash of a parameter outside sections must survive the round trip without being
    // doubled.
    EXPECT_EQ(again->getType(8)->getName(), "/Top");
    ASSERT_NE(again->findList("L"), nullptr);
    // "x" is set to index 0, so "y" follows with 1 and takes that as its value.
    EXPECT_EQ(again->findList("L")->valueToText(1.0f), "y");
    again->release();
}

TEST_F(ParameterXml, DeepNestingAndRunawayPartsStopWithinTheirLimits) {
    std::string deep = "<Device><Parameters>";
    for (int i = 0; i < 200; ++i) deep += "<Section Name=\"s\">";
    deep += "<Parameter Index=\"1\" Name=\"Deep\"/>";
    for (int i = 0; i < 200; ++i) deep += "</Section>";
    deep += "<Parameter Index=\"2\" Name=\"Shallow\"/></Parameters></Device>";
    read(deep);
    // The parameter below 200 nested sections is dropped. The exact limit is not pinned here, only
    // that this depth exceeds it.
    EXPECT_EQ(type(1), nullptr);
    // Hitting the limit must skip the deep branch alone, so the sibling after it is still read.
    EXPECT_NE(type(2), nullptr);

    // Each level holds parts that all use the same one: the reads multiply with the depth.
    std::string runaway = "<Device><Parameters>";
    for (int level = 0; level < 12; ++level) {
        runaway += "<Part Name=\"x\">";
        // If each "y" reads the "x" beside it, a level reads the next one seven times, six through
        // "y" and once directly. Over the eleven steps between twelve levels that is 7^11, about
        // two billion reads.
        for (int k = 0; k < 6; ++k) runaway += "<Part Name=\"y\" Uses=\"x\"/>";
    }
    runaway += "<Parameter Index=\"1\" Name=\"Leaf\"/>";
    for (int level = 0; level < 12; ++level) runaway += "</Part>";
    runaway += "</Parameters></Device>";
    read(runaway);  // finishes: the element budget ends it
    // Nothing is asserted about the content; a reader without a budget would show up as a test
    // that does not end.
    SUCCEED();
}

}  // namespace
