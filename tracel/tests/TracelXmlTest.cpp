// The XY graph's XML nodes: attribute texts both ways, the read loop's decisions and references,
// and a whole "Tracel" session read and written back.
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "tracel/TracelXml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A reader on the root element of the text.
struct SReaderOn {
    // The reader is opened on the member's own buffer. text is declared before reader, so it is
    // built first and destroyed last.
    explicit SReaderOn(std::wstring xml) : text(std::move(xml))
    {
        reader.Open(text.data());
        // Attributes are read from the element under the cursor, so the reader has to be moved
        // onto the root first.
        EXPECT_EQ(reader.SetFirstChild(), 1);
    }
    std::wstring text;
    CTXmlReader reader;
};

// The attribute text a writer gives a value.
template <typename Write>
std::wstring Written(Write write)
{
    // Runs the given write call between the opening and the closing of a start tag, the only place
    // where attributes can go, then cuts the value out of the XML.
    CTXmlWriter writer(1, 0, false);
    writer.StartTag(L"a");
    write(writer);
    writer.CloseStartTag(1);
    const std::wstring xml = writer.GetXml();
    const size_t open = xml.find(L"v=\"");
    // Without a match open + 3 wraps round to 2 and close means nothing, which is why open is
    // tested before the text is cut.
    const size_t close = xml.find(L'"', open + 3);
    return open == std::wstring::npos ? L"(none)" : xml.substr(open + 3, close - open - 3);
}

// The value goes in unescaped, so it must not hold a quote, an ampersand or a less-than sign.
std::wstring Element(const std::wstring& value)
{
    return L"<a v=\"" + value + L"\"/>";
}

TEST(TracelXmlAttributes, ColoursBothWays)
{
    struct Case {
        COLORREF color;
        const wchar_t* text;
    };
    // Parts are hexadecimal, in the order red, green, blue, without leading zeros: 16 becomes 10
    // and 255 becomes ff. The value with all bits set has a form of its own, four parts with
    // spaces, and must read back as the same value and not as white.
    const Case cases[] = {
        {0xFFFFFFFF, L"ff, ff, ff, ff"},
        {RGB(1, 2, 3), L"1,2,3"},
        {RGB(255, 16, 0), L"ff,10,0"},
        {0, L"0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Written([&](CTXmlWriter& w) { CXYXmlDataNode::WriteColorRefAttribute(w, L"v", c.color); }), c.text);
        SReaderOn on(Element(c.text));
        EXPECT_EQ(CXYXmlDataNode::ReadColorRefAttribute(on.reader, L"v", 77), c.color);
    }
    struct ReadCase {
        const wchar_t* text;
        COLORREF color;
    };
    // Text that is there but unreadable, or has fewer than three parts, gives 0 and not the
    // default; only an empty text gives the default 77. Capitals and leading zeros are accepted,
    // so 0A is 10.
    const ReadCase reads[] = {{L"1,2", 0}, {L"red", 0}, {L"FF,0A,1", RGB(255, 10, 1)}, {L"", 77}};
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(r.text);
        SReaderOn on(Element(r.text));
        EXPECT_EQ(CXYXmlDataNode::ReadColorRefAttribute(on.reader, L"v", 77), r.color);
    }
    // An absent attribute is treated like an empty one.
    SReaderOn absent(L"<a/>");
    EXPECT_EQ(CXYXmlDataNode::ReadColorRefAttribute(absent.reader, L"v", 77), 77u);
}

TEST(TracelXmlAttributes, BooleansAreExactlyTrueAndEveryNonZeroValueIsWrittenTrue)
{
    struct ReadCase {
        const wchar_t* text;
        BOOL value;
    };
    // The default 5 is neither 0 nor 1, so it shows which texts fall back to it: only the empty
    // one. Others that are not exactly TRUE, even "1" and "true", count as false.
    const ReadCase reads[] = {{L"TRUE", 1}, {L"true", 0}, {L"FALSE", 0}, {L"1", 0}, {L"YES", 0}, {L"", 5}};
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(r.text);
        SReaderOn on(Element(r.text));
        EXPECT_EQ(CXYXmlDataNode::ReadBOOLAttribute(on.reader, L"v", 5), r.value);
    }
    struct WriteCase {
        BOOL value;
        const wchar_t* text;
    };
    // The number itself is lost on the way: 2 and -1 are written as TRUE and so read back as 1.
    const WriteCase writes[] = {{1, L"TRUE"}, {2, L"TRUE"}, {-1, L"TRUE"}, {0, L"FALSE"}};
    for (const WriteCase& w : writes) {
        SCOPED_TRACE(w.value);
        EXPECT_EQ(Written([&](CTXmlWriter& x) { CXYXmlDataNode::WriteBOOLAttribute(x, L"v", w.value); }), w.text);
    }
}

