/*
 * Checks the attribute helpers, the window placement records and the tree reading built on
 * CXmlDataNode. The helper tests write attributes onto a lone element E through Written, compare
 * the text, and read attributes back through an SElement whose cursor already stands on the root
 * element. The tree tests use small record classes: ReadXml asks a record to create a child for
 * each element name, lets the child read itself, then asks the parent whether to keep it. A global
 * destruction counter shows who owns which record, so it is reset before the objects under test
 * are built.
 */
#include "orvane/foundation/XmlDataNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

namespace {

// The attributes one helper writer puts on an element, as memory XML.
std::wstring Written(const std::function<void(CTXmlWriter&)>& write)
{
    // The tag is closed as empty, so the result is a complete document such as <E B="FALSE"/>,
    // with no declaration in front. Later tests depend on that when they compare the whole string.
    CTXmlWriter writer(1, 0, false);
    writer.StartTag(L"E");
    write(writer);
    writer.CloseStartTag(1);
    return writer.GetXml();
}

// A reader on the first element of xml.
struct SElement {
    explicit SElement(const std::wstring& xml) : text(xml)
    {
        reader.Open(text.data());
        // The cursor starts above the root, so the first step down lands on the first node. The
        // texts used here begin with their root element, and one step ends the loop.
        while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
            ;
    }
    // Declared before the reader, so it is built first and destroyed last; the reader was opened
    // on this buffer.
    std::wstring text;
    CTXmlReader reader;
};

}  // namespace

TEST(XmlDataNodeHelpers, ColoursAndBooleansReadOnlyWhatTheyWrite)
{
    // The lowest byte is written first: 0x003C2B1A splits into 1a, then 2b, then 3c, and the zero
    // top byte is left out.
    EXPECT_NE(Written([](CTXmlWriter& w) { CXmlDataNode::WriteColorRefAttribute(w, L"C", 0x003C2B1A); }).find(L"C=\"1a,2b,3c\""),
              std::wstring::npos);
    // With all four bytes set the text has four parts and spaces, which keeps the value apart from
    // 0x00FFFFFF, read below from three parts.
    EXPECT_NE(Written([](CTXmlWriter& w) { CXmlDataNode::WriteColorRefAttribute(w, L"C", 0xFFFFFFFF); }).find(L"C=\"ff, ff, ff, ff\""),
              std::wstring::npos);
    // The writer does not use C truth: the nonzero value 2 is written as FALSE.
    EXPECT_NE(Written([](CTXmlWriter& w) { CXmlDataNode::WriteBOOLAttribute(w, L"B", 2); }).find(L"B=\"FALSE\""), std::wstring::npos);

    struct Case {
        const wchar_t* text;
        COLORREF colour;
    };
    // Text that is present but not a full colour, such as two parts or a word, gives 0 and not the
    // caller's default.
    const Case colours[] = {
        {L"1a,2b,3c", 0x003C2B1A},
        {L"ff, ff, ff, ff", 0xFFFFFFFF},
        {L"ff,ff,ff", 0x00FFFFFF},
        {L"1a,2b", 0},
        {L"red", 0},
    };
    for (const Case& c : colours) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
        SElement e(std::wstring(L"<E C=\"") + c.text + L"\"/>");
        EXPECT_EQ(CXmlDataNode::ReadColorRefAttribute(e.reader, L"C", 0x123456), c.colour);
    }
    // An empty value counts like an absent attribute: both return the default 0x123456, while the
    // malformed texts above gave 0.
    SElement absent(L"<E C=\"\"/>");
    EXPECT_EQ(CXmlDataNode::ReadColorRefAttribute(absent.reader, L"C", 0x123456), 0x123456u);
    EXPECT_EQ(CXmlDataNode::ReadColorRefAttribute(absent.reader, L"Other", 0x123456), 0x123456u);

    // The match is exact, so "true" and "1" read as 0. For A, B and C the default is the opposite
    // of the expected result, so falling back to it would fail the test; D is absent and does take
    // its default.
    SElement bools(L"<E A=\"TRUE\" B=\"true\" C=\"1\"/>");
    EXPECT_EQ(CXmlDataNode::ReadBOOLAttribute(bools.reader, L"A", 0), 1);
    EXPECT_EQ(CXmlDataNode::ReadBOOLAttribute(bools.reader, L"B", 1), 0);
    EXPECT_EQ(CXmlDataNode::ReadBOOLAttribute(bools.reader, L"C", 1), 0);
    EXPECT_EQ(CXmlDataNode::ReadBOOLAttribute(bools.reader, L"D", 1), 1);
}

