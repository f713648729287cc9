/*
 * Saves the state of an image window and of a chart window as XML elements and restores it from
 * them. On reading, ReadAttributes fills a record from its element, CreateNode supplies the record
 * for a child element, either a fixed member or a new object, and OnReadXmlFinish files the
 * finished child. On writing, WriteXml passes through WriteElement, which calls the same record's
 * WriteAttributes and WriteNodes, and so on down the tree. The lists of charts, channels and
 * curves hold counted references, taken by Append and given back by ReleaseAll. Each attribute
 * name must be spelled alike in a record's reader and writer.
 */
#include "orvane/foundation/QuonSessions.h"

#include <algorithm>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

std::wstring ReadText(CTXmlReader& reader, const wchar_t* name)
{
    return reader.GetAttribute(name, CTXmlReader::EMPTY_STRING);
}

void WriteText(CTXmlWriter& writer, const wchar_t* name, const std::wstring& text)
{
    writer.Attribute(name, text.c_str());
}

// Face names fit the font record's 32 characters with the terminator.
std::wstring FaceName(std::wstring name)
{
    // Shorter names pass unchanged and longer ones lose their tail. The window session calls this
    // on reading and again on writing, so a name that code put straight into the record is cut as
    // well.
    if (name.size() > CQuonTracelWndSession::kMaxFaceName)
        name.resize(CQuonTracelWndSession::kMaxFaceName);
    return name;
}

// Reads an id through the reader's unsigned hexadecimal form. The casts keep the bit pattern, so a
// default of -1 goes in as 0xFFFFFFFF and comes back as -1.
int ReadHexId(CTXmlReader& reader, const wchar_t* name, int defaultValue)
{
    return static_cast<int>(reader.GetX32Attribute(name, static_cast<unsigned int>(defaultValue)));
}

// The counterpart of ReadHexId: a negative id is written as its unsigned bit pattern, -1 as
// 0xFFFFFFFF, and reads back as the same int.
void WriteHexId(CTXmlWriter& writer, const wchar_t* name, int value)
{
    writer.X32Attribute(name, static_cast<unsigned int>(value));
}

// A list record takes one reference; a null record (a failed allocation) is not listed.
template <class Record>
void Append(std::vector<Record*>& list, Record* record)
{
    if (record == nullptr)
        return;
    // The reference is taken for the list itself, apart from any the caller holds; ReleaseAll
    // gives it back. A record appended twice is listed twice with two references, so the count
    // still balances.
    record->AddRef();
    list.push_back(record);
}

// Empties the list and gives back the one reference Append took for each entry. The records may
// live on if others hold references.
template <class Record>
void ReleaseAll(std::vector<Record*>& list)
{
    // The list is emptied before the first Release, so code that runs while a record is destroyed
    // finds an empty list and not pointers to released records. A second call then has nothing to
    // release.
    std::vector<Record*> records;
    records.swap(list);
    for (Record* record : records)
        record->Release(0);
}

// The base's writing order: the element, its attributes, then WriteNodes inside it; an element
// without nodes is closed empty.
void WriteElement(CTXmlWriter& writer, CKyvDataNode& record, bool hasNodes)
{
    writer.StartTag(record.GetNodeName());
    record.WriteAttributes(writer);
    // With 1 the element is closed here, so neither nodes nor an end tag may follow; with 0 it
    // stays open until EndTag. Attributes have to be written before this call, while the start tag
    // is still open.
    writer.CloseStartTag(hasNodes ? 0 : 1);
    if (!hasNodes)
        return;
    record.WriteNodes(writer);
    writer.EndTag();
}

// The base's answer for a record the caller has taken itself.
constexpr int kTaken = -1;

}  // namespace

// ---------------------------------------------------------------- "ImageWindow"