TEST(TracelXmlAttributes, NumbersInTheSystemsFormats)
{
    EXPECT_EQ(Written([](CTXmlWriter& w) { CXYXmlDataNode::WriteINTAttribute(w, L"v", -42); }), L"-42");
    EXPECT_EQ(Written([](CTXmlWriter& w) { CXYXmlDataNode::WriteLongAttribute(w, L"v", INT32_MIN); }), L"-2147483648");
    EXPECT_EQ(Written([](CTXmlWriter& w) { CXYXmlDataNode::WriteFloatAttribute(w, L"v", 2.5f); }), L"2.5");
    // Exponents have three digits, where standard C formatting would give 1e+20; files keep this
    // form, so the writer can't rely on plain printf output.
    EXPECT_EQ(Written([](CTXmlWriter& w) { CXYXmlDataNode::WriteDoubleAttribute(w, L"v", 1e20); }), L"1e+020");
    EXPECT_EQ(Written([](CTXmlWriter& w) { CXYXmlDataNode::WriteDoubleAttribute(w, L"v", 0.1); }), L"0.1");

    struct Case {
        const wchar_t* text;
        int i;
        double d;
    };
    // Integers stop at the first character that doesn't belong to them: -3.5 gives -3, and 1e+020
    // gives 1 although it is 1e20 as a double. Text without a leading number gives the default, as
    // an empty one does.
    const Case cases[] = {{L"12", 12, 12}, {L"-3.5", -3, -3.5}, {L"1e+020", 1, 1e20}, {L"x", 9, 9}, {L"", 9, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SReaderOn on(Element(c.text));
        EXPECT_EQ(CXYXmlDataNode::ReadINTAttribute(on.reader, L"v", 9), c.i);
        EXPECT_EQ(CXYXmlDataNode::ReadLongAttribute(on.reader, L"v", 9), c.i);
        EXPECT_EQ(CXYXmlDataNode::ReadDoubleAttribute(on.reader, L"v", 9), c.d);
        EXPECT_EQ(CXYXmlDataNode::ReadFloatAttribute(on.reader, L"v", 9), float(c.d));
    }
}

TEST(TracelXmlAttributes, FontsKeepTheFaceNameAndTheFieldsTheTextLacks)
{
    LOGFONTW font;
    font.lfHeight = -13;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfCharSet = 238;
    font.lfPitchAndFamily = 34;
    const std::u16string face = u"Arial";
    // Copies the letters without a terminator, relying on the rest of lfFaceName being zero
    // already.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    const std::wstring text = Written([&](CTXmlWriter& w) { CXYXmlDataNode::WriteFontAttribute(w, L"v", font); });
    // Thirteen numbers in the order of the structure's fields: height first, weight fifth, italic
    // sixth, character set ninth, pitch and family last. The face name is not among them.
    EXPECT_EQ(text, L"-13,0,0,0,700,1,0,0,238,0,0,0,34");

    LOGFONTW read;
    const std::u16string other = u"Courier";
    std::copy(other.begin(), other.end(), read.lfFaceName);
    // All the numbers come from font, but the face name is the one read had before, since the text
    // carries none.
    LOGFONTW expected = font;
    std::copy(read.lfFaceName, read.lfFaceName + LF_FACESIZE, expected.lfFaceName);
    {
        SReaderOn on(Element(text));
        CXYXmlDataNode::ReadFontAttribute(on.reader, L"v", read);
        EXPECT_EQ(read, expected);
    }
    // Twelve numbers: the thirteenth (pitch and family) stays the caller's.
    read.lfPitchAndFamily = 17;
    {
        SReaderOn on(Element(L"1,2,3,4,400,0,1,1,0,3,2,1"));
        CXYXmlDataNode::ReadFontAttribute(on.reader, L"v", read);
    }
    EXPECT_EQ(read.lfHeight, 1);
    EXPECT_EQ(read.lfWeight, 400);
    EXPECT_EQ(read.lfUnderline, 1);
    // Quality is the twelfth number, the last one this text has.
    EXPECT_EQ(read.lfQuality, 1);
    EXPECT_EQ(read.lfPitchAndFamily, 17);
    EXPECT_EQ(std::u16string(read.lfFaceName), u"Courier");
    // Nothing readable changes nothing.
    const LOGFONTW before = read;
    // "font" holds no number at all, so the structure must come back equal in each field.
    SReaderOn on(Element(L"font"));
    CXYXmlDataNode::ReadFontAttribute(on.reader, L"v", read);
    EXPECT_EQ(read, before);
}

// Children the read loop hands to the three decisions, counted while they live.
class CCountedNode : public CXYXmlDataNode {
public:
    // Construction and destruction move one shared counter, so a child that is never released
    // leaves it above 0.
    CCountedNode() { ++s_nAlive; }
    ~CCountedNode() override { --s_nAlive; }
    static int s_nAlive;
};
int CCountedNode::s_nAlive = 0;

class CDecidingNode : public CXYXmlDataNode {
public:
    // Gives back the references taken in OnReadXmlFinish; nobody else releases these nodes.
    ~CDecidingNode() override
    {
        for (CXYXmlDataNode* node : m_own)
            node->Release(0);
    }
    // Asked first, with the reader at hand. A null answer makes the loop ask the overload that
    // takes the name alone.
    CXYXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader&) override
    {
        // The prefix tells the two overloads apart in the list, so the test can check their order
        // too.
        asked.push_back(L"reader " + name);
        return name == L"ByReader" ? new CCountedNode : nullptr;
    }
    CXYXmlDataNode* CreateNode(const std::wstring& name) override
    {
        asked.push_back(name);
        // Null from both overloads makes the loop skip the element together with its contents.
        return name == L"Unknown" ? nullptr : new CCountedNode;
    }
    // The result decides the child's fate: 0 drops it, 1 puts it in the parent's child list, and 2
    // leaves it out of the list because this class keeps it.
    int OnReadXmlFinish(const std::wstring& name, CXYXmlDataNode* node, CTXmlReader&) override
    {
        if (name == L"Drop")
            return 0;
        if (name == L"Own") {
            // The loop gives up its own reference after this call, so without AddRef the pointer
            // stored here would dangle.
            node->AddRef();
            m_own.push_back(node);
            return 2;
        }
        return 1;
    }
    std::vector<std::wstring> asked;
    std::vector<CXYXmlDataNode*> m_own;
};

