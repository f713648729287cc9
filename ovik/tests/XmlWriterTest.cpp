/*
 * Drives CTXmlWriter through small documents and compares the exact bytes it produces, in memory
 * and in files. WriteSample writes one fixed document, kSampleBytes holds the LF form of its
 * result, and WithCrLf turns that into the form expected from an unbuffered file. The file cases
 * start from a path that is absent or holds old contents and check that it changes at Close or
 * destruction, not while writing. They also count the folder's entries to catch leftovers. Close
 * must come before a finished file is read, while memory output can be read with the writer still
 * open.
 */
#include "ovik/TXmlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "ovik/tests/TestFolder.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

using ovik_test::ReadBytes;
using ovik_test::TestFolder;
using ovik_test::WidePath;
using ovik_test::WriteBytes;

namespace {

// A nested document with every kind of content, written with the system's usual flags.
void WriteSample(CTXmlWriter& w)
{
    // The order matters: attributes go between StartTag and CloseStartTag. CloseStartTag(0) leaves
    // the element open for content, so Experiment needs the last EndTag, while CloseStartTag(1)
    // ends Channel with "/>" and takes no EndTag. Tag writes a complete start tag at once, which
    // is why Note has an EndTag of its own.
    w.WriteXMLStartTag(L"1.0", 1);
    w.StartTag(L"Experiment");
    w.Attribute(L"Name", L"A<B & \"C\" 'D' >\u03A6 \u00E9");
    w.INTAttribute(L"Count", -3);
    w.CloseStartTag(0);
    w.Comment(L"settings follow");
    w.StartTag(L"Channel");
    w.X32Attribute(L"Mask", 255);
    w.DoubleAttribute(L"Gain", 0.1234567);
    w.BoolAttribute(L"On", true);
    w.CloseStartTag(1);
    w.Tag(L"Note");
    w.Text(L"5 \u00B5m < 1 \u00E9 \u20AC", -1);
    w.EndTag();
    w.CDATA(L"raw <data>\nline 2");
    w.EndTag();
}

// The prolog's line feed does not reset the column, so "Name" ends at column 96 and "Count"
// wraps to a new line indented by 3.
const std::string kSampleBytes =
    "<?xml version = \"1.0\"?>\n"
    "<Experiment Name=\"A&lt;B &amp; &quot;C&quot; &apos;D&apos; &gt;&#934; \xE9\"\n"
    "   Count=\"-3\">\n"
    "    <!-- settings follow --> \n"
    "    <Channel Mask=\"FF\" Gain=\"0.123457\" On=\"TRUE\"/>\n"
    "    <Note>\n"
    "        5 \xB5m &lt; 1 &#xE9; &#x20AC;\n"
    "    </Note>\n"
    "    <![CDATA[\n"
    "      raw <data>\n"
    "      line 2\n"
    "    ]]>\n"
    "</Experiment>\n";

// Puts a carriage return before each line feed. It does not look at the preceding character, so
// the input must have plain LF ends; "a\r\n" would become "a\r\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Copies the output with its explicit length, so the result stays valid after the writer is gone.
// The size starts at -1 so that a GetBuffer that fails to set it does not pass as an empty
// document. EXPECT is used because the ASSERT macros return without a value and cannot stand in a
// function that returns a string.
std::string MemoryBytes(CTXmlWriter& w)
{
    int size = -1;
    const char* bytes = w.GetBuffer(&size);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(size, w.GetSize());
    return bytes != nullptr ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

// Counts directory entries without recursion. A result of 1 beside the target file shows that no
// temporary file remains in the folder.
size_t EntriesIn(const std::filesystem::path& folder)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator()));
}

class XmlWriterFile : public ::testing::Test {
protected:
    // The write limit is set without a writer object and would outlast the test that set it.
    // Clearing it here also covers a test that stops early at a failed ASSERT.
    void TearDown() override { platform::AtomicFile::SetWriteLimitForTesting(std::nullopt); }
    TestFolder m_folder;
};

}  // namespace

TEST(XmlWriter, WritesSampleDocumentToMemoryByteForByte)
{
    // With a leading number the constructor gives memory output at once. The two-argument form
    // used elsewhere needs an Open call first, and the form with a path opens the file itself.
    CTXmlWriter w(1, 63, false);
    WriteSample(w);
    EXPECT_EQ(MemoryBytes(w), kSampleBytes);
    EXPECT_EQ(w.Close(), 1);
}

