/*
 * Reads and writes the saved state of static graph windows as XML elements, driven by constant
 * tables that pair an attribute name with a member. One table serves both directions, so its order
 * is the writing order and a new entry is at once read and written. While reading, CreateNode
 * hands out either a new list record or the address of a member, and OnReadXmlFinish stores the
 * list records. While writing, WriteXml emits the start tag, the attributes and then the children.
 * The cross graph runs its own table ahead of the graph window's and inherits the child handling
 * and WriteXml.
 */
#include "orvane/frames/OrqGraphSessions.h"

using namespace orq_session;

namespace {

using SGrAdd = COrqGraphAddPlotSession;
const TAttribute<SGrAdd> kGrAddPlot[] = {Text(L"FileName", &SGrAdd::m_strFileName), PageId(L"PageID", &SGrAdd::m_strPageID)};

using SGrCursor = COrqGraphCursorModeSession;
const TAttribute<SGrCursor> kGrCursor[] = {Double(L"X1", &SGrCursor::m_dX1), Double(L"X2", &SGrCursor::m_dX2)};

using SGrDisp = COrqGraphDisplaySettingSession;
// A font takes two entries on one LOGFONTW: Font for its numbers and FaceName for its name.
// FaceName stands after Font, so on reading the name from its own attribute is the last thing
// stored in lfFaceName.
const TAttribute<SGrDisp> kGrDisplay[] = {
    Text(L"Title", &SGrDisp::m_strTitle), Text(L"XLabel", &SGrDisp::m_strXLabel), Text(L"YLabel", &SGrDisp::m_strYLabel),
    Bool(L"Stacked", &SGrDisp::m_bStacked), Bool(L"ToolBar", &SGrDisp::m_bToolBar), Bool(L"StatusBar", &SGrDisp::m_bStatusBar),
    Bool(L"Grid", &SGrDisp::m_bGrid), Bool(L"BarGraph", &SGrDisp::m_bBarGraph), Int(L"AverageMode", &SGrDisp::m_nAverageMode),
    Int(L"PrimaryAxisIndex", &SGrDisp::m_nPrimaryAxisIndex), Int(L"SecondaryAxisIndex", &SGrDisp::m_nSecondaryAxisIndex),
    Color(L"LabelFontColor", &SGrDisp::m_crLabelFontColor), Color(L"TitleFontColor", &SGrDisp::m_crTitleFontColor),
    Color(L"GridColor", &SGrDisp::m_crGridColor), Color(L"XYAxisColor", &SGrDisp::m_crXYAxisColor),
    Color(L"BGColor", &SGrDisp::m_crBGColor), Font(L"LabelFont", &SGrDisp::m_lfLabelFont),
    FaceName(L"LabelFontName", &SGrDisp::m_lfLabelFont), Font(L"TitleFont", &SGrDisp::m_lfTitleFont),
    FaceName(L"TitleFontName", &SGrDisp::m_lfTitleFont)};

using SGrScale = COrqGraphXYScaleSession;
const TAttribute<SGrScale> kGrScale[] = {
    Bool(L"XAuto", &SGrScale::m_bXAuto), Bool(L"YAuto", &SGrScale::m_bYAuto), Bool(L"XLog", &SGrScale::m_bXLog),
    Bool(L"YLog", &SGrScale::m_bYLog), Double(L"XMin", &SGrScale::m_dXMin), Double(L"XMax", &SGrScale::m_dXMax),
    Double(L"YMin", &SGrScale::m_dYMin), Double(L"YMax", &SGrScale::m_dYMax)};

using SGrCurve = COrqGraphCurveAtributeSession;
const TAttribute<SGrCurve> kGrCurve[] = {Bool(L"Show", &SGrCurve::m_bShow), Color(L"Color", &SGrCurve::m_crColor),
                                     Int(L"Style", &SGrCurve::m_nStyle), Int(L"Weight", &SGrCurve::m_nWeight)};

using SGrFormat = COrqGraphXYLineFormatSession;
const TAttribute<SGrFormat> kGrFormat[] = {Int(L"DataProcessValue", &SGrFormat::m_nDataProcessValue),
                                       Int(L"Smoothening", &SGrFormat::m_nSmoothening),
                                       Int(L"Derivative", &SGrFormat::m_nDerivative)};

using SGrGraph = COrqGraphWndSession;
// Placement has no attribute name of its own: its entry calls the CWndSession functions on the
// record. A record type that lists it must therefore derive from CWndSession, or the casts inside
// will not compile.
const TAttribute<SGrGraph> kGrGraph[] = {
    Text(L"FileName", &SGrGraph::m_strFileName), PageId(L"PageID", &SGrGraph::m_strPageID),
    Bool(L"SpecWindowType", &SGrGraph::m_bSpecWindowType), Bool(L"CursorMode", &SGrGraph::m_bCursorMode),
    Bool(L"SelectLines", &SGrGraph::m_bSelectLines), Bool(L"ZoomEnabled", &SGrGraph::m_bZoomEnabled),
    Int(L"ActiveCurve", &SGrGraph::m_nActiveCurve), Placement<SGrGraph>()};

using SGrCross = COrqCrossGraphWndSession;
const TAttribute<SGrCross> kGrCross[] = {Text(L"FileName2", &SGrCross::m_strFileName2), PageId(L"PageID2", &SGrCross::m_strPageID2)};

}  // namespace