TEST(XmlDataNodeHelpers, NumbersRoundTripAndFallBackToTheirDefault)
{
    const std::wstring xml = Written([](CTXmlWriter& w) {
        CXmlDataNode::WriteINTAttribute(w, L"I", -42);
        CXmlDataNode::WriteLongAttribute(w, L"L", 2000000000);
        CXmlDataNode::WriteFloatAttribute(w, L"F", 0.8f);
        CXmlDataNode::WriteDoubleAttribute(w, L"D", 1e-20);
    });
    // 0.8f is not exactly 0.8, so printing it with more digits would show the difference; the
    // short form is required here.
    EXPECT_NE(xml.find(L"F=\"0.8\""), std::wstring::npos) << std::string(xml.begin(), xml.end());
    SElement e(xml);
    EXPECT_EQ(CXmlDataNode::ReadINTAttribute(e.reader, L"I", 0), -42);
    EXPECT_EQ(CXmlDataNode::ReadLongAttribute(e.reader, L"L", 0), 2000000000);
    EXPECT_FLOAT_EQ(CXmlDataNode::ReadFloatAttribute(e.reader, L"F", 0), 0.8f);
    EXPECT_DOUBLE_EQ(CXmlDataNode::ReadDoubleAttribute(e.reader, L"D", 0), 1e-20);
    EXPECT_EQ(CXmlDataNode::ReadINTAttribute(e.reader, L"Missing", 5), 5);

    // Numbers treat bad text differently from colours: both an empty value and letters give the
    // caller's default.
    SElement junk(L"<E I=\"\" F=\"abc\"/>");
    EXPECT_EQ(CXmlDataNode::ReadINTAttribute(junk.reader, L"I", 5), 5);
    EXPECT_FLOAT_EQ(CXmlDataNode::ReadFloatAttribute(junk.reader, L"F", 2.5f), 2.5f);
}

