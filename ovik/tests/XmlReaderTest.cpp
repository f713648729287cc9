/*
 * Checks CTXmlReader, a cursor that walks a parsed document: Open loads it, SetFirstChild goes
 * down, Next goes to the following sibling or back up to the parent, and the getters read the node
 * the cursor stands on. Open is called with a file name, with wide XML text and with narrow bytes,
 * and the tests compare how these treat encodings, malformed input and error positions. One part
 * reads back what CTXmlWriter produced, through WriteDocument and ExpectDocumentReadBack, in
 * memory and through files. The rest covers typed attributes and their defaults, external entities
 * and very deep nesting.
 */
#include "ovik/TXmlReader.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ovik/TXmlWriter.h"
#include "ovik/tests/TestFolder.h"
#include "platform/Format.h"

using ovik_test::TestFolder;
using ovik_test::WidePath;
using ovik_test::WriteBytes;

namespace {

// What a caller's cursor loop sees of one node and its subtree.
struct Seen {
    // Holds the DOM node type number: 1 element, 3 text, 4 CDATA, 7 declaration, 8 comment, 9
    // document.
    int type = 0;
    std::wstring name;
    std::wstring text;
    std::vector<Seen> children;
};

// The usual loop: SetFirstChild, then each node while Next gives 1; the cursor ends on the parent.
std::vector<Seen> ReadChildren(CTXmlReader& reader)
{
    // The recursion relies on the cursor being back where it was at entry. Without children
    // SetFirstChild returns 0 and does not move; otherwise the Next that ends the loop climbs to
    // the parent. Either way the caller's own Next continues from the right node.
    std::vector<Seen> nodes;
    if (!reader.SetFirstChild())
        return nodes;
    do {
        Seen node;
        node.type = reader.GetDomNodeType();
        reader.GetNodeName(node.name);
        reader.GetText(node.text);
        node.children = ReadChildren(reader);
        nodes.push_back(std::move(node));
    } while (reader.Next());
    return nodes;
}

// GetNodeName leaves its argument alone when there is no current node, so a fresh string gives an
// empty name in that case.
std::wstring NameOf(CTXmlReader& reader)
{
    std::wstring name;
    reader.GetNodeName(name);
    return name;
}

std::wstring TextOf(CTXmlReader& reader)
{
    std::wstring text;
    reader.GetText(text);
    return text;
}

int OpenWide(CTXmlReader& reader, const std::wstring& xml)
{
    // Open tells its wide overloads apart by constness: a mutable pointer is XML text, a const one
    // a file name. The copy supplies the mutable pointer and dies on return, while the callers go
    // on reading from the document.
    std::wstring copy = xml;
    return reader.Open(copy.data());
}

// Writes one document holding the kinds of content the writer must escape or encode, to any writer
// it is given. Its values are repeated in ExpectDocumentReadBack, so the two have to change
// together.
void WriteDocument(CTXmlWriter& w)
{
    w.WriteXMLStartTag(L"1.0", 1);
    w.StartTag(L"Experiment");
    // Contains both kinds of quotes, an ampersand, angle brackets and a letter outside ASCII.
    w.Attribute(L"Name", L"A<B & \"C\" 'D' >\u00E9");
    w.INTAttribute(L"Count", -3);
    w.X32Attribute(L"Mask", 0xBEEF);
    // Has seven significant digits on purpose; six of them come back, as 0.123457.
    w.DoubleAttribute(L"Gain", 0.1234567);
    w.FLOATAttribute(L"Offset", 1.5f);
    w.BoolAttribute(L"On", true);
    // A space cannot stand in an XML name, so this name has to be encoded on writing and encoded
    // the same way when it is looked up.
    w.AttributeUrlEncoded(L"Pin 1", L"wired");
    w.CloseStartTag(0);
    w.Comment(L"settings follow");
    w.StartTag(L"Channel");
    w.Attribute(L"Unit", L"\u00B5m");
    // The argument 1 ends the element along with its start tag, so Channel has no EndTag call of
    // its own.
    w.CloseStartTag(1);
    w.Tag(L"Note");
    w.Text(L"5 \u00B5m < 1 \u00E9 & `quoted` \u20AC\u2122", -1);
    w.EndTag();
    w.Tag(L"Coded");
    w.TextUrlEnCoded(L"a b_c");
    w.EndTag();
    w.Tag(L"Raw");
    w.CDATA(L"x < y");
    w.EndTag();
    // Closes Experiment, the one element still open.
    w.EndTag();
}

void ExpectDocumentReadBack(CTXmlReader& reader)
{
    const std::vector<Seen> top = ReadChildren(reader);
    // The declaration counts as a node beside the root element, so the document has two children.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].type, 7);
    EXPECT_EQ(top[0].name, L"xml");
    EXPECT_EQ(top[1].type, 1);
    EXPECT_EQ(top[1].name, L"Experiment");
    EXPECT_EQ(NameOf(reader), L"#document") << "the loop ends on the node whose children were read";

    const auto& children = top[1].children;
    // A comment and four elements. The line breaks and indentation the writer puts between them do
    // not become nodes.
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0].name, L"#comment");
    EXPECT_EQ(children[0].type, 8);
    EXPECT_EQ(children[0].text, L"settings follow");
    EXPECT_EQ(children[1].name, L"Channel");
    EXPECT_EQ(children[2].name, L"Note");
    EXPECT_EQ(children[2].text, L"5 \u00B5m < 1 \u00E9 & `quoted` \u20AC\u2122");
    // The text of an element is also a child node of its own, named #text, while GetText on the
    // element gives the same content.
    ASSERT_EQ(children[2].children.size(), 1u);
    EXPECT_EQ(children[2].children[0].name, L"#text");
    EXPECT_EQ(children[2].children[0].type, 3);
    EXPECT_EQ(children[3].name, L"Coded");
    EXPECT_EQ(children[4].name, L"Raw");
    ASSERT_EQ(children[4].children.size(), 1u);
    EXPECT_EQ(children[4].children[0].name, L"#cdata-section");
    EXPECT_EQ(children[4].children[0].type, 4);
    EXPECT_EQ(children[4].text, L"x < y");

    // Attributes of the root, then the cursor on the children.
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // The cursor stood on the document; SetFirstChild went to the declaration and this step goes
    // on to the root element.
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_STREQ(reader.GetAttribute(L"Name", L"?"), L"A<B & \"C\" 'D' >\u00E9");
    EXPECT_EQ(reader.GetINTAttribute(L"Count", 0), -3);
    EXPECT_EQ(reader.GetX32Attribute(L"Mask", 0), 0xBEEFu);
    EXPECT_DOUBLE_EQ(reader.GetDoubleAttribute(L"Gain", 0), 0.123457);
    // 1.5 is exact in binary, so nothing is lost on the way through text.
    EXPECT_FLOAT_EQ(reader.GetFloatAttribute(L"Offset", 0), 1.5f);
    EXPECT_TRUE(reader.GetBoolAttribute(L"On", false));
    // The plain name is enough here, although the name in the file is encoded.
    EXPECT_EQ(reader.IsAttributePresent(L"Pin 1"), 1);
    std::wstring pin;
    reader.GetAttributeUrlDecoded(L"Pin 1", pin);
    EXPECT_EQ(pin, L"wired");

    ASSERT_EQ(reader.SetFirstChild(), 1);   // the comment
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_STREQ(reader.GetAttribute(L"Unit", L""), L"\u00B5m");
    // The cursor goes from Channel to Note, and the next step to Coded, whose text was written
    // encoded.
    ASSERT_EQ(reader.Next(), 1);
    ASSERT_EQ(reader.Next(), 1);
    std::wstring decoded;
    EXPECT_EQ(reader.GetTextUriDecoded(decoded), 1);
    EXPECT_EQ(decoded, L"a b_c");
}

