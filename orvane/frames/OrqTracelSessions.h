#pragma once
// The session records of the graph frames of the analysis program: the frame with its charts
// ("ChannelInfo"), their two axes with the page groups, the cursors, and the link to the image
// a derived graph follows. User-interface thread only.

#include <functional>
#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/frames/OrqSessionAttributes.h"
#include "orvane/frames/OrqWndSessions.h"

class COrqTracelPageGroupSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"PageGroup";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strPageName;
    std::wstring m_strPageID;
    orq_session::TRecordList<COrqGraphCurveAtributeSession> m_lstCurveAttribute;
};

class COrqTracelAxisSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kPrimary = L"PriAxis";
    static constexpr const wchar_t* kSecondary = L"SecAxis";

    explicit COrqTracelAxisSession(BOOL primary = TRUE) : m_bPrimary(primary) {}
    const wchar_t* GetNodeName() const override { return m_bPrimary != FALSE ? kPrimary : kSecondary; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bPrimary = TRUE;
    std::wstring m_strLabel;
    int m_nSelIndex = -1;
    int m_nModeType = -1;
    int m_nModePoint = -1;
    int m_nDCMode = 0;
    BOOL m_bAverageCurve = FALSE;
    int m_nShowMode = 0;
    std::wstring m_strShowText;
    BOOL m_bAvgChecked = FALSE;
    int m_nAvgMode = 0;
    std::wstring m_strAvgText;
    float m_fThreshold = 0.0f;
    BOOL m_bAddPlot = FALSE;
    orq_session::TRecordList<COrqTracelPageGroupSession> m_lstPageGroup;
};

class COrqTracelChannelSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"ChannelInfo";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nChannelID = 0;
    float m_fYMin = 0.0f;
    float m_fYMax = 0.0f;
    BOOL m_bYLog = FALSE;
    BOOL m_bYAuto = FALSE;
    BOOL m_bShow = FALSE;
    COrqTracelAxisSession m_priAxis{TRUE};
    COrqTracelAxisSession m_secAxis{FALSE};
};

class COrqTracelCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bEnabled = FALSE;
    int m_nSelectedChart = 0;
    int m_nSelectedAxis = 0;
    float m_fXStart = 0.0f;
    float m_fXEnd = 0.0f;
    BOOL m_bVerticalLine1 = FALSE, m_bVerticalLine2 = FALSE, m_bDiagonal = FALSE, m_bHorizontal = FALSE;
};

class COrqTracelWndSession : public COrqMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"TracelWindow";
    // The elements of the links by which a derived graph follows its image.
    static constexpr const wchar_t* kLinkElements[] = {L"HistogramGraph", L"AverageGraph", L"SectionViewGraph",
                                                       L"SpectralViewGraph"};
    static bool IsLinkElement(const std::wstring& name);

    // Makes the record of a link element, or null to leave it unread. Set by the derived graphs.
    using LinkFactory = std::function<CKyvDataNode*(const std::wstring& name)>;
    static void SetLinkFactory(LinkFactory factory);
    static CKyvDataNode* CreateLink(const std::wstring& name);

    COrqTracelWndSession() = default;
    ~COrqTracelWndSession() override;
    COrqTracelWndSession(const COrqTracelWndSession&) = delete;
    COrqTracelWndSession& operator=(const COrqTracelWndSession&) = delete;

    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // The record takes one reference of the link (or none for null); a former link is released.
    void SetLink(CKyvDataNode* link);
    CKyvDataNode* GetLink() const { return m_pLink; }
    // The element name of a link met while reading, also when no factory read it.
    const std::wstring& GetLinkElementName() const { return m_strLinkElement; }

    std::wstring m_strFileName;
    std::wstring m_strPageID;
    std::wstring m_strTitle;
    LOGFONTW m_lfTitleFont{};
    COLORREF m_crTitleColor = 0;
    int m_nLinesToDraw = 0;
    int m_nCurveStartIndex = 0;
    std::wstring m_strXLabel;
    LOGFONTW m_lfXLabelFont{};
    COLORREF m_crXLabelColor = 0;
    float m_fXMin = 0.0f;
    float m_fXMax = 0.0f;
    BOOL m_bXLog = FALSE;
    BOOL m_bXAuto = FALSE;
    COLORREF m_crGridColor = 0;
    COLORREF m_crAxisColor = 0;
    COLORREF m_crBGColor = 0;
    BOOL m_bZoomEnabled = FALSE;
    BOOL m_bSelectLines = FALSE;
    int m_nSelectedCurve = 0;
    BOOL m_bPanning = FALSE;
    BOOL m_bSettingsTabVisible = FALSE;
    BOOL m_bCrossGraph = FALSE;
    orq_session::TRecordList<COrqTracelChannelSession> m_lstChannelInfo;
    COrqTracelCursorModeSession m_cursorMode;

private:
    CKyvDataNode* m_pLink = nullptr;   // one reference
    std::wstring m_strLinkElement;
};

// A graph frame's cross graph: its second page, then everything of a graph frame.
class COrqXYCrossGraphSession : public COrqTracelWndSession {
public:
    static constexpr const wchar_t* kElement = L"CrossGraphWindow";
    static constexpr const wchar_t* kSecondFileAttribute = L"SecondFileName";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    std::wstring m_strSecondFileName;
    std::wstring m_strSecondPageID;
};

// The record of a window or browser element of a session file, new with one reference for the
// caller; the two "CrossGraphWindow" kinds are told apart by the reader's attributes. Null for
// other elements.
CKyvDataNode* CreateOrqSessionRecord(const std::wstring& element, CTXmlReader& reader);