// The writers' own formatting of common numbers gives what the system's formatter gives.
TEST(XmlDataNodeHelpers, NumbersAreWrittenAsTheSystemFormatWritesThem)
{
    // The values sit around the points where %g changes form. It keeps six significant digits, so
    // 123456 stays plain and 1234567 becomes 1.23457e+06, while 0.0001 stays plain and 0.00001
    // becomes 1e-05. Negative zero, infinity and NaN are included because their text is easy to
    // get wrong.
    const double doubles[] = {0.0, -0.0, 1.0, 0.8, 1.5, -2.25, 123456.0, 1234567.0, 0.0001, 0.00001, 1e-9, 1e20, -3.4e38,
                              1.0 / 3.0, 2147483647.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const double value : doubles) {
        SCOPED_TRACE(value);
        // The value goes through float first because WriteFloatAttribute receives it already
        // narrowed. Even -3.4e38 still fits a float, so the cast is defined.
        const std::wstring expected = L"<E F=\"" + platform::Format(L"%g", static_cast<double>(static_cast<float>(value))) +
                                      L"\" D=\"" + platform::Format(L"%lg", value) + L"\"/>";
        EXPECT_EQ(Written([&](CTXmlWriter& w) {
                      CXmlDataNode::WriteFloatAttribute(w, L"F", static_cast<float>(value));
                      CXmlDataNode::WriteDoubleAttribute(w, L"D", value);
                  }),
                  expected);
    }
    // The smallest int is included because its negation does not fit an int, which breaks
    // formatters that flip the sign first.
    for (const int value : {0, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(Written([&](CTXmlWriter& w) {
                      CXmlDataNode::WriteINTAttribute(w, L"I", value);
                      CXmlDataNode::WriteLongAttribute(w, L"L", value);
                  }),
                  L"<E I=\"" + platform::Format(L"%d", value) + L"\" L=\"" + platform::Format(L"%d", value) + L"\"/>");
    }
}

TEST(XmlDataNodeHelpers, FontTakesThirteenNumbersOrNothing)
{
    // Neighbouring fields hold different values, so swapping two of them would change the text.
    // The face name is set too, yet the expected attribute holds just the thirteen numbers.
    LOGFONTW font;
    font.lfHeight = -13;
    font.lfWidth = 2;
    font.lfEscapement = 3;
    font.lfOrientation = 4;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfUnderline = 2;
    font.lfStrikeOut = 3;
    font.lfCharSet = 4;
    font.lfOutPrecision = 5;
    font.lfClipPrecision = 6;
    font.lfQuality = 7;
    font.lfPitchAndFamily = 34;
    // The name is stored in 16-bit units, so a u"" literal is copied, and sizeof takes its
    // terminating zero along.
    std::memcpy(font.lfFaceName, u"Arial", sizeof(u"Arial"));
    const std::wstring xml = Written([&](CTXmlWriter& w) { CXmlDataNode::WriteFontAttribute(w, L"Font", font); });
    EXPECT_NE(xml.find(L"Font=\"-13,2,3,4,700,1,2,3,4,5,6,7,34\""), std::wstring::npos);

    LOGFONTW read;
    std::memcpy(read.lfFaceName, u"Kept", sizeof(u"Kept"));
    SElement e(xml);
    CXmlDataNode::ReadFontAttribute(e.reader, L"Font", read);
    LOGFONTW expected = font;
    // The comparison covers the whole record, so the expected copy borrows the name found in the
    // result. That makes this check blind to the name, which is why it is tested separately below.
    std::memcpy(expected.lfFaceName, read.lfFaceName, sizeof read.lfFaceName);
    EXPECT_TRUE(read == expected);
    EXPECT_EQ(std::u16string(read.lfFaceName), u"Kept") << "the face name is never touched";

    const LOGFONTW before = read;
    // Font is one number short and must change nothing. Wide has all thirteen, and its last one,
    // 300, exceeds a byte: 300 - 256 leaves 44.
    SElement shortFont(L"<E Font=\"1,2,3,4,5,6,7,8,9,10,11,12\" Wide=\"1,2,3,4,5,6,7,8,9,10,11,12,300\"/>");
    CXmlDataNode::ReadFontAttribute(shortFont.reader, L"Font", read);
    EXPECT_TRUE(read == before) << "twelve numbers leave the record as it was";
    CXmlDataNode::ReadFontAttribute(shortFont.reader, L"Wide", read);
    EXPECT_EQ(read.lfPitchAndFamily, 300 & 0xFF) << "byte fields take the low byte";
}

TEST(KyvPersistence, InvalidPlacementWritesNothingAndReadsAsItsDefaults)
{
    CKyvPersistence::SWindowPlacement placement;
    placement.bValid = FALSE;
    placement.wp.rcNormalPosition = {1, 2, 3, 4};
    const std::wstring xml = Written([&](CTXmlWriter& w) { CKyvPersistence::WriteWindowPlacement(w, placement); });
    EXPECT_EQ(xml.find(L"Window"), std::wstring::npos);

    SElement e(xml);
    CKyvPersistence::SWindowPlacement read;
    // Filled with values unlike the defaults, so the checks below show that the reader resets the
    // record when no attributes are present.
    read.bValid = TRUE;
    read.wp.rcNormalPosition = {9, 9, 9, 9};
    CKyvPersistence::ReadWindowPlacement(e.reader, read);
    EXPECT_EQ(read.bValid, FALSE);
    EXPECT_EQ(read.wp.showCmd, 3u);
    // 44 is the size of the Win32 structure: three 4-byte numbers, two 8-byte points and a 16-byte
    // rectangle.
    EXPECT_EQ(read.wp.length, 44u);
    EXPECT_EQ(read.wp.ptMaxPosition.x, -1);
    EXPECT_EQ(read.wp.rcNormalPosition.left, 0);
    EXPECT_EQ(read.wp.rcNormalPosition.bottom, 0);

    // The rectangle is still {1, 2, 3, 4}, so right must read as 3. The same result record is
    // reused, and its earlier showCmd of 3 has to give way to 1.
    placement.bValid = TRUE;
    placement.wp.showCmd = 1;
    SElement valid(Written([&](CTXmlWriter& w) { CKyvPersistence::WriteWindowPlacement(w, placement); }));
    CKyvPersistence::ReadWindowPlacement(valid.reader, read);
    EXPECT_EQ(read.bValid, TRUE);
    EXPECT_EQ(read.wp.showCmd, 1u);
    EXPECT_EQ(read.wp.rcNormalPosition.right, 3);

    // A missing show command falls back to 3 here even though another placement attribute is
    // present and is read.
    CWndSession session;
    SElement noShow(L"<E WindowLeft=\"5\"/>");
    session.ReadWindowPlacement(noShow.reader);
    EXPECT_EQ(session.m_wp.showCmd, 3u);
    EXPECT_EQ(session.m_wp.rcNormalPosition.left, 5);
}

namespace {

int g_nDestroyed = 0;

// A leaf record that counts its destructions.
class CLeaf : public CKyvDataNode {
public:
    ~CLeaf() override { ++g_nDestroyed; }
    // The fallback -1 differs from the initial 0, so a leaf read without its attribute can be told
    // from one never read.
    void ReadAttributes(CTXmlReader& reader) override { m_nValue = ReadINTAttribute(reader, L"v", -1); }
    int m_nValue = 0;
};

// A record with a member record and new children: "Leaf" children are kept, "Drop" ones are
// destroyed after reading, "Member" reads into the member, anything else is unknown.
class CHolder : public CKyvSession {
public:
    // Hands over a new object. A null result from both overloads makes the read skip the element
    // with everything below it.
    CXmlDataNode* CreateNode(const std::wstring& name) override
    {
        if (name == L"Leaf" || name == L"Drop")
            return new CLeaf;
        return nullptr;
    }
    CXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader&) override
    {
        // Gives out the address of a member, not a heap object, so the read must not take
        // ownership of it; OnReadXmlFinish sees to that.
        return name == L"Member" ? &m_member : nullptr;
    }
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override
    {
        // -1 leaves the child alone, neither listed nor destroyed, as a member needs. 0 has the
        // child destroyed. Other names go to the base class, which adds the child to the list.
        if (name == L"Member")
            return -1;
        if (name == L"Drop")
            return 0;
        return CKyvSession::OnReadXmlFinish(name, child, reader);
    }
    void WriteXml(CTXmlWriter& writer) override
    {
        writer.StartTag(L"Holder");
        // Without children the tag is closed as empty and no end tag may follow, so this condition
        // and the one before EndTag must stay in step.
        writer.CloseStartTag(GetChildren().empty() ? 1 : 0);
        for (CXmlDataNode* child : GetChildren()) {
            writer.StartTag(L"Leaf");
            // The cast holds because CreateNode makes nothing but CLeaf objects. The member is not
            // in the list and so is not written.
            WriteINTAttribute(writer, L"v", static_cast<CLeaf*>(child)->m_nValue);
            writer.CloseStartTag(1);
        }
        if (!GetChildren().empty())
            writer.EndTag();
    }

    CLeaf m_member;
};

}  // namespace