class XmlReaderFile : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so every test gets its own member.
    TestFolder m_folder;
};

}  // namespace

TEST(XmlReader, ReadsBackWhatTheWriterWroteInMemory)
{
    CTXmlWriter w(1, 63, false);
    WriteDocument(w);
    // Kept in a non-const string so that data() gives the mutable pointer which means XML text.
    std::wstring xml = w.GetXml();
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(xml.data()), 1);
    ExpectDocumentReadBack(reader);
}

TEST_F(XmlReaderFile, ReadsBackWhatTheWriterWroteToFiles)
{
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        const auto path = m_folder / "doc.xml";
        {
            // Buffered and direct output must give the same document. The writer is closed and
            // destroyed inside its block, before the reader opens the file, and the second round
            // writes to the same path.
            CTXmlWriter w(WidePath(path).c_str(), 63, buffered);
            WriteDocument(w);
            ASSERT_EQ(w.Close(), 1);
        }
        CTXmlReader reader;
        ASSERT_EQ(reader.Open(WidePath(path).c_str()), 1);
        EXPECT_EQ(std::wstring(reader.GetFileName()), WidePath(path));
        ExpectDocumentReadBack(reader);
    }
}

// After Open the cursor stands on the document node, type 9. From the last child Next gives 0 and
// climbs back to it. Without a declaration the root element is the first child.
TEST(XmlReader, DeclarationIsFirstChildAndRootItsNextSibling)
{
    CTXmlReader reader;
    ASSERT_EQ(OpenWide(reader, L"<?xml version = \"1.0\"?>\n<Root/>\n"), 1);
    EXPECT_EQ(reader.GetDomNodeType(), 9);
    EXPECT_EQ(NameOf(reader), L"#document");
    ASSERT_EQ(reader.SetFirstChild(), 1);
    EXPECT_EQ(reader.GetDomNodeType(), 7);
    EXPECT_EQ(NameOf(reader), L"xml");
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(NameOf(reader), L"Root");
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(NameOf(reader), L"#document");

    CTXmlReader plain;
    ASSERT_EQ(OpenWide(plain, L"<Root><a/></Root>"), 1);
    ASSERT_EQ(plain.SetFirstChild(), 1);
    EXPECT_EQ(NameOf(plain), L"Root");
}