TEST_F(XmlWriterFile, UnbufferedFileHasCrLfLineEnds)
{
    const auto path = m_folder / "sample.xml";
    WriteBytes(path, "old contents");
    CTXmlWriter w(63, false);
    ASSERT_EQ(w.Open(WidePath(path).c_str()), 1);
    WriteSample(w);
    // Reading the path while the writer is still open is the point here: unbuffered output must
    // not touch the target before Close.
    EXPECT_EQ(ReadBytes(path), "old contents") << "the old file stays until the new one is complete";
    EXPECT_EQ(w.Close(), 1);
    EXPECT_EQ(ReadBytes(path), WithCrLf(kSampleBytes));
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u);
}

// In contrast to the unbuffered case, the same calls leave plain LF line ends on disk, so the
// expected bytes are kSampleBytes without conversion.
TEST_F(XmlWriterFile, BufferedFileHasLfLineEndsAndAppearsAtClose)
{
    const auto path = m_folder / "sample.xml";
    CTXmlWriter w(WidePath(path).c_str(), 63, true);
    WriteSample(w);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(w.Close(), 1);
    EXPECT_FALSE(w.IsFailed());
    EXPECT_EQ(ReadBytes(path), kSampleBytes);
}

// A large buffered document goes to the disk in parts while it is written, but the file still
// appears whole at Close, and a failed save keeps the old one.
TEST_F(XmlWriterFile, LargeBufferedFileAppearsWholeAtCloseOrNotAtAll)
{
    const auto path = m_folder / "large.xml";
    WriteBytes(path, "old contents");
    // An item line takes 57 to 61 bytes, depending on the digits of its Id, so 40000 of them give
    // about 2.4 million bytes. That exceeds the 2,097,152 checked below; a smaller count or
    // shorter text could drop under it.
    const auto writeLarge = [](CTXmlWriter& w) {
        w.Tag(L"Root");
        for (int i = 0; i < 40000; ++i) {
            w.StartTag(L"Item");
            w.INTAttribute(L"Id", i);
            w.Attribute(L"Text", L"some text to fill the document");
            w.CloseStartTag(1);
        }
        w.EndTag();
    };
    // The expected bytes come from a memory writer with the same flags, as the document is too
    // long to spell out. Both outputs use LF, so they can be compared directly.
    std::string expected;
    {
        CTXmlWriter memory(63, false);
        ASSERT_EQ(memory.Open(), 1);
        writeLarge(memory);
        int size = 0;
        const char* bytes = memory.GetBuffer(&size);
        expected.assign(bytes, static_cast<size_t>(size));
    }
    ASSERT_GT(expected.size(), size_t{2} << 20);   // several parts

    CTXmlWriter buffered(WidePath(path).c_str(), 63, true);
    writeLarge(buffered);
    // GetSize must report the whole document, including parts that have already left the buffer
    // for the disk.
    EXPECT_EQ(buffered.GetSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(buffered.Close(), 1);
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u);

    // The successful save above replaced the file, so the old contents are put back before the
    // failing save is tried.
    WriteBytes(path, "old contents");
    if (!m_folder.MakeReadOnly())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    CTXmlWriter refused(63, true);
    // Buffered Open returns 1 even in a read-only folder, and writeLarge does not throw either.
    // The refusal shows up in the result of Close and in IsFailed.
    ASSERT_EQ(refused.Open(WidePath(path).c_str()), 1);
    writeLarge(refused);
    EXPECT_EQ(refused.Close(), 0);
    EXPECT_TRUE(refused.IsFailed());
    m_folder.MakeWritable();
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u);
}

TEST_F(XmlWriterFile, DestructorCompletesAnOpenFile)
{
    const auto path = m_folder / "sample.xml";
    {
        // The inner scope ends the writer without a Close call, so its destructor has to finish
        // the file before the path is read.
        CTXmlWriter w(WidePath(path).c_str(), 63, false);
        WriteSample(w);
    }
    EXPECT_EQ(ReadBytes(path), WithCrLf(kSampleBytes));
}

