/*
 * Exercises the helpers that walk, read, write and save XML trees. Documents are parsed from short
 * literals or built from an empty root, then checked through attributes, printed text or a file
 * read back. Readers report whether the attribute was found and touch the output only then;
 * writers replace an attribute of the same name. A root is passed wherever an element is expected,
 * and whoever parsed or created it must free it once.
 */
#include "framework/xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TempHome.h"

namespace {

// Owns a parsed document for one scope, so a failed ASSERT that leaves the test early still frees
// it. Copying is disabled because two owners would free the same tree.
struct Document {
    explicit Document(const char* xml) : doc(xmlParseCopy(xml, std::strlen(xml))) {}
    ~Document() { xmlFreeDocument(doc); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    XMLRoot* doc;
};

// The text comes from xmlToString as a C allocation that the caller must release with free, so it
// is copied first.
std::string xmlText(XMLNode* element) {
    char* text = xmlToString(element);
    std::string result = text;
    std::free(text);
    return result;
}

}  // namespace

TEST(XmlNavigation, WalksChildrenSiblingsAndParents) {
    Document d("<r><a/><b><c/></b><a/></r>");
    XMLNode* r = d.doc;
    XMLNode* a = xmlFirstChild(r);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "a");
    XMLNode* b = xmlNextSibling(a);
    // Compares pointers, not names: both ways must reach the same node.
    EXPECT_EQ(b, xmlFindChild(r, "b"));
    EXPECT_STREQ(xmlNextSibling(b)->name, "a");
    EXPECT_EQ(xmlNextSibling(xmlNextSibling(b)), nullptr);
    EXPECT_EQ(xmlParent(xmlFindChild(b, "c")), b);
    EXPECT_EQ(xmlParent(r), nullptr);
    EXPECT_EQ(xmlFindChild(r, "c"), nullptr);  // children only
    // Each step accepts null and gives null, so calls can be chained without a check in between.
    EXPECT_EQ(xmlFirstChild(nullptr), nullptr);
    EXPECT_EQ(xmlNextSibling(nullptr), nullptr);
    EXPECT_EQ(xmlParent(nullptr), nullptr);
    EXPECT_EQ(xmlFindChild(nullptr, "a"), nullptr);
    xmlFreeDocument(nullptr);
}

TEST(XmlReaders, ReadAttributesAndKeepTheOutputWhenMissing) {
    Document d("<r s=\"text\" empty=\"\" i=\"2*8+1\" f=\"0.25\"/>");
    std::string text = "default";
    EXPECT_TRUE(xmlReadString(d.doc, "s", text));
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(xmlReadString(d.doc, "empty", text));
    EXPECT_EQ(text, "");
    text = "kept";
    EXPECT_FALSE(xmlReadString(d.doc, "missing", text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(xmlReadString(nullptr, "s", text));

    int32_t i = -7;
    EXPECT_FALSE(xmlReadInt(d.doc, "missing", i));
    EXPECT_EQ(i, -7);
    // Attribute values are evaluated as expressions: 2*8+1 is 16 + 1 = 17.
    EXPECT_TRUE(xmlReadInt(d.doc, "i", i));
    EXPECT_EQ(i, 17);
    float f = 9;
    EXPECT_FALSE(xmlReadFloat(d.doc, "missing", f));
    EXPECT_EQ(f, 9);
    EXPECT_TRUE(xmlReadFloat(d.doc, "f", f));
    EXPECT_EQ(f, 0.25f);
}

TEST(XmlReaders, IntegersTruncateTowardZeroAndStayInRange) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // The fraction is cut off, so -3.9 becomes -3 and not -4. Values beyond the range stop at its
    // ends: 1e10 is more than 2147483647 and gives that. Infinity minus infinity is not a number
    // and gives 0.
    const Case cases[] = {
        {"3.9", 3},
        {"-3.9", -3},
        {"1234567", 1234567},       // all digits, not the six the calculator prints
        {"16777215", 16777215},
        {"2147483647", INT32_MAX},
        {"1e10", INT32_MAX},
        {"-1e10", INT32_MIN},
        {"1e999-1e999", 0},          // not a number
        {"", 0},                     // found, evaluates to nothing: 0, never an earlier value
        {"junk", 0},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<r v=\"") + c.text + "\"/>";
        Document d(xml.c_str());
        // None of the expected results is 99, so a reader that leaves the output alone is caught.
        int32_t value = 99;
        // Keeps anything printed to stderr for the bad expressions out of the test log. GoogleTest
        // allows one capture at a time, so each round must end its own before the next begins; the
        // check in between is an EXPECT, which does not leave the loop.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(xmlReadInt(d.doc, "v", value)) << c.text;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(XmlWriters, FormatNumbersAndCopyStrings) {
    struct FloatCase {
        float value;
        const char* text;
    };
    // Whole numbers have no decimal point and there are no trailing zeros. A tiny value such as
    // 1e-9 is written as plain 0, not with an exponent.
    const FloatCase floats[] = {
        {127.0f, "127"}, {0.5f, "0.5"}, {0.125f, "0.125"}, {1.5f, "1.5"},
        {2.0f, "2"},     {0.0f, "0"},   {-0.25f, "-0.25"}, {100.0f, "100"},
        {0.1f, "0.1"},   {1e-9f, "0"},
    };
    XMLRoot* doc = xmlNew("r");
    for (const FloatCase& c : floats) {
        xmlWriteFloat(doc, "f", c.value);
        EXPECT_STREQ(xmlAttribute(doc, "f"), c.text) << c.value;
    }
    xmlWriteInt(doc, "i", -5);
    EXPECT_STREQ(xmlAttribute(doc, "i"), "-5");
    // The one int whose positive counterpart does not fit in 32 bits, so a formatter that negates
    // first would fail here.
    xmlWriteInt(doc, "i", INT32_MIN);
    EXPECT_STREQ(xmlAttribute(doc, "i"), "-2147483648");

    char value[] = "value";
    xmlWriteString(doc, "s", value);
    value[0] = 'X';  // the element holds its own copy
    EXPECT_STREQ(xmlAttribute(doc, "s"), "value");
    xmlWriteString(doc, "s", "");  // nothing for an empty text
    EXPECT_STREQ(xmlAttribute(doc, "s"), "value");
    xmlWriteString(doc, "t", "");
    EXPECT_EQ(xmlAttribute(doc, "t"), nullptr);
    // The three are f, i and s: f was written ten times and t was never created.
    EXPECT_EQ(doc->attributes.size(), 3u);  // rewriting replaced, never added
    xmlFreeDocument(doc);  // the sanitizer build checks every copy is freed once
}

TEST(XmlWriters, AppendedChildrenGoLastWithTheirOwnName) {
    Document d("<r>text<a/>more</r>");
    char name[] = "new";
    XMLNode* child = xmlAppendNamedChild(d.doc, name);
    // Changes the caller's buffer after the call, to show that the element has its own copy of the
    // name.
    name[0] = 'X';
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->name, "new");
    EXPECT_EQ(xmlParent(child), d.doc);
    xmlWriteInt(child, "n", 1);
    // The new element comes after the trailing text as well, not just after the last element.
    // Elements without content are printed with both tags.
    EXPECT_EQ(xmlText(d.doc), "<r>text<a></a>more<new n=\"1\"></new></r>");
    EXPECT_EQ(xmlAppendNamedChild(nullptr, "x"), nullptr);
}