// Layout around the text is cut off, but the two spaces between the words stay. Next goes straight
// from b to c, so the whitespace between them made no node.
TEST(XmlReader, DropsWhitespaceOnlyTextAndTrimsLayoutAroundText)
{
    CTXmlReader reader;
    ASSERT_EQ(OpenWide(reader, L"<a>\n    <b>\n        two  words \n    </b>\n\t<c/>\n</a>"), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    EXPECT_EQ(NameOf(reader), L"b");
    EXPECT_EQ(TextOf(reader), L"two  words");
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(NameOf(reader), L"c");
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(NameOf(reader), L"a");
}

TEST(XmlReader, CursorEdgeCases)
{
    CTXmlReader reader;
    ASSERT_EQ(OpenWide(reader, L"<r><x/><y>t</y><z/></r>"), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // An opaque position, good for returning with SetCurrentNode while the same document is open.
    void* root = reader.GetCurrentNode();

    ASSERT_EQ(reader.SetFirstChild(), 1);
    EXPECT_EQ(reader.SetFirstChild(), 0) << "an element without children";
    EXPECT_EQ(NameOf(reader), L"x");
    std::vector<std::wstring> names;
    // Jumps back up from x without walking, so that the following loop starts from the root again.
    reader.SetCurrentNode(root);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    do
        names.push_back(NameOf(reader));
    while (reader.Next());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"x", L"y", L"z"}));
    EXPECT_EQ(reader.GetCurrentNode(), root);

    // The text node has no attributes.
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // From x to y, whose only child is the text node.
    ASSERT_EQ(reader.Next(), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    EXPECT_EQ(NameOf(reader), L"#text");
    EXPECT_STREQ(reader.GetAttribute(L"a", L"dflt"), L"dflt");

    // Up past the document: no current node until the cursor is set again.
    reader.SetCurrentNode(root);
    // This first Next leaves r for the document node, the second leaves the document too. From
    // then on there is no current node and the getters return 0 or do not touch their output.
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(reader.Next(), 0);
    EXPECT_EQ(reader.SetFirstChild(), 0);
    EXPECT_EQ(reader.GetDomNodeType(), 0);
    std::wstring unchanged = L"keep";
    reader.GetNodeName(unchanged);
    EXPECT_EQ(reader.GetText(unchanged), 0);
    reader.GetXml(unchanged);
    EXPECT_EQ(unchanged, L"keep");
    // The document is still loaded, so the saved node puts the cursor back after it ran off the
    // top.
    reader.SetCurrentNode(root);
    EXPECT_EQ(NameOf(reader), L"r");
    std::wstring xml;
    reader.GetXml(xml);
    // Printing a node gives its own markup without added line breaks or a declaration.
    EXPECT_EQ(xml, L"<r><x/><y>t</y><z/></r>");
}

