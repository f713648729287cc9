/*
 * Reads and writes the window preferences as nested XML elements. On reading, a parent's
 * CreateNode picks the member record for an element name, ReadAttributes fills a record from its
 * start tag, and OnReadXmlFinish answers -1 for such a member so that it stays with its owner. On
 * writing, a WriteXml emits its own element and calls WriteXml of its sub-records in a fixed
 * order. That order counts for the spectrum graphs, which share one element name and are told
 * apart by position alone.
 */
#include "orvane/frames/FramePrefPersistence.h"

#include "orvane/controls/StatusBarPaneTables.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "ovik/TXmlWriter.h"
#include "platform/Text.h"

namespace {
namespace frame_pref {

constexpr const wchar_t* kVisible = L"Visible";
constexpr const wchar_t* kDefViewSize = L"DefViewSize";
constexpr const wchar_t* kSpecType = L"SpecType";
// The fallback for both reads of "DefViewSize". It equals the initial value of the members in the
// header, so the two have to change together.
constexpr int kDefaultViewSize = 256;

bool Is(const std::wstring& name, const wchar_t* element)
{
    return platform::EqualsNoCaseAscii(name, element);
}

}  // namespace frame_pref
}  // namespace

// ---- status-bar records ----

CSBPrefPersistence::CSBPrefPersistence(std::span<const CCustomStatusBar::SPaneItem> panes)
{
    // The panes are set at construction, so a record for which no XML is read still has the
    // arrangement of its window kind.
    m_CustomSB.SetDefaultPanes(panes);
}

CXmlDataNode* CSBPrefPersistence::CreateNode(const std::wstring& name)
{
    // The end of the lookup chain: derived records try their own element names first and fall
    // through to here, and a name nobody knows gives null.
    return IsCustomSBElement(name) ? &m_CustomSB : nullptr;
}

int CSBPrefPersistence::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // The test is on the address, not the name, so it holds for exactly the object CreateNode
    // handed out.
    if (child == &m_CustomSB)
        return -1;
    return CKyvPersistence::OnReadXmlFinish(name, child, reader);
}

// ---- the offline frame ----

COrqImageWndPrefPersistence::COrqImageWndPrefPersistence() : CSBPrefPersistence(g_csImageSBPaneItem)
{
}

void COrqImageWndPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_nDefViewSize = ReadINTAttribute(reader, frame_pref::kDefViewSize, frame_pref::kDefaultViewSize);
}

void COrqImageWndPrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteINTAttribute(writer, frame_pref::kDefViewSize, m_nDefViewSize);
}

void COrqImageWndPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(NODE_NAME);
    WriteAttributes(writer);
    // With 0 the element stays open for the status bar and needs the EndTag below; records without
    // content pass 1 and write no EndTag.
    writer.CloseStartTag(0);
    m_CustomSB.WriteXml(writer);
    writer.EndTag();
}

COrqGraphWndPrefPersistence::COrqGraphWndPrefPersistence() : CSBPrefPersistence(g_csGraphSBPaneItem)
{
}

void COrqGraphWndPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    // There are no attributes to put between start and close, so one Tag call stands in for
    // StartTag and CloseStartTag.
    writer.Tag(NODE_NAME);
    m_CustomSB.WriteXml(writer);
    writer.EndTag();
}

COrqFramePrefPersistence::COrqFramePrefPersistence() : CSBPrefPersistence(g_csOrqFrameSBPaneItem)
{
}

COrqFramePrefPersistence* COrqFramePrefPersistence::GetInstance()
{
    // The record is part of the preferences singleton, so callers must not delete it.
    return &CAppPrefPersistence::GetInstance().GetOrqFramePref();
}

CXmlDataNode* COrqFramePrefPersistence::CreateNode(const std::wstring& name)
{
    if (frame_pref::Is(name, COrqImageWndPrefPersistence::NODE_NAME))
        return &m_ImageWndPref;
    return CSBPrefPersistence::CreateNode(name);
}

