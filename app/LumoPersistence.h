#pragma once
// The main program's preference nodes, kept in the persistence document and in session files:
// the main window's placement with its status bar, docks and ribbon, the last experiment path,
// and whether the offline program was open.
//
// Threads: the user-interface thread.

#include <string>

#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/XmlDataNode.h"

namespace App {

class CLumoKyvPersistence : public CKyvDataNode {};

// A window's placement; ShowCmd 0 normal, 1 minimised, 2 maximised.
class CLumoKyvWndPersistence : public CLumoKyvPersistence {
public:
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nWidth = 800;
    int m_nHeight = 600;
    int m_nShowCmd = 2;
};

class CMainWndSBPersistence : public CLumoKyvPersistence {
public:
    static constexpr const wchar_t* kElement = L"StatusBar";
    static CMainWndSBPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bVisible = 1;
};

// The docks' layout as text. Written through the writer's escaping, so any text is safe; an old
// document's raw child element is taken as its XML text.
class CMainWndDockManagerPersistence : public CLumoKyvPersistence {
public:
    static constexpr const wchar_t* kElement = L"DockManager";
    static CMainWndDockManagerPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadXml(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strLayout;
};

class CMainWndRibbonControlPersistence : public CLumoKyvPersistence {
public:
    static constexpr const wchar_t* kElement = L"RibbonControl";
    static CMainWndRibbonControlPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nMenuSel = 0;
    BOOL m_bMinimize = 0;
    int m_nToolBarLocation = 0;
};

// "MainWindow": its placement, then "DockManager", "StatusBar", "RibbonControl".
class CMainWindowPrefPersistence : public CLumoKyvWndPersistence {
public:
    static constexpr const wchar_t* kElement = L"MainWindow";
    static CMainWindowPrefPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    CMainWndSBPersistence m_statusBar;
    CMainWndDockManagerPersistence m_dockManager;
    CMainWndRibbonControlPersistence m_ribbon;
};

// "Application": the experiment path (only when the model is not in the same document) and the
// main window.
class CLumoPrefPersistence : public CLumoKyvPersistence {
public:
    static constexpr const wchar_t* kElement = L"Application";
    static CLumoPrefPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    CMainWindowPrefPersistence m_mainWindow;
    std::wstring m_strIHLFile;
    BOOL m_bStoreIHLPath = 1;
};

// "LUMOORQ": the offline program was open when the layout was stored.
class CLumoOrqPersistence : public CLumoKyvPersistence {
public:
    static constexpr const wchar_t* kElement = L"LUMOORQ";
    static CLumoOrqPersistence& GetInstance();
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bShowOrq = 0;
};

// The display library's contrast record under the element name "Contrast".
class CContrastSession : public COrq3DContrastSession {
public:
    static constexpr const wchar_t* kElement = L"Contrast";
    const wchar_t* GetNodeName() const override { return kElement; }
    void WriteXml(CTXmlWriter& writer) override { WriteXmlAs(writer, kElement); }
};

}  // namespace App