// Numbers are read from the front of the value and what follows is ignored; the default is
// returned when not even one digit fits. Booleans differ: the default counts for an absent or
// empty attribute, and other text that does not mean true is false.
TEST(XmlReader, TypedGettersFallBackToTheirDefaults)
{
    CTXmlReader reader;
    ASSERT_EQ(OpenWide(reader, L"<r empty=\"\" bad=\"zz\" hex=\"0x1F\" bare=\"1F\" lower=\"ff\" T=\"TRUE\" "
                                L"yes=\"yes\" True=\"True\" one=\"1\" two=\"2\" zero=\"0\" on=\"on\" F=\"FALSE\" "
                                L"px=\"12px\" blank=\" 7\" d=\"2.5e-3\"/>"),
              1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    struct Case {
        const wchar_t* name;
        int asInt;            // default 42
        unsigned asHex;       // default 0xABCD
        int asBool;           // default -1 (absent or empty only)
        double asDouble;      // default 9.5
    };
    // Some rows come out differently by type. "0x1F" is 0 as a decimal because reading stops at x,
    // but 0x1F as hex. "FALSE" gives 0xFA, since F and A are hex digits and L is not. "12px" is 12
    // or 0x12, and "2.5e-3" is 2 for both integer getters. The number 2 is not true, whereas 1,
    // TRUE, True and yes are.
    const Case cases[] = {
        {L"absent", 42, 0xABCD, -1, 9.5},
        {L"empty", 42, 0xABCD, -1, 9.5},
        {L"bad", 42, 0xABCD, 0, 9.5},
        {L"hex", 0, 0x1F, 0, 0},
        {L"bare", 1, 0x1F, 0, 1},
        {L"lower", 42, 0xFF, 0, 9.5},
        {L"T", 42, 0xABCD, 1, 9.5},
        {L"yes", 42, 0xABCD, 1, 9.5},
        {L"True", 42, 0xABCD, 1, 9.5},
        {L"one", 1, 1, 1, 1},
        {L"two", 2, 2, 0, 2},
        {L"zero", 0, 0, 0, 0},
        {L"on", 42, 0xABCD, 0, 9.5},
        {L"F", 42, 0xFA, 0, 9.5},
        {L"px", 12, 0x12, 0, 12},
        {L"blank", 7, 7, 0, 7},
        {L"d", 2, 0x2, 0, 2.5e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.GetINTAttribute(c.name, 42), c.asInt);
        EXPECT_EQ(reader.GetX32Attribute(c.name, 0xABCD), c.asHex);
        EXPECT_EQ(reader.GetBOOLAttribute(c.name, -1), c.asBool);
        EXPECT_DOUBLE_EQ(reader.GetDoubleAttribute(c.name, 9.5), c.asDouble);
        EXPECT_FLOAT_EQ(reader.GetFloatAttribute(c.name, 9.5f), static_cast<float>(c.asDouble));
        // With a value present both defaults must give the same answer; with an absent or empty
        // one the default itself has to come back.
        if (c.asBool >= 0) {
            EXPECT_EQ(reader.GetBoolAttribute(c.name, true), c.asBool == 1);
            EXPECT_EQ(reader.GetBoolAttribute(c.name, false), c.asBool == 1);
        } else {
            EXPECT_TRUE(reader.GetBoolAttribute(c.name, true));
            EXPECT_FALSE(reader.GetBoolAttribute(c.name, false));
        }
    }
    EXPECT_STREQ(reader.GetAttribute(L"empty", L"dflt"), L"");
    // Compares pointers, not text: the caller gets back the very default it passed in.
    EXPECT_EQ(reader.GetAttribute(L"absent", CTXmlReader::EMPTY_STRING), CTXmlReader::EMPTY_STRING);
    EXPECT_STREQ(reader.GetAttribute(nullptr, L"dflt"), L"dflt");
    EXPECT_STREQ(reader.GetAttribute(L"t", L"dflt"), L"dflt") << "names compare with case";
    EXPECT_EQ(reader.IsAttributePresent(nullptr), 0);
    std::wstring value = L"old";
    reader.GetAttributeUrlDecoded(L"missing name", value);
    // A missing attribute empties the string here, so the old content does not survive.
    EXPECT_EQ(value, L"");
}

// Attributes are looked up in the element the cursor stands on, whichever element was asked
// before it and in whichever order, and in the document opened last, not in one opened before.
TEST(XmlReader, AttributesAreThoseOfTheCurrentElementOfTheCurrentDocument)
{
    CTXmlReader reader;
    // Elements repeat the names x and y with different values, and one has no attributes, so an
    // answer kept from a neighbouring element would be noticed.
    ASSERT_EQ(OpenWide(reader, L"<r><a x=\"1\" y=\"2\"/><b y=\"3\"/><c/><a x=\"4\" y=\"5\" z=\"6\"/></r>"), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    void* const pFirst = reader.GetCurrentNode();
    // Asks for y before x, against the order in the document, and then for a name that just the
    // last element has.
    EXPECT_STREQ(reader.GetAttribute(L"y", L"-"), L"2");
    EXPECT_STREQ(reader.GetAttribute(L"x", L"-"), L"1");
    EXPECT_STREQ(reader.GetAttribute(L"z", L"-"), L"-");
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_STREQ(reader.GetAttribute(L"x", L"-"), L"-");
    EXPECT_STREQ(reader.GetAttribute(L"y", L"-"), L"3");
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(reader.IsAttributePresent(L"y"), 0);
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(reader.GetINTAttribute(L"z", 0), 6);
    EXPECT_EQ(reader.GetINTAttribute(L"x", 0), 4);
    // Back on the first element after the last one was asked: x is 1 again, not 4, and z is absent
    // again.
    reader.SetCurrentNode(pFirst);
    EXPECT_EQ(reader.GetINTAttribute(L"x", 0), 1);
    EXPECT_EQ(reader.IsAttributePresent(L"z"), 0);

    // The same reader opens three documents in turn, with x being 10, 11 and 12. The name y
    // existed in the earlier document but not here, so a lookup left over from that one would be
    // caught.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::wstring value = std::to_wstring(10 + round);
        ASSERT_EQ(OpenWide(reader, L"<r><a x=\"" + value + L"\"/></r>"), 1);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        EXPECT_EQ(reader.GetAttribute(L"x", L"-"), value);
        EXPECT_STREQ(reader.GetAttribute(L"y", L"-"), L"-");
    }
}

// Plain digit runs take a short path; it must answer what the scanner answers, at the limits of
// the 32-bit range and just past them, and leave everything else to the scanner.
TEST(XmlReader, IntegerAttributesReadAsTheScannerReadsThem)
{
    // Covers signs, leading zeros, nine and ten digits, both ends of the 32-bit range, values just
    // and far beyond it, misplaced signs, spaces, trailing letters and a digit that is not ASCII.
    const wchar_t* const texts[] = {L"0",          L"-0",          L"7",           L"-12",         L"007",
                                    L"123456789",  L"-123456789",  L"1234567890",  L"2147483647",  L"-2147483648",
                                    L"2147483648", L"99999999999", L"-",           L"+5",          L"5-",
                                    L"12x",        L" 7",          L"7 ",          L"\u0661"};
    for (const wchar_t* text : texts) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        CTXmlReader reader;
        ASSERT_EQ(OpenWide(reader, L"<r n=\"" + std::wstring(text) + L"\"/>"), 1);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        int expected = 0;
        // The expected value is computed, not written down, so it follows the scanner even past
        // the range. When the scanner converts nothing, 42 is expected, the default passed below.
        if (platform::Scan(text, L"%d", &expected) != 1)
            expected = 42;
        EXPECT_EQ(reader.GetINTAttribute(L"n", 42), expected);
    }
}