TEST_F(XmlWriterFile, AbandonedOutputLeavesTheExistingFileAndNothingElse)
{
    const auto path = m_folder / "sample.xml";
    const std::string old = "<old/>";
    WriteBytes(path, old);
    // Both modes run against the same file. If the first pass damaged it, the second would fail as
    // well, and the check after the loop runs once both destructors have finished.
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        CTXmlWriter w(WidePath(path).c_str(), 63, buffered);
        WriteSample(w);
        w.Abandon();
        EXPECT_FALSE(w.IsOpen());
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(EntriesIn(m_folder.Path()), 1u) << "no unfinished file left";
    }
    EXPECT_EQ(ReadBytes(path), old) << "nor completed later by the destructor";
}

TEST_F(XmlWriterFile, ReadOnlyFolderFailsAndKeepsTheExistingFile)
{
    const auto path = m_folder / "conf.xml";
    WriteBytes(path, "old contents");
    if (!m_folder.MakeReadOnly())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    const std::wstring widePath = WidePath(path);

    // Unbuffered output needs its file at once, so Open itself returns 0, and Close afterwards
    // still reports the failure.
    CTXmlWriter unbuffered(63, false);
    EXPECT_EQ(unbuffered.Open(widePath.c_str()), 0);
    EXPECT_TRUE(unbuffered.IsFailed());
    EXPECT_EQ(unbuffered.Close(), 0);

    // A constructor has no result to return, so the same failure arrives as a thrown wide string
    // pointer. The handler must catch const wchar_t*; a handler for std::exception would not
    // match.
    try {
        CTXmlWriter thrown(widePath.c_str(), 63, false);
        ADD_FAILURE() << "no exception";
    } catch (const wchar_t* message) {
        EXPECT_STREQ(message, L"Xml file create error");
    }

    // Buffered output reports the same condition later: Open and the writing calls succeed, and
    // Close returns 0.
    CTXmlWriter buffered(63, true);
    ASSERT_EQ(buffered.Open(widePath.c_str()), 1);
    WriteSample(buffered);
    EXPECT_EQ(buffered.Close(), 0);
    EXPECT_TRUE(buffered.IsFailed());

    m_folder.MakeWritable();
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u);
}

TEST_F(XmlWriterFile, FailedWriteThrowsAndKeepsTheExistingFile)
{
    const auto path = m_folder / "conf.xml";
    WriteBytes(path, "old contents");

    CTXmlWriter unbuffered(WidePath(path).c_str(), 63, false);
    // Set after the writer has opened its file, so the failure falls in a write and not in Open.
    // The limit of 40 is far below the sample's length, so WriteSample cannot finish.
    platform::AtomicFile::SetWriteLimitForTesting(40);
    bool thrown = false;
    try {
        WriteSample(unbuffered);
    } catch (const wchar_t*) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(unbuffered.Close(), 0);
    EXPECT_EQ(ReadBytes(path), "old contents");

    // The limit is still in force here. Buffered writing must get through WriteSample without an
    // exception, because the sample stays in memory until Close.
    CTXmlWriter buffered(WidePath(path).c_str(), 63, true);
    WriteSample(buffered);
    EXPECT_EQ(buffered.Close(), 0) << "the buffered file write failed at Close";
    EXPECT_TRUE(buffered.IsFailed());
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(EntriesIn(m_folder.Path()), 1u);
}

// A default-constructed writer has no output. Tag does not throw in that state; the lost content
// shows as a 0 from Close.
TEST(XmlWriter, WritingWithoutOutputIsReportedByClose)
{
    CTXmlWriter w;
    w.Tag(L"a");
    EXPECT_EQ(w.Close(), 0);
}