TEST(TracelXmlNode, ReadLoopKeepsDropsOrLeavesEachChildWithoutLeaks)
{
    {
        // One element for each outcome, plus loose text, which the loop passes over without
        // asking.
        SReaderOn on(L"<P><Keep/>text<Drop/><Unknown><Keep/></Unknown><Own/><ByReader/></P>");
        CDecidingNode parent;
        parent.ReadXml(on.reader);
        std::wstring name;
        on.reader.GetNodeName(name);
        EXPECT_EQ(name, L"P");   // the cursor is back on the node's element

        // The Keep inside Unknown is never asked about, and ByReader is asked about once because
        // the first overload already made its node.
        EXPECT_EQ(parent.asked, (std::vector<std::wstring>{L"reader Keep", L"Keep", L"reader Drop", L"Drop",
                                                           L"reader Unknown", L"Unknown", L"reader Own", L"Own",
                                                           L"reader ByReader"}));
        ASSERT_EQ(parent.GetChildCount(), 2);
        EXPECT_EQ(parent.GetChild(0)->GetNodeName(), L"Keep");
        EXPECT_EQ(parent.GetChild(0)->GetParent(), &parent);
        EXPECT_EQ(parent.GetChild(0)->GetRefCount(), 1);
        EXPECT_EQ(parent.GetChild(1)->GetNodeName(), L"ByReader");
        ASSERT_EQ(parent.m_own.size(), 1u);
        EXPECT_EQ(parent.m_own[0]->GetRefCount(), 1);
        // Keep, ByReader and the node in m_own are alive; Drop was destroyed during the loop.
        EXPECT_EQ(CCountedNode::s_nAlive, 3);
    }
    // The parent has gone with its block, and with it both the children and the node it kept for
    // itself.
    EXPECT_EQ(CCountedNode::s_nAlive, 0);

    CXYXmlDataNode* node = new CCountedNode;
    EXPECT_EQ(node->GetRefCount(), 1);   // the creator's reference
    node->Release(0);
    EXPECT_EQ(CCountedNode::s_nAlive, 0);
}