// The micro sign is the single byte B5 in Windows-1252 and the pair C2 B5 in UTF-8. Files without
// a declared encoding are read as Windows-1252, with or without an XML declaration, while a byte
// order mark or a declared encoding takes precedence.
TEST_F(XmlReaderFile, ReadsWindows1252FileWithoutDeclarationAndUtf8FileWithOne)
{
    const auto ansi = m_folder / "ansi.xml";
    WriteBytes(ansi, "<r unit=\"\xB5m\">caf\xE9</r>");
    const auto ansiProlog = m_folder / "ansi-prolog.xml";
    WriteBytes(ansiProlog, "<?xml version = \"1.0\"?>\r\n<r unit=\"\xB5m\">caf\xE9</r>\r\n");
    const auto utf8 = m_folder / "utf8.xml";
    WriteBytes(utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r unit=\"\xC2\xB5m\">caf\xC3\xA9</r>");
    const auto declared = m_folder / "declared.xml";
    WriteBytes(declared, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r unit=\"\xB5m\">caf\xE9</r>");
    const auto bom = m_folder / "bom.xml";
    WriteBytes(bom, "\xEF\xBB\xBF<r unit=\"\xC2\xB5m\">caf\xC3\xA9</r>");

    for (const auto& path : {ansi, ansiProlog, utf8, declared, bom}) {
        SCOPED_TRACE(path.filename().string());
        CTXmlReader reader;
        ASSERT_EQ(reader.Open(WidePath(path).c_str()), 1);
        // Without a declaration r is the first child and the loop ends at once. With one, the
        // first pass stops at the declaration and Next reaches r; the second pass enters the text
        // of r, and the failing Next climbs back to r.
        do
            ASSERT_EQ(reader.SetFirstChild(), 1);
        while (NameOf(reader) != L"r" && reader.Next());
        EXPECT_EQ(NameOf(reader), L"r");
        EXPECT_STREQ(reader.GetAttribute(L"unit", L""), L"\u00B5m");
        EXPECT_EQ(TextOf(reader), L"caf\u00E9");
    }
}