TEST(XmlDataNode, ReadsClaimedChildrenSkipsUnknownOnesAndKeepsMembersOutOfItsList)
{
    g_nDestroyed = 0;
    {
        CHolder holder;
        // The Leaf inside Unknown must not surface in the holder, nor the one nested in the second
        // Leaf, since CLeaf claims no children.
        SElement e(L"<Holder><!-- note --><Leaf v=\"1\"/><Unknown><Leaf v=\"9\"/></Unknown><Member v=\"5\"/>"
                   L"<Drop v=\"3\"/><Leaf v=\"2\"><Leaf v=\"8\"/></Leaf></Holder>");
        holder.ReadXml(e.reader);
        std::wstring name;
        e.reader.GetNodeName(name);
        EXPECT_EQ(name, L"Holder") << "the reader ends on the record's element";
        ASSERT_EQ(holder.GetChildren().size(), 2u);
        EXPECT_EQ(static_cast<CLeaf*>(holder.GetChildren()[0])->m_nValue, 1);
        EXPECT_EQ(static_cast<CLeaf*>(holder.GetChildren()[1])->m_nValue, 2);
        EXPECT_EQ(holder.GetChildren()[0]->GetParent(), &holder);
        EXPECT_EQ(holder.GetChildren()[0]->GetXmlNodeName(), L"Leaf");
        // A listed child carries one reference, the list's own, while the member below stays at
        // zero because nothing counts it.
        EXPECT_EQ(holder.GetChildren()[0]->GetRefCount(), 1);
        EXPECT_EQ(holder.m_member.m_nValue, 5);
        EXPECT_EQ(holder.m_member.GetRefCount(), 0);
        EXPECT_EQ(g_nDestroyed, 1) << "the dropped child is destroyed";

        CTXmlWriter writer(1, 0, false);
        holder.WriteXml(writer);
        CHolder again;
        SElement back(writer.GetXml());
        again.ReadXml(back.reader);
        EXPECT_EQ(again.GetChildren().size(), 2u);
    }
    // The block above has ended, so both holders are gone: one dropped leaf, then two children and
    // a member for each holder, 7 in all.
    EXPECT_EQ(g_nDestroyed, 1 + 2 + 1 + 2 + 1) << "children once each, members with their holders";
}

TEST(XmlDataNode, DeeplyNestedClaimedElementsStopAtTheDepthLimit)
{
    class CChain : public CKyvDataNode {
    public:
        // Claims every nested n, so nothing but the depth limit can stop the descent.
        CXmlDataNode* CreateNode(const std::wstring& name) override { return name == L"n" ? new CChain : nullptr; }
    };
    std::wstring xml;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
        xml += L"<n>";
    for (int i = 0; i < depth; ++i)
        xml += L"</n>";
    SElement e(xml);
    CChain root;
    root.ReadXml(e.reader);
    int levels = 0;
    // The root reads the outermost n and is not counted, so without a limit the walk would find
    // 99999 levels.
    for (const CXmlDataNode* node = &root; !node->GetChildren().empty(); node = node->GetChildren()[0])
        ++levels;
    EXPECT_EQ(levels, CXmlDataNode::kMaxReadDepth);
}
