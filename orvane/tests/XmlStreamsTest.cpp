/*
 * Checks XmlWriter, which streams markup to a UTF-16 file, and XmlReader, which loads a document
 * from a path or directly from text. The writer keeps a stack of open element names: starting a
 * non-empty element pushes its name, and endTag with a null name pops and writes the innermost
 * one. Most writer tests go through Body, which runs a callback on a headerless writer and decodes
 * the file; the others compare raw bytes or read the file back. The clock and the write limit are
 * static test settings, so the fixture restores them after each test.
 */
#include "orvane/foundation/XmlStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "platform/Files.h"
#include "platform/Time.h"

using orvane_test::ReadBytes;
using orvane_test::TestFolder;
using orvane_test::Utf16Bytes;
using orvane_test::WidePath;
using orvane_test::WriteBytes;

namespace {

class XmlStreams : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, so a fixed clock or a write limit cannot
    // leak into the next test.
    ~XmlStreams() override
    {
        platform::SetLocalTimeForTesting(std::nullopt);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    }

    // What a writer made of its body (after the header), as wide text.
    std::wstring Body(const std::function<void(XmlWriter&)>& write)
    {
        const auto path = m_folder / "body.xml";
        {
            // The inner block destroys the writer, and so finishes the file, before the bytes are
            // read. Passing false leaves out the declaration and the comment line that true
            // writes.
            XmlWriter writer(WidePath(path), false);
            write(writer);
        }
        const std::string bytes = ReadBytes(path);
        std::u16string units(bytes.size() / 2, u'\0');
        // Each unit is two bytes, low byte first: E9 00 becomes 0x00E9. Without the unsigned
        // casts, a byte such as E9 could be sign-extended and spoil the high half.
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        return platform::FromUtf16(units);
    }

    TestFolder m_folder;
};

}  // namespace

TEST_F(XmlStreams, WindowListIsWrittenByteForByte)
{
    // The header comment contains the local time, so the clock must be fixed before the writer is
    // created. The weekday field is not assigned, yet the expected text includes a weekday.
    SYSTEMTIME time;
    time.wYear = 2025;
    time.wMonth = 12;
    time.wDay = 4;
    time.wHour = 7;
    time.wMinute = 5;
    time.wSecond = 9;
    platform::SetLocalTimeForTesting(time);
    const auto path = m_folder / "windows.xml";
    {
        XmlWriter writer(WidePath(path), true);
        writer.writeStartTag(L"OrqSessions", true, false);
        // The second argument says whether to finish the tag at once. False leaves it open for
        // attributes, and closeTag must then follow before any content.
        writer.writeStartTag(L"Window", false, false);
        writer.addAttribute(L"Name", L"a<b");
        writer.addAttribute(L"PageID", 7);
        writer.closeTag(false, true);
        writer.endTag(nullptr, true);
        writer.endTag(nullptr, true);
    }
    // The bytes begin with the UTF-16 little-endian mark. Each level is indented by one tab, and a
    // one-digit day is padded with a space. The space before > is there because each attribute
    // writes one after itself.
    const std::string expected = std::string("\xFF\xFE") +
                                 Utf16Bytes(L"<?xml version=\"1.0\"?>\r\n"
                                            L"<!-- Dalvex - ORQ session details Thu Dec  4 07:05:09 2025 KYV -->\r\n"
                                            L"<OrqSessions>\r\n"
                                            L"\t<Window Name=\"a&lt;b\" PageID=\"7\" >\r\n"
                                            L"\t</Window>\r\n"
                                            L"</OrqSessions>\r\n");
    EXPECT_EQ(ReadBytes(path), expected);

    XmlReader reader(WidePath(path), false);
    ASSERT_EQ(reader.GetErrorCode(), 0);
    CTXmlReader& cursor = reader.GetCursor();
    ASSERT_EQ(cursor.SetFirstChild(), 1);   // the declaration
    std::wstring name;
    // Walks the siblings past the declaration and the header comment to reach the root element.
    while (cursor.GetDomNodeType() != CTXmlReader::kElement && cursor.Next())
        ;
    cursor.GetNodeName(name);
    EXPECT_EQ(name, L"OrqSessions");
    // Lands directly on Window although a line break and a tab come before it, so that white space
    // does not count as a child.
    ASSERT_EQ(cursor.SetFirstChild(), 1);
    EXPECT_EQ(reader.getAttribute(L"Name"), L"a<b");
    EXPECT_EQ(reader.getAttribute(L"PageID"), L"7");
    EXPECT_EQ(reader.getAttribute(L""), L"");
    EXPECT_EQ(reader.getAttribute(L"Missing"), L"");
}