void CQuonImageWndSession::ReadAttributes(CTXmlReader& reader)
{
    // Attributes are fetched by name, so their order in the file does not matter. The last
    // argument of each read below is the value for an absent attribute: Multi falls back to -1,
    // the other numbers to 0.
    ReadWindowPlacement(reader);
    m_nMulti = ReadINTAttribute(reader, L"Multi", -1);
    m_nDCMode = ReadINTAttribute(reader, L"DCMode", 0);
    m_nSmoothMode = ReadINTAttribute(reader, L"SmoothMode", 0);
    m_nDirection = ReadINTAttribute(reader, L"Direction", 0);
    m_nToolBar = ReadINTAttribute(reader, L"ToolBar", 0);
    m_nStatusBar = ReadINTAttribute(reader, L"StatusBar", 0);
    m_nScaleBar = ReadINTAttribute(reader, L"ScaleBar", 0);
    m_nGrayOrColor = ReadINTAttribute(reader, L"GrayOrColor", 0);
    m_nAutoScale = ReadINTAttribute(reader, L"AutoScale", 0);
    m_nClutSelection = ReadINTAttribute(reader, L"ClutSelection", 0);
    m_bImageManipVisible = ReadBOOLAttribute(reader, L"ImageManipVisible", FALSE);
}

// The plot settings are a member of this record and are filled in place, while each colour info
// element gets a new object. The two kinds need different handling in OnReadXmlFinish.
CXmlDataNode* CQuonImageWndSession::CreateNode(const std::wstring& name)
{
    if (name == CImage2DSettingsSession::kElement)
        return &m_plotSettings;
    if (name == CImageColorInfoSession::kElement)
        return new CImageColorInfoSession;
    return nullptr;
}

int CQuonImageWndSession::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // The member must not reach the base as a child: it belongs to this record, and if it also
    // stood among GetChildren, WriteNodes would write it twice. Other children, such as the colour
    // info, are left to the base.
    if (child == &m_plotSettings)
        return kTaken;
    return CQuonMDIChildSession::OnReadXmlFinish(name, child, reader);
}

void CQuonImageWndSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteWindowPlacement(writer);
    WriteINTAttribute(writer, L"Multi", m_nMulti);
    WriteINTAttribute(writer, L"DCMode", m_nDCMode);
    WriteINTAttribute(writer, L"SmoothMode", m_nSmoothMode);
    WriteINTAttribute(writer, L"Direction", m_nDirection);
    WriteINTAttribute(writer, L"ToolBar", m_nToolBar);
    WriteINTAttribute(writer, L"StatusBar", m_nStatusBar);
    WriteINTAttribute(writer, L"ScaleBar", m_nScaleBar);
    WriteINTAttribute(writer, L"GrayOrColor", m_nGrayOrColor);
    WriteINTAttribute(writer, L"AutoScale", m_nAutoScale);
    WriteINTAttribute(writer, L"ClutSelection", m_nClutSelection);
    WriteBOOLAttribute(writer, L"ImageManipVisible", m_bImageManipVisible);
}

void CQuonImageWndSession::WriteXml(CTXmlWriter& writer)
{
    // The plot settings are written every time, so this element is never an empty one.
    WriteElement(writer, *this, true);
}

void CQuonImageWndSession::WriteNodes(CTXmlWriter& writer)
{
    // The fixed member goes first, then the children the base keeps. A new fixed member needs a
    // line here as well as in CreateNode and OnReadXmlFinish.
    m_plotSettings.WriteXml(writer);
    for (CXmlDataNode* child : GetChildren())
        child->WriteXml(writer);
}

// ---------------------------------------------------------------- "CurveAttribute"

void CQuonCurveAttributeSession::ReadAttributes(CTXmlReader& reader)
{
    m_bShow = ReadBOOLAttribute(reader, L"Show", FALSE);
    m_crColor = ReadColorRefAttribute(reader, L"Color", 0);
    m_nStyle = ReadINTAttribute(reader, L"Style", 0);
    m_fWeight = ReadFloatAttribute(reader, L"Weight", 0.0f);
}

void CQuonCurveAttributeSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteBOOLAttribute(writer, L"Show", m_bShow);
    WriteColorRefAttribute(writer, L"Color", m_crColor);
    WriteINTAttribute(writer, L"Style", m_nStyle);
    WriteFloatAttribute(writer, L"Weight", m_fWeight);
}

