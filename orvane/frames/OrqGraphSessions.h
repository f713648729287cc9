/*
 * Declares the records that carry a static graph window's state to and from its XML element. The
 * classes follow the nesting of the elements: the window record has display settings, scale, line
 * format and cursors as members, while the repeatable parts, added plots and curves, sit in lists
 * of counted references. kElement serves both to match a child on reading and, through GetNodeName
 * or directly, to name the tag on writing. Numbers, texts and colours start at the same zero or
 * empty values that a missing attribute reads as.
 */
#pragma once
// The session records of the static graph windows of the analysis program and their parts: the
// pages added to a graph, its cursors, display settings, scale and line format. User-interface
// thread only.

#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "orvane/frames/OrqSessionAttributes.h"
#include "orvane/frames/OrqWndSessions.h"

class COrqGraphAddPlotSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"AddPlotWindow";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strFileName;
    // GUID text without braces, or empty when the attribute had fewer than 36 characters after
    // trimming.
    std::wstring m_strPageID;
};

class COrqGraphCursorModeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CursorMode";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    double m_dX1 = 0.0;
    double m_dX2 = 0.0;
};

class COrqGraphDisplaySettingSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"DisplaySettings";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strTitle, m_strXLabel, m_strYLabel;
    // BOOL is a plain int, which lets the Bool table entries point at these through an int member
    // pointer; a C++ bool would not fit.
    BOOL m_bStacked = FALSE, m_bToolBar = FALSE, m_bStatusBar = FALSE, m_bGrid = FALSE, m_bBarGraph = FALSE;
    int m_nAverageMode = 0, m_nPrimaryAxisIndex = 0, m_nSecondaryAxisIndex = 0;
    COLORREF m_crLabelFontColor = 0, m_crTitleFontColor = 0, m_crGridColor = 0, m_crXYAxisColor = 0, m_crBGColor = 0;
    // Each font is filled from two attributes, one for its numbers and one for its face name, of
    // which at most 31 characters are kept.
    LOGFONTW m_lfLabelFont{};
    LOGFONTW m_lfTitleFont{};
};

class COrqGraphXYScaleSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"XYScale";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // The limits are stored whatever these flags say, so a record with XAuto set still carries
    // XMin and XMax.
    BOOL m_bXAuto = FALSE, m_bYAuto = FALSE, m_bXLog = FALSE, m_bYLog = FALSE;
    double m_dXMin = 0.0, m_dXMax = 0.0, m_dYMin = 0.0, m_dYMax = 0.0;
};

class COrqGraphCurveAtributeSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"CurveAttribute";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bShow = FALSE;
    COLORREF m_crColor = 0;
    int m_nStyle = 0;
    int m_nWeight = 0;
};

class COrqGraphXYLineFormatSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"XYLineFormat";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nDataProcessValue = 0, m_nSmoothening = 0, m_nDerivative = 0;
    // Curves are appended as they are read and written from front to back, so their order survives
    // saving and loading. Removing an entry releases the reference the list holds.
    orq_session::TRecordList<COrqGraphCurveAtributeSession> m_lstCurveAttribute;
};

class COrqGraphWndSession : public COrqMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"GraphWindow";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strFileName;
    std::wstring m_strPageID;
    BOOL m_bSpecWindowType = FALSE;
    // Also decides whether WriteXml emits the CursorMode child; the contents of m_cursorMode are
    // left out when this is FALSE.
    BOOL m_bCursorMode = FALSE;
    BOOL m_bSelectLines = FALSE;
    BOOL m_bZoomEnabled = FALSE;
    int m_nActiveCurve = 0;
    orq_session::TRecordList<COrqGraphAddPlotSession> m_lstAddPlot;
    // These four are parts of the record, handed out by address from CreateNode, so they must not
    // be deleted on their own.
    COrqGraphCursorModeSession m_cursorMode;
    COrqGraphDisplaySettingSession m_displaySettings;
    COrqGraphXYScaleSession m_xyScale;
    COrqGraphXYLineFormatSession m_xyLineFormat;
};

// A static cross graph: its second page, then everything of a graph window.
class COrqCrossGraphWndSession : public COrqGraphWndSession {
public:
    static constexpr const wchar_t* kElement = L"CrossGraphWindow";
    // Must match the FileName2 entry of the attribute table: CreateOrqSessionRecord tests for it
    // to choose this class over COrqXYCrossGraphSession.
    static constexpr const wchar_t* kSecondFileAttribute = L"FileName2";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    std::wstring m_strFileName2;
    std::wstring m_strPageID2;
};
