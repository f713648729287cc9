/*
 * Checks the XML form of the saved window records: the element and attribute order they write, the
 * defaults of new records, and what they read from complete, partial and odd input. A record is
 * written to a string through CTXmlWriter and read through CTXmlReader. Small text scanners pull
 * names out of the written XML, so order is compared without going through the reader under test.
 * The nested records are reference counted, and several tests follow their counts.
 */
#include "orvane/foundation/QuonSessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Converts character by character, which is enough for the ASCII text of these failure messages.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The text starts directly with the record's own start tag, with no declaration before it; the
// checks for a match at position 0 rely on that.
std::wstring WrittenBy(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 0, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Reads xml's first element into record.
void ReadInto(CXmlDataNode& record, std::wstring xml)
{
    // xml was taken by value, so the reader works on a writable buffer that lives until ReadXml is
    // done.
    CTXmlReader reader;
    reader.Open(xml.data());
    // A failed ASSERT leaves just this helper; the calling test goes on with the record unread.
    ASSERT_EQ(reader.SetFirstChild(), 1);
    record.ReadXml(reader);
}

// The attribute names of the first element of xml, in written order.
std::vector<std::wstring> FirstElementAttributes(const std::wstring& xml)
{
    // Cutting at the first '>' keeps the scan inside the start tag, so it expects no '>' within an
    // attribute value.
    const std::wstring head = xml.substr(0, xml.find(L'>'));
    std::vector<std::wstring> names;
    size_t at = 0;
    // Each hit is the end of a name, and the name starts after the last blank before it. The scan
    // then jumps behind the closing quote, so text inside a value isn't taken for a name. An empty
    // value works too: at + 2 is then the closing quote itself.
    while ((at = head.find(L"=\"", at)) != std::wstring::npos) {
        const size_t start = head.find_last_of(L" \t\n", at) + 1;
        names.push_back(head.substr(start, at - start));
        at = head.find(L'"', at + 2) + 1;
    }
    return names;
}

// The element names of xml in document order (start tags only).
std::vector<std::wstring> ElementNames(const std::wstring& xml)
{
    std::vector<std::wstring> names;
    for (size_t at = xml.find(L'<'); at != std::wstring::npos; at = xml.find(L'<', at + 1)) {
        if (xml[at + 1] == L'/' || xml[at + 1] == L'?')
            continue;
        // A name ends at a blank, a slash or '>', so an element without attributes, such as
        // <Other/>, gives its bare name.
        const size_t end = xml.find_first_of(L" />", at + 1);
        names.push_back(xml.substr(at + 1, end - at - 1));
    }
    return names;
}

// The window placement's attributes, shared by both window records: the chart frame writes them
// after its own, the image window before.
const std::vector<std::wstring> kPlacement = {L"WindowLeft", L"WindowTop", L"WindowRight", L"WindowBottom", L"ShowCmd"};

}  // namespace

TEST(QuonSessions, NewChartFrameRecordWritesItsAttributesThenThePlacementAndOnlyTheCursorMode)
{
    CQuonTracelWndSession session;
    const std::wstring xml = WrittenBy(session);
    std::vector<std::wstring> expected = {L"Title", L"TitleFont", L"TitleFontName", L"TitleColor", L"LinesToDraw",
                                          L"CurveStartIndex", L"SpecLocation", L"XLabel", L"XLabelFont", L"XLabelColor",
                                          L"LabelFontName", L"XMin", L"XMax", L"XLog", L"XAuto", L"GridColor",
                                          L"AxisColor", L"BGColor", L"ZoomEnabled", L"SelectLines", L"SelectedCurve",
                                          L"Panning", L"SettingsTabVisible"};
    expected.insert(expected.end(), kPlacement.begin(), kPlacement.end());
    EXPECT_EQ(FirstElementAttributes(xml), expected) << Narrow(xml);
    EXPECT_NE(xml.find(L"SpecLocation=\"-1\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"XAuto=\"FALSE\""), std::wstring::npos);
    EXPECT_EQ(ElementNames(xml), (std::vector<std::wstring>{L"TracelWindow", L"CursorMode"})) << "no charts, no ChartInfo";
    // Cutting the text at the tag makes CursorMode the first element, which is the one the helper
    // looks at.
    EXPECT_EQ(FirstElementAttributes(xml.substr(xml.find(L"<CursorMode"))),
              (std::vector<std::wstring>{L"Enabled", L"SelectedChart", L"SelectedAxis", L"XStart", L"XEnd", L"VerticalLine1",
                                         L"VerticalLine2", L"Diagonal", L"Horizontal", L"ValueToXAtMaxY"}));
    EXPECT_NE(xml.find(L"ValueToXAtMaxY=\"90\""), std::wstring::npos);
}

