/*
 * Checks the XML parser, the tree editing calls and the writer with GoogleTest, partly through
 * small tables of input and expected result. The parsing tests mostly go through Parsed, which
 * holds a text and the document read from it and frees the document at the end of its scope. Trees
 * built by hand with xmlNew are freed explicitly, and how much a free takes with it is itself
 * tested. The tree tests compare the three sibling links of an element, document order, same name
 * and next name group, which have to agree after each edit. Several tests use very large or deep
 * input so that slow or recursive handling shows up as a hang or a crash.
 */
#include "framework/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "TempHome.h"

namespace {

// A parsed document together with the exact-size buffer it was parsed from (no spare NUL
// after the text, so reading past its end shows under AddressSanitizer).
struct Parsed {
    // The buffer member outlives the document: the destructor body calls xmlFree before any member
    // is destroyed. Copying is disabled because two copies would free the same document.
    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end()) {
        // data() of an empty vector may or may not be null, so empty input is passed as a definite
        // null with length 0. That makes the empty case the same on every standard library.
        doc = xmlParseString(buffer.empty() ? nullptr : buffer.data(), buffer.size());
    }
    ~Parsed() { xmlFree(doc); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    std::string error() const { return xmlError(doc); }
    // The document converts to a node because it is its own root element, so the tree calls take
    // either one.
    XMLNode* root() const { return doc; }

    std::vector<char> buffer;
    XMLRoot* doc = nullptr;
};

// Takes over the string that xmlToString allocates and releases it with free. The result is built
// without a null check, so the writer has to return an empty string, not null, even for a null
// element.
std::string toString(XMLNode* element) {
    char* text = xmlToString(element);
    std::string result = text;
    std::free(text);
    return result;
}

// Returns a copy of the root's text, made before p and its document go out of scope. A parse error
// is recorded as a failure but does not stop the test, so a table loop goes on to its next case.
std::string rootText(const std::string& xml) {
    Parsed p(xml);
    EXPECT_EQ(p.error(), "") << xml;
    return p.root()->text;
}

std::vector<std::string> childNames(XMLNode* parent) {
    std::vector<std::string> names;
    for (XMLNode* c = parent->firstChild; c; c = c->nextInDocument) names.emplace_back(c->name);
    return names;
}

// The name groups must index the document order: every head reachable from firstChild, each
// chain holding exactly the elements of its name in document order.
void expectConsistentGroups(XMLNode* parent) {
    // Collects the children once in document order, then rebuilds that list by name for each group
    // head and compares pointers, so a chain with the right names but the wrong elements or order
    // also fails.
    std::vector<XMLNode*> order;
    for (XMLNode* c = parent->firstChild; c; c = c->nextInDocument) order.push_back(c);
    std::vector<XMLNode*> viaGroups;
    for (XMLNode* head = parent->firstChild; head; head = head->nextGroup) {
        std::vector<XMLNode*> expected;
        for (XMLNode* c : order)
            if (std::strcmp(c->name, head->name) == 0) expected.push_back(c);
        std::vector<XMLNode*> chain;
        for (XMLNode* c = head; c; c = c->nextSameName) chain.push_back(c);
        EXPECT_EQ(chain, expected) << "group " << head->name;
        viaGroups.insert(viaGroups.end(), chain.begin(), chain.end());
    }
    // Every chain already equals the full list for its name, so the totals differ only when a name
    // has no reachable head or has two. Without this check a lost group would go unnoticed.
    EXPECT_EQ(viaGroups.size(), order.size());
    // back() on an empty vector is undefined, so lastChild is compared only when there is a child.
    if (parent->firstChild) {
        EXPECT_EQ(parent->lastChild, order.back());
    }
}

// Writes the byte order mark and then the two bytes of each unit. U+20AC becomes 20 AC in
// big-endian order and AC 20 in little-endian order. Characters beyond U+FFFF are already two
// units in a u16string, and lone surrogates pass through unchanged, which the malformed cases
// need.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

}  // namespace

TEST(XmlParse, EmptyInputAndInputWithoutMarkupReportTheMissingRoot) {
    Parsed empty("");
    EXPECT_EQ(empty.error(), "[error near line 1]: root tag missing");
    Parsed noMarkup("just\ntext\n");
    EXPECT_EQ(noMarkup.error(), "[error near line 3]: root tag missing");
}

