/*
 * Saves and restores Tracel windows as a tree of XML elements: a window holds channels, a channel
 * a primary and a secondary axis, an axis page groups, and a page group curves. A window can also
 * carry one link record, whose class this code does not name: the factory given to SetLinkFactory
 * builds it, so that call must come before a window with a link is read. Constant tables drive the
 * attributes in both directions. CreateOrqSessionRecord picks the record class for a window
 * element, including the image, browser and static graph windows.
 */
#include "orvane/frames/OrqTracelSessions.h"

#include <algorithm>
#include <utility>

using namespace orq_session;

namespace {

using STrGroup = COrqTracelPageGroupSession;
const TAttribute<STrGroup> kTrGroup[] = {Text(L"PageName", &STrGroup::m_strPageName), PageId(L"PageID", &STrGroup::m_strPageID)};

using STrAxis = COrqTracelAxisSession;
const TAttribute<STrAxis> kTrAxis[] = {
    Text(L"Label", &STrAxis::m_strLabel), Int(L"SelIndex", &STrAxis::m_nSelIndex), Int(L"ModeType", &STrAxis::m_nModeType),
    Int(L"ModePoint", &STrAxis::m_nModePoint), Int(L"DCMode", &STrAxis::m_nDCMode),
    Bool(L"AverageCurve", &STrAxis::m_bAverageCurve), Int(L"ShowMode", &STrAxis::m_nShowMode),
    Text(L"ShowText", &STrAxis::m_strShowText), Bool(L"AvgChecked", &STrAxis::m_bAvgChecked),
    Int(L"AvgMode", &STrAxis::m_nAvgMode), Text(L"AvgText", &STrAxis::m_strAvgText),
    Float(L"Threshold", &STrAxis::m_fThreshold), Bool(L"AddPlot", &STrAxis::m_bAddPlot)};

using STrChannel = COrqTracelChannelSession;
const TAttribute<STrChannel> kTrChannel[] = {
    Int(L"ChannelID", &STrChannel::m_nChannelID), Float(L"YMin", &STrChannel::m_fYMin), Float(L"YMax", &STrChannel::m_fYMax),
    Bool(L"YLog", &STrChannel::m_bYLog), Bool(L"YAuto", &STrChannel::m_bYAuto), Bool(L"Show", &STrChannel::m_bShow)};

using STrCursor = COrqTracelCursorModeSession;
const TAttribute<STrCursor> kTrCursor[] = {
    Bool(L"Enabled", &STrCursor::m_bEnabled), Int(L"SelectedChart", &STrCursor::m_nSelectedChart),
    Int(L"SelectedAxis", &STrCursor::m_nSelectedAxis), Float(L"XStart", &STrCursor::m_fXStart),
    Float(L"XEnd", &STrCursor::m_fXEnd), Bool(L"VerticalLine1", &STrCursor::m_bVerticalLine1),
    Bool(L"VerticalLine2", &STrCursor::m_bVerticalLine2), Bool(L"Diagonal", &STrCursor::m_bDiagonal),
    Bool(L"Horizontal", &STrCursor::m_bHorizontal)};

using STrTracel = COrqTracelWndSession;
// LabelFontName belongs to m_lfXLabelFont, although its name lacks the X. It is read after
// XLabelFont, so it has the last word on the face name. The attribute names are the stored format:
// after renaming one, the value in existing files would read as missing.
const TAttribute<STrTracel> kTrTracel[] = {
    Text(L"FileName", &STrTracel::m_strFileName), PageId(L"PageID", &STrTracel::m_strPageID),
    Text(L"Title", &STrTracel::m_strTitle), Font(L"TitleFont", &STrTracel::m_lfTitleFont),
    FaceName(L"TitleFontName", &STrTracel::m_lfTitleFont), Color(L"TitleColor", &STrTracel::m_crTitleColor),
    Int(L"LinesToDraw", &STrTracel::m_nLinesToDraw), Int(L"CurveStartIndex", &STrTracel::m_nCurveStartIndex),
    Text(L"XLabel", &STrTracel::m_strXLabel), Font(L"XLabelFont", &STrTracel::m_lfXLabelFont),
    Color(L"XLabelColor", &STrTracel::m_crXLabelColor), FaceName(L"LabelFontName", &STrTracel::m_lfXLabelFont),
    Float(L"XMin", &STrTracel::m_fXMin), Float(L"XMax", &STrTracel::m_fXMax), Bool(L"XLog", &STrTracel::m_bXLog),
    Bool(L"XAuto", &STrTracel::m_bXAuto), Color(L"GridColor", &STrTracel::m_crGridColor),
    Color(L"AxisColor", &STrTracel::m_crAxisColor), Color(L"BGColor", &STrTracel::m_crBGColor),
    Bool(L"ZoomEnabled", &STrTracel::m_bZoomEnabled), Bool(L"SelectLines", &STrTracel::m_bSelectLines),
    Int(L"SelectedCurve", &STrTracel::m_nSelectedCurve), Bool(L"Panning", &STrTracel::m_bPanning),
    Bool(L"SettingsTabVisible", &STrTracel::m_bSettingsTabVisible), Bool(L"CrossGraph", &STrTracel::m_bCrossGraph),
    Placement<STrTracel>()};

using STrXYCross = COrqXYCrossGraphSession;
// These names differ from the FileName2 pair of the static cross graph, and CreateOrqSessionRecord
// relies on that difference to tell the two apart.
const TAttribute<STrXYCross> kTrXYCross[] = {Text(L"SecondFileName", &STrXYCross::m_strSecondFileName),
                                         PageId(L"SecondPageID", &STrXYCross::m_strSecondPageID)};

COrqTracelWndSession::LinkFactory& Factory()
{
    // A function-local static is built on first use, so a factory can be set during static
    // initialisation without reaching an unbuilt object.
    static COrqTracelWndSession::LinkFactory factory;
    return factory;
}

}  // namespace