TEST(QuonSessions, AxisAndCurveRecordsWriteInOrderWithTheirCreationDefaults)
{
    // The argument 2 makes this the secondary axis, whose element is SecAxis.
    CQUONTracelAxisSession axis(2);
    const std::wstring empty = WrittenBy(axis);
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(empty.rfind(L"<SecAxis ", 0), 0u) << Narrow(empty);
    EXPECT_EQ(FirstElementAttributes(empty),
              (std::vector<std::wstring>{L"Label", L"ChannelID", L"Multi", L"SelIndex", L"ModeType", L"ModePoint", L"DCMode",
                                         L"AverageCurve", L"ShowMode", L"ShowText", L"AvgChecked", L"AvgMode", L"AvgText"}));
    for (const wchar_t* value : {L"ChannelID=\"FFFFFFFF\"", L"Multi=\"-1\"", L"SelIndex=\"-1\"", L"ModeType=\"-1\"",
                                 L"ModePoint=\"-1\"", L"ShowText=\"\""})
        EXPECT_NE(empty.find(value), std::wstring::npos) << Narrow(value);
    EXPECT_NE(empty.find(L"/>"), std::wstring::npos) << "no curves: an empty element";

    auto* curve = new CQuonCurveAttributeSession;
    curve->m_bShow = TRUE;
    curve->m_crColor = RGB(0x12, 0x34, 0x56);
    curve->m_nStyle = 2;
    curve->m_fWeight = 1.5f;
    axis.AddCurveAttribute(curve);
    axis.AddCurveAttribute(new CQuonCurveAttributeSession);
    const std::wstring xml = WrittenBy(axis);
    EXPECT_EQ(ElementNames(xml), (std::vector<std::wstring>{L"SecAxis", L"CurveAttribute", L"CurveAttribute"}));
    const std::wstring first = xml.substr(xml.find(L"<CurveAttribute"));
    EXPECT_EQ(FirstElementAttributes(first), (std::vector<std::wstring>{L"Show", L"Color", L"Style", L"Weight"}));
    // The colour is written as red, green and blue in hexadecimal without a prefix; in decimal the
    // same colour would read 18,52,86.
    EXPECT_EQ(first.rfind(L"<CurveAttribute Show=\"TRUE\" Color=\"12,34,56\" Style=\"2\" Weight=\"1.5\"/>", 0), 0u)
        << Narrow(first);
}

