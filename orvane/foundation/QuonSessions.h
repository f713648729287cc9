#pragma once
// The records in which the real-time chart frames and the real-time image display keep their
// look: in session files, and named "Persistence" inside the channel-display configuration.
// Each reads its attributes by name, creates its child records by element name and writes itself
// in a fixed order. Channel ids read here are plain numbers: the channel displays map them to
// their channels and never use them as addresses. User-interface thread only.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/XmlDataNode.h"
#include "platform/WinTypes.h"

// The base of the real-time window records.
class CQuonSession : public CKyvSession {};

// A window record: its attributes are the window placement, and its element name can be
// replaced before it is written (the channel displays write "Persistence").
class CQuonWndSession : public CQuonSession, public CWndSession {
public:
    explicit CQuonWndSession(std::wstring element) : m_strElement(std::move(element)) {}

    const wchar_t* GetNodeName() const override { return m_strElement.c_str(); }
    void SetNodeName(std::wstring element) { m_strElement = std::move(element); }

private:
    std::wstring m_strElement;
};

// The base of the MDI child records.
class CQuonMDIChildSession : public CQuonWndSession {
public:
    using CQuonWndSession::CQuonWndSession;
};

// "ImageWindow": the real-time image display. The plot settings are a fixed part, written first;
// the colour-information records read are kept as extra children and written after them.
class CQuonImageWndSession : public CQuonMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"ImageWindow";

    CQuonImageWndSession() : CQuonMDIChildSession(kElement) {}

    void ReadAttributes(CTXmlReader& reader) override;
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteNodes(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nMulti = -1;
    int m_nDCMode = 0;
    int m_nSmoothMode = 0;
    int m_nDirection = 0;
    int m_nToolBar = 0;
    int m_nStatusBar = 0;
    int m_nScaleBar = 0;
    int m_nGrayOrColor = 0;
    int m_nAutoScale = 0;
    int m_nClutSelection = 0;
    BOOL m_bImageManipVisible = FALSE;
    CImage2DSettingsSession m_plotSettings;
};

// "CurveAttribute": the look of one curve.
class CQuonCurveAttributeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CurveAttribute";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    BOOL m_bShow = FALSE;
    COLORREF m_crColor = 0;
    int m_nStyle = 0;
    float m_fWeight = 0.0f;
};

// "PriAxis" (kind 1) or "SecAxis" (kind 2): one Y axis of a chart, with the look of each curve
// of its first curve group and, last, of the group's average curve.
class CQUONTracelAxisSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kPrimary = L"PriAxis";
    static constexpr const wchar_t* kSecondary = L"SecAxis";

    explicit CQUONTracelAxisSession(int kind = 1) : m_nKind(kind) {}
    // Releases the curve records.
    ~CQUONTracelAxisSession() override;
    CQUONTracelAxisSession(const CQUONTracelAxisSession&) = delete;
    CQUONTracelAxisSession& operator=(const CQUONTracelAxisSession&) = delete;

    const wchar_t* GetNodeName() const override { return m_nKind == 2 ? kSecondary : kPrimary; }
    void ReadAttributes(CTXmlReader& reader) override;
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteNodes(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    // Takes a reference on the record.
    void AddCurveAttribute(CQuonCurveAttributeSession* curve);
    const std::vector<CQuonCurveAttributeSession*>& GetCurveAttributes() const { return m_curves; }
    void DeleteAllNodes();

    int m_nKind;   // 1 primary, 2 secondary
    std::wstring m_strLabel;
    int m_nChannelID = -1;
    int m_nMulti = -1;
    int m_nSelIndex = -1;
    int m_nModeType = -1;
    int m_nModePoint = -1;
    int m_nDCMode = 0;
    BOOL m_bAverageCurve = FALSE;
    int m_nShowMode = 0;
    std::wstring m_strShowText;
    BOOL m_bAvgChecked = FALSE;
    int m_nAvgMode = 0;
    std::wstring m_strAvgText;   // comma-separated one-based curve numbers

private:
    std::vector<CQuonCurveAttributeSession*> m_curves;   // one reference each
};

// "ChartInfo": one chart of a chart frame with its two fixed axis records, primary first.
class CQUONTracelChartSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"ChartInfo";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteNodes(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    float m_fYMin = 0.0f;
    float m_fYMax = 0.0f;
    BOOL m_bYLog = FALSE;
    BOOL m_bYAuto = FALSE;
    BOOL m_bShow = FALSE;
    CQUONTracelAxisSession m_priAxis{1};
    CQUONTracelAxisSession m_secAxis{2};
};

// "ChannelInfo": one channel of a chart frame.
class CQUONTracelChannelInfoSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"ChannelInfo";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nID = 0;   // written "%X"
    std::wstring m_strName;
    std::wstring m_strUnit;
};

// "CursorMode": the cursor mode of a chart frame and the child frame's four cursor checks.
class CQUONTracelCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CursorMode";
    static constexpr float kDefaultXIncrement = 90.0f;

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    BOOL m_bEnabled = FALSE;
    int m_nSelectedChart = 0;
    int m_nSelectedAxis = 0;
    float m_fXStart = 0.0f;
    float m_fXEnd = 0.0f;
    BOOL m_bVerticalLine1 = FALSE;
    BOOL m_bVerticalLine2 = FALSE;
    BOOL m_bDiagonal = FALSE;
    BOOL m_bHorizontal = FALSE;
    float m_fValueToXAtMaxY = kDefaultXIncrement;
};

// "TracelWindow": the real-time chart frame. Its channels and charts are lists (one reference
// each), the cursor mode a fixed part; the placement is written last.
class CQuonTracelWndSession : public CQuonMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"TracelWindow";
    static constexpr size_t kMaxFaceName = 31;

    CQuonTracelWndSession() : CQuonMDIChildSession(kElement) {}
    // Releases the chart and channel records.
    ~CQuonTracelWndSession() override;
    CQuonTracelWndSession(const CQuonTracelWndSession&) = delete;
    CQuonTracelWndSession& operator=(const CQuonTracelWndSession&) = delete;

    void ReadAttributes(CTXmlReader& reader) override;
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    void WriteNodes(CTXmlWriter& writer) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    // Each takes a reference on the record.
    void AddChart(CQUONTracelChartSession* chart);
    void AddChannel(CQUONTracelChannelInfoSession* channel);
    const std::vector<CQUONTracelChartSession*>& GetCharts() const { return m_charts; }
    const std::vector<CQUONTracelChannelInfoSession*>& GetChannels() const { return m_channels; }
    // Releases every chart and channel record and empties both lists.
    void DeleteAllNodes();

    std::wstring m_strTitle;
    LOGFONTW m_lfTitleFont{};
    std::wstring m_strTitleFontName;   // at most kMaxFaceName characters
    COLORREF m_crTitleColor = 0;
    int m_nLinesToDraw = 0;
    int m_nCurveStartIndex = 0;
    int m_nSpecLocation = -1;
    std::wstring m_strXLabel;
    LOGFONTW m_lfXLabelFont{};
    COLORREF m_crXLabelColor = 0;
    std::wstring m_strLabelFontName;   // at most kMaxFaceName characters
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
    CQUONTracelCursorModeSession m_cursorMode;

private:
    std::vector<CQUONTracelChannelInfoSession*> m_channels;   // one reference each
    std::vector<CQUONTracelChartSession*> m_charts;           // one reference each
};
