// The analysis session records: each writes its element and attributes in order and reads back
// what it wrote, through a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvane/frames/OrqCursorModeSessions.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/frames/OrqTracelSessions.h"
#include "orvane/frames/OrqWndSessions.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// The same id with and without braces, 38 and 36 characters. Records are expected to write the
// braced form whichever one they hold, and to keep the bare form after reading.
constexpr const wchar_t* kGuid = L"{0123ABCD-4567-89EF-0123-456789ABCDEF}";
constexpr const wchar_t* kGuidRead = L"0123ABCD-4567-89EF-0123-456789ABCDEF";

// Records are reference counted, so the pointer gives back one reference with Release instead of
// deleting the object. This balances the AddRef in Make.
struct SReleaser {
    void operator()(CKyvDataNode* record) const { record->Release(0); }
};
using RecordPtr = std::unique_ptr<CKyvDataNode, SReleaser>;

// Builds a record, lets fill set it up while its concrete type is still known, then returns it as
// the base type. Tests that need the fields again cast back with static_cast, which is valid only
// for the T given here.
template <class T>
RecordPtr Make(const std::function<void(T&)>& fill = {})
{
    T* record = new T();
    record->AddRef();
    // Calling an empty std::function throws, and the default argument is an empty one.
    if (fill)
        fill(*record);
    return RecordPtr(record);
}

// Owns one temporary file per process. All objects of this class in a process share the same path,
// so two of them must not be in use at once; the tests keep them in separate, consecutive scopes.
// Write must come before Read, since nothing else creates the file.
class CSessionFile {
public:
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    CSessionFile()
        : m_path(std::filesystem::temp_directory_path() /
                 ("orq-session-records-" + std::to_string(::getpid()) + ".xms"))
    {
    }
    ~CSessionFile()
    {
        // With an error code, remove reports failure instead of throwing, which would end the
        // program from inside a destructor. A file that was never written is not an error either.
        std::error_code error;
        std::filesystem::remove(m_path, error);
    }
    // The record written as the root of the file; the file's text.
    std::wstring Write(CKyvDataNode& record)
    {
        // The checks here are EXPECT because ASSERT returns without a value and so cannot be used
        // in a function that returns a string.
        CTXmlWriter writer;
        EXPECT_EQ(writer.Open(m_path.wstring().c_str()), 1);
        writer.WriteXMLStartTag(L"1.0", 1);
        record.WriteXml(writer);
        // The writer is closed before the reader opens the same path, so the text read below is
        // the finished file.
        EXPECT_NE(writer.Close(), 0);
        CTXmlReader reader;
        EXPECT_EQ(reader.Open(m_path.wstring().c_str()), 1);
        // The text comes back through the reader, not from the raw bytes, so two results of Write
        // can be compared directly.
        std::wstring xml;
        reader.GetXml(xml);
        return xml;
    }
    // The file's root element read into the record.
    void Read(CKyvDataNode& record)
    {
        CTXmlReader reader;
        // A failed ASSERT leaves only this function, not the calling test; the record then stays
        // as it was.
        ASSERT_EQ(reader.Open(m_path.wstring().c_str()), 1);
        // Goes down through first children until it meets an element or there is no further child.
        // The move comes before the type test, so the starting node itself is never accepted.
        while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
            ;
        // Steps over siblings that are not elements, such as an XML declaration ahead of the root.
        // Here the type is tested first, so a reader already on an element does not move.
        while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
            ;
        record.ReadXml(reader);
    }

private:
    std::filesystem::path m_path;
};