TEST(XmlWriter, WrapsAttributeThatStartsAtOrBeyondLineSize)
{
    // At nesting level 2 "<TenCharsXY" ends at column 1 + 8 + 11 = 20; each attribute adds 11.
    auto write = [](int lineSize) {
        CTXmlWriter w(1, 63, false);
        w.SetLineSize(lineSize);
        w.Tag(L"Root");
        w.Tag(L"Level1");
        w.StartTag(L"TenCharsXY");
        // The start columns are 20, 31, 42, 53, 64, 75 and 86. F starts at 75, below 80, and stays
        // on the line although it ends at 86; G starts at 86 and wraps.
        for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E", L"F", L"G"})
            w.Attribute(name, L"123456");
        w.CloseStartTag(1);
        w.EndTag();
        w.EndTag();
        return MemoryBytes(w);
    };
    const std::string head = "<Root>\n    <Level1>\n        <TenCharsXY A=\"123456\" B=\"123456\" C=\"123456\" "
                             "D=\"123456\" E=\"123456\" F=\"123456\"";
    const std::string tail = "G=\"123456\"/>\n    </Level1>\n</Root>\n";
    // The line break replaces the blank before G. The new line is indented by 11: 8 for nesting
    // level 2 plus the 3 extra columns for a continued tag. A line size of -1 turns wrapping off
    // and keeps the blank.
    EXPECT_EQ(write(80), head + "\n           " + tail);
    EXPECT_EQ(write(-1), head + " " + tail);
}

TEST(XmlWriter, WrapsLongCommentAtBlanksWithCommentIndentation)
{
    // Words of six characters joined by single blanks advance the position by 7, so the blank
    // after word n falls at 4 + 7n: 74 after word10, which is too early, and 81 after word11,
    // where the line breaks.
    std::wstring text;
    for (int i = 1; i <= 20; ++i)
        text += platform::Format(L"%sword%02d", i > 1 ? L" " : L"", i);
    CTXmlWriter w(1, 63, false);
    w.Comment(text.c_str());
    // "<!-- " leaves the position at 5: the blank after word11 is the first at or beyond 80;
    // after the break the position restarts at 4 and the blank after word22 would be next.
    EXPECT_EQ(MemoryBytes(w),
              "<!-- word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11\n"
              "   word12 word13 word14 word15 word16 word17 word18 word19 word20 --> \n");
}

TEST(XmlWriter, LayoutFlagsChooseTabsSpacesOrNoLayout)
{
    // The same calls run under four flag values. 63 is 0x1F plus 0x20, and that bit selects four
    // spaces per level instead of a tab. 0x10 alone keeps the line breaks without indentation, and
    // 0 writes neither.
    auto write = [](int flags) {
        CTXmlWriter w(1, flags, false);
        w.Tag(L"a");
        w.StartTag(L"b");
        w.CloseStartTag(0);
        w.Text(L"t", -1);
        w.EndTag();
        w.EndTag();
        w.EndTag();   // nothing left to close
        return MemoryBytes(w);
    };
    EXPECT_EQ(write(63), "<a>\n    <b>\n        t\n    </b>\n</a>\n");
    EXPECT_EQ(write(0x1F), "<a>\n\t<b>\n\t\tt\n\t</b>\n</a>\n");
    EXPECT_EQ(write(0x10), "<a>\n<b>\nt\n</b>\n</a>\n");
    EXPECT_EQ(write(0), "<a><b>t</b></a>");
}

TEST(XmlWriter, IndentSettingsAddAndStepSizesApply)
{
    CTXmlWriter w(1, 63, false);
    // SetIndent adds to the current indent, so two calls with 4 give 8. OffsetIndent(-8) takes it
    // back to 0; otherwise the document below would start indented.
    w.SetIndent(4);
    w.SetIndent(4);
    EXPECT_EQ(w.GetIndent(), 8);
    w.OffsetIndent(-8);
    w.SetIndentSize(2, CTXmlWriter::kIndentStep);
    EXPECT_EQ(w.GetIndentSize(CTXmlWriter::kIndentStep), 2);
    EXPECT_EQ(w.GetIndentSize(3), -1);
    w.Tag(L"a");
    w.Tag(L"b");
    w.EndTag();
    w.EndTag();
    // Each step is still written as four spaces with bit 0x20.
    EXPECT_EQ(MemoryBytes(w), "<a>\n    <b>\n    </b>\n</a>\n");

    // With a step size of 0 nesting adds nothing, and the indent of 3 is written as three single
    // blanks before both the start and the end tag.
    CTXmlWriter zeroStep(1, 63, false);
    zeroStep.SetIndentSize(0, CTXmlWriter::kIndentStep);
    zeroStep.SetIndent(3);
    zeroStep.Tag(L"a");
    zeroStep.EndTag();
    EXPECT_EQ(MemoryBytes(zeroStep), "   <a>\n   </a>\n");

    CTXmlWriter flags(1, 63, false);
    // The first argument is the new state and the second the flag bit. Clearing bit 2 must leave
    // bit 1 set.
    flags.Enable(0, 2);
    EXPECT_EQ(flags.IsEnabled(2), 0);
    EXPECT_EQ(flags.IsEnabled(1), 1);
    flags.Enable(0, 0x10);   // not reachable through Enable
    EXPECT_EQ(flags.IsEnabled(0x10), 0);
}