TEST_F(XmlReaderFile, MalformedFileFailsWithDiagnostic)
{
    const auto path = m_folder / "broken.xml";
    WriteBytes(path, "<a>\n  <b></a>\n");
    CTXmlReader reader;
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.Open(WidePath(path).c_str()), 0);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find("CTXmlReader::Open() - File \"" + path.string() + "\" open error, \n\t\t reason \""),
              std::string::npos)
        << diagnostic;
    EXPECT_NE(diagnostic.find("\" at Line 2, Column "), std::string::npos) << diagnostic;
    EXPECT_EQ(reader.IsOpen(), 1) << "the document stays, without a cursor";
    EXPECT_EQ(reader.SetFirstChild(), 0);

    testing::internal::CaptureStderr();
    // A missing file fails in the same way, and the message names it.
    EXPECT_EQ(reader.Open(WidePath(m_folder / "missing.xml").c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.xml"), std::string::npos);

    try {
        testing::internal::CaptureStderr();
        // A constructor has no return value, so a failed open is reported by throwing a wide
        // string literal.
        CTXmlReader thrown(WidePath(path).c_str());
        ADD_FAILURE() << "no exception";
    } catch (const wchar_t* message) {
        EXPECT_STREQ(message, L"Xml file open error");
    }
    // Stands after the catch block because the exception skips the rest of the try block, and a
    // capture left running would spoil the next one.
    testing::internal::GetCapturedStderr();
}

// The parser rewrites the values it passes over (references decoded, line ends joined); the
// position of an error after them is still that in the document as given.
TEST_F(XmlReaderFile, ErrorPositionIsCountedOverTheBytesAsGiven)
{
    // Searches from the end, so a path or reason earlier in the message cannot be taken for the
    // position.
    const auto positionOf = [](const std::string& diagnostic) { return diagnostic.substr(diagnostic.rfind(" at Line ")); };
    const std::string plain = "<a x=\"abcdefghijklmnopqrstuvwxy\">\r\n <b>abcdefghij</a>\n";
    // Has the same length as the plain text: five references of 5 bytes replace 25 letters, and
    // two more replace 10. The error thus sits at the same byte in both, although decoding shrinks
    // the values and puts line feeds into them.
    const std::string coded = "<a x=\"&#10;&#10;&#10;&#13;&#10;\">\r\n <b>&#10;&#10;</a>\n";
    ASSERT_EQ(plain.size(), coded.size());
    std::string expected;
    {
        CTXmlReader reader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(plain.c_str()), 0);
        expected = positionOf(testing::internal::GetCapturedStderr());
        // Searching backwards from position 0 can only match there, so this tests for the
        // beginning of the string.
        EXPECT_EQ(expected.rfind(" at Line 2, Column ", 0), 0u) << expected;
    }
    {
        SCOPED_TRACE("narrow text");
        CTXmlReader reader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(coded.c_str()), 0);
        EXPECT_EQ(positionOf(testing::internal::GetCapturedStderr()), expected);
    }
    {
        SCOPED_TRACE("file");
        const auto path = m_folder / "coded.xml";
        WriteBytes(path, coded);
        CTXmlReader reader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(WidePath(path).c_str()), 0);
        EXPECT_EQ(positionOf(testing::internal::GetCapturedStderr()), expected);
    }
}