// ---- COrqTracelPageGroupSession ----

CXmlDataNode* COrqTracelPageGroupSession::CreateNode(const std::wstring& name)
{
    return name == COrqGraphCurveAtributeSession::kElement ? new COrqGraphCurveAtributeSession() : nullptr;
}

int COrqTracelPageGroupSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    return KeepInList(m_lstCurveAttribute, child);
}

void COrqTracelPageGroupSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<STrGroup>(reader, *this, kTrGroup);
}

void COrqTracelPageGroupSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrGroup>(writer, *this, kTrGroup);
}

void COrqTracelPageGroupSession::WriteXml(CTXmlWriter& writer)
{
    // Curves go between the start and end tags; without any, the start tag is closed as empty and
    // no end tag is written.
    WriteWithList(writer, *this, m_lstCurveAttribute);
}

// ---- COrqTracelAxisSession ----

CXmlDataNode* COrqTracelAxisSession::CreateNode(const std::wstring& name)
{
    return name == COrqTracelPageGroupSession::kElement ? new COrqTracelPageGroupSession() : nullptr;
}

int COrqTracelAxisSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    return KeepInList(m_lstPageGroup, child);
}

void COrqTracelAxisSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<STrAxis>(reader, *this, kTrAxis);
}

void COrqTracelAxisSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrAxis>(writer, *this, kTrAxis);
}

void COrqTracelAxisSession::WriteXml(CTXmlWriter& writer)
{
    WriteWithList(writer, *this, m_lstPageGroup);
}

// ---- COrqTracelChannelSession ----

CXmlDataNode* COrqTracelChannelSession::CreateNode(const std::wstring& name)
{
    // Both axes are of one class, so the element name alone decides which member takes the data.
    if (name == COrqTracelAxisSession::kPrimary)
        return &m_priAxis;
    if (name == COrqTracelAxisSession::kSecondary)
        return &m_secAxis;
    return nullptr;
}

int COrqTracelChannelSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode*, CTXmlReader&)
{
    return 2;   // both axes are parts
}

void COrqTracelChannelSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<STrChannel>(reader, *this, kTrChannel);
}

void COrqTracelChannelSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrChannel>(writer, *this, kTrChannel);
}

void COrqTracelChannelSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    // The element is left open without a check, as both axis elements follow in every case, even
    // with default values.
    writer.CloseStartTag(0);
    m_priAxis.WriteXml(writer);
    m_secAxis.WriteXml(writer);
    writer.EndTag();
}

// ---- COrqTracelCursorModeSession ----

void COrqTracelCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<STrCursor>(reader, *this, kTrCursor);
}

void COrqTracelCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrCursor>(writer, *this, kTrCursor);
}

void COrqTracelCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<STrCursor>(writer, kElement, *this, kTrCursor);
}

// ---- COrqTracelWndSession ----

bool COrqTracelWndSession::IsLinkElement(const std::wstring& name)
{
    return std::ranges::find(kLinkElements, name) != std::end(kLinkElements);
}

void COrqTracelWndSession::SetLinkFactory(LinkFactory factory)
{
    Factory() = std::move(factory);
}