TEST(XmlWriter, PrologVariants)
{
    // The version text "[NO]" is a marker that leaves the version out instead of being written. A
    // second argument of 1 ends the prolog at once; with 0 it stays open for attributes until
    // CloseXMLStartTag writes "?>" and the line feed.
    CTXmlWriter noVersion(1, 63, false);
    noVersion.WriteXMLStartTag(L"[NO]", 1);
    EXPECT_EQ(MemoryBytes(noVersion), "<?xml?>\n");

    CTXmlWriter open(1, 63, false);
    open.WriteXMLStartTag(L"1.0", 0);
    open.Attribute(L"standalone", L"yes");
    open.CloseXMLStartTag();
    EXPECT_EQ(MemoryBytes(open), "<?xml version = \"1.0\" standalone=\"yes\"?>\n");
}

TEST(XmlWriter, TextEscapeTableCoversExactlyItsCharacters)
{
    // U+00A2-A5, A9-AC, AE, B0-B4, B7-BA, BE-C1, C5-C8, CC-CF, D3-D6, DA-DD, E1-E4, E8-EB, EF-FF.
    const std::wstring hexEscaped = L"\u00A2\u00A3\u00A4\u00A5\u00A9\u00AA\u00AB\u00AC\u00AE"
                                    L"\u00B0\u00B1\u00B2\u00B3\u00B4\u00B7\u00B8\u00B9\u00BA"
                                    L"\u00BE\u00BF\u00C0\u00C1\u00C5\u00C6\u00C7\u00C8\u00CC\u00CD\u00CE\u00CF"
                                    L"\u00D3\u00D4\u00D5\u00D6\u00DA\u00DB\u00DC\u00DD\u00E1\u00E2\u00E3\u00E4"
                                    L"\u00E8\u00E9\u00EA\u00EB\u00EF\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6"
                                    L"\u00F7\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF";
    // Checks the list itself before it is used: 63 characters here, 5 with named entities, and 3
    // more (the backtick, U+20AC and U+2122) make 71.
    ASSERT_EQ(hexEscaped.size() + 5 + 3, 71u);

    std::wstring all;
    for (wchar_t c = 0x20; c <= 0xFF; ++c)
        all += c;
    all += L"\u03A6\u20AC\u2122";
    int escapedCount = 0;
    for (wchar_t c : all) {
        SCOPED_TRACE(static_cast<int>(c));
        std::string expected;
        switch (c) {
        case L'"': expected = "&quot;"; break;
        case L'&': expected = "&amp;"; break;
        case L'\'': expected = "&apos;"; break;
        case L'<': expected = "&lt;"; break;
        case L'>': expected = "&gt;"; break;
        case L'`': expected = "&#x60;"; break;
        case 0x20AC: expected = "&#x20AC;"; break;
        case 0x2122: expected = "&#x2122;"; break;
        default:
            expected = hexEscaped.find(c) != std::wstring::npos ? platform::Format("&#x%02X;", static_cast<unsigned>(c))
                                                                 : platform::ToWindows1252(std::wstring(1, c));
        }
        // An unescaped character takes one byte in Windows-1252, so a longer expected string means
        // an escape. The total shows that the loop met each listed character once.
        if (expected.size() > 1)
            ++escapedCount;
        CTXmlWriter w(1, 0, false);
        // The count of 1 is required: c is a single character with no terminating null behind it.
        w.Text(&c, 1);
        EXPECT_EQ(MemoryBytes(w), expected);
    }
    EXPECT_EQ(escapedCount, 71);
    // The default branch above takes its expected bytes from ToWindows1252, so three results are
    // pinned here as literals. U+03A6 has no place in that code page and becomes "?" in text.
    EXPECT_EQ(platform::ToWindows1252(L"\u00B5\u00A0\u03A6"), "\xB5\xA0?") << "written unchanged in text";
}