TEST(TracelXmlSession, ReadsChartInfosInDocumentOrderAndWritesThemBack)
{
    // The second element lacks YLog and YAuto, the third has them in another order and a
    // lower-case "true", and Other hides a ChartInfo that must not be picked up.
    SReaderOn on(
        L"<Tracel><ChartInfo YMin=\"-1\" YMax=\"2.5\" YLog=\"TRUE\" YAuto=\"FALSE\"/>"
        L"<Other><ChartInfo YMin=\"99\"/></Other>"
        L"<ChartInfo YMin=\"1e-009\" YMax=\"1\"/>"
        L"<ChartInfo YMin=\"3\" YMax=\"4\" YAuto=\"TRUE\" YLog=\"true\"/></Tracel>");
    CTracelSession session;
    session.ReadXml(on.reader);
    struct Expected {
        double min, max;
        BOOL log, autoScale;
    };
    // Missing attributes give 0, and the lower-case "true" reads as false.
    const Expected expected[] = {{-1, 2.5, 1, 0}, {1e-9, 1, 0, 0}, {3, 4, 0, 1}};
    ASSERT_EQ(session.GetChartInfoCount(), 3);
    EXPECT_EQ(session.GetChildCount(), 0);   // kept apart from the child list
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CTracelChartSession* info = session.GetChartInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->m_dYMin, expected[i].min);
        EXPECT_EQ(info->m_dYMax, expected[i].max);
        EXPECT_EQ(info->m_bYLogarithmic, expected[i].log);
        EXPECT_EQ(info->m_bYAutoScale, expected[i].autoScale);
        // The session holds the only reference, so the loop's own one was given back.
        EXPECT_EQ(info->GetRefCount(), 1);
    }
    EXPECT_EQ(session.GetChartInfo(3), nullptr);

    CTXmlWriter writer(1, 0, false);
    session.WriteXml(writer);
    const std::wstring xml = writer.GetXml();
    // Writing brings the elements into one form: a fixed attribute order, missing attributes
    // written out as FALSE, and Other gone, since nothing was kept of it. Small numbers also get
    // three exponent digits.
    EXPECT_EQ(xml, L"<Tracel>"
                   L"<ChartInfo YMin=\"-1\" YMax=\"2.5\" YLog=\"TRUE\" YAuto=\"FALSE\"></ChartInfo>"
                   L"<ChartInfo YMin=\"1e-009\" YMax=\"1\" YLog=\"FALSE\" YAuto=\"FALSE\"></ChartInfo>"
                   L"<ChartInfo YMin=\"3\" YMax=\"4\" YLog=\"FALSE\" YAuto=\"TRUE\"></ChartInfo>"
                   L"</Tracel>");

    // Read again, the text settles.
    SReaderOn again(xml);
    CTracelSession second;
    second.ReadXml(again.reader);
    CTXmlWriter rewriter(1, 0, false);
    second.WriteXml(rewriter);
    // The first writing may differ from the text that was read, but from then on reading and
    // writing change nothing.
    EXPECT_EQ(rewriter.GetXml(), xml);

    session.DeleteAllNodes();
    EXPECT_EQ(session.GetChartInfoCount(), 0);
}

// The application's window session: its own attributes on the "Tracel" element.
class CWindowSession : public CTracelSession {
public:
    // WriteXml calls this while the start tag is still open, so the attribute lands on "Tracel"
    // itself, ahead of the ChartInfo elements.
    void WriteAttributes(CTXmlWriter& writer) override { WriteINTAttribute(writer, L"Channel", 3); }
};

TEST(TracelXmlSession, ADerivedSessionWritesItsAttributesOnTheElement)
{
    CWindowSession session;
    auto* info = new CTracelChartSession;
    info->m_dYMax = 10;
    session.AddChartInfo(info);
    // The session took a reference of its own in AddChartInfo, so the creator's can go and the
    // info still gets written. Leaving this out would leak it.
    info->Release(0);
    CTXmlWriter writer(1, 0, false);
    session.WriteXml(writer);
    EXPECT_EQ(writer.GetXml(), L"<Tracel Channel=\"3\">"
                               L"<ChartInfo YMin=\"0\" YMax=\"10\" YLog=\"FALSE\" YAuto=\"FALSE\"></ChartInfo>"
                               L"</Tracel>");
}

}  // namespace