TEST(QuonSessions, ChannelIdsAreWrittenInHexadecimalAndReadAsPlainNumbers)
{
    CQUONTracelChannelInfoSession channel;
    channel.m_nID = 0x1A2B;
    channel.m_strName = L"Topography";
    channel.m_strUnit = L"m";
    const std::wstring xml = WrittenBy(channel);
    EXPECT_EQ(xml.rfind(L"<ChannelInfo ID=\"1A2B\" Name=\"Topography\" Unit=\"m\"/>", 0), 0u) << Narrow(xml);

    struct Case {
        const wchar_t* xml;
        int id;
    };
    const Case cases[] = {
        {L"<ChannelInfo ID=\"1A2B\"/>", 0x1A2B},
        {L"<ChannelInfo ID=\"FFFFFFFF\"/>", -1},   // a data value only: never an address
        {L"<ChannelInfo ID=\"\"/>", 0},
        {L"<ChannelInfo ID=\"not hex\"/>", 0},
        {L"<ChannelInfo/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xml));
        CQUONTracelChannelInfoSession read;
        // A value no case expects: an ID that is missing, empty or not hexadecimal has to
        // overwrite it with 0 and not leave it standing.
        read.m_nID = 77;
        ReadInto(read, c.xml);
        EXPECT_EQ(read.m_nID, c.id);
    }

    // An axis without a ChannelID reads -1, where a channel record reads 0. The value 80000000
    // checks that all 32 bits are taken over and that large values aren't clamped to the greatest
    // int.
    const Case axisCases[] = {
        {L"<PriAxis ChannelID=\"FFFFFFFF\"/>", -1},
        {L"<PriAxis ChannelID=\"80000000\"/>", static_cast<int>(0x80000000u)},
        {L"<PriAxis ChannelID=\"1A2B\"/>", 0x1A2B},
        {L"<PriAxis/>", -1},
    };
    for (const Case& c : axisCases) {
        SCOPED_TRACE(Narrow(c.xml));
        CQUONTracelAxisSession read;
        read.m_nChannelID = 5;
        ReadInto(read, c.xml);
        EXPECT_EQ(read.m_nChannelID, c.id);
    }
}

TEST(QuonSessions, MissingOrEmptyAttributesReadTheirDefaults)
{
    CQUONTracelCursorModeSession cursor;
    // Set to something other than the default, so the test can tell a default that was read from a
    // field that was left alone.
    cursor.m_fValueToXAtMaxY = 3.0f;
    ReadInto(cursor, L"<CursorMode Enabled=\"TRUE\" XStart=\"1.5\"/>");
    EXPECT_FLOAT_EQ(cursor.m_fValueToXAtMaxY, 90.0f);
    EXPECT_EQ(cursor.m_bEnabled, TRUE);
    EXPECT_FLOAT_EQ(cursor.m_fXStart, 1.5f);
    cursor.m_fValueToXAtMaxY = 3.0f;
    // The same record is read a second time. Enabled is missing now and goes back to FALSE, so a
    // read replaces the earlier state and doesn't merge with it.
    ReadInto(cursor, L"<CursorMode ValueToXAtMaxY=\"\"/>");
    EXPECT_FLOAT_EQ(cursor.m_fValueToXAtMaxY, 90.0f);
    EXPECT_EQ(cursor.m_bEnabled, FALSE);

    CQuonCurveAttributeSession curve;
    curve.m_fWeight = 2.5f;
    curve.m_nStyle = 4;
    ReadInto(curve, L"<CurveAttribute Weight=\"\" Show=\"TRUE\"/>");
    // Empty and missing attributes end alike here: Weight is present but empty, Style is absent,
    // and both become 0.
    EXPECT_FLOAT_EQ(curve.m_fWeight, 0.0f);
    EXPECT_EQ(curve.m_nStyle, 0);
    EXPECT_EQ(curve.m_bShow, TRUE);

    CQuonTracelWndSession window;
    window.m_nSpecLocation = 4;
    // Two kinds of unusable number: the empty SpecLocation falls back to its default of -1, while
    // LinesToDraw with a letter in it reads as 0.
    ReadInto(window, L"<TracelWindow SpecLocation=\"\" LinesToDraw=\"x\"/>");
    EXPECT_EQ(window.m_nSpecLocation, -1);
    EXPECT_EQ(window.m_nLinesToDraw, 0);
    EXPECT_EQ(window.m_wp.showCmd, 3u) << "the placement's show command defaults to maximised";
}

// Fills a record with values that differ from the defaults, writes it, reads the text into a new
// record and writes that again. Equal texts at the end cover the fields that aren't compared one
// by one.
TEST(QuonSessions, ChartFrameRecordReadsBackWhatItWroteUnderAReplacedName)
{
    CQuonTracelWndSession session;
    session.SetNodeName(L"Persistence");
    session.m_strTitle = L"Spectra";
    session.m_lfTitleFont.lfHeight = -13;
    session.m_lfTitleFont.lfWeight = 700;
    session.m_strTitleFontName = L"Arial";
    session.m_crTitleColor = RGB(1, 2, 3);
    session.m_nLinesToDraw = 4;
    session.m_nCurveStartIndex = 2;
    session.m_strXLabel = L"Bias";
    session.m_fXMin = -1.5f;
    session.m_fXMax = 2.25e-9f;
    session.m_bXAuto = TRUE;
    session.m_bSettingsTabVisible = TRUE;
    session.m_wp.rcNormalPosition = {10, 20, 630, 540};
    session.m_wp.showCmd = 1;
    session.m_cursorMode.m_bEnabled = TRUE;
    session.m_cursorMode.m_fValueToXAtMaxY = 45.0f;
    for (int id : {0x10, 0x20}) {
        auto* channel = new CQUONTracelChannelInfoSession;
        channel->m_nID = id;
        channel->m_strName = L"Channel";
        session.AddChannel(channel);
    }
    auto* chart = new CQUONTracelChartSession;
    chart->m_fYMin = -3.0f;
    chart->m_fYMax = 7.0f;
    chart->m_bShow = TRUE;
    // The axes name the channels in the opposite order to the channel list, so swapped axes or
    // mixed-up ids would show.
    chart->m_priAxis.m_nChannelID = 0x20;
    chart->m_priAxis.m_strAvgText = L"1,2";
    chart->m_priAxis.AddCurveAttribute(new CQuonCurveAttributeSession);
    chart->m_secAxis.m_nChannelID = 0x10;
    session.AddChart(chart);

    const std::wstring xml = WrittenBy(session);
    EXPECT_EQ(ElementNames(xml), (std::vector<std::wstring>{L"Persistence", L"ChannelInfo", L"ChannelInfo", L"ChartInfo",
                                                            L"PriAxis", L"CurveAttribute", L"SecAxis", L"CursorMode"}))
        << Narrow(xml);

    // Unknown elements in between are skipped; the record's element name stays its own.
    std::wstring withStranger = xml;
    // The unknown element holds a ChartInfo of its own. If just its tags were skipped and not its
    // content, two charts would be read.
    withStranger.insert(withStranger.find(L"<ChartInfo"), L"<Stranger><ChartInfo/></Stranger>");
    CQuonTracelWndSession read;
    // The root element is called Persistence here, yet the record reads it: the root's name isn't
    // matched against the record's own.
    ReadInto(read, withStranger);
    EXPECT_STREQ(read.GetNodeName(), L"TracelWindow");
    ASSERT_EQ(read.GetCharts().size(), 1u);
    ASSERT_EQ(read.GetChannels().size(), 2u);
    EXPECT_TRUE(read.GetChildren().empty()) << "lists and fixed parts are never extra children";
    EXPECT_EQ(read.GetCharts()[0]->GetRefCount(), 1);
    EXPECT_EQ(read.GetChannels()[1]->m_nID, 0x20);
    EXPECT_EQ(read.GetCharts()[0]->m_priAxis.m_nChannelID, 0x20);
    EXPECT_EQ(read.GetCharts()[0]->m_secAxis.m_nChannelID, 0x10);
    EXPECT_EQ(read.GetCharts()[0]->m_priAxis.GetCurveAttributes().size(), 1u);
    EXPECT_EQ(read.m_cursorMode.m_bEnabled, TRUE);
    EXPECT_FLOAT_EQ(read.m_cursorMode.m_fValueToXAtMaxY, 45.0f);
    EXPECT_EQ(read.m_wp.rcNormalPosition.right, 630);
    EXPECT_EQ(read.m_lfTitleFont.lfWeight, 700);
    // The name isn't taken over by reading, so it has to be set again before the two texts can be
    // equal.
    read.SetNodeName(L"Persistence");
    EXPECT_EQ(WrittenBy(read), xml);
}

TEST(QuonSessions, FaceNamesKeepAtMostThirtyOneCharacters)
{
    // A Windows LOGFONT face name has room for 32 characters including the terminator, which
    // leaves 31. The members may hold all 40; the name is cut on writing and, separately, on
    // reading.
    const std::wstring longName(40, L'F');
    CQuonTracelWndSession session;
    session.m_strTitleFontName = longName;
    session.m_strLabelFontName = longName;
    const std::wstring xml = WrittenBy(session);
    EXPECT_NE(xml.find(L"TitleFontName=\"" + std::wstring(31, L'F') + L"\""), std::wstring::npos) << Narrow(xml);
    EXPECT_NE(xml.find(L"LabelFontName=\"" + std::wstring(31, L'F') + L"\""), std::wstring::npos);

    CQuonTracelWndSession read;
    ReadInto(read, L"<TracelWindow TitleFontName=\"" + longName + L"\" LabelFontName=\"Arial\"/>");
    EXPECT_EQ(read.m_strTitleFontName, std::wstring(31, L'F'));
    EXPECT_EQ(read.m_strLabelFontName, L"Arial");
}

TEST(QuonSessions, DeleteAllNodesReleasesEveryListedRecord)
{
    CQuonTracelWndSession session;
    auto* chart = new CQUONTracelChartSession;
    auto* channel = new CQUONTracelChannelInfoSession;
    // The extra references keep both records alive through DeleteAllNodes, so that their counts
    // can still be read. A new record starts at 0: one here and one from the list make 2.
    chart->AddRef();
    channel->AddRef();
    session.AddChart(chart);
    session.AddChannel(channel);
    EXPECT_EQ(chart->GetRefCount(), 2);
    session.DeleteAllNodes();
    EXPECT_TRUE(session.GetCharts().empty());
    EXPECT_TRUE(session.GetChannels().empty());
    EXPECT_EQ(chart->GetRefCount(), 1);
    EXPECT_EQ(channel->GetRefCount(), 1);
    // Gives back the test's own references, the last ones left.
    chart->Release(0);
    channel->Release(0);
}

TEST(QuonSessions, ImageRecordWritesThePlacementFirstAndKeepsItsColourRecords)
{
    CQuonImageWndSession fresh;
    const std::wstring freshXml = WrittenBy(fresh);
    std::vector<std::wstring> expected = kPlacement;
    for (const wchar_t* name : {L"Multi", L"DCMode", L"SmoothMode", L"Direction", L"ToolBar", L"StatusBar", L"ScaleBar",
                                L"GrayOrColor", L"AutoScale", L"ClutSelection", L"ImageManipVisible"})
        expected.push_back(name);
    EXPECT_EQ(FirstElementAttributes(freshXml), expected) << Narrow(freshXml);
    EXPECT_NE(freshXml.find(L"Multi=\"-1\""), std::wstring::npos);
    EXPECT_EQ(ElementNames(freshXml), (std::vector<std::wstring>{L"ImageWindow", L"PlotSettings"}));

    CQuonImageWndSession read;
    // The colour records stand on both sides of an unknown element and of PlotSettings. The two
    // ColorInfo elements become children in the order read, Other is dropped, and PlotSettings
    // goes into the built-in member.
    ReadInto(read, L"<ImageWindow Multi=\"2\" ImageManipVisible=\"TRUE\">"
                   L"<ColorInfo NumEntries=\"16\"/><Other/><PlotSettings MapMode=\"3\"/><ColorInfo NumEntries=\"32\"/>"
                   L"</ImageWindow>");
    EXPECT_EQ(read.m_nMulti, 2);
    EXPECT_EQ(read.m_bImageManipVisible, TRUE);
    EXPECT_EQ(read.m_plotSettings.m_sContrast.MapMode, 3);
    EXPECT_EQ(read.m_plotSettings.GetRefCount(), 0) << "the fixed part is never a child";
    ASSERT_EQ(read.GetChildren().size(), 2u);
    const std::wstring xml = WrittenBy(read);
    // PlotSettings is written first although a ColorInfo came before it in the input, so only the
    // order among the colour records is kept.
    EXPECT_EQ(ElementNames(xml), (std::vector<std::wstring>{L"ImageWindow", L"PlotSettings", L"ColorInfo", L"ColorInfo"}))
        << Narrow(xml);
    EXPECT_LT(xml.find(L"NumEntries=\"16\""), xml.find(L"NumEntries=\"32\""));

    read.SetNodeName(L"Persistence");
    EXPECT_EQ(WrittenBy(read).rfind(L"<Persistence ", 0), 0u);
}