// A curve attribute has no child elements, so false makes WriteElement close it at once and skip
// WriteNodes.
void CQuonCurveAttributeSession::WriteXml(CTXmlWriter& writer)
{
    WriteElement(writer, *this, false);
}

// ---------------------------------------------------------------- "PriAxis" / "SecAxis"

CQUONTracelAxisSession::~CQUONTracelAxisSession()
{
    // Gives back the references to the curves; without it the list would vanish and leave their
    // counts too high.
    DeleteAllNodes();
}

void CQUONTracelAxisSession::ReadAttributes(CTXmlReader& reader)
{
    // The primary and the secondary axis share this class and are told apart by element name
    // alone, as no attribute holds the kind. With any other name m_nKind keeps its value.
    const std::wstring& element = GetXmlNodeName();
    if (element == kPrimary)
        m_nKind = 1;
    else if (element == kSecondary)
        m_nKind = 2;
    m_strLabel = ReadText(reader, L"Label");
    // Here -1 stands for an absent channel, whereas a ChannelInfo element without an ID reads as
    // 0, so the two defaults do not match each other.
    m_nChannelID = ReadHexId(reader, L"ChannelID", -1);
    m_nMulti = ReadINTAttribute(reader, L"Multi", -1);
    m_nSelIndex = ReadINTAttribute(reader, L"SelIndex", -1);
    m_nModeType = ReadINTAttribute(reader, L"ModeType", -1);
    m_nModePoint = ReadINTAttribute(reader, L"ModePoint", -1);
    m_nDCMode = ReadINTAttribute(reader, L"DCMode", 0);
    m_bAverageCurve = ReadBOOLAttribute(reader, L"AverageCurve", FALSE);
    m_nShowMode = ReadINTAttribute(reader, L"ShowMode", 0);
    m_strShowText = ReadText(reader, L"ShowText");
    m_bAvgChecked = ReadBOOLAttribute(reader, L"AvgChecked", FALSE);
    m_nAvgMode = ReadINTAttribute(reader, L"AvgMode", 0);
    m_strAvgText = ReadText(reader, L"AvgText");
}

CXmlDataNode* CQUONTracelAxisSession::CreateNode(const std::wstring& name)
{
    return name == CQuonCurveAttributeSession::kElement ? new CQuonCurveAttributeSession : nullptr;
}

// The static_cast holds only because CreateNode makes no other type than
// CQuonCurveAttributeSession. If another child element is added there, the type has to be tested
// here first, as CQuonTracelWndSession does. Curves are appended to those already listed, in file
// order.
int CQUONTracelAxisSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    Append(m_curves, static_cast<CQuonCurveAttributeSession*>(child));
    return kTaken;
}

void CQUONTracelAxisSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteText(writer, L"Label", m_strLabel);
    WriteHexId(writer, L"ChannelID", m_nChannelID);
    WriteINTAttribute(writer, L"Multi", m_nMulti);
    WriteINTAttribute(writer, L"SelIndex", m_nSelIndex);
    WriteINTAttribute(writer, L"ModeType", m_nModeType);
    WriteINTAttribute(writer, L"ModePoint", m_nModePoint);
    WriteINTAttribute(writer, L"DCMode", m_nDCMode);
    WriteBOOLAttribute(writer, L"AverageCurve", m_bAverageCurve);
    WriteINTAttribute(writer, L"ShowMode", m_nShowMode);
    WriteText(writer, L"ShowText", m_strShowText);
    WriteBOOLAttribute(writer, L"AvgChecked", m_bAvgChecked);
    WriteINTAttribute(writer, L"AvgMode", m_nAvgMode);
    WriteText(writer, L"AvgText", m_strAvgText);
}

void CQUONTracelAxisSession::WriteXml(CTXmlWriter& writer)
{
    // An axis without curves becomes an empty element that carries its attributes only, and
    // WriteNodes is not called for it.
    WriteElement(writer, *this, !m_curves.empty());
}

void CQUONTracelAxisSession::WriteNodes(CTXmlWriter& writer)
{
    for (CQuonCurveAttributeSession* curve : m_curves)
        curve->WriteXml(writer);
}

