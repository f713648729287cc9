/*
 * Turns window, browser and frame records into XML elements and back through tables that pair
 * attribute names with members, the same table serving both directions. On reading, CreateNode
 * answers an element name with a new colour record, the address of a member, or null for a name it
 * does not take; OnReadXmlFinish then settles what becomes of the finished child. On writing,
 * records with children put out their attributes first and the children after them in a fixed
 * order. The image window's cursor child is chosen by its CursorMode attribute, so the attributes
 * have to be read before the children.
 */
#include "orvane/frames/OrqWndSessions.h"

#include <cwctype>

using namespace orq_session;

namespace {

using SWndImg = COrqImgWndSession;
const TAttribute<SWndImg> kWndImage[] = {
    Text(L"FileName", &SWndImg::m_strFileName), PageId(L"PageID", &SWndImg::m_strPageID),
    Text(L"WindowGuid", &SWndImg::m_strWindowGuid), Placement<SWndImg>(), Int(L"CursorMode", &SWndImg::m_nCursorMode),
    Bool(L"ImageManipulationVisible", &SWndImg::m_bImageManipulationVisible),
    Bool(L"PlotSettingsDlg", &SWndImg::m_bPlotSettingsDlg), Bool(L"CursorModeActive", &SWndImg::m_bCursorModeActive),
    Bool(L"StatusBar", &SWndImg::m_bStatusBar), Bool(L"ScaleBar", &SWndImg::m_bScaleBar),
    Bool(L"ColorScale", &SWndImg::m_bColorScale), Int(L"CLUTSelection", &SWndImg::m_nCLUTSelection)};

using SWnd3DSet = COrq3DSettingsSession;
const TAttribute<SWnd3DSet> kWnd3DSettings[] = {
    Placement<SWnd3DSet>(), Int(L"PlotSize", &SWnd3DSet::m_nPlotSize), Float(L"PlotTheta", &SWnd3DSet::m_fPlotTheta),
    Float(L"PlotPhi", &SWnd3DSet::m_fPlotPhi), Float(L"PlotZScale", &SWnd3DSet::m_fPlotZScale),
    Int(L"PlotFill", &SWnd3DSet::m_nPlotFill), Int(L"PlotSkip", &SWnd3DSet::m_nPlotSkip)};

using SWnd3D = C3DImgWndSession;
const TAttribute<SWnd3D> kWnd3D[] = {
    Text(L"FileName", &SWnd3D::m_strFileName), PageId(L"PageID", &SWnd3D::m_strPageID), Placement<SWnd3D>(),
    Bool(L"ImageManipulationVisible", &SWnd3D::m_bImageManipulationVisible), Int(L"CLUTSelection", &SWnd3D::m_nCLUTSelection),
    Bool(L"InteractiveThreeD", &SWnd3D::m_bInteractiveThreeD), Bool(L"InteractiveLight", &SWnd3D::m_bInteractiveLight),
    Bool(L"LightShade", &SWnd3D::m_bLightShade), Float(L"StartHue", &SWnd3D::m_fStartHue),
    Float(L"StartSaturation", &SWnd3D::m_fStartSaturation), Float(L"StartValue", &SWnd3D::m_fStartValue),
    Float(L"EndHue", &SWnd3D::m_fEndHue), Float(L"EndSaturation", &SWnd3D::m_fEndSaturation),
    Float(L"EndValue", &SWnd3D::m_fEndValue), Int(L"ColorDirection", &SWnd3D::m_nColorDirection),
    Int(L"NoOfColors", &SWnd3D::m_nNoOfColors), DoubleAsFloat(L"LUTX", &SWnd3D::m_dLUTX), DoubleAsFloat(L"LUTY", &SWnd3D::m_dLUTY),
    DoubleAsFloat(L"LUTWidth", &SWnd3D::m_dLUTWidth), DoubleAsFloat(L"LUTHeight", &SWnd3D::m_dLUTHeight)};

using SWndDual = C3DDualWndSession;
// Holds only what the dual window adds; the attributes shared with the 3-D window come from kWnd3D
// through the base class calls.
const TAttribute<SWndDual> kWndDual[] = {Text(L"SecondFileName", &SWndDual::m_strSecondFileName),
                                   PageId(L"SecondPageID", &SWndDual::m_strSecondPageID)};

using SWndBrowser = COrqBrowserSession;
const TAttribute<SWndBrowser> kWndBrowser[] = {
    Bool(L"Visible", &SWndBrowser::m_bVisible), Int(L"TreeCtrlWidth", &SWndBrowser::m_nTreeCtrlWidth),
    Text(L"Directory", &SWndBrowser::m_strDirectory), Text(L"BrowserPath", &SWndBrowser::m_strBrowserPath),
    Bool(L"ThumbNailColor", &SWndBrowser::m_bThumbNailColor), Int(L"ThumbNailMode", &SWndBrowser::m_nThumbNailMode),
    Int(L"ThumbNailSize", &SWndBrowser::m_nThumbNailSize), Placement<SWndBrowser>()};

using SWndFrame = COrqFrameSession;
const TAttribute<SWndFrame> kWndFrame[] = {Bool(L"ShowBrowser", &SWndFrame::m_bShowBrowser), Placement<SWndFrame>()};

// Compares one character at a time with towlower, so letters outside ASCII follow the C locale.
// The loop stops at the end of the shorter text, and the last test then refuses a mere prefix:
// "browser" matches "Browser", but "Brow" stops at i = 4 where b still has 's', giving false.
bool EqualNoCase(const std::wstring& a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return i == a.size() && b[i] == 0;
}

}  // namespace