// Unlike malformed files and narrow text, malformed wide text makes Open return 1. The reader
// counts as open but has no node to go to, so callers notice the failure at SetFirstChild or
// through GetParseError.
TEST(XmlReader, MalformedWideTextOpensAnEmptyDocument)
{
    CTXmlReader reader;
    EXPECT_EQ(OpenWide(reader, L"<a><b></a>"), 1);
    EXPECT_EQ(reader.IsOpen(), 1);
    EXPECT_EQ(reader.SetFirstChild(), 0);
    reader.Close();
    EXPECT_EQ(reader.IsOpen(), 0);
}

// Empty narrow text is refused and nothing stays open. The lone byte B5 is not valid UTF-8 and is
// read as Windows-1252, as it would be in a file.
TEST(XmlReader, NarrowTextIsParsedLikeFileBytes)
{
    CTXmlReader reader;
    EXPECT_EQ(reader.Open(""), 0);
    EXPECT_EQ(reader.IsOpen(), 0);
    ASSERT_EQ(reader.Open("<?xml version = \"1.0\"?>\n<r>\xB5</r>"), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(TextOf(reader), L"\u00B5");
}

TEST_F(XmlReaderFile, NeverLoadsExternalEntitiesOrDtds)
{
    const auto secret = m_folder / "secret.txt";
    WriteBytes(secret, "SECRET-CONTENTS");
    const auto dtd = m_folder / "defs.dtd";
    // The entity inner is defined in this file alone, so its text can appear in the result only if
    // the external DTD was loaded.
    WriteBytes(dtd, "<!ENTITY inner \"DTD-CONTENTS\">");
    const std::string secretUri = "file://" + secret.string();
    const auto path = m_folder / "entity.xml";
    // External content is asked for in four ways: the DTD in the DOCTYPE, an entity with a file
    // URI, one with a relative name, and a parameter entity. The document itself must still open.
    WriteBytes(path, "<?xml version=\"1.0\"?>\n"
                     "<!DOCTYPE r SYSTEM \"" + dtd.string() + "\" [\n"
                     "  <!ENTITY ext SYSTEM \"" + secretUri + "\">\n"
                     "  <!ENTITY rel SYSTEM \"secret.txt\">\n"
                     "  <!ENTITY % param SYSTEM \"" + dtd.string() + "\">\n"
                     "  %param;\n"
                     "]>\n"
                     "<r a=\"x\">&ext;&rel;&inner;</r>\n");

    CTXmlReader reader;
    ASSERT_EQ(reader.Open(WidePath(path).c_str()), 1);
    std::wstring everything;
    reader.GetXml(everything);
    EXPECT_EQ(everything.find(L"SECRET"), std::wstring::npos);
    EXPECT_EQ(everything.find(L"DTD-CONTENTS"), std::wstring::npos);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // The top level holds the declaration, the document type and then the root. The document type
    // node carries the name of the root element, hence r twice.
    ASSERT_EQ(reader.Next(), 1);
    EXPECT_EQ(reader.GetDomNodeType(), CTXmlReader::kDocumentType);
    EXPECT_EQ(NameOf(reader), L"r");
    ASSERT_EQ(reader.Next(), 1);
    const std::wstring text = TextOf(reader);
    EXPECT_EQ(text.find(L"SECRET"), std::wstring::npos);
    EXPECT_EQ(text.find(L"DTD-CONTENTS"), std::wstring::npos);
}

// One stack frame per level would add up to 200000 frames, so parsing, collecting text, printing
// and freeing the document all have to work without recursion over the depth.
TEST(XmlReader, DeeplyNestedDocumentDoesNotExhaustTheStack)
{
    constexpr int kDepth = 200000;
    std::wstring xml;
    for (int i = 0; i < kDepth; ++i)
        xml += L"<e>";
    xml += L"deep";
    for (int i = 0; i < kDepth; ++i)
        xml += L"</e>";
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(xml.data()), 1);
    ASSERT_EQ(reader.SetFirstChild(), 1);
    // Asked on the outermost element, this gathers text that lies at the innermost level.
    EXPECT_EQ(TextOf(reader), L"deep");
    std::wstring printed;
    reader.GetXml(printed);
    EXPECT_EQ(printed, xml);
}