// The axis takes its own reference and leaves the caller's untouched. Null is ignored, and the
// order of the calls is the order in the file.
void CQUONTracelAxisSession::AddCurveAttribute(CQuonCurveAttributeSession* curve)
{
    Append(m_curves, curve);
}

void CQUONTracelAxisSession::DeleteAllNodes()
{
    ReleaseAll(m_curves);
}

// ---------------------------------------------------------------- "ChartInfo"

void CQUONTracelChartSession::ReadAttributes(CTXmlReader& reader)
{
    m_fYMin = ReadFloatAttribute(reader, L"YMin", 0.0f);
    m_fYMax = ReadFloatAttribute(reader, L"YMax", 0.0f);
    m_bYLog = ReadBOOLAttribute(reader, L"YLog", FALSE);
    m_bYAuto = ReadBOOLAttribute(reader, L"YAuto", FALSE);
    m_bShow = ReadBOOLAttribute(reader, L"Show", FALSE);
}

// Both axes are members filled in place, so a repeated axis element overwrites the attributes of
// the earlier one instead of making a further axis.
CXmlDataNode* CQUONTracelChartSession::CreateNode(const std::wstring& name)
{
    if (name == CQUONTracelAxisSession::kPrimary)
        return &m_priAxis;
    if (name == CQUONTracelAxisSession::kSecondary)
        return &m_secAxis;
    return nullptr;
}

int CQUONTracelChartSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode*, CTXmlReader&)
{
    return kTaken;   // only the two fixed axes are ever created
}

void CQUONTracelChartSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteFloatAttribute(writer, L"YMin", m_fYMin);
    WriteFloatAttribute(writer, L"YMax", m_fYMax);
    WriteBOOLAttribute(writer, L"YLog", m_bYLog);
    WriteBOOLAttribute(writer, L"YAuto", m_bYAuto);
    WriteBOOLAttribute(writer, L"Show", m_bShow);
}

void CQUONTracelChartSession::WriteXml(CTXmlWriter& writer)
{
    WriteElement(writer, *this, true);
}

// Both axes are written even when they have no curves, and the chart's own element therefore
// always has nodes.
void CQUONTracelChartSession::WriteNodes(CTXmlWriter& writer)
{
    m_priAxis.WriteXml(writer);
    m_secAxis.WriteXml(writer);
}

// ---------------------------------------------------------------- "ChannelInfo"

void CQUONTracelChannelInfoSession::ReadAttributes(CTXmlReader& reader)
{
    // The ID uses the same hexadecimal form as an axis's ChannelID, so both read back as the same
    // int.
    m_nID = ReadHexId(reader, L"ID", 0);
    m_strName = ReadText(reader, L"Name");
    m_strUnit = ReadText(reader, L"Unit");
}

void CQUONTracelChannelInfoSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteHexId(writer, L"ID", m_nID);
    WriteText(writer, L"Name", m_strName);
    WriteText(writer, L"Unit", m_strUnit);
}

void CQUONTracelChannelInfoSession::WriteXml(CTXmlWriter& writer)
{
    WriteElement(writer, *this, false);
}

// ---------------------------------------------------------------- "CursorMode"

void CQUONTracelCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    m_bEnabled = ReadBOOLAttribute(reader, L"Enabled", FALSE);
    m_nSelectedChart = ReadINTAttribute(reader, L"SelectedChart", 0);
    m_nSelectedAxis = ReadINTAttribute(reader, L"SelectedAxis", 0);
    m_fXStart = ReadFloatAttribute(reader, L"XStart", 0.0f);
    m_fXEnd = ReadFloatAttribute(reader, L"XEnd", 0.0f);
    m_bVerticalLine1 = ReadBOOLAttribute(reader, L"VerticalLine1", FALSE);
    m_bVerticalLine2 = ReadBOOLAttribute(reader, L"VerticalLine2", FALSE);
    m_bDiagonal = ReadBOOLAttribute(reader, L"Diagonal", FALSE);
    m_bHorizontal = ReadBOOLAttribute(reader, L"Horizontal", FALSE);
    // Unlike the other numbers here, an absent value falls back to kDefaultXIncrement and not to
    // 0.
    m_fValueToXAtMaxY = ReadFloatAttribute(reader, L"ValueToXAtMaxY", kDefaultXIncrement);
}

void CQUONTracelCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteBOOLAttribute(writer, L"Enabled", m_bEnabled);
    WriteINTAttribute(writer, L"SelectedChart", m_nSelectedChart);
    WriteINTAttribute(writer, L"SelectedAxis", m_nSelectedAxis);
    WriteFloatAttribute(writer, L"XStart", m_fXStart);
    WriteFloatAttribute(writer, L"XEnd", m_fXEnd);
    WriteBOOLAttribute(writer, L"VerticalLine1", m_bVerticalLine1);
    WriteBOOLAttribute(writer, L"VerticalLine2", m_bVerticalLine2);
    WriteBOOLAttribute(writer, L"Diagonal", m_bDiagonal);
    WriteBOOLAttribute(writer, L"Horizontal", m_bHorizontal);
    WriteFloatAttribute(writer, L"ValueToXAtMaxY", m_fValueToXAtMaxY);
}

void CQUONTracelCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    WriteElement(writer, *this, false);
}

// ---------------------------------------------------------------- "TracelWindow"

CQuonTracelWndSession::~CQuonTracelWndSession()
{
    // Charts and channels are released here; the cursor mode is a member and goes with the record.
    DeleteAllNodes();
}

void CQuonTracelWndSession::ReadAttributes(CTXmlReader& reader)
{
    m_strTitle = ReadText(reader, L"Title");
    ReadFontAttribute(reader, L"TitleFont", m_lfTitleFont);
    // The face name is kept in an attribute of its own beside the font, and is cut to the length
    // the font record can take.
    m_strTitleFontName = FaceName(ReadText(reader, L"TitleFontName"));
    m_crTitleColor = ReadColorRefAttribute(reader, L"TitleColor", 0);
    m_nLinesToDraw = ReadINTAttribute(reader, L"LinesToDraw", 0);
    m_nCurveStartIndex = ReadINTAttribute(reader, L"CurveStartIndex", 0);
    m_nSpecLocation = ReadINTAttribute(reader, L"SpecLocation", -1);
    m_strXLabel = ReadText(reader, L"XLabel");
    ReadFontAttribute(reader, L"XLabelFont", m_lfXLabelFont);
    m_crXLabelColor = ReadColorRefAttribute(reader, L"XLabelColor", 0);
    m_strLabelFontName = FaceName(ReadText(reader, L"LabelFontName"));
    m_fXMin = ReadFloatAttribute(reader, L"XMin", 0.0f);
    m_fXMax = ReadFloatAttribute(reader, L"XMax", 0.0f);
    m_bXLog = ReadBOOLAttribute(reader, L"XLog", FALSE);
    m_bXAuto = ReadBOOLAttribute(reader, L"XAuto", FALSE);
    m_crGridColor = ReadColorRefAttribute(reader, L"GridColor", 0);
    m_crAxisColor = ReadColorRefAttribute(reader, L"AxisColor", 0);
    m_crBGColor = ReadColorRefAttribute(reader, L"BGColor", 0);
    m_bZoomEnabled = ReadBOOLAttribute(reader, L"ZoomEnabled", FALSE);
    m_bSelectLines = ReadBOOLAttribute(reader, L"SelectLines", FALSE);
    m_nSelectedCurve = ReadINTAttribute(reader, L"SelectedCurve", 0);
    m_bPanning = ReadBOOLAttribute(reader, L"Panning", FALSE);
    m_bSettingsTabVisible = ReadBOOLAttribute(reader, L"SettingsTabVisible", FALSE);
    ReadWindowPlacement(reader);
}

// Each chart or channel element gets a new record, so a window can have several of them. The
// cursor mode is a single member filled in place.
CXmlDataNode* CQuonTracelWndSession::CreateNode(const std::wstring& name)
{
    if (name == CQUONTracelChartSession::kElement)
        return new CQUONTracelChartSession;
    if (name == CQUONTracelChannelInfoSession::kElement)
        return new CQUONTracelChannelInfoSession;
    if (name == CQUONTracelCursorModeSession::kElement)
        return &m_cursorMode;
    return nullptr;
}

int CQuonTracelWndSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // The type decides the list. The cursor mode matches neither cast and needs no filing, since
    // it is already part of this record; kTaken is still the answer, so the base does not keep it
    // either.
    if (auto* chart = dynamic_cast<CQUONTracelChartSession*>(child))
        Append(m_charts, chart);
    else if (auto* channel = dynamic_cast<CQUONTracelChannelInfoSession*>(child))
        Append(m_channels, channel);
    return kTaken;
}

void CQuonTracelWndSession::WriteAttributes(CTXmlWriter& writer)
{
    WriteText(writer, L"Title", m_strTitle);
    WriteFontAttribute(writer, L"TitleFont", m_lfTitleFont);
    // Cut again on writing, because the field may have been set since it was read.
    WriteText(writer, L"TitleFontName", FaceName(m_strTitleFontName));
    WriteColorRefAttribute(writer, L"TitleColor", m_crTitleColor);
    WriteINTAttribute(writer, L"LinesToDraw", m_nLinesToDraw);
    WriteINTAttribute(writer, L"CurveStartIndex", m_nCurveStartIndex);
    WriteINTAttribute(writer, L"SpecLocation", m_nSpecLocation);
    WriteText(writer, L"XLabel", m_strXLabel);
    WriteFontAttribute(writer, L"XLabelFont", m_lfXLabelFont);
    WriteColorRefAttribute(writer, L"XLabelColor", m_crXLabelColor);
    WriteText(writer, L"LabelFontName", FaceName(m_strLabelFontName));
    WriteFloatAttribute(writer, L"XMin", m_fXMin);
    WriteFloatAttribute(writer, L"XMax", m_fXMax);
    WriteBOOLAttribute(writer, L"XLog", m_bXLog);
    WriteBOOLAttribute(writer, L"XAuto", m_bXAuto);
    WriteColorRefAttribute(writer, L"GridColor", m_crGridColor);
    WriteColorRefAttribute(writer, L"AxisColor", m_crAxisColor);
    WriteColorRefAttribute(writer, L"BGColor", m_crBGColor);
    WriteBOOLAttribute(writer, L"ZoomEnabled", m_bZoomEnabled);
    WriteBOOLAttribute(writer, L"SelectLines", m_bSelectLines);
    WriteINTAttribute(writer, L"SelectedCurve", m_nSelectedCurve);
    WriteBOOLAttribute(writer, L"Panning", m_bPanning);
    WriteBOOLAttribute(writer, L"SettingsTabVisible", m_bSettingsTabVisible);
    WriteWindowPlacement(writer);
}

void CQuonTracelWndSession::WriteXml(CTXmlWriter& writer)
{
    // The cursor mode is written even for a window without charts and channels, so there is always
    // a node.
    WriteElement(writer, *this, true);
}

// Channels come first, then charts, then the cursor mode, each list in its own order. Reading
// accepts any mixture: chart A, channel 1, chart B in a file is written back as channel 1, chart
// A, chart B.
void CQuonTracelWndSession::WriteNodes(CTXmlWriter& writer)
{
    for (CQUONTracelChannelInfoSession* channel : m_channels)
        channel->WriteXml(writer);
    for (CQUONTracelChartSession* chart : m_charts)
        chart->WriteXml(writer);
    m_cursorMode.WriteXml(writer);
}

// Takes a reference of its own for the list, as reading does; null is ignored.
void CQuonTracelWndSession::AddChart(CQUONTracelChartSession* chart)
{
    Append(m_charts, chart);
}

void CQuonTracelWndSession::AddChannel(CQUONTracelChannelInfoSession* channel)
{
    Append(m_channels, channel);
}

// Leaves both lists empty, so it can be called again, as the destructor does after an earlier
// call. Pointers taken from the lists stay valid only if their holder has a reference too.
void CQuonTracelWndSession::DeleteAllNodes()
{
    ReleaseAll(m_charts);
    ReleaseAll(m_channels);
}