CKyvDataNode* COrqTracelWndSession::CreateLink(const std::wstring& name)
{
    // Until a factory is set there is no link record, and CreateNode then returns null for a link
    // element.
    return Factory() ? Factory()(name) : nullptr;
}

COrqTracelWndSession::~COrqTracelWndSession()
{
    SetLink(nullptr);
}

void COrqTracelWndSession::SetLink(CKyvDataNode* link)
{
    // The new reference is taken before the old one is given up. Setting a link that is already
    // held, with a count of 1, thus moves the count to 2 and back to 1; in the reverse order it
    // would reach 0 before being taken again.
    if (link != nullptr)
        link->AddRef();
    // The member is switched before the release, so it no longer points at the former link if that
    // release destroys it.
    CKyvDataNode* former = std::exchange(m_pLink, link);
    if (former != nullptr)
        former->Release(0);
}

CXmlDataNode* COrqTracelWndSession::CreateNode(const std::wstring& name)
{
    if (name == COrqTracelChannelSession::kElement)
        return new COrqTracelChannelSession();
    if (name == COrqTracelCursorModeSession::kElement)
        return &m_cursorMode;
    if (IsLinkElement(name)) {
        // At most one link: a second is left unread.
        if (!m_strLinkElement.empty())
            return nullptr;
        // Recorded before the factory is asked, so even when CreateLink gives null the place is
        // taken and a later link element is refused.
        m_strLinkElement = name;
        return CreateLink(name);
    }
    return nullptr;
}

int COrqTracelWndSession::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader&)
{
    // Links are told by element name, since their class is up to the factory, while channels are
    // told by class in KeepInList. A child that is not a CKyvDataNode leaves the window without a
    // link and gives 0.
    if (IsLinkElement(name)) {
        SetLink(dynamic_cast<CKyvDataNode*>(child));
        return m_pLink != nullptr ? 2 : 0;
    }
    return KeepInList(m_lstChannelInfo, child);
}

void COrqTracelWndSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<STrTracel>(reader, *this, kTrTracel);
}

void COrqTracelWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrTracel>(writer, *this, kTrTracel);
}

void COrqTracelWndSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(GetNodeName());
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    WriteList(writer, m_lstChannelInfo);
    // Unlike in the graph window record, the cursor element is written even when cursors are off;
    // its Enabled attribute carries the state.
    m_cursorMode.WriteXml(writer);
    if (m_pLink != nullptr)
        m_pLink->WriteXml(writer);
    writer.EndTag();
}

// ---- COrqXYCrossGraphSession ----

void COrqXYCrossGraphSession::ReadAttributes(CTXmlReader& reader)
{
    // The base follows under its qualified name: an unqualified call would come back to this
    // override and recurse without end.
    orq_session::ReadAttributes<STrXYCross>(reader, *this, kTrXYCross);
    COrqTracelWndSession::ReadAttributes(reader);
}

void COrqXYCrossGraphSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<STrXYCross>(writer, *this, kTrXYCross);
    COrqTracelWndSession::WriteAttributes(writer);
}

// The reader must still stand on the element's start tag, because one choice depends on an
// attribute. Two record classes answer to the cross graph element: with FileName2 present the
// result is COrqCrossGraphWndSession, with only SecondFileName it is COrqXYCrossGraphSession. The
// other classes are chosen by element name alone, and an unknown name gives null.
CKyvDataNode* CreateOrqSessionRecord(const std::wstring& element, CTXmlReader& reader)
{
    CKyvDataNode* record = nullptr;
    if (element == COrqImgWndSession::kElement)
        record = new COrqImgWndSession();
    else if (element == C3DImgWndSession::kElement)
        record = new C3DImgWndSession();
    else if (element == C3DDualWndSession::kElement)
        record = new C3DDualWndSession();
    else if (element == COrqGraphWndSession::kElement)
        record = new COrqGraphWndSession();
    else if (element == COrqTracelWndSession::kElement)
        record = new COrqTracelWndSession();
    else if (element == COrqBrowserSession::kElement)
        record = new COrqBrowserSession();
    else if (element == COrqCrossGraphWndSession::kElement)
        record = reader.IsAttributePresent(COrqCrossGraphWndSession::kSecondFileAttribute) != 0
                     ? static_cast<CKyvDataNode*>(new COrqCrossGraphWndSession())
                     : static_cast<CKyvDataNode*>(new COrqXYCrossGraphSession());
    // Takes one reference on behalf of the caller, who has to release it when done with the
    // record.
    if (record != nullptr)
        record->AddRef();
    return record;
}