// Attributes escape far fewer characters than text: the five named entities and U+03A6, written in
// decimal as 934 (0x3A6). The others, U+20AC included, go out as their Windows-1252 byte.
TEST(XmlWriter, AttributeEscapeTableCoversExactlyItsCharacters)
{
    std::wstring all;
    for (wchar_t c = 0x20; c <= 0xFF; ++c)
        all += c;
    all += L"\u03A6\u20AC\u2122";
    for (wchar_t c : all) {
        SCOPED_TRACE(static_cast<int>(c));
        std::string expected;
        switch (c) {
        case L'"': expected = "&quot;"; break;
        case L'&': expected = "&amp;"; break;
        case L'\'': expected = "&apos;"; break;
        case L'<': expected = "&lt;"; break;
        case L'>': expected = "&gt;"; break;
        case 0x03A6: expected = "&#934;"; break;
        default: expected = platform::ToWindows1252(std::wstring(1, c));
        }
        CTXmlWriter w(1, 0, false);
        // Attribute takes no length, so the character is put into a terminated string first.
        const std::wstring value(1, c);
        w.Attribute(L"n", value.c_str());
        EXPECT_EQ(MemoryBytes(w), " n=\"" + expected + "\"");
    }
}

TEST(XmlWriter, TypedAttributesFormatTheirValues)
{
    struct Case {
        void (*write)(CTXmlWriter&);
        const char* text;
    };
    // Floating-point values keep six significant digits, so 0.1234567 becomes 0.123457 and the
    // rounding error of 0.1f disappears. Exponents have three digits, as in 1e-010, whatever the C
    // library would print. The smallest int is built by subtraction because the literal 2147483648
    // does not fit an int.
    const Case cases[] = {
        {[](CTXmlWriter& w) { w.INTAttribute(L"v", -3); }, "-3"},
        {[](CTXmlWriter& w) { w.INTAttribute(L"v", 2147483647); }, "2147483647"},
        {[](CTXmlWriter& w) { w.INTAttribute(L"v", -2147483647 - 1); }, "-2147483648"},
        {[](CTXmlWriter& w) { w.INTAttribute(L"v", 0); }, "0"},
        {[](CTXmlWriter& w) { w.X32Attribute(L"v", 255); }, "FF"},
        {[](CTXmlWriter& w) { w.X32Attribute(L"v", 0); }, "0"},
        {[](CTXmlWriter& w) { w.X32Attribute(L"v", 0xDEADBEEF); }, "DEADBEEF"},
        {[](CTXmlWriter& w) { w.FLOATAttribute(L"v", 0.1f); }, "0.1"},
        {[](CTXmlWriter& w) { w.FLOATAttribute(L"v", 1.5f); }, "1.5"},
        {[](CTXmlWriter& w) { w.DoubleAttribute(L"v", 0.1234567); }, "0.123457"},
        {[](CTXmlWriter& w) { w.DoubleAttribute(L"v", 1e-10); }, "1e-010"},
        {[](CTXmlWriter& w) { w.DoubleAttribute(L"v", 123456789.0); }, "1.23457e+008"},
        {[](CTXmlWriter& w) { w.BOOLAttribute(L"v", 5); }, "TRUE"},
        {[](CTXmlWriter& w) { w.BOOLAttribute(L"v", 0); }, "FALSE"},
        {[](CTXmlWriter& w) { w.BoolAttribute(L"v", true); }, "TRUE"},
        {[](CTXmlWriter& w) { w.BoolAttribute(L"v", false); }, "FALSE"},
        {[](CTXmlWriter& w) { w.AttributeUrlEncoded(L"Pin 1", L"a b"); }, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTXmlWriter w(1, 0, false);
        c.write(w);
        const std::string bytes = MemoryBytes(w);
        // The comparison starts at the first quote, so the attribute name plays no part. It runs
        // to the end of the output, so surplus bytes after the closing quote would be noticed.
        EXPECT_EQ(bytes.substr(bytes.find('"')), std::string("\"") + c.text + "\"");
    }

    // In a coded name a character becomes "-" and its hexadecimal code: the blank in "Pin 1" is
    // 0x20, giving "Pin-20" followed by "1". The value keeps its blank. A null name or a null
    // value writes nothing at all.
    CTXmlWriter coded(1, 0, false);
    coded.AttributeUrlEncoded(L"Pin 1", L"a b");
    coded.Attribute(nullptr, L"x");
    coded.Attribute(L"x", nullptr);
    EXPECT_EQ(MemoryBytes(coded), " Pin-201=\"a b\"");

    // Names that need no coding are written as they are; any other character codes the name.
    const std::pair<const wchar_t*, const char*> names[] = {
        {L"Value9", " Value9=\"v\""}, {L"Min_Value", " Min-5FValue=\"v\""}, {L"\u00E9t", " -E9t=\"v\""}};
    for (const auto& [name, text] : names) {
        SCOPED_TRACE(text);
        CTXmlWriter w(1, 0, false);
        w.AttributeUrlEncoded(name, L"v");
        EXPECT_EQ(MemoryBytes(w), text);
    }
}

TEST(XmlWriter, CDataIsUnescapedAndNeverEndsEarly)
{
    CTXmlWriter w(1, 0x10, false);
    w.CDATA(L"a<&>]]>b");
    // The sequence "]]>" would close the section, so it is split between two: the first ends after
    // "]]" and the next begins with ">". An XML parser that joins them gets the original text
    // back.
    EXPECT_EQ(MemoryBytes(w), "<![CDATA[\na<&>]]]]><![CDATA[>b\n]]>\n");
}

TEST(XmlWriter, CountLimitsTextAndRawOutputCountsColumns)
{
    CTXmlWriter w(1, 0, false);
    // A positive count cuts the text, 0 writes nothing, and -1 takes the whole string.
    // PutAnsiString passes its line break through unchanged, and the number given to PutChar is a
    // repeat count.
    w.Text(L"abcdef", 3);
    w.Text(L"xyz", 0);
    w.PutAnsiString("\r\nQQ==", -1);
    w.PutChar(L'-', 3);
    EXPECT_EQ(MemoryBytes(w), "abc\r\nQQ==---");
}

TEST(XmlWriter, GetXmlGivesWideTextAndFreezesMemory)
{
    CTXmlWriter w(1, 63, false);
    w.Tag(L"Caf\u00E9");
    w.Text(L"\u00B5", -1);
    w.EndTag();
    // GetXml has to be the last step of writing. It returns the Windows-1252 bytes as wide text,
    // and any later output to this writer, such as the Tag below, throws.
    EXPECT_EQ(w.GetXml(), L"<Caf\u00E9>\n    \u00B5\n</Caf\u00E9>\n");
    bool thrown = false;
    try {
        w.Tag(L"more");
    } catch (const wchar_t*) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}

TEST(XmlWriter, CharacterReferencesCarryNonAsciiAttributesAndTextOnly)
{
    // The same document is written with the setting off and on. U+00C5 and U+20AC are escaped in
    // text either way, so in text the setting changes only U+014B, from "?" to a reference. In the
    // attribute it changes all three non-ASCII characters.
    for (const bool on : {false, true}) {
        CTXmlWriter w(CTXmlWriter::kLineBreaks, false);
        ASSERT_TRUE(w.Open());
        w.SetCharacterReferences(on);
        w.Tag(L"a");
        w.Attribute(L"n", L"\u00C5\u2039 & \u014B");
        w.Text(L"x\u00C5\u20AC\u014By");
        w.Comment(L"\u00E9");
        w.EndTag();
        const std::string bytes = MemoryBytes(w);
        if (on) {
            // Substrings are searched because line breaks and tags are not the subject here. The
            // ampersand is escaped once and those of the references stay as they are, so
            // "&amp;#xC5;" would fail.
            EXPECT_NE(bytes.find("n=\"&#xC5;&#x2039; &amp; &#x14B;\""), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("x&#xC5;&#x20AC;&#x14B;y"), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("\xE9"), std::string::npos) << bytes;   // the comment stays as it was
        } else {
            // As before: Windows-1252 bytes, the default character for what it cannot hold.
            EXPECT_NE(bytes.find("n=\"\xC5\x8B &amp; ?\""), std::string::npos) << bytes;
            EXPECT_NE(bytes.find("x&#xC5;&#x20AC;?y"), std::string::npos) << bytes;
        }
    }
}