// Whether the texts occur in the xml in this order.
::testing::AssertionResult InOrder(const std::wstring& xml, const std::vector<std::wstring>& parts)
{
    // Each search starts behind the end of the previous match. Text between the parts is allowed,
    // and a part listed twice must occur twice: two "<ColorInfo" entries need two elements. Parts
    // are plain substrings, so "PageID" alone would also match inside "SecondPageID"; a leading
    // "<" ties a part to the start of a tag.
    std::size_t at = 0;
    for (const std::wstring& part : parts) {
        const std::size_t found = xml.find(part, at);
        if (found == std::wstring::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << ::testing::PrintToString(part)
                                                 << " in " << ::testing::PrintToString(xml);
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// Gives the window four different edges, so that a mixed-up pair would show. The expected lists
// name only WindowLeft="11"; the other values are covered only as far as they appear in the text
// compared after reading back.
void Place(CWndSession& w)
{
    w.m_wp.rcNormalPosition = {11, 12, 311, 212};
    w.m_wp.showCmd = 2;
}

// The numbers follow the field order of LOGFONTW and are expected as one attribute,
// "-13,2,3,4,700,1,1,0,5,6,7,8,9". Apart from the flags the values all differ, so a swapped field
// changes the text. The face name is expected in an attribute of its own.
LOGFONTW TestFont()
{
    LOGFONTW font{};
    font.lfHeight = -13;
    font.lfWidth = 2;
    font.lfEscapement = 3;
    font.lfOrientation = 4;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfUnderline = 1;
    font.lfStrikeOut = 0;
    font.lfCharSet = 5;
    font.lfOutPrecision = 6;
    font.lfClipPrecision = 7;
    font.lfQuality = 8;
    font.lfPitchAndFamily = 9;
    const char16_t face[] = u"Courier New";
    // Copies twelve units, the eleven characters and the terminator, which fits the 32 units of
    // lfFaceName.
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    return font;
}

// Appends a new record to a list and returns a plain pointer, so the caller can fill it in place.
// The reference is taken before the list receives the record, and callers do not release the
// pointer.
template <class T>
T* Listed(orq_session::TRecordList<T>& list)
{
    T* record = new T();
    record->AddRef();
    list.emplace_back(record);
    return record;
}

// Holds functions that make the records, not the records themselves, so each run gets fresh ones.
// Both functions must make the same type, because the empty record reads what the filled one
// wrote.
struct SCase {
    const char* name;
    std::function<RecordPtr()> filled;
    std::function<RecordPtr()> empty;
    std::vector<std::wstring> written;   // in this order
};

// A field is checked well only when its value here differs from that of a new record; otherwise a
// read that skips it would go unnoticed. When a record gains an attribute, set it here and add it
// to the expected list at its place in the output.
std::vector<SCase> Cases()
{
    std::vector<SCase> cases;
    cases.push_back({"ImageWindow with a section view",
                     [] {
                         return Make<COrqImgWndSession>([](COrqImgWndSession& r) {
                             r.m_strFileName = L"D.wz4";
                             r.m_strPageID = kGuid;
                             r.m_strWindowGuid = kGuid;
                             Place(r);
                             // The cursor mode selects which cursor element is expected in the
                             // file; this one is written as CursorMode="3" and goes with
                             // CurSectionViewCursorMode.
                             r.m_nCursorMode = COrqImgWndSession::kCursorSectionView;
                             r.m_bImageManipulationVisible = TRUE;
                             r.m_bStatusBar = TRUE;
                             r.m_nCLUTSelection = 7;
                             // Two entries with different hues, so the list must keep both records
                             // and their order.
                             Listed(r.m_lstColorInfo)->m_sColorInfo.sHSVStart.fHue = 3.0f;
                             Listed(r.m_lstColorInfo)->m_sColorInfo.sHSVStart.fHue = 4.0f;
                             r.m_sectionViewCursorMode.m_fX1 = 1.5f;
                             r.m_sectionViewCursorMode.m_strSectionLabel = L"A-B";
                             // With all bits set, a colour is expected as four parts with spaces,
                             // "ff, ff, ff, ff", unlike the three-part form of ordinary colours.
                             r.m_sectionViewCursorMode.m_crSectionColor = 0xFFFFFFFF;
                             Listed(r.m_sectionViewCursorMode.m_lstPreviousLines)->m_strLabel = L"old";
                             r.m_plotSettings.m_fPlotAngle = 30.0f;
                         });
                     },
                     [] { return Make<COrqImgWndSession>(); },
                     {L"<ImageWindow", L"FileName=\"D.wz4\"", std::wstring(L"PageID=\"") + kGuid + L"\"",
                      std::wstring(L"WindowGuid=\"") + kGuid + L"\"", L"WindowLeft=\"11\"", L"CursorMode=\"3\"",
                      L"ImageManipulationVisible=\"TRUE\"", L"PlotSettingsDlg=\"FALSE\"", L"CursorModeActive",
                      L"StatusBar=\"TRUE\"", L"ScaleBar", L"ColorScale", L"CLUTSelection=\"7\"", L"<ColorInfo",
                      L"<ColorInfo", L"<CurSectionViewCursorMode", L"X1=\"1.5\"", L"SectionLabel=\"A-B\"",
                      L"SectionColor=\"ff, ff, ff, ff\"", L"<PreviousLines", L"Label=\"old\"", L"<PlotSettings",
                      L"<CustomSB"}});
    cases.push_back({"ImageWindow with an angle lattice",
                     [] {
                         return Make<COrqImgWndSession>([](COrqImgWndSession& r) {
                             r.m_nCursorMode = COrqImgWndSession::kCursorAngleLattice;
                             r.m_angleLatticeCursorMode.m_fPeriodB = 2.25f;
                             r.m_angleLatticeCursorMode.m_bLatticePoints = TRUE;
                             // Colours are written in hexadecimal with the lowest byte first and
                             // no spaces: 0x00112233 becomes "33,22,11".
                             Listed(r.m_angleLatticeCursorMode.m_lstPreviousGrid)->m_crColor = 0x00112233;
                         });
                     },
                     [] { return Make<COrqImgWndSession>(); },
                     {L"<ImageWindow", L"<AngleLatticeCursorMode", L"X3=", L"PeriodB=\"2.25\"",
                      L"LatticePoints=\"TRUE\"", L"<PreviousGrid", L"Color=\"33,22,11\""}});
    for (const int mode : {COrqImgWndSession::kCursorPoint, COrqImgWndSession::kCursorLine,
                           COrqImgWndSession::kCursorSpectraView}) {
        // Indexed by the cursor mode itself: 1 is the point, 2 the line and 6 the spectra view.
        // The empty entries only fill the gaps, and a mode above 6 would run past the end.
        static const wchar_t* const elements[] = {L"", L"<PointCursorMode", L"<LineCursorMode", L"", L"", L"",
                                                  L"<SpectraViewCursorMode"};
        cases.push_back({"ImageWindow with a cursor",
                         [mode] {
                             // The mode is captured by value, because the function runs after this
                             // loop has ended.
                             return Make<COrqImgWndSession>([mode](COrqImgWndSession& r) {
                                 r.m_nCursorMode = mode;
                                 // All three cursor records are filled whatever the mode, so the
                                 // mode alone decides which element must appear.
                                 r.m_pointCursorMode.m_fY = 4.0f;
                                 r.m_lineCursorMode.m_fY2 = 5.0f;
                                 r.m_spectraViewCursorMode.m_nRectBottom = 6;
                             });
                         },
                         [] { return Make<COrqImgWndSession>(); },
                         {L"<ImageWindow", elements[mode], mode == 1 ? L"Y=\"4\"" : mode == 2 ? L"Y2=\"5\"" : L"RectBottom=\"6\""}});
    }
    cases.push_back({"THREEDWindow",
                     [] {
                         return Make<C3DImgWndSession>([](C3DImgWndSession& r) {
                             r.m_strFileName = L"E.wz4";
                             // Set without braces on purpose: the expected text has the braced
                             // form, so writing must add them.
                             r.m_strPageID = kGuidRead;
                             r.m_bInteractiveLight = TRUE;
                             r.m_fEndValue = 0.5f;
                             r.m_nNoOfColors = 256;
                             r.m_dLUTHeight = 12.5;
                             Listed(r.m_lstColorInfo);
                             // The expected part "<Contrast " ends in a space, so it matches only
                             // a tag with exactly that name.
                             r.m_contrast.m_sContrast.ZHigh = 3.0f;
                             r.m_originalContrast.m_sContrast.ZLow = -2.0f;
                             r.m_3DSettings.m_nPlotSize = 9;
                             // Only the nested settings are placed, not the window itself. The
                             // first WindowLeft in the expected list is therefore given without a
                             // value, and the "11" belongs to ThreeDSettings.
                             Place(r.m_3DSettings);
                         });
                     },
                     [] { return Make<C3DImgWndSession>(); },
                     {L"<THREEDWindow", L"FileName=\"E.wz4\"", std::wstring(L"PageID=\"") + kGuid + L"\"",
                      L"WindowLeft", L"ImageManipulationVisible", L"CLUTSelection", L"InteractiveThreeD",
                      L"InteractiveLight=\"TRUE\"", L"LightShade", L"StartHue", L"EndValue=\"0.5\"", L"ColorDirection",
                      L"NoOfColors=\"256\"", L"LUTX", L"LUTHeight=\"12.5\"", L"<ColorInfo", L"<Contrast ",
                      L"ZHi=\"3\"", L"<OriginalContrast", L"ZLo=\"-2\"", L"<ThreeDSettings", L"WindowLeft=\"11\"",
                      L"PlotSize=\"9\"", L"PlotSkip"}});
    cases.push_back({"ThreeDDualWindow",
                     [] {
                         return Make<C3DDualWndSession>([](C3DDualWndSession& r) {
                             // The attributes of the second file are expected ahead of those of
                             // the first. Different file names keep the two apart, since
                             // "FileName=" is also the tail of "SecondFileName=".
                             r.m_strSecondFileName = L"F.wz4";
                             r.m_strSecondPageID = kGuid;
                             r.m_strFileName = L"E.wz4";
                         });
                     },
                     [] { return Make<C3DDualWndSession>(); },
                     {L"<ThreeDDualWindow", L"SecondFileName=\"F.wz4\"", L"SecondPageID", L"FileName=\"E.wz4\"",
                      L"<ThreeDSettings"}});
    cases.push_back({"GraphWindow with cursors",
                     [] {
                         return Make<COrqGraphWndSession>([](COrqGraphWndSession& r) {
                             r.m_strFileName = L"G.wz4";
                             // Switches on the <CursorMode> element that holds X2 below. The
                             // attribute of the same name on the window is a separate item and
                             // comes earlier.
                             r.m_bCursorMode = TRUE;
                             r.m_nActiveCurve = 2;
                             Place(r);
                             Listed(r.m_lstAddPlot)->m_strFileName = L"H.wz4";
                             // Very small numbers are expected with a three-digit exponent,
                             // "1e-009", whatever the platform's own formatting would give.
                             r.m_cursorMode.m_dX2 = 1e-9;
                             r.m_displaySettings.m_strTitle = L"Title";
                             r.m_displaySettings.m_crBGColor = 0xFFFFFFFF;
                             r.m_displaySettings.m_lfLabelFont = TestFont();
                             r.m_displaySettings.m_lfTitleFont = TestFont();
                             r.m_xyScale.m_dYMax = 0.125;
                             r.m_xyLineFormat.m_nDerivative = 3;
                             Listed(r.m_xyLineFormat.m_lstCurveAttribute)->m_nWeight = 2;
                         });
                     },
                     [] { return Make<COrqGraphWndSession>(); },
                     {L"<GraphWindow", L"FileName=\"G.wz4\"", L"PageID", L"SpecWindowType", L"CursorMode=\"TRUE\"",
                      L"SelectLines", L"ZoomEnabled", L"ActiveCurve=\"2\"", L"WindowLeft=\"11\"", L"<AddPlotWindow",
                      L"FileName=\"H.wz4\"", L"<CursorMode", L"X2=\"1e-009\"", L"<DisplaySettings", L"Title=\"Title\"",
                      L"BGColor=\"ff, ff, ff, ff\"", L"LabelFont=\"-13,2,3,4,700,1,1,0,5,6,7,8,9\"",
                      L"LabelFontName=\"Courier New\"", L"TitleFont=\"-13,", L"TitleFontName=\"Courier New\"",
                      L"<XYScale", L"YMax=\"0.125\"", L"<XYLineFormat", L"Derivative=\"3\"", L"<CurveAttribute",
                      L"Weight=\"2\""}});
    // Shares the element name CrossGraphWindow with the graph frame's record further down, but
    // names its second file FileName2 and PageID2 where that one uses SecondFileName and
    // SecondPageID. The two types cannot stand in for each other.
    cases.push_back({"CrossGraphWindow of a static cross graph",
                     [] {
                         return Make<COrqCrossGraphWndSession>([](COrqCrossGraphWndSession& r) {
                             r.m_strFileName2 = L"Y.wz4";
                             r.m_strPageID2 = kGuid;
                             r.m_strFileName = L"X.wz4";
                         });
                     },
                     [] { return Make<COrqCrossGraphWndSession>(); },
                     {L"<CrossGraphWindow", L"FileName2=\"Y.wz4\"", L"PageID2", L"FileName=\"X.wz4\"", L"<DisplaySettings"}});
    cases.push_back({"TracelWindow",
                     [] {
                         return Make<COrqTracelWndSession>([](COrqTracelWndSession& r) {
                             r.m_strFileName = L"T.wz4";
                             r.m_strPageID = kGuid;
                             r.m_lfTitleFont = TestFont();
                             // In the expected order LabelFontName comes after XLabelColor, while
                             // TitleFontName comes before TitleColor.
                             r.m_lfXLabelFont = TestFont();
                             // The parts of a colour are not padded: 0x00010203 is expected as
                             // "3,2,1".
                             r.m_crTitleColor = 0x00010203;
                             r.m_fXMax = 1.5f;
                             r.m_bCrossGraph = FALSE;
                             Place(r);
                             // Builds the deepest nesting of the cases: channel, axis, page group,
                             // curve attribute. Only the primary axis gets a page group, and its
                             // untouched selection fields must be written as the -1 of a new axis.
                             COrqTracelChannelSession* channel = Listed(r.m_lstChannelInfo);
                             channel->m_nChannelID = 4;
                             channel->m_secAxis.m_strLabel = L"Current";
                             COrqTracelPageGroupSession* group = Listed(channel->m_priAxis.m_lstPageGroup);
                             group->m_strPageName = L"Z";
                             group->m_strPageID = kGuidRead;
                             Listed(group->m_lstCurveAttribute)->m_bShow = TRUE;
                             r.m_cursorMode.m_bDiagonal = TRUE;
                         });
                     },
                     [] { return Make<COrqTracelWndSession>(); },
                     {L"<TracelWindow", L"FileName=\"T.wz4\"", L"PageID", L"Title=", L"TitleFont=\"-13,",
                      L"TitleFontName=\"Courier New\"", L"TitleColor=\"3,2,1\"", L"LinesToDraw", L"CurveStartIndex",
                      L"XLabel=", L"XLabelFont=", L"XLabelColor", L"LabelFontName=\"Courier New\"", L"XMin", L"XMax=\"1.5\"",
                      L"XLog", L"XAuto", L"GridColor", L"AxisColor", L"BGColor", L"ZoomEnabled", L"SelectLines",
                      L"SelectedCurve", L"Panning", L"SettingsTabVisible", L"CrossGraph=\"FALSE\"", L"WindowLeft=\"11\"",
                      L"<ChannelInfo", L"ChannelID=\"4\"", L"<PriAxis", L"SelIndex=\"-1\"", L"ModeType=\"-1\"",
                      L"ModePoint=\"-1\"", L"AddPlot", L"<PageGroup", L"PageName=\"Z\"",
                      std::wstring(L"PageID=\"") + kGuid + L"\"", L"<CurveAttribute", L"Show=\"TRUE\"", L"<SecAxis",
                      L"Label=\"Current\"", L"<CursorMode", L"Diagonal=\"TRUE\""}});
    cases.push_back({"CrossGraphWindow of a graph frame",
                     [] {
                         return Make<COrqXYCrossGraphSession>([](COrqXYCrossGraphSession& r) {
                             r.m_strSecondFileName = L"Y.wz4";
                             r.m_strSecondPageID = kGuid;
                             r.m_strFileName = L"X.wz4";
                             r.m_bCrossGraph = TRUE;
                         });
                     },
                     [] { return Make<COrqXYCrossGraphSession>(); },
                     {L"<CrossGraphWindow", L"SecondFileName=\"Y.wz4\"", L"SecondPageID", L"FileName=\"X.wz4\"",
                      L"CrossGraph=\"TRUE\"", L"<CursorMode"}});
    cases.push_back({"Browser",
                     [] {
                         return Make<COrqBrowserSession>([](COrqBrowserSession& r) {
                             r.m_bVisible = TRUE;
                             r.m_nTreeCtrlWidth = 240;
                             r.m_strDirectory = L"/data";
                             r.m_strBrowserPath = L"/data/D.wz4";
                             r.m_nThumbNailSize = 96;
                             // The list for this case ends with "/>", as the record has attributes
                             // but no child elements.
                             Place(r);
                         });
                     },
                     [] { return Make<COrqBrowserSession>(); },
                     {L"<Browser", L"Visible=\"TRUE\"", L"TreeCtrlWidth=\"240\"", L"Directory=\"/data\"",
                      L"BrowserPath=\"/data/D.wz4\"", L"ThumbNailColor", L"ThumbNailMode", L"ThumbNailSize=\"96\"",
                      L"WindowLeft=\"11\"", L"/>"}});
    cases.push_back({"OrqFrameInstance",
                     [] {
                         return Make<COrqFrameSession>([](COrqFrameSession& r) {
                             r.m_bShowBrowser = TRUE;
                             Place(r);
                             // The browser is a record inside the frame's record, so its element
                             // is expected within the frame's, after the frame's own attributes.
                             r.m_browser.m_strDirectory = L"/x";
                         });
                     },
                     [] { return Make<COrqFrameSession>(); },
                     {L"<OrqFrameInstance", L"ShowBrowser=\"TRUE\"", L"WindowLeft=\"11\"", L"<Browser",
                      L"Directory=\"/x\""}});
    return cases;
}

}  // namespace

// Compares texts instead of fields: the filled record is written, an empty one reads that file,
// and its own output must be identical. This finds attributes that are written but not read back.
// One that is not written at all is found only through the expected list.
TEST(OrqSessionRecords, EveryRecordWritesItsElementInOrderAndReadsBackWhatItWrote)
{
    for (const SCase& c : Cases()) {
        // All cases run in one test, so the name is needed to tell which one failed.
        SCOPED_TRACE(c.name);
        CSessionFile file;
        RecordPtr filled = c.filled();
        const std::wstring written = file.Write(*filled);
        EXPECT_TRUE(InOrder(written, c.written));
        RecordPtr read = c.empty();
        file.Read(*read);
        // Overwrites the same file, which is fine because Read has finished with it and the first
        // text is kept in written.
        EXPECT_EQ(file.Write(*read), written);
    }
}

TEST(OrqSessionRecords, NoCursorElementForModesWithoutOne)
{
    // Takes 0 and -1 from below the used modes, 5 from a gap between them and 7 from just past the
    // last.
    for (const int mode : {0, 5, 7, -1}) {
        CSessionFile file;
        RecordPtr record = Make<COrqImgWndSession>([mode](COrqImgWndSession& r) { r.m_nCursorMode = mode; });
        const std::wstring xml = file.Write(*record);
        // The character after the name separates elements from attributes: a tag goes on with a
        // space or ">", while the attribute CursorMode="0" goes on with "=" and so does not count.
        EXPECT_EQ(xml.find(L"CursorMode "), std::wstring::npos) << mode;
        EXPECT_EQ(xml.find(L"CursorMode>"), std::wstring::npos) << mode;
        // Searching by the start of the tag also catches an element closed at once, as in
        // "<LineCursorMode/>", which the two checks above would miss.
        for (const wchar_t* element : {L"<PointCursorMode", L"<LineCursorMode", L"<CurSectionViewCursorMode",
                                       L"<AngleLatticeCursorMode", L"<SpectraViewCursorMode"})
            EXPECT_EQ(xml.find(element), std::wstring::npos) << mode;
    }
    // A static graph without cursors writes no cursor element either.
    CSessionFile file;
    RecordPtr graph = Make<COrqGraphWndSession>();
    EXPECT_EQ(file.Write(*graph).find(L"<CursorMode"), std::wstring::npos);
}

TEST(OrqSessionRecords, PageIdsAreReadWithOrWithoutBracesAndOnlyFrom36Characters)
{
    struct SGuidCase {
        std::wstring text;
        std::wstring read;
    };
    const std::wstring bare = kGuidRead;
    // Braces and surrounding blanks are dropped. The limit is tested from just below: 35 bare
    // characters, and a brace with 34 more, must both give an empty id, not a partial one.
    const SGuidCase cases[] = {
        {kGuid, bare},
        {bare, bare},
        {L"  " + std::wstring(kGuid) + L" ", bare},
        {bare.substr(0, 35), L""},
        {L"{" + bare.substr(0, 34), L""},
        {L"", L""},
    };
    for (const SGuidCase& c : cases) {
        const std::wstring xml = L"<?xml version=\"1.0\"?><ImageWindow PageID=\"" + c.text + L"\"/>";
        // Open takes a file name through a const pointer, but here it gets the XML itself through
        // a writable one, so this copy must not be const. It is declared before the reader and
        // therefore outlives it.
        std::wstring text = xml;
        CTXmlReader reader;
        ASSERT_EQ(reader.Open(text.data()), 1);
        while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
            ;
        while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
            ;
        RecordPtr record = Make<COrqImgWndSession>();
        record->ReadXml(reader);
        EXPECT_EQ(static_cast<COrqImgWndSession&>(*record).m_strPageID, c.read) << ::testing::PrintToString(c.text);
    }
}

TEST(OrqSessionRecords, MissingAttributesReadAsZeroEmptyAndBlackAndANewAxisHasNoSelection)
{
    std::wstring text = L"<?xml version=\"1.0\"?><TracelWindow><ChannelInfo><PriAxis/></ChannelInfo></TracelWindow>";
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(text.data()), 1);
    while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
        ;
    while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
        ;
    // Starts from values that are neither zero nor empty, so the checks below prove that reading
    // resets fields whose attributes are missing instead of leaving them alone.
    auto record = Make<COrqTracelWndSession>([](COrqTracelWndSession& r) {
        r.m_crGridColor = 0x123456;
        r.m_strTitle = L"before";
    });
    record->ReadXml(reader);
    auto& tracel = static_cast<COrqTracelWndSession&>(*record);
    EXPECT_EQ(tracel.m_crGridColor, 0u);
    EXPECT_TRUE(tracel.m_strTitle.empty());
    // Must be an ASSERT, because the next check uses the first entry.
    ASSERT_EQ(tracel.m_lstChannelInfo.size(), 1u);
    // A stored axis reads its own values; a new one has no selection.
    EXPECT_EQ(tracel.m_lstChannelInfo[0]->m_priAxis.m_nSelIndex, 0);
    const COrqTracelAxisSession fresh;
    EXPECT_EQ(fresh.m_nSelIndex, -1);
    EXPECT_EQ(fresh.m_nModeType, -1);
    EXPECT_EQ(fresh.m_nModePoint, -1);
    EXPECT_EQ(fresh.m_nDCMode, 0);
    EXPECT_TRUE(fresh.m_strLabel.empty());
}

TEST(OrqSessionRecords, ALinkElementOfAGraphFrameIsHandedToTheLinkFactoryAndLosesNoOtherChild)
{
    // Channels stand before and after the link elements, and the link has a child of its own. If
    // reading a link left the reader in the wrong place, the cursor mode or channel 3 would be
    // lost.
    std::wstring text =
        L"<?xml version=\"1.0\"?><TracelWindow FileName=\"T.wz4\"><ChannelInfo ChannelID=\"2\"/>"
        L"<HistogramGraph Source=\"1\"><Inner/></HistogramGraph><CursorMode Enabled=\"TRUE\"/>"
        L"<SectionViewGraph/><ChannelInfo ChannelID=\"3\"/></TracelWindow>";
    const auto read = [&text] {
        // Each read gets its own copy, because the reader is given a writable buffer and the text
        // is used twice.
        std::wstring copy = text;
        CTXmlReader reader;
        EXPECT_EQ(reader.Open(copy.data()), 1);
        while (reader.SetFirstChild() && reader.GetDomNodeType() != CTXmlReader::kElement)
            ;
        while (reader.GetDomNodeType() != CTXmlReader::kElement && reader.Next())
            ;
        RecordPtr record = Make<COrqTracelWndSession>();
        record->ReadXml(reader);
        return record;
    };

    // Without a factory the link stays unread (an analysis frame made earlier set one).
    COrqTracelWndSession::SetLinkFactory({});
    RecordPtr plain = read();
    auto& tracel = static_cast<COrqTracelWndSession&>(*plain);
    EXPECT_EQ(tracel.m_strFileName, L"T.wz4");
    ASSERT_EQ(tracel.m_lstChannelInfo.size(), 2u);
    EXPECT_EQ(tracel.m_lstChannelInfo[1]->m_nChannelID, 3);
    EXPECT_TRUE(tracel.m_cursorMode.m_bEnabled);
    EXPECT_EQ(tracel.GetLink(), nullptr);
    // The name of the link element is remembered even when no record could be made for it.
    EXPECT_EQ(tracel.GetLinkElementName(), L"HistogramGraph");

    // With one, the first link element is read by its record and written back.
    std::vector<std::wstring> asked;
    // The function refers to the local list asked, so it must be removed again before this test
    // ends, and it is as soon as the read is done.
    COrqTracelWndSession::SetLinkFactory([&asked](const std::wstring& name) -> CKyvDataNode* {
        asked.push_back(name);
        auto* link = new CKyvDataNode();
        return link;
    });
    RecordPtr linked = read();
    COrqTracelWndSession::SetLinkFactory({});
    // Asked exactly once: the later SectionViewGraph element does not reach the factory.
    EXPECT_EQ(asked, std::vector<std::wstring>{L"HistogramGraph"});
    auto& withLink = static_cast<COrqTracelWndSession&>(*linked);
    ASSERT_NE(withLink.GetLink(), nullptr);
    // The factory returned a plain node without naming it, so the name must have been set while
    // the element was read.
    EXPECT_EQ(withLink.GetLink()->GetXmlNodeName(), L"HistogramGraph");
    EXPECT_EQ(withLink.m_lstChannelInfo.size(), 2u);
}