TEST_F(XmlStreams, TextAndAttributesAreEscapedAsTheWindowListExpects)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* written;
    };
    // Which characters become references is a matter of a chosen set, not of a limit: U+00AE is
    // escaped, while the higher U+00B5 and U+00E6 are written as they are. The hexadecimal digits
    // are upper case and not padded.
    const Case cases[] = {
        {L"\u00E9", L"&#xE9;"},
        {L"\u00F2", L"&#xF2;"},
        {L"\u00E6", L"\u00E6"},
        {L"\u20AC", L"&#x20AC;"},
        {L"\u0060", L"&#x60;"},
        {L"\u00AE\u2122", L"&#xAE;&#x2122;"},
        {L"<&>'\"", L"&lt;&amp;&gt;&apos;&quot;"},
        {L"plain \u00B5", L"plain \u00B5"},
    };
    for (const Case& c : cases) {
        // Traced as a number, since several of these characters may not print in a test log.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.text[0]));
        EXPECT_EQ(Body([&](XmlWriter& w) { w.writeText(c.text); }), c.written);
    }
    EXPECT_EQ(Body([](XmlWriter& w) { w.addAttribute(L"A", L"\"x'<&>"); }), L"A=\"&quot;x&apos;&lt;&amp;&gt;\" ");
    // Fractions get six decimals here, unlike the short form of the CXmlDataNode helpers. The
    // unsigned value is written as signed: 4000000000 - 4294967296 = -294967296. A null name or a
    // null value drops the whole attribute, and the cast selects the pointer overload.
    EXPECT_EQ(Body([](XmlWriter& w) {
                  w.addAttribute(L"X", 1.5f);
                  w.addAttribute(L"D", -0.25);
                  w.addAttribute(L"U", 4000000000u);
                  w.addAttribute(L"P", POINT{3, -4});
                  w.addAttribute(nullptr, L"skipped");
                  w.addAttribute(L"Skipped", static_cast<const wchar_t*>(nullptr));
              }),
              L"X=\"1.500000\" D=\"-0.250000\" U=\"-294967296\" P=\"3,-4\" ");
    // writeTag adds no line break, so the CDATA section follows on the same line. Its content gets
    // a line of its own, and null text writes nothing at all.
    EXPECT_EQ(Body([](XmlWriter& w) {
                  w.writeTag(L"t");
                  w.writeCDATA(L"c");
                  w.writeComment(L"note");
                  w.writeCDATA(nullptr);
                  w.writeComment(nullptr);
              }),
              L"<t><![CDATA[\r\nc\r\n]]>\r\n<!-- note --> \r\n");
}

TEST_F(XmlStreams, EmptyElementsLeaveTheStackOfOpenElementsRight)
{
    EXPECT_EQ(Body([](XmlWriter& w) {
                  w.writeStartTag(L"E", true, true);
                  EXPECT_EQ(w.GetLevel(), 0);
              }),
              L"<E/>\r\n");
    // An empty element started open and closed as empty never takes its parent's name.
    EXPECT_EQ(Body([](XmlWriter& w) {
                  w.writeStartTag(L"P", false, false);
                  w.closeTag(false, true);
                  // Marked empty from the start, so C is not pushed even though its tag stays open
                  // for an attribute. The next endTag therefore finds P on top and writes </P>.
                  w.writeStartTag(L"C", false, true);
                  w.addAttribute(L"v", 1);
                  w.closeTag(true, true);
                  w.endTag(nullptr, true);
                  w.endTag(nullptr, true);   // nothing open any more: nothing written
                  EXPECT_EQ(w.GetLevel(), 0);
              }),
              L"<P >\r\n\t<C v=\"1\" />\r\n</P>\r\n");
    // Nested elements end innermost first; a given name does not pop.
    EXPECT_EQ(Body([](XmlWriter& w) {
                  w.writeStartTag(L"A", true, false);
                  w.writeStartTag(L"B", true, false);
                  // Writes </X> but leaves A and B on the stack, so the two null calls still close
                  // B and then A. With no line break after </X>, they follow without tabs.
                  w.endTag(L"X", false);
                  w.endTag(nullptr, false);
                  w.endTag(nullptr, false);
              }),
              L"<A>\r\n\t<B>\r\n\t</X></B></A>");
}