TEST(XmlParse, TextAroundChildrenIsConcatenatedAndChildrenKeepTheirOffsets) {
    Parsed p("<a>1<b/>2<b/>3</a>");
    ASSERT_EQ(p.error(), "");
    XMLNode* a = p.root();
    EXPECT_STREQ(a->name, "a");
    EXPECT_STREQ(a->text, "123");
    XMLNode* first = xmlChild(a, "b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->nextSameName, nullptr);
    // The offset counts the parent's text before the child, not a position in the source. The
    // first b follows "1" and the second follows "12", giving 1 and 2, and the writer uses these
    // numbers to split "123" around the children again.
    EXPECT_EQ(first->offset, 1u);
    EXPECT_EQ(first->nextSameName->offset, 2u);
    EXPECT_EQ(first->nextSameName, first->nextInDocument);
    EXPECT_EQ(toString(a), "<a>1<b></b>2<b></b>3</a>");
}

TEST(XmlParse, DocumentEndingInItsLastGreaterThanParsesWithoutReadingPastTheBuffer) {
    Parsed p("<root x=\"1\"><c>t</c></root>");
    EXPECT_EQ(p.error(), "");
    EXPECT_STREQ(xmlChild(p.root(), "c")->text, "t");
    EXPECT_STREQ(xmlAttribute(p.root(), "x"), "1");
}

TEST(XmlParse, TextEndsAtItsFirstNulByte) {
    // Both pieces are built with explicit lengths, 8 and 11, because construction from a plain
    // literal would stop at the NUL and the bytes after it would never reach the parser.
    std::string text("<a>x</a>", 8);
    text += std::string("\0<b>garbage", 11);
    Parsed p(text);
    EXPECT_EQ(p.error(), "");
    EXPECT_STREQ(p.root()->text, "x");
}

TEST(XmlParse, CharacterDataDecoding) {
    struct Case {
        const char* body;
        const char* text;
    };
    // A reference that cannot be decoded stays in the text as written and is not an error. Line
    // ends \r\n and a lone \r both become \n, inside CDATA as well, while references inside CDATA
    // are left alone.
    const Case cases[] = {
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&amp;lt;", "&lt;"},                       // decoded once, not twice
        {"&#0;", "&#0;"},                           // no character
        {"&#65", "&#65"},                           // no ";"
        {"&#;", "&#;"},
        {"&#xD800;", "&#xD800;"},                   // a surrogate is no character
        {"&#x110000;", "&#x110000;"},               // beyond Unicode
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#233;", "\xC3\xA9"},
        {"&nosuch;", "&nosuch;"},
        {"a\r\nb\rc\n", "a\nb\nc\n"},
        {"<![CDATA[&lt;<b>]]>", "&lt;<b>"},
        {"x<![CDATA[\r\n]]>y", "x\ny"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(rootText(std::string("<a>") + c.body + "</a>"), c.text) << c.body;
}

TEST(XmlParse, AttributeValues) {
    struct Case {
        const char* xml;
        const char* value;
    };
    // A missing or unquoted value reads as an empty string and does not fail the parse. A \r\n
    // pair counts as one line end and so gives one space, which is why the four letters come out
    // with single spaces between them.
    const Case cases[] = {
        {"<a v=\"x\"/>", "x"},
        {"<a v='x\"y'/>", "x\"y"},
        {"<a v = \"x\"/>", "x"},
        {"<a v=\"\"/>", ""},
        {"<a v/>", ""},
        {"<a v=unquoted/>", ""},
        {"<a v=\"a\tb\nc\r\nd\"/>", "a b c d"},        // white space becomes spaces
        {"<a v=\"a&#xA;b&#x9;c\"/>", "a\nb\tc"},       // character references are kept
        {"<a v=\"&lt;&amp;&quot;\"/>", "<&\""},
        {"<a v=\"  two  words \"/>", "  two  words "},  // undeclared: not normalised
    };
    for (const Case& c : cases) {
        Parsed p(c.xml);
        EXPECT_EQ(p.error(), "") << c.xml;
        const char* value = xmlAttribute(p.root(), "v");
        // A null value would make the string comparison below misleading, so this check leaves the
        // test at once instead of continuing with the next case.
        ASSERT_NE(value, nullptr) << c.xml;
        EXPECT_STREQ(value, c.value) << c.xml;
    }
}

TEST(XmlParse, RepeatedAttributesAnswerTheFirstAndWriteOnce) {
    Parsed p("<a v=\"1\" v=\"2\" w=\"3\"/>");
    EXPECT_STREQ(xmlAttribute(p.root(), "v"), "1");
    EXPECT_EQ(xmlAttribute(p.root(), "missing"), nullptr);
    EXPECT_EQ(toString(p.root()), "<a v=\"1\" w=\"3\"></a>");
}

TEST(XmlParse, MalformedInputsFailWithTheirMessage) {
    struct Case {
        const char* xml;
        const char* error;
    };
    const Case cases[] = {
        {"<a", "[error near line 1]: missing >"},
        {"<a b=\"1\"", "[error near line 1]: missing >"},
        {"<a b=\"1></a>", "[error near line 1]: missing \""},
        {"<a b='1></a>", "[error near line 1]: missing '"},
        {"<a/ >", "[error near line 1]: missing >"},
        {"<a></b>", "[error near line 1]: unexpected closing tag </b>"},
        {"</a>", "[error near line 1]: unexpected closing tag </a>"},
        {"<a></a", "[error near line 1]: missing >"},
        {"<a>\n<b>\n<c>\n</b></a>", "[error near line 4]: unexpected closing tag </b>"},
        {"<a><b><c></c></b>", "[error near line 1]: unclosed tag <a>"},
        {"<a><b>\n<c>", "[error near line 2]: unclosed tag <c>"},
        {"<a></a><b/>", "[error near line 1]: markup outside of root element"},
        {"<a><!-- x", "[error near line 1]: unclosed <!--"},
        {"<a><!-- x -- y --></a>", "[error near line 1]: unclosed <!--"},
        {"<a><![CDATA[x", "[error near line 1]: unclosed <![CDATA["},
        {"<!DOCTYPE a", "[error near line 1]: unclosed <!DOCTYPE"},
        {"<!DOCTYPE a [ <!ENTITY x 'y'> >", "[error near line 1]: unclosed <!DOCTYPE"},
        {"<a><?pi", "[error near line 1]: unclosed <?"},
        {"<a>< b/></a>", "[error near line 1]: unexpected <"},
        {"<a><1/></a>", "[error near line 1]: unexpected <"},
        {"<!-- only a comment -->", "[error near line 1]: root tag missing"},
        {"<!DOCTYPE a [<!ATTLIST>]><a/>", "[error near line 1]: unclosed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a b>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a b CDATA junk>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a b (x|y 'x'>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
        {"<!DOCTYPE a [<!ATTLIST a b CDATA 'x>]><a/>", "[error near line 1]: malformed <!ATTLIST"},
    };
    for (const Case& c : cases) {
        Parsed p(c.xml);
        EXPECT_EQ(p.error(), c.error) << c.xml;
    }
}

TEST(XmlParse, ErrorTextIsCutTo127Characters) {
    const std::string name(300, 'n');
    Parsed p("<" + name + ">");
    // The fixed part up to and including the opening angle bracket takes 35 characters, so 92 of
    // the 300 letters fit and the closing bracket is lost.
    EXPECT_EQ(p.error().size(), 127u);
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(p.error().rfind("[error near line 1]: unclosed tag <nnn", 0), 0u);
}

TEST(XmlParse, AFailedParseKeepsWhatWasBuilt) {
    Parsed p("<a><b x=\"1\"/><c><d>text</c></a>");
    EXPECT_EQ(p.error(), "[error near line 1]: unexpected closing tag </c>");
    ASSERT_NE(xmlChild(p.root(), "b"), nullptr);
    EXPECT_STREQ(xmlAttribute(xmlChild(p.root(), "b"), "x"), "1");
    // The closing </c> arrives while d is still open, and that is what fails the parse. Elements
    // are therefore linked into the tree when they are opened, not when they are closed, since d
    // can be found although it never ended.
    EXPECT_NE(xmlGet(p.root(), "c", 0, "d", 0, nullptr), nullptr);
}

TEST(XmlParse, TextOutsideTheRootIsDropped) {
    Parsed p("before<a>in</a>after");
    EXPECT_EQ(p.error(), "");
    EXPECT_STREQ(p.root()->text, "in");
    EXPECT_EQ(toString(p.root()), "<a>in</a>");
}

TEST(XmlParse, CommentsAreDroppedAndProcessingInstructionsKeptInPlace) {
    Parsed p("<?xml version=\"1.0\"?>\n<?style a=1?><!-- c --><a><?inside?><!--x-->t</a><?after b?>");
    ASSERT_EQ(p.error(), "");
    EXPECT_STREQ(p.root()->text, "t");
    // The result is a list of contents for one target, ended by a null pointer. An unknown target
    // gives an empty list rather than null, so callers can read element 0 without a check.
    const char* const* style = xmlProcessingInstructions(p.root(), "style");
    ASSERT_NE(style[0], nullptr);
    EXPECT_STREQ(style[0], "a=1");
    EXPECT_EQ(style[1], nullptr);
    EXPECT_EQ(xmlProcessingInstructions(p.root(), "xml")[0], nullptr);
    EXPECT_EQ(xmlProcessingInstructions(p.root(), "none")[0], nullptr);
    // The writer puts instructions met before the root ahead of it and the others behind it. The
    // one found inside the root therefore comes out after the closing tag, and the XML declaration
    // is not written back.
    EXPECT_EQ(toString(p.root()), "<?style a=1?>\n<a>t</a>\n<?inside?>\n<?after b?>");
}

TEST(XmlParse, InternalDtdDefaultsAndNormalisation) {
    Parsed p(
        "<!DOCTYPE a [\n"
        "  <!ATTLIST a kind (x|y) 'x' label CDATA \"  lab  \">\n"
        "  <!ATTLIST a id ID #IMPLIED  note CDATA #IMPLIED>\n"
        "  <!ATTLIST b size NMTOKEN #FIXED ' 12 '>\n"
        "]>\n"
        "<a id=\"  one   two  \" other=\"  p  q \"><b/></a>");
    ASSERT_EQ(p.error(), "");
    XMLNode* a = p.root();
    // White space is collapsed only for attributes declared with a type other than CDATA: "  one
    // two  " loses its outer spaces and keeps a single one inside. The default ' 12 ' of an
    // NMTOKEN attribute is trimmed in the same way.
    EXPECT_STREQ(xmlAttribute(a, "id"), "one two");           // declared other type: normalised
    EXPECT_STREQ(xmlAttribute(a, "other"), "  p  q ");         // undeclared: spaces only
    EXPECT_STREQ(xmlAttribute(a, "kind"), "x");                // default
    EXPECT_STREQ(xmlAttribute(a, "label"), "  lab  ");         // CDATA default as written
    EXPECT_EQ(xmlAttribute(a, "note"), nullptr);               // no default
    EXPECT_STREQ(xmlAttribute(xmlChild(a, "b"), "size"), "12");
    // Both <!ATTLIST a> declarations went into one entry.
    ASSERT_EQ(p.doc->attributeDefaults.size(), 2u);
    EXPECT_EQ(p.doc->attributeDefaults[0].element, "a");
    // Four attributes are declared for a, but three are stored. The attribute note is CDATA
    // without a default, so it has neither a value to supply nor a type that asks for
    // normalisation.
    EXPECT_EQ(p.doc->attributeDefaults[0].attributes.size(), 3u);
    // Attributes written in the tag come first and the defaults follow in the order of their
    // declaration.
    EXPECT_EQ(toString(a),
              "<a id=\"one two\" other=\"  p  q \" kind=\"x\" label=\"  lab  \"><b size=\"12\"></b></a>");
}

TEST(XmlParse, EntitiesDeclaredInTheDtdExpandInTextAndAttributes) {
    Parsed p(
        "<!DOCTYPE a [\n"
        "<!ENTITY % part \"ab\">\n"
        "<!ENTITY word \"x%part;y\">\n"
        "<!ENTITY nested \"[&word;]\">\n"
        "<!ENTITY ext SYSTEM \"file.txt\">\n"
        "<!ENTITY amp2 \"&#38;#65;\">\n"
        "]>\n"
        "<a v=\"&nested;\">&word;-&nested;-&ext;-&amp2;</a>");
    ASSERT_EQ(p.error(), "");
    // %part; is replaced within the value of word, giving xaby, and nested wraps that in brackets.
    // The external entity is not loaded, so its reference stays as written. amp2 takes two rounds:
    // &#38; becomes an ampersand, which leaves &#65;, and that becomes A.
    EXPECT_STREQ(p.root()->text, "xaby-[xaby]-&ext;-A");
    EXPECT_STREQ(xmlAttribute(p.root(), "v"), "[xaby]");
}

TEST(XmlParse, CircularEntitiesAreRefused) {
    struct Case {
        const char* dtd;
        const char* error;
    };
    // The error names the entity whose declaration closes the loop, and the line is where that
    // declaration stands. In the last case a needs b and c needs a, which is harmless until b
    // refers to c. The loop is refused even if the body never uses it, and a parameter entity is
    // also reported with an ampersand.
    const Case cases[] = {
        {"<!ENTITY x \"a&x;b\">", "[error near line 1]: circular entity declaration &x;"},
        {"<!ENTITY y \"&x;\">\n<!ENTITY x \"&y;\">", "[error near line 2]: circular entity declaration &x;"},
        {"<!ENTITY % p \"%p;\">", "[error near line 1]: circular entity declaration &p;"},
        {"<!ENTITY a \"&b;\"><!ENTITY c \"&a;\"><!ENTITY b \"1&c;\">",
         "[error near line 1]: circular entity declaration &b;"},
    };
    for (const Case& c : cases) {
        Parsed p(std::string("<!DOCTYPE a [") + c.dtd + "]><a>&x;</a>");
        EXPECT_EQ(p.error(), c.error) << c.dtd;
    }
}

TEST(XmlParse, NestedEntityExpansionIsBounded) {
    // Each level multiplies by ten: fully expanded this would be 10^10 bytes.
    std::string dtd = "<!ENTITY l0 \"laughs!!\">";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    for (const char* where : {"<a>&l10;</a>", "<a v=\"&l10;\"/>"}) {
        Parsed p("<!DOCTYPE a [" + dtd + "]>" + where);
        EXPECT_EQ(p.error(), "[error near line 1]: entity expansion too large") << where;
    }
    // The same through parameter entities, which expand while the DTD is read.
    std::string parameters = "<!ENTITY % p0 \"laughs!!\">";
    for (int i = 1; i <= 10; ++i) {
        parameters += "<!ENTITY % p" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) parameters += "%p" + std::to_string(i - 1) + ";";
        parameters += "\">";
    }
    Parsed p("<!DOCTYPE a [" + parameters + "]><a/>");
    EXPECT_EQ(p.error(), "[error near line 1]: entity expansion too large");
    // Moderate use stays within the budget.
    Parsed fine("<!DOCTYPE a [" + dtd + "]><a>&l3;</a>");
    EXPECT_EQ(fine.error(), "");
    // l0 has 8 bytes and each level holds ten references to the one below, so l3 gives 8 x 10 x 10
    // x 10 = 8000 bytes.
    EXPECT_EQ(std::strlen(fine.root()->text), 8000u);
}

TEST(XmlParse, ReferencesToEmptyValuesAreCountedToo) {
    // Values of nothing add no bytes; nested sixteen to a level, 8 x 16^5 references would
    // take seconds to expand one by one. Each costs one of a fixed number of expansions.
    std::string dtd = "<!ENTITY z \"\">";
    const char names[] = "zyxwvu";
    // Each name refers sixteen times to the one before it in the array: y holds 16 references to
    // z, x leads to 256 of them, and u to 16^5 = 1,048,576. The result is still an empty string,
    // so a limit on bytes alone would never trigger.
    for (int level = 1; level < 6; ++level) {
        dtd += std::string("<!ENTITY ") + names[level] + " \"";
        for (int k = 0; k < 16; ++k) dtd += std::string("&") + names[level - 1] + ";";
        dtd += "\">";
    }
    for (const char* where : {"<a>&u;&u;&u;&u;&u;&u;&u;&u;</a>", "<a v=\"&u;&u;&u;&u;&u;&u;&u;&u;\"/>"}) {
        Parsed p("<!DOCTYPE a [" + dtd + "]>" + where);
        EXPECT_EQ(p.error(), "[error near line 1]: entity expansion too large") << where;
    }
    // A thousand nested references and a long text of written ones still read.
    Parsed nested("<!DOCTYPE a [" + dtd + "]><a>&x;&x;&x;&x;x</a>");
    EXPECT_EQ(nested.error(), "");
    EXPECT_STREQ(nested.root()->text, "x");
    std::string written;
    for (int i = 0; i < 200000; ++i) written += "&z;";
    Parsed many("<!DOCTYPE a [" + dtd + "]><a>" + written + "&amp;</a>");
    EXPECT_EQ(many.error(), "");
    EXPECT_STREQ(many.root()->text, "&");
}

TEST(XmlParse, LongDeclarationChainsAndManyEntitiesStayCheap) {
    // Thousands of declarations, each naming the one before: every name is found directly
    // and no declaration walks the whole chain again.
    std::string dtd = "<!ENTITY e0 \"x\">";
    for (int i = 1; i < 3000; ++i) dtd += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";\">";
    // &e2999; leads through 2999 further references before it reaches the letter, while &e0; gives
    // it directly, so the text is two letters long.
    Parsed chain("<!DOCTYPE a [" + dtd + "]><a>&e2999;&e0;</a>");
    ASSERT_EQ(chain.error(), "");
    EXPECT_STREQ(chain.root()->text, "xx");

    // A reference is looked up by its name, however many entities the document declares.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "<!ENTITY d" + std::to_string(i) + " \"\">";
    many += "<!ENTITY z \"z\">";
    Parsed found("<!DOCTYPE a [" + many + "]><a>&z;&d1;&amp;&unknown;&z</a>");
    ASSERT_EQ(found.error(), "");
    // d1 contributes nothing and &amp; gives one ampersand. The undeclared name and the final &z
    // without a semicolon are copied as they stand.
    EXPECT_STREQ(found.root()->text, "z&&unknown;&z");

    // A second declaration of a name is ignored, also when it refers to the first.
    Parsed again("<!DOCTYPE a [<!ENTITY r \"1\"><!ENTITY r \"&r;2\">]><a>&r;</a>");
    ASSERT_EQ(again.error(), "");
    EXPECT_STREQ(again.root()->text, "1");
}

TEST(XmlParse, StandaloneDocumentsReadPastAStrayPercent) {
    // The bare percent sign ends the reading of declarations in an ordinary document, so x stays
    // unknown and its reference remains in the text. With standalone set to yes the declarations
    // after it still count. The spaces around the equals sign check that the declaration is read
    // tolerantly.
    const std::string dtd = "<!DOCTYPE a [ % <!ENTITY x \"1\"> ]><a>&x;</a>";
    Parsed plain(dtd);
    EXPECT_STREQ(plain.root()->text, "&x;");
    Parsed standalone("<?xml version=\"1.0\" standalone = \"yes\"?>" + dtd);
    EXPECT_STREQ(standalone.root()->text, "1");
}

TEST(XmlParse, Utf16WithByteOrderMarkParsesLikeUtf8) {
    // The emoji is a surrogate pair in UTF-16 and has to be joined into one four-byte UTF-8
    // sequence, not converted as two separate units.
    const std::u16string text = u"<a v=\"\u00e9\">x\U0001F600y<b/>\u20ac</a>";
    const std::string utf8 = "<a v=\"\xC3\xA9\">x\xF0\x9F\x98\x80y<b/>\xE2\x82\xAC</a>";
    Parsed reference(utf8);
    ASSERT_EQ(reference.error(), "");
    for (bool bigEndian : {false, true}) {
        Parsed p(utf16(text, bigEndian));
        ASSERT_EQ(p.error(), "") << bigEndian;
        EXPECT_EQ(toString(p.root()), toString(reference.root()));
        EXPECT_STREQ(p.root()->text, "x\xF0\x9F\x98\x80y\xE2\x82\xAC");
    }
}

TEST(XmlParse, MalformedUtf16IsRefused) {
    const std::string good = utf16(u"<a>x</a>", false);
    const std::string cases[] = {
        good + "<",                                   // odd byte count
        utf16(u"<a>\xD800</a>", false),               // lone high surrogate
        utf16(u"<a>\xDC00</a>", false),               // lone low surrogate
        utf16(u"<a></a>", false) + std::string("\x00\xD8", 2),  // high surrogate as the last unit
        utf16(u"<a>\xD800\xD800</a>", true),          // high followed by high
        std::string("\xFF<a/>"),                      // an incomplete mark
        std::string("\xFE"),
    };
    for (const std::string& bytes : cases) {
        Parsed p(bytes);
        EXPECT_EQ(p.error(), "[error near line 1]: invalid UTF-16");
    }
}

TEST(XmlWrite, EncodesTextAndAttributes) {
    XMLRoot* doc = xmlNew("r");
    char text[] = "t\tn\nc\rq\"a&l<g>'";
    char name[] = "v";
    char value[] = "t\tn\nc\rq\"a&l<g>'";
    xmlSetText(doc, text);
    xmlSetAttribute(doc, name, value);
    // Each escape is there for the way back. A raw \r would be read as \n, so it is encoded
    // everywhere, while tab and newline are encoded only in attributes, where they would turn into
    // spaces. The double quote needs escaping only inside an attribute value.
    EXPECT_EQ(toString(doc),
              "<r v=\"t&#x9;n&#xA;c&#xD;q&quot;a&amp;l&lt;g&gt;'\">t\tn\nc&#xD;q\"a&amp;l&lt;g&gt;'</r>");
    // And the text reads back as it was.
    char* written = xmlToString(doc);
    XMLRoot* again = xmlParseString(written, std::strlen(written));
    EXPECT_STREQ(xmlAttribute(again, "v"), value);
    EXPECT_STREQ(again->text, "t\tn\nc\rq\"a&l<g>'");
    // The text buffer is released only after the document parsed from it, the same order that
    // Parsed keeps.
    xmlFree(again);
    std::free(written);
    xmlFree(doc);
}

TEST(XmlWrite, RoundTripsAreStable) {
    // Each text is already in the writer's own form, since the first output must equal the input:
    // empty elements have a separate closing tag, values use double quotes and instructions stand
    // on their own lines. A case such as <a/> would fail here although it parses.
    const char* documents[] = {
        "<a></a>",
        "<a>1<b></b>2<b x=\"1\"></b>3<c>in</c>4</a>",
        "<r a=\"1\" b=\"&quot;&amp;\">x&lt;y<e></e>\n  <f g=\"h\">deep<i></i></f>\n</r>",
        "<?pi before?>\n<r>t</r>\n<?pi after?>",
        "<a>\xC3\xA9\xF0\x9F\x98\x80</a>",
    };
    for (const char* xml : documents) {
        Parsed first(xml);
        ASSERT_EQ(first.error(), "") << xml;
        const std::string once = toString(first.root());
        EXPECT_EQ(once, xml);
        Parsed second(once);
        ASSERT_EQ(second.error(), "") << once;
        EXPECT_EQ(toString(second.root()), once);
    }
}

TEST(XmlWrite, NullAndNamelessElementsGiveEmptyText) {
    EXPECT_EQ(toString(nullptr), "");
    XMLRoot* doc = xmlNew("");
    EXPECT_EQ(toString(doc), "");
    xmlFree(doc);
}

TEST(XmlWrite, AnElementNamedLikeACommentBodyComesOutAsAComment) {
    XMLRoot* doc = xmlNew("r");
    // The name is written between angle brackets unchanged, but a name of this kind gets a newline
    // instead of a closing tag.
    xmlAddChild(doc, "!-- note --", 0);
    EXPECT_EQ(toString(doc), "<r><!-- note -->\n</r>");
    xmlFree(doc);
}

TEST(XmlWrite, DeepAndWideDocumentsDoNotExhaustTheStack) {
    // At this depth a parser, writer or free that called itself once per level would be likely to
    // overflow the stack. The free is covered too, when p goes out of scope.
    const int depth = 200000;
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<d>";
    for (int i = 0; i < depth; ++i) deep += "</d>";
    Parsed p(deep);
    ASSERT_EQ(p.error(), "");
    EXPECT_EQ(toString(p.root()), deep);

    std::string wide = "<w>";
    for (int i = 0; i < depth; ++i) wide += (i % 3 ? "<x/>" : "<y/>");
    wide += "</w>";
    Parsed q(wide);
    ASSERT_EQ(q.error(), "");
    int count = 0;
    for (XMLNode* c = xmlChild(q.root(), "y"); c; c = c->nextSameName) ++count;
    // Every third element from i = 0 is a y, so the count is the depth divided by three and
    // rounded up: 200002 / 3 gives 66667.
    EXPECT_EQ(count, (depth + 2) / 3);
}

TEST(XmlTree, ChildrenAreOrderedByOffsetAndGroupedByName) {
    XMLRoot* doc = xmlNew("r");
    XMLNode* b5 = xmlAddChild(doc, "b", 5);
    XMLNode* a5 = xmlAddChild(doc, "a", 5);
    XMLNode* b2 = xmlAddChild(doc, "b", 2);   // new first element and new head of "b"
    XMLNode* a9 = xmlAddChild(doc, "a", 9);
    XMLNode* c5 = xmlAddChild(doc, "c", 5);   // equal offsets keep insertion order
    XMLNode* a0 = xmlAddChild(doc, "a", 0);
    std::vector<XMLNode*> order;
    for (XMLNode* c = doc->firstChild; c; c = c->nextInDocument) order.push_back(c);
    EXPECT_EQ(order, (std::vector<XMLNode*>{a0, b2, b5, a5, c5, a9}));
    EXPECT_EQ(xmlChild(doc, "b"), b2);
    EXPECT_EQ(xmlIndex(xmlChild(doc, "a"), 2), a9);
    EXPECT_EQ(xmlIndex(xmlChild(doc, "a"), 3), nullptr);
    EXPECT_EQ(xmlGet(doc, "a", 1, nullptr), a5);
    // xmlGet reads pairs of name and index up to a null name. A negative index ends the path early
    // with the first element of that name, so the pair after it is never looked up.
    EXPECT_EQ(xmlGet(doc, "a", -1, "ignored", 0, nullptr), a0);
    EXPECT_EQ(xmlGet(doc, "b", 5, nullptr), nullptr);
    expectConsistentGroups(doc);
    xmlFree(doc);
}

TEST(XmlTree, ParsedSiblingsOfManyNamesAreGroupedAndStayEditable) {
    // Thousands of distinct names among repeated ones: every group is found by its name and
    // indexes the document order, before and after edits.
    std::string xml = "<r>";
    // A c and a letter t follow every third name, for i = 0, 3 and so on up to 3999, which makes
    // 1334 of them. Each t comes after its c, so the c at index k has offset k.
    for (int i = 0; i < 4000; ++i) xml += "<n" + std::to_string(i) + "/>" + (i % 3 == 0 ? "<c/>t" : "");
    xml += "</r>";
    Parsed p(xml);
    ASSERT_EQ(p.error(), "");
    expectConsistentGroups(p.root());
    XMLNode* c = xmlChild(p.root(), "c");
    EXPECT_EQ(xmlChild(p.root(), "n3")->nextInDocument, xmlIndex(c, 1));
    EXPECT_EQ(xmlChild(p.root(), "n3999")->nextInDocument, xmlIndex(c, 1333));
    EXPECT_EQ(xmlIndex(c, 1333)->offset, 1333u);
    EXPECT_EQ(xmlIndex(c, 1334), nullptr);

    XMLNode* added = xmlAddChild(p.root(), "c", 0);  // after the first c, which has offset 0 too
    EXPECT_EQ(xmlIndex(c, 1), added);
    // The element is cut out first because freeing a linked child would take all its later
    // siblings with it.
    xmlFree(xmlCut(xmlChild(p.root(), "n0")));
    expectConsistentGroups(p.root());
}

TEST(XmlTree, CutKeepsTheOtherChildrenInAllOrders) {
    Parsed p("<r>0<a/>1<b/>2<a/>3<c/>4<b/>5</r>");
    XMLNode* r = p.root();
    XMLNode* firstA = xmlChild(r, "a");
    XMLNode* firstB = xmlChild(r, "b");
    XMLNode* secondA = firstA->nextSameName;

    EXPECT_EQ(xmlCut(firstA), firstA);  // the first child, and a group head
    EXPECT_EQ(firstA->nextInDocument, nullptr);
    EXPECT_EQ(firstA->nextSameName, nullptr);
    // Cutting clears the sibling links but leaves the parent pointer, so a set parent does not
    // prove that an element is still linked.
    EXPECT_EQ(firstA->parent, r);
    EXPECT_EQ(r->firstChild, firstB);
    EXPECT_EQ(xmlChild(r, "a"), secondA);
    EXPECT_EQ(childNames(r), (std::vector<std::string>{"b", "a", "c", "b"}));
    expectConsistentGroups(r);

    XMLNode* secondB = xmlCut(firstB->nextSameName);  // the last child, inside a chain
    EXPECT_EQ(childNames(r), (std::vector<std::string>{"b", "a", "c"}));
    xmlFree(secondB);
    expectConsistentGroups(r);

    // Back in at its old offset.
    EXPECT_EQ(xmlInsert(firstA, r, 1), firstA);
    EXPECT_EQ(childNames(r), (std::vector<std::string>{"a", "b", "a", "c"}));
    EXPECT_EQ(xmlChild(r, "a"), firstA);
    expectConsistentGroups(r);
    EXPECT_EQ(toString(r), "<r>0<a></a>1<b></b>2<a></a>3<c></c>45</r>");
}

TEST(XmlTree, InsertRefusesCyclesAndRootsAndMovesLinkedElements) {
    Parsed p("<r><a><b/></a><c/></r>");
    XMLNode* a = xmlChild(p.root(), "a");
    XMLNode* b = xmlChild(a, "b");
    XMLNode* c = xmlChild(p.root(), "c");
    // b lies below a, so this move would make a its own descendant. Inserting an element into
    // itself and moving the root are refused with null as well.
    EXPECT_EQ(xmlInsert(a, b, 0), nullptr);
    EXPECT_EQ(xmlInsert(a, a, 0), nullptr);
    EXPECT_EQ(xmlInsert(p.root(), c, 0), nullptr);
    // A linked element moves: it leaves its old parent first.
    EXPECT_EQ(xmlInsert(c, a, 0), c);
    EXPECT_EQ(childNames(p.root()), (std::vector<std::string>{"a"}));
    // Both have offset 0, and among equal offsets the later insertion comes last, so c follows b.
    EXPECT_EQ(childNames(a), (std::vector<std::string>{"b", "c"}));
    expectConsistentGroups(p.root());
    expectConsistentGroups(a);
}

TEST(XmlTree, FreeingAChildTakesItsLaterSiblingsAndLeavesTheParentIntact) {
    Parsed p("<r><a/><b/><c/><b/></r>");
    XMLNode* r = p.root();
    // Freeing a linked element continues along the document order: b, c and the second b all go
    // and only a remains. The parent's links are repaired, so the tree can still be used.
    xmlFree(xmlChild(r, "b"));
    EXPECT_EQ(childNames(r), (std::vector<std::string>{"a"}));
    EXPECT_EQ(xmlChild(r, "b"), nullptr);
    expectConsistentGroups(r);

    Parsed q("<r><a/><b/><c/></r>");
    XMLNode* b = xmlCut(xmlChild(q.root(), "b"));
    xmlFree(b);  // only that subtree
    EXPECT_EQ(childNames(q.root()), (std::vector<std::string>{"a", "c"}));
    expectConsistentGroups(q.root());
}

TEST(XmlTree, SetAttributeFollowsTheOwnershipFlags) {
    XMLRoot* doc = xmlNew("r");
    char v[] = "v";
    char one[] = "1";
    xmlSetAttribute(doc, v, nullptr);  // missing and null: nothing
    EXPECT_TRUE(doc->attributes.empty());
    xmlSetAttribute(doc, v, one);
    EXPECT_STREQ(xmlAttribute(doc, "v"), "1");
    EXPECT_EQ(doc->attributes[0].mark, ' ');

    // Owned replacement: the copy of the name is freed, the stored name stays.
    xmlSetFlag(doc, XML_TAKE_STRINGS);
    // XML_TAKE_STRINGS hands both strings of the next call to the element and is cleared by that
    // call, so it has to be set again each time. As v already exists, only the new value is kept
    // and the duplicate name is freed.
    xmlSetAttribute(doc, strdup("v"), strdup("2"));
    EXPECT_EQ(doc->attributes[0].name, v);
    EXPECT_STREQ(xmlAttribute(doc, "v"), "2");
    EXPECT_EQ(doc->flags & XML_TAKE_STRINGS, 0);

    xmlSetFlag(doc, XML_TAKE_STRINGS);
    xmlSetAttribute(doc, strdup("w"), strdup("3"));  // new and owned
    xmlSetFlag(doc, XML_TAKE_STRINGS);
    // The name was handed over although there is no such attribute to remove, so the call itself
    // has to free it. The caller no longer holds a pointer to it.
    xmlSetAttribute(doc, strdup("none"), nullptr);  // handed over, nothing to keep
    EXPECT_EQ(doc->attributes.size(), 2u);

    // The stored name is the local array from the first call and must not be freed, while the
    // value came from strdup and must be. Ownership is therefore tracked separately for name and
    // value.
    xmlSetAttribute(doc, v, nullptr);  // removes; the owned value goes with it
    EXPECT_EQ(xmlAttribute(doc, "v"), nullptr);
    EXPECT_STREQ(xmlAttribute(doc, "w"), "3");
    xmlFree(doc);  // the sanitizer build reports any leak or double free
}

TEST(XmlTree, OwnedNamesAndTextsAreFreedWithTheDocument) {
    XMLRoot* doc = xmlNew("r");
    XMLNode* child = xmlSetFlag(xmlAddChild(doc, strdup("c"), 0), XML_NAME_OWNED);
    xmlSetText(child, strdup("text"));
    // The flag describes the text held at this moment, so it is set after xmlSetText. Setting a
    // new text frees an owned old one and clears the flag, which is why it is set once more for
    // "other".
    xmlSetFlag(child, XML_TEXT_OWNED);
    xmlSetText(child, strdup("other"));  // frees the owned text, then holds a caller's
    EXPECT_EQ(child->flags & XML_TEXT_OWNED, 0);
    xmlSetFlag(child, XML_TEXT_OWNED);
    EXPECT_EQ(toString(doc), "<r><c>other</c></r>");
    xmlFree(doc);
}

TEST(XmlTree, NullElementsAreAccepted) {
    EXPECT_EQ(xmlChild(nullptr, "a"), nullptr);
    EXPECT_EQ(xmlIndex(nullptr, 0), nullptr);
    EXPECT_EQ(xmlGet(nullptr, "a", 0, nullptr), nullptr);
    EXPECT_EQ(xmlAttribute(nullptr, "a"), nullptr);
    EXPECT_STREQ(xmlError(nullptr), "");
    EXPECT_EQ(xmlProcessingInstructions(nullptr, "a")[0], nullptr);
    EXPECT_EQ(xmlAddChild(nullptr, "a", 0), nullptr);
    EXPECT_EQ(xmlCut(nullptr), nullptr);
    EXPECT_EQ(xmlInsert(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(xmlSetFlag(nullptr, 1), nullptr);
    xmlSetText(nullptr, nullptr);
    xmlSetAttribute(nullptr, nullptr, nullptr);
    xmlFree(nullptr);
}

TEST(XmlRead, CopyDescriptorAndStreamReadEveryByte) {
    std::string big = "<list>";
    for (int i = 0; i < 500; ++i) big += "<item n=\"" + std::to_string(i) + "\">x</item>\r\n";
    big += "</list>";

    // The same bytes are used again below for the pipe and the stream, so this call must leave
    // them unchanged.
    XMLRoot* copy = xmlParseCopy(big.data(), big.size());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(xmlError(copy)), "");
    EXPECT_STREQ(xmlAttribute(xmlIndex(xmlChild(copy, "item"), 499), "n"), "499");
    xmlFree(copy);

#ifndef _WIN32
    // A pipe has no size to ask for: only the bytes read count.
    int fds[2];
    // Nothing reads until both writes are done, so the whole text, just under 12,000 bytes, has to
    // fit into the pipe's buffer; otherwise the second write would block forever.
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], big.data(), 4096), 4096);
    ASSERT_EQ(write(fds[1], big.data() + 4096, big.size() - 4096), static_cast<ssize_t>(big.size() - 4096));
    // The writing end must be closed before parsing, since a read reports the end of the data only
    // when no writer is left.
    close(fds[1]);
    XMLRoot* fromDescriptor = xmlParseDescriptor(fds[0]);
    close(fds[0]);
    ASSERT_NE(fromDescriptor, nullptr);
    EXPECT_STREQ(xmlError(fromDescriptor), "");
    EXPECT_STREQ(xmlAttribute(xmlIndex(xmlChild(fromDescriptor, "item"), 499), "n"), "499");
    // Each of the 500 items is followed by \r\n, which is read as one newline.
    EXPECT_STREQ(fromDescriptor->text, std::string(500, '\n').c_str());
    xmlFree(fromDescriptor);
    // Input that cannot be read gives null, whereas readable but malformed text gives a document
    // with an error message.
    EXPECT_EQ(xmlParseDescriptor(-1), nullptr);

    std::FILE* stream = fmemopen(big.data(), big.size(), "r");
    XMLRoot* fromStream = xmlParseStream(stream);
    std::fclose(stream);
    ASSERT_NE(fromStream, nullptr);
    EXPECT_STREQ(xmlError(fromStream), "");
    xmlFree(fromStream);
#endif
    EXPECT_EQ(xmlParseStream(nullptr), nullptr);
}

TEST(XmlRead, FilesThatCannotBeReadGiveNull) {
    EXPECT_EQ(xmlParseFile("/nonexistent/zarvo/file.xml"), nullptr);
    EXPECT_EQ(xmlParseFile(nullptr), nullptr);
    TempHome temp;
    EXPECT_EQ(xmlParseFile(temp.root().c_str()), nullptr);  // a folder opens (POSIX) but cannot be read
    // The folder name has a letter outside ASCII, so opening also has to work for such paths.
    const std::string path = temp.path("Klänge/doc.xml");
    ASSERT_TRUE(TempHome::makeFolder(temp.path("Klänge")));
    ASSERT_TRUE(TempHome::write(path, "<a>\r\nfile\r\n</a>"));
    XMLRoot* doc = xmlParseFile(path.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->text, "\nfile\n");
    xmlFree(doc);
}
