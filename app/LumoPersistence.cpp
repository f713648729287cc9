/*
 * Maps the program's window state and experiment path to XML elements and back. Two function-local
 * statics own all the state: the Application node holds the main window, which holds the status
 * bar, docks and ribbon as members, while the LUMOORQ node stands alone. On a read, a parent hands
 * out the member that matches a child element's name and keeps ownership of it. On a write, a
 * parent emits its own attributes first and then calls its members in a fixed order. The nested
 * nodes' GetInstance methods lead to those same members, so callers and the document work on one
 * copy.
 */
#include "app/LumoPersistence.h"

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Text.h"

namespace App {

// The last argument of each call is the value for a missing attribute, so a read overwrites all
// five fields instead of keeping what they held before.
void CLumoKyvWndPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_nLeft = ReadINTAttribute(reader, L"Left", 0);
    m_nTop = ReadINTAttribute(reader, L"Top", 0);
    m_nWidth = ReadINTAttribute(reader, L"Width", 0);
    m_nHeight = ReadINTAttribute(reader, L"Height", 0);
    m_nShowCmd = ReadINTAttribute(reader, L"ShowCmd", 3);
}

void CLumoKyvWndPersistence::WriteAttributes(CTXmlWriter& writer)
{
    WriteINTAttribute(writer, L"Left", m_nLeft);
    WriteINTAttribute(writer, L"Top", m_nTop);
    WriteINTAttribute(writer, L"Width", m_nWidth);
    WriteINTAttribute(writer, L"Height", m_nHeight);
    WriteINTAttribute(writer, L"ShowCmd", m_nShowCmd);
}

// Goes through the main window node to the Application singleton, so the first call builds that
// whole tree.
CMainWndSBPersistence& CMainWndSBPersistence::GetInstance()
{
    return CMainWindowPrefPersistence::GetInstance().m_statusBar;
}

void CMainWndSBPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_bVisible = ReadBOOLAttribute(reader, L"Visible", FALSE);
}

void CMainWndSBPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteBOOLAttribute(writer, L"Visible", m_bVisible);
    writer.CloseStartTag(1);
}

CMainWndDockManagerPersistence& CMainWndDockManagerPersistence::GetInstance()
{
    return CMainWindowPrefPersistence::GetInstance().m_dockManager;
}

// Walks the children with the reader's own cursor, so the starting element is remembered and put
// back on both ways out. An element without children leaves the layout empty.
void CMainWndDockManagerPersistence::ReadXml(CTXmlReader& reader)
{
    m_strLayout.clear();
    void* const element = reader.GetCurrentNode();
    if (element == nullptr || !reader.SetFirstChild()) {
        reader.SetCurrentNode(element);
        return;
    }
    // An old document kept the layout as a raw element; today's keeps it as text.
    bool bElement = false;
    // The first child element wins, and text before it is stepped over. If the element holds only
    // the text "abc", the loop finds no element and GetText below supplies "abc".
    do {
        if (reader.GetDomNodeType() == CTXmlReader::kElement) {
            reader.GetXml(m_strLayout);
            bElement = true;
            break;
        }
    } while (reader.Next());
    // Must come before GetText, which reads at the cursor: the loop leaves it on a child.
    reader.SetCurrentNode(element);
    if (!bElement)
        reader.GetText(m_strLayout);
}

void CMainWndDockManagerPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    if (m_strLayout.empty()) {
        // 1 ends the element here, so no EndTag follows; the 0 below keeps it open for the text
        // and needs the EndTag.
        writer.CloseStartTag(1);
        return;
    }
    writer.CloseStartTag(0);
    writer.Text(m_strLayout.c_str(), static_cast<int>(m_strLayout.size()));
    writer.EndTag();
}

CMainWndRibbonControlPersistence& CMainWndRibbonControlPersistence::GetInstance()
{
    return CMainWindowPrefPersistence::GetInstance().m_ribbon;
}

void CMainWndRibbonControlPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_nMenuSel = ReadINTAttribute(reader, L"MenuSel", 0);
    m_bMinimize = ReadBOOLAttribute(reader, L"Minimize", FALSE);
    m_nToolBarLocation = ReadINTAttribute(reader, L"ToolBarLocation", 0);
}

void CMainWndRibbonControlPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteINTAttribute(writer, L"MenuSel", m_nMenuSel);
    WriteBOOLAttribute(writer, L"Minimize", m_bMinimize);
    WriteINTAttribute(writer, L"ToolBarLocation", m_nToolBarLocation);
    writer.CloseStartTag(1);
}

CMainWindowPrefPersistence& CMainWindowPrefPersistence::GetInstance()
{
    return CLumoPrefPersistence::GetInstance().m_mainWindow;
}

// Returns the address of a member, not a new node, so a read fills the very objects that
// GetInstance hands out. ASCII case is ignored: "statusbar" finds the status bar. Another name
// gives null.
CXmlDataNode* CMainWindowPrefPersistence::CreateNode(const std::wstring& name)
{
    if (platform::EqualsNoCaseAscii(name, CMainWndSBPersistence::kElement))
        return &m_statusBar;
    if (platform::EqualsNoCaseAscii(name, CMainWndDockManagerPersistence::kElement))
        return &m_dockManager;
    if (platform::EqualsNoCaseAscii(name, CMainWndRibbonControlPersistence::kElement))
        return &m_ribbon;
    return nullptr;
}

int CMainWindowPrefPersistence::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // The members stay this node's own.
    if (child == &m_statusBar || child == &m_dockManager || child == &m_ribbon)
        return -1;
    return 0;
}

void CMainWindowPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    m_dockManager.WriteXml(writer);
    m_statusBar.WriteXml(writer);
    m_ribbon.WriteXml(writer);
    writer.EndTag();
}

CLumoPrefPersistence& CLumoPrefPersistence::GetInstance()
{
    static CLumoPrefPersistence instance;
    return instance;
}

CXmlDataNode* CLumoPrefPersistence::CreateNode(const std::wstring& name)
{
    return platform::EqualsNoCaseAscii(name, CMainWindowPrefPersistence::kElement) ? &m_mainWindow : nullptr;
}

int CLumoPrefPersistence::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    return child == &m_mainWindow ? -1 : 0;
}

void CLumoPrefPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_strIHLFile = reader.GetAttribute(L"IHLFile", L"");
}

void CLumoPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    // The attribute is written even when the flag is off, then with an empty value; m_strIHLFile
    // itself keeps its path.
    writer.Attribute(L"IHLFile", m_bStoreIHLPath ? m_strIHLFile.c_str() : L"");
    writer.CloseStartTag(0);
    m_mainWindow.WriteXml(writer);
    writer.EndTag();
}

CLumoOrqPersistence& CLumoOrqPersistence::GetInstance()
{
    static CLumoOrqPersistence instance;
    return instance;
}

void CLumoOrqPersistence::ReadAttributes(CTXmlReader& reader)
{
    m_bShowOrq = ReadBOOLAttribute(reader, L"ShowOrq", FALSE);
}

void CLumoOrqPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteBOOLAttribute(writer, L"ShowOrq", m_bShowOrq);
    writer.CloseStartTag(1);
}

}  // namespace App