TEST(XmlWriters, WrittenFloatsReadBackUnchanged) {
    // Six digits would not do for these: 0.99999994, the largest float below 1, would turn into 1.
    // Tiny values are left out because they are written as 0.
    const float values[] = {0.1f, 0.3333333f, 1.0f / 3.0f, 2.0f / 3.0f, 0.7071068f, 123.456789f,
                            12345.678f, 440.0f, 0.99999994f, -0.456789f, 1e6f + 0.5f};
    XMLRoot* doc = xmlNew("r");
    for (float v : values) {
        xmlWriteFloat(doc, "f", v);
        float back = 0;
        ASSERT_TRUE(xmlReadFloat(doc, "f", back));
        // Exact equality is intended: the text must carry enough digits to give the same float
        // again.
        EXPECT_EQ(back, v) << xmlAttribute(doc, "f");
    }
    xmlFreeDocument(doc);
}

TEST(XmlSaveFile, WritesTheDocumentAndReportsFailures) {
    TempHome folder;
    XMLRoot* doc = xmlNew("Device");
    XMLNode* part = xmlAppendNamedChild(doc, "Param");
    // The ampersand and the quotes must be escaped in the file and restored when it is read.
    xmlWriteString(part, "name", "Cutoff & \"Q\"");
    xmlWriteInt(part, "id", 1234567);
    xmlWriteFloat(part, "default", 0.3333333f);
    const std::string path = folder.path("out.xml");
    EXPECT_EQ(xmlSaveFile(doc, path.c_str()), 0);
    // Freed before the file is parsed, so the values below can only come from the file.
    xmlFreeDocument(doc);

    XMLRoot* back = xmlParseFile(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(xmlError(back), "");
    XMLNode* param = xmlFindChild(back, "Param");
    std::string name;
    int32_t id = 0;
    float value = 0;
    EXPECT_TRUE(xmlReadString(param, "name", name));
    EXPECT_TRUE(xmlReadInt(param, "id", id));
    EXPECT_TRUE(xmlReadFloat(param, "default", value));
    EXPECT_EQ(name, "Cutoff & \"Q\"");
    EXPECT_EQ(id, 1234567);
    EXPECT_EQ(value, 0.3333333f);

    // The folder does not exist, and saving does not create it.
    EXPECT_NE(xmlSaveFile(back, (folder.path("missing/out.xml")).c_str()), 0);
#ifndef _WIN32
    // This device opens normally and refuses the data. Output may wait in a buffer until it is
    // flushed or closed, so an error at that point has to be reported too.
    EXPECT_NE(xmlSaveFile(back, "/dev/full"), 0);  // the write fails, not the open
#endif
    EXPECT_NE(xmlSaveFile(nullptr, path.c_str()), 0);
    xmlFreeDocument(back);
}