TEST_F(XmlStreams, FailedWriteLeavesTheOldFileAndAMissingFolderWritesNothing)
{
    const auto path = m_folder / "windows.xml";
    WriteBytes(path, "old contents");
    // A limit of 8 is shorter than the declaration alone, so the write is bound to fail. Close has
    // to report that, and the earlier file must survive whole.
    platform::AtomicFile::SetWriteLimitForTesting(8);
    {
        XmlWriter writer(WidePath(path), true);
        writer.writeStartTag(L"OrqSessions", true, false);
        writer.endTag(nullptr, true);
        EXPECT_FALSE(writer.Close());
    }
    // Lifted before the second half, so that the missing folder is the sole reason for that
    // failure.
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(ReadBytes(path), "old contents");

    const auto nowhere = m_folder / "missing" / "windows.xml";
    {
        XmlWriter writer(WidePath(nowhere), true);
        // The element is left open and Close is not called: the destructor alone has to cope with
        // a path it cannot write, and must not create the folder.
        writer.writeStartTag(L"OrqSessions", true, false);
    }
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(XmlStreams, MalformedDocumentGivesCodeLineAndPositionAndNoCurrentNode)
{
    const auto path = m_folder / "broken.xml";
    WriteBytes(path, "\xFF\xFE" + Utf16Bytes(L"<OrqSessions>\r\n\t<Window Name=\"\u00E9\">\r\n</OrqSessions>\r\n"));
    // Parsing happens in the constructors, so capturing around them keeps whatever is printed
    // about the broken input out of the test log. The captured text is thrown away.
    testing::internal::CaptureStderr();
    XmlReader fromFile(WidePath(path), false);
    XmlReader fromText(L"<OrqSessions>\r\n\t<Window Name=\"\u00E9\">\r\n</OrqSessions>\r\n", true);
    testing::internal::GetCapturedStderr();
    for (XmlReader* reader : {&fromFile, &fromText}) {
        EXPECT_NE(reader->GetErrorCode(), 0);
        EXPECT_EQ(reader->GetErrorLine(), 3);
        EXPECT_GT(reader->GetErrorPosition(), 0);
        EXPECT_FALSE(reader->GetErrorReason().empty());
        EXPECT_FALSE(reader->HasCurrentNode());
        EXPECT_EQ(reader->getAttribute(L"Name"), L"");
    }
    // File and text hold the same characters, so the reported position must not depend on how the
    // document was supplied.
    EXPECT_EQ(fromFile.GetErrorPosition(), fromText.GetErrorPosition());

    XmlReader good(L"<W WindowLeft=\"-5\" WindowTop=\"x\"/>", true);
    ASSERT_EQ(good.GetErrorCode(), 0);
    ASSERT_EQ(good.GetCursor().SetFirstChild(), 1);
    WINDOWPLACEMENT wp;
    // These values show what the read leaves alone. Left is replaced by -5, while length, showCmd
    // and the minimised position are set without any attribute. Unlike CKyvPersistence above, this
    // reader does not zero the sides it cannot find.
    wp.rcNormalPosition = {1, 2, 3, 4};
    CWindowPlacement::ReadWindowPlacement(good, wp);
    EXPECT_EQ(wp.length, 44u);
    EXPECT_EQ(wp.showCmd, 1u);
    EXPECT_EQ(wp.ptMinPosition.x, -1);
    EXPECT_EQ(wp.rcNormalPosition.left, -5);
    EXPECT_EQ(wp.rcNormalPosition.top, 2) << "unreadable: as the caller had it";
    EXPECT_EQ(wp.rcNormalPosition.bottom, 4) << "absent: as the caller had it";
}

TEST_F(XmlStreams, DocumentsWithExternalReferencesLoadNothingFromOutside)
{
    const auto secret = m_folder / "secret.txt";
    WriteBytes(secret, "SECRET");
    const std::wstring xml = L"<?xml version=\"1.0\"?>\n<!DOCTYPE W [<!ENTITY e SYSTEM \"file://" + WidePath(secret) +
                             L"\">]>\n<W Name=\"&e;\"/>";
    XmlReader reader(xml, true);
    // XML forbids references to external entities inside attribute values, so a parser may reject
    // the document. Both outcomes pass, provided the file's content does not appear.
    if (reader.GetErrorCode() != 0)
        return;   // refused outright: nothing loaded either
    CTXmlReader& cursor = reader.GetCursor();
    ASSERT_EQ(cursor.SetFirstChild(), 1);
    // SetFirstChild already stands on a node, so that one is checked before moving on to its
    // siblings.
    do {
        EXPECT_EQ(reader.getAttribute(L"Name").find(L"SECRET"), std::wstring::npos);
    } while (cursor.Next());
}

TEST_F(XmlStreams, WindowPlacementRoundTripsThroughThePair)
{
    const auto path = m_folder / "placement.xml";
    WINDOWPLACEMENT written;
    // The negative left edge is deliberate: a window on a monitor to the left of the main one has
    // such coordinates, and the sign must survive.
    written.rcNormalPosition = {-10, 20, 1930, 1100};
    written.showCmd = 3;
    {
        XmlWriter writer(WidePath(path), true);
        writer.writeStartTag(L"Window", false, true);
        CWindowPlacement::WriteWindowPlacement(writer, written);
        // The element was started as empty, so it is closed as empty too and needs no endTag.
        writer.closeTag(true, true);
    }
    XmlReader reader(WidePath(path), false);
    ASSERT_EQ(reader.GetErrorCode(), 0);
    CTXmlReader& cursor = reader.GetCursor();
    ASSERT_EQ(cursor.SetFirstChild(), 1);
    while (cursor.GetDomNodeType() != CTXmlReader::kElement && cursor.Next())
        ;
    EXPECT_EQ(reader.getAttribute(L"ShowCmd"), L"") << "the show command is not written";
    WINDOWPLACEMENT read;
    CWindowPlacement::ReadWindowPlacement(reader, read);
    EXPECT_EQ(read.rcNormalPosition.left, -10);
    EXPECT_EQ(read.rcNormalPosition.top, 20);
    EXPECT_EQ(read.rcNormalPosition.right, 1930);
    EXPECT_EQ(read.rcNormalPosition.bottom, 1100);
}