// Each Open tells how it went; an error's column counts characters, whatever bytes carry them.
TEST_F(XmlReaderFile, ParseErrorGivesCodeLineAndColumnInCharactersForEveryEncoding)
{
    const auto utf16 = [](const std::wstring& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const wchar_t c : text) {
            const char low = static_cast<char>(c & 0xFF);
            const char high = static_cast<char>((c >> 8) & 0xFF);
            // Built from a list of characters, since the zero bytes would end a C string.
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const auto errorOf = [](CTXmlReader& reader) {
        const CTXmlReader::SParseError& error = reader.GetParseError();
        return std::make_tuple(error.nLine, error.nColumn);
    };
    CTXmlReader reference;
    testing::internal::CaptureStderr();
    // The reference uses a plain e where the cases have an accented one. The number of characters
    // is the same, so line and column must agree although UTF-8 and UTF-16 take more bytes.
    EXPECT_EQ(reference.Open("<a>\n <b x=\"eee\">e</a>\n"), 0);
    testing::internal::GetCapturedStderr();
    const auto expected = errorOf(reference);
    EXPECT_NE(reference.GetParseError().nCode, 0);
    EXPECT_FALSE(reference.GetParseError().strReason.empty());
    EXPECT_EQ(std::get<0>(expected), 2);
    // The first accented letter is character 8 of its line, so the error lies behind letters that
    // take two bytes in UTF-8; counting bytes would give a larger column there.
    EXPECT_GT(std::get<1>(expected), 8);

    struct Case {
        const char* name;
        std::string bytes;
    };
    // The same document in four encodings, none declared: the first two are told apart by their
    // bytes, the UTF-16 ones carry a byte order mark.
    const Case cases[] = {
        {"UTF-8", "<a>\n <b x=\"\xC3\xA9\xC3\xA9\xC3\xA9\">\xC3\xA9</a>\n"},
        {"Windows-1252", "<a>\n <b x=\"\xE9\xE9\xE9\">\xE9</a>\n"},
        {"UTF-16LE", utf16(L"<a>\n <b x=\"\u00E9\u00E9\u00E9\">\u00E9</a>\n", false)},
        {"UTF-16BE", utf16(L"<a>\n <b x=\"\u00E9\u00E9\u00E9\">\u00E9</a>\n", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = m_folder / "error.xml";
        WriteBytes(path, c.bytes);
        CTXmlReader reader;
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(WidePath(path).c_str()), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reader.GetParseError().nCode, reference.GetParseError().nCode);
        EXPECT_EQ(errorOf(reader), expected);
    }
    {
        SCOPED_TRACE("wide text");
        CTXmlReader reader;
        // Open returns 1 for malformed wide text, so the stored error is what tells that parsing
        // failed, with the same line and column as for files.
        EXPECT_EQ(OpenWide(reader, L"<a>\n <b x=\"\u00E9\u00E9\u00E9\">\u00E9</a>\n"), 1);
        EXPECT_EQ(errorOf(reader), expected);
        EXPECT_EQ(OpenWide(reader, L"<a/>"), 1);
        EXPECT_EQ(reader.GetParseError().nCode, 0) << "a later Open sets it anew";
    }
    {
        SCOPED_TRACE("loaded, then missing");
        const auto path = m_folder / "good.xml";
        WriteBytes(path, utf16(L"<a x=\"\u00E9\"/>", false));
        CTXmlReader reader;
        ASSERT_EQ(reader.Open(WidePath(path).c_str()), 1);
        // A successful Open leaves code and line at 0.
        EXPECT_EQ(reader.GetParseError().nCode, 0);
        EXPECT_EQ(reader.GetParseError().nLine, 0);
        ASSERT_EQ(reader.SetFirstChild(), 1);
        EXPECT_STREQ(reader.GetAttribute(L"x", L""), L"\u00E9");
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.Open(WidePath(m_folder / "missing.xml").c_str()), 0);
        testing::internal::GetCapturedStderr();
        // A file that cannot be read gives an error code but no position, so line and column are
        // both 0.
        EXPECT_NE(reader.GetParseError().nCode, 0);
        EXPECT_EQ(errorOf(reader), std::make_tuple(0, 0));
    }
}