// ---- COrqImgWndSession ----

CXmlDataNode* COrqImgWndSession::CreateNode(const std::wstring& name)
{
    // Colour entries can repeat, so each gets a record of its own on the heap; the branches below
    // hand out members, which live and die with this record.
    if (name == CImageColorInfoSession::kElement)
        return new CImageColorInfoSession();
    if (name == CImage2DSettingsSession::kElement)
        return &m_plotSettings;
    if (name == CCustomSBPersist::kElement)
        return &m_customSB;
    // Only the record of the current mode is offered. With CursorMode 2 the line record's element
    // is accepted and the other cursor elements get null, as they all do while m_nCursorMode is
    // still 0.
    CKyvDataNode* cursor = GetCursorModeRecord();
    return cursor != nullptr && name == cursor->GetNodeName() ? cursor : nullptr;
}

int COrqImgWndSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // Parts stay members; only the colour entries are listed.
    return KeepInList(m_lstColorInfo, child);
}

// Reading and writing both choose the cursor child here, so a mode added to this switch works in
// both directions at once. The result points into this record and must not outlive it. Values
// without a case, such as 0 and 5, have no cursor child.
CKyvDataNode* COrqImgWndSession::GetCursorModeRecord()
{
    switch (m_nCursorMode) {
    case kCursorPoint: return &m_pointCursorMode;
    case kCursorLine: return &m_lineCursorMode;
    case kCursorSectionView: return &m_sectionViewCursorMode;
    case kCursorAngleLattice: return &m_angleLatticeCursorMode;
    case kCursorSpectraView: return &m_spectraViewCursorMode;
    default: return nullptr;
    }
}

void COrqImgWndSession::ReadAttributes(CTXmlReader& reader)
{
    // The namespace has to be spelled out, because inside the class the member ReadAttributes
    // hides the function template of the same name.
    orq_session::ReadAttributes<SWndImg>(reader, *this, kWndImage);
}

void COrqImgWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWndImg>(writer, *this, kWndImage);
}

void COrqImgWndSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    // Attributes belong inside the start tag, so they are written before it is closed and the
    // children only afterwards.
    writer.CloseStartTag(0);
    WriteList(writer, m_lstColorInfo);
    // The settings of the four other cursor modes are not written, so they do not survive a save
    // and reload.
    if (CKyvDataNode* cursor = GetCursorModeRecord())
        cursor->WriteXml(writer);
    m_plotSettings.WriteXml(writer);
    m_customSB.WriteXml(writer);
    writer.EndTag();
}

// ---- COrq3DSettingsSession ----

void COrq3DSettingsSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SWnd3DSet>(reader, *this, kWnd3DSettings);
}

void COrq3DSettingsSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWnd3DSet>(writer, *this, kWnd3DSettings);
}

void COrq3DSettingsSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<SWnd3DSet>(writer, kElement, *this, kWnd3DSettings);
}

// ---- C3DImgWndSession ----

CXmlDataNode* C3DImgWndSession::CreateNode(const std::wstring& name)
{
    if (name == CImageColorInfoSession::kElement)
        return new CImageColorInfoSession();
    // Both contrast records have the same type, so the element name alone tells which member is to
    // be filled.
    if (name == kContrast)
        return &m_contrast;
    if (name == kOriginalContrast)
        return &m_originalContrast;
    if (name == COrq3DSettingsSession::kElement)
        return &m_3DSettings;
    return nullptr;
}

int C3DImgWndSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    return KeepInList(m_lstColorInfo, child);
}

void C3DImgWndSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SWnd3D>(reader, *this, kWnd3D);
}

void C3DImgWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWnd3D>(writer, *this, kWnd3D);
}

void C3DImgWndSession::WriteXml(CTXmlWriter& writer)
{
    // Takes the name from the virtual GetNodeName, not from kElement, because the dual window
    // inherits this method and has to appear under its own element name. The WriteAttributes call
    // is virtual for the same purpose and brings in the second file's attributes.
    writer.StartTag(GetNodeName());
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    WriteList(writer, m_lstColorInfo);
    // WriteXmlAs passes the element name in, which keeps the two contrast children apart; the
    // names must stay those CreateNode compares with.
    m_contrast.WriteXmlAs(writer, kContrast);
    m_originalContrast.WriteXmlAs(writer, kOriginalContrast);
    m_3DSettings.WriteXml(writer);
    writer.EndTag();
}

// ---- C3DDualWndSession ----

void C3DDualWndSession::ReadAttributes(CTXmlReader& reader)
{
    // Both calls read from the same element: first the second file and page, then everything the
    // 3-D window has. Without the base call the inherited members would keep their defaults.
    orq_session::ReadAttributes<SWndDual>(reader, *this, kWndDual);
    C3DImgWndSession::ReadAttributes(reader);
}

void C3DDualWndSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWndDual>(writer, *this, kWndDual);
    C3DImgWndSession::WriteAttributes(writer);
}

// ---- COrqBrowserSession ----

void COrqBrowserSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SWndBrowser>(reader, *this, kWndBrowser);
}

void COrqBrowserSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWndBrowser>(writer, *this, kWndBrowser);
}

void COrqBrowserSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<SWndBrowser>(writer, kElement, *this, kWndBrowser);
}

// ---- COrqFrameSession ----

CXmlDataNode* COrqFrameSession::CreateNode(const std::wstring& name)
{
    // Accepts the element name in any letter case, unlike the exact comparisons of the window
    // records above; writing uses the spelling of kElement.
    return EqualNoCase(name, COrqBrowserSession::kElement) ? &m_browser : nullptr;
}

int COrqFrameSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode*, CTXmlReader&)
{
    return 2;   // the browser record is a part
}

void COrqFrameSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<SWndFrame>(reader, *this, kWndFrame);
}

void COrqFrameSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<SWndFrame>(writer, *this, kWndFrame);
}

void COrqFrameSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    // The browser child is written even when m_bShowBrowser is FALSE, so its width, paths and
    // placement are kept while it is hidden.
    m_browser.WriteXml(writer);
    writer.EndTag();
}