void COrqGraphAddPlotSession::ReadAttributes(CTXmlReader& reader)
{
    // The namespace prefix is needed because the member of the same name hides the free function.
    // The class is given explicitly because it cannot be deduced from an array passed where a span
    // is expected.
    orq_session::ReadAttributes<COrqGraphAddPlotSession>(reader, *this, kGrAddPlot);
}

void COrqGraphAddPlotSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqGraphAddPlotSession>(writer, *this, kGrAddPlot);
}

void COrqGraphAddPlotSession::WriteXml(CTXmlWriter& writer)
{
    // Goes from the table straight to the writer, past the virtual WriteAttributes, so overriding
    // that method alone would not change the element written here.
    WriteEmptyElement<COrqGraphAddPlotSession>(writer, kElement, *this, kGrAddPlot);
}

void COrqGraphCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqGraphCursorModeSession>(reader, *this, kGrCursor);
}

void COrqGraphCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqGraphCursorModeSession>(writer, *this, kGrCursor);
}

void COrqGraphCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqGraphCursorModeSession>(writer, kElement, *this, kGrCursor);
}

void COrqGraphDisplaySettingSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqGraphDisplaySettingSession>(reader, *this, kGrDisplay);
}

void COrqGraphDisplaySettingSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqGraphDisplaySettingSession>(writer, *this, kGrDisplay);
}

void COrqGraphDisplaySettingSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqGraphDisplaySettingSession>(writer, kElement, *this, kGrDisplay);
}

void COrqGraphXYScaleSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqGraphXYScaleSession>(reader, *this, kGrScale);
}

void COrqGraphXYScaleSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqGraphXYScaleSession>(writer, *this, kGrScale);
}

void COrqGraphXYScaleSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqGraphXYScaleSession>(writer, kElement, *this, kGrScale);
}

void COrqGraphCurveAtributeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqGraphCurveAtributeSession>(reader, *this, kGrCurve);
}

void COrqGraphCurveAtributeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqGraphCurveAtributeSession>(writer, *this, kGrCurve);
}

void COrqGraphCurveAtributeSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqGraphCurveAtributeSession>(writer, kElement, *this, kGrCurve);
}

CXmlDataNode* COrqGraphXYLineFormatSession::CreateNode(const std::wstring& name)
{
    return name == COrqGraphCurveAtributeSession::kElement ? new COrqGraphCurveAtributeSession() : nullptr;
}

int COrqGraphXYLineFormatSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    return KeepInList(m_lstCurveAttribute, child);
}

void COrqGraphXYLineFormatSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SGrFormat>(reader, *this, kGrFormat);
}

void COrqGraphXYLineFormatSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SGrFormat>(writer, *this, kGrFormat);
}

void COrqGraphXYLineFormatSession::WriteXml(CTXmlWriter& writer)
{
    WriteWithList(writer, *this, m_lstCurveAttribute);
}

CXmlDataNode* COrqGraphWndSession::CreateNode(const std::wstring& name)
{
    if (name == COrqGraphAddPlotSession::kElement)
        return new COrqGraphAddPlotSession();
    // From here on the children are members of this record: the address returned is not a separate
    // heap object and lives as long as the window record. A repeated element gets the same object
    // again, not a second one.
    if (name == COrqGraphCursorModeSession::kElement)
        return &m_cursorMode;
    if (name == COrqGraphDisplaySettingSession::kElement)
        return &m_displaySettings;
    if (name == COrqGraphXYScaleSession::kElement)
        return &m_xyScale;
    if (name == COrqGraphXYLineFormatSession::kElement)
        return &m_xyLineFormat;
    return nullptr;
}

int COrqGraphWndSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // Decides by class, not by name: an added plot joins the list, while the four member parts
    // fail the cast, give 0 and stay out of it.
    return KeepInList(m_lstAddPlot, child);
}

void COrqGraphWndSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SGrGraph>(reader, *this, kGrGraph);
}

void COrqGraphWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SGrGraph>(writer, *this, kGrGraph);
}

void COrqGraphWndSession::WriteXml(CTXmlWriter& writer)
{
    // GetNodeName and WriteAttributes are virtual, so a cross graph written through this method
    // gets its own element name and its extra attributes. Using kElement here would label it as a
    // plain graph window.
    writer.StartTag(GetNodeName());
    WriteAttributes(writer);
    // 0 keeps the element open, since display settings, scale and line format follow even when no
    // plot was added.
    writer.CloseStartTag(0);
    WriteList(writer, m_lstAddPlot);
    // The cursor positions go out only while cursor mode is on. Otherwise X1 and X2 are not saved,
    // and a new record built from that element keeps both at 0.
    if (m_bCursorMode != FALSE)
        m_cursorMode.WriteXml(writer);
    m_displaySettings.WriteXml(writer);
    m_xyScale.WriteXml(writer);
    m_xyLineFormat.WriteXml(writer);
    writer.EndTag();
}

void COrqCrossGraphWndSession::ReadAttributes(CTXmlReader& reader)
{
    // The base call below is needed as well: without it the first page, the flags and the window
    // placement would not be read.
    orq_session::ReadAttributes<SGrCross>(reader, *this, kGrCross);
    COrqGraphWndSession::ReadAttributes(reader);
}

void COrqCrossGraphWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SGrCross>(writer, *this, kGrCross);
    COrqGraphWndSession::WriteAttributes(writer);
}