int COrqFramePrefPersistence::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // Only the image-window record is settled here; the status bar is recognised one level up, in
    // the base class.
    if (child == &m_ImageWndPref)
        return -1;
    return CSBPrefPersistence::OnReadXmlFinish(name, child, reader);
}

void COrqFramePrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.Tag(NODE_NAME);
    m_ImageWndPref.WriteXml(writer);
    m_CustomSB.WriteXml(writer);
    writer.EndTag();
}

// ---- the real-time frame ----

void CQuonImageWndPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_nDefViewSize = ReadINTAttribute(reader, frame_pref::kDefViewSize, frame_pref::kDefaultViewSize);
}

void CQuonImageWndPrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteINTAttribute(writer, frame_pref::kDefViewSize, m_nDefViewSize);
}

void CQuonImageWndPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(NODE_NAME);
    WriteAttributes(writer);
    writer.CloseStartTag(1);
}

void CQuonGraphWndPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    // The fallback is FALSE and not the current value: a window that was visible before the read
    // becomes hidden when the attribute is absent.
    m_bVisible = ReadBOOLAttribute(reader, frame_pref::kVisible, FALSE);
}

void CQuonGraphWndPrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteBOOLAttribute(writer, frame_pref::kVisible, m_bVisible);
}

void CQuonGraphWndPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    // The name comes from the derived class, so this one body serves the graph windows, which
    // otherwise differ in their pane table and, for the spectrum graph, in one more attribute.
    writer.StartTag(GetNodeName());
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    m_CustomSB.WriteXml(writer);
    writer.EndTag();
}

CQuonSpecGraphWndPrefPersistence::CQuonSpecGraphWndPrefPersistence()
    : CQuonGraphWndPrefPersistence(g_csSpecGraphWndSBPaneItem)
{
}

const wchar_t* CQuonSpecGraphWndPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::SPEC_GRAPH_WINDOW_NODE;
}

void CQuonSpecGraphWndPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    // Falls back to the value already held, unlike "Visible", so an element without "SpecType"
    // leaves the type as it was.
    m_nSpecType = ReadINTAttribute(reader, frame_pref::kSpecType, m_nSpecType);
    CQuonGraphWndPrefPersistence::ReadAttributes(reader);
}

void CQuonSpecGraphWndPrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteINTAttribute(writer, frame_pref::kSpecType, m_nSpecType);
    CQuonGraphWndPrefPersistence::WriteAttributes(writer);
}

CQuonNoisePowerGraphWndPrefPersistence::CQuonNoisePowerGraphWndPrefPersistence()
    : CQuonGraphWndPrefPersistence(g_csNoisePowerGraphWndSBPaneItem)
{
}

const wchar_t* CQuonNoisePowerGraphWndPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::NOISE_POWER_GRAPH_WINDOW_NODE;
}

CQuonImageLineGraphWndPrefPersistence::CQuonImageLineGraphWndPrefPersistence()
    : CQuonGraphWndPrefPersistence(g_csImageLineGraphWndSBPaneItem)
{
}

const wchar_t* CQuonImageLineGraphWndPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::IMAGE_LINE_GRAPH_WINDOW_NODE;
}

CQuonEChemGraphWndPrefPersistence::CQuonEChemGraphWndPrefPersistence()
    : CQuonGraphWndPrefPersistence(g_csEChemGraphWndSBPaneItem)
{
}

const wchar_t* CQuonEChemGraphWndPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::ECHEM_GRAPH_WINDOW_NODE;
}

CQuonOscGraphWndPrefPersistence::CQuonOscGraphWndPrefPersistence()
    : CQuonGraphWndPrefPersistence(g_csOscGraphWndSBPaneItem)
{
}

const wchar_t* CQuonOscGraphWndPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::OSC_GRAPH_WINDOW_NODE;
}

void CQuonStatusPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_bVisible = ReadBOOLAttribute(reader, frame_pref::kVisible, FALSE);
}

void CQuonStatusPrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteBOOLAttribute(writer, frame_pref::kVisible, m_bVisible);
}

void CQuonStatusPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    // As with the graph windows, the derived class supplies the element name; the visibility is
    // the whole content, hence the 1 that ends the element at its start tag.
    writer.StartTag(GetNodeName());
    WriteAttributes(writer);
    writer.CloseStartTag(1);
}

const wchar_t* CQuonVintorStatusPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::VINTOR_STATUS_NODE;
}

const wchar_t* CQuonAFMStatusPrefPersistence::GetNodeName() const
{
    return CQuonFramePrefPersistence::AFM_STATUS_NODE;
}

CQuonFramePrefPersistence::CQuonFramePrefPersistence() : CSBPrefPersistence(g_csQuonFrameSBPaneItem)
{
}

void CQuonFramePrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    // Attributes come first in every read: the spectrum graphs are counted from here.
    m_nSpecGraphsRead = 0;
    m_bVisible = ReadBOOLAttribute(reader, frame_pref::kVisible, FALSE);
    ReadWindowPlacement(reader, m_sPlacement);
}

void CQuonFramePrefPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteBOOLAttribute(writer, frame_pref::kVisible, m_bVisible);
    WriteWindowPlacement(writer, m_sPlacement);
}

CXmlDataNode* CQuonFramePrefPersistence::CreateNode(const std::wstring& name)
{
    using frame_pref::Is;
    if (Is(name, SPEC_GRAPH_WINDOW_NODE)) {
        // The counter also moves on for elements that are skipped. The first four elements get n =
        // 0 to 3 and the array records, the fifth gets n = 4 and m_ImageOutWndPref, a sixth gets n
        // = 5 and null. IMAGE_OUT_WINDOW_NODE has the same text, so it has no test of its own
        // below.
        const int n = m_nSpecGraphsRead++;
        if (n < kSpecGraphCount)
            return &m_SpecGraphWndPref[n];
        return n == kSpecGraphCount ? &m_ImageOutWndPref : nullptr;
    }
    if (Is(name, IMAGE_WINDOW_NODE))
        return &m_ImageWndPref;
    if (Is(name, NOISE_POWER_GRAPH_WINDOW_NODE))
        return &m_NoisePowerGraphWndPref;
    if (Is(name, IMAGE_LINE_GRAPH_WINDOW_NODE))
        return &m_ImageLineGraphWndPref;
    if (Is(name, ECHEM_GRAPH_WINDOW_NODE))
        return &m_EChemGraphWndPref;
    if (Is(name, OSC_GRAPH_WINDOW_NODE))
        return &m_OscGraphWndPref;
    if (Is(name, VINTOR_STATUS_NODE))
        return &m_VintorStatusPref;
    if (Is(name, AFM_STATUS_NODE))
        return &m_AFMStatusPref;
    // The status bar and unknown names are left to the base class.
    return CSBPrefPersistence::CreateNode(name);
}

int CQuonFramePrefPersistence::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // Every record handed out is a member.
    if (child != nullptr && child->GetParent() == this)
        return -1;
    // Reached for a null child and for one whose parent is not this frame.
    return CSBPrefPersistence::OnReadXmlFinish(name, child, reader);
}

void CQuonFramePrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(NODE_NAME);
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    m_CustomSB.WriteXml(writer);
    m_ImageWndPref.WriteXml(writer);
    // The array goes out first and the fifth record directly after it, because CreateNode gives
    // them back by position. Another order would hand one graph's settings to another at the next
    // read, while the records with a name of their own could move freely.
    for (CQuonSpecGraphWndPrefPersistence& graph : m_SpecGraphWndPref)
        graph.WriteXml(writer);
    m_ImageOutWndPref.WriteXml(writer);
    m_NoisePowerGraphWndPref.WriteXml(writer);
    m_ImageLineGraphWndPref.WriteXml(writer);
    m_EChemGraphWndPref.WriteXml(writer);
    m_OscGraphWndPref.WriteXml(writer);
    m_VintorStatusPref.WriteXml(writer);
    m_AFMStatusPref.WriteXml(writer);
    writer.EndTag();
}
