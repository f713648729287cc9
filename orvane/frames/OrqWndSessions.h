/*
 * Models each session element as an object whose attributes are plain members with defaults, whose
 * single children are member objects and whose repeated colour entries sit in a list. A child
 * handed out by CreateNode is therefore either part of its parent or a new record that
 * OnReadXmlFinish has to put in the list. The window records share a chain of bases, while the 3-D
 * settings, the browser and the frame join CKyvDataNode and CWndSession directly. The dual window
 * reuses the reading of children and the writing of the 3-D window and adds only a name and two
 * attributes.
 */
#pragma once
// The session records of the analysis windows that show images, of the browser and of the
// analysis frame in the display preferences. A window fills its record when asked for its session
// and takes its settings from it when restored; the records only read and write themselves.
// User-interface thread only.

#include <string>

#include "orvane/controls/CustomSBPersist.h"
#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/XmlDataNode.h"
#include "orvane/frames/OrqCursorModeSessions.h"
#include "orvane/frames/OrqSessionAttributes.h"

// The base of the analysis window records.
class COrqSession : public CKyvSession {};

// A window record: its attributes include the window placement.
class COrqWndSession : public COrqSession, public CWndSession {};

// Adds nothing of its own; it is the common base type of the records for child windows, images and
// graphs alike.
class COrqMDIChildSession : public COrqWndSession {};

// Record of a 2-D image window. It carries a record for every cursor mode that has one, but
// m_nCursorMode decides which of them takes part in reading and writing.
class COrqImgWndSession : public COrqMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"ImageWindow";
    // "CursorMode" values that have a cursor-mode child.
    static constexpr int kCursorPoint = 1;
    static constexpr int kCursorLine = 2;
    static constexpr int kCursorSectionView = 3;
    static constexpr int kCursorAngleLattice = 4;
    // The value 5 is left out on purpose of the lookup: it has no child record, so
    // GetCursorModeRecord answers null for it. These numbers are stored in session files and must
    // not be renumbered.
    static constexpr int kCursorSpectraView = 6;

    const wchar_t* GetNodeName() const override { return kElement; }
    // The caller gets either a new object or a pointer into this record, so it cannot delete the
    // result without knowing which; OnReadXmlFinish makes that distinction.
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;
    // The cursor-mode record that "CursorMode" names; null for the others.
    CKyvDataNode* GetCursorModeRecord();

    std::wstring m_strFileName;
    std::wstring m_strPageID;       // without braces
    std::wstring m_strWindowGuid;   // with braces, as the window gives it
    // Set this before asking for the cursor record or writing the element; the default 0 selects
    // none.
    int m_nCursorMode = 0;
    BOOL m_bImageManipulationVisible = FALSE;
    BOOL m_bPlotSettingsDlg = FALSE;
    BOOL m_bCursorModeActive = FALSE;
    BOOL m_bStatusBar = FALSE;
    BOOL m_bScaleBar = FALSE;
    BOOL m_bColorScale = FALSE;
    int m_nCLUTSelection = 0;
    orq_session::TRecordList<CImageColorInfoSession> m_lstColorInfo;
    // All five exist at all times, but after reading into a new record only the one named by
    // m_nCursorMode can differ from its defaults.
    COrqPointCursorModeSession m_pointCursorMode;
    COrqLineCursorModeSession m_lineCursorMode;
    COrqSectionViewCursorModeSession m_sectionViewCursorMode;
    COrqAngleLatticeCursorModeSession m_angleLatticeCursorMode;
    COrqSpectraViewCursorModeSession m_spectraViewCursorMode;
    CImage2DSettingsSession m_plotSettings;
    CCustomSBPersist m_customSB;
};

// Child element of the 3-D window with a placement of its own, hence the CWndSession base. It has
// attributes only and is written as an empty element.
class COrq3DSettingsSession : public CKyvDataNode, public CWndSession {
public:
    static constexpr const wchar_t* kElement = L"ThreeDSettings";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nPlotSize = 0;
    float m_fPlotTheta = 0.0f;
    float m_fPlotPhi = 0.0f;
    float m_fPlotZScale = 0.0f;
    int m_nPlotFill = 0;
    int m_nPlotSkip = 0;
};

// Record of a 3-D image window and base of the dual window's. WriteXml works through virtual
// calls, so a derived record can change the element name and add attributes without repeating it.
class C3DImgWndSession : public COrqMDIChildSession {
public:
    static constexpr const wchar_t* kElement = L"THREEDWindow";
    static constexpr const wchar_t* kContrast = L"Contrast";
    static constexpr const wchar_t* kOriginalContrast = L"OriginalContrast";

    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    std::wstring m_strFileName;
    std::wstring m_strPageID;
    BOOL m_bImageManipulationVisible = FALSE;
    int m_nCLUTSelection = 0;
    BOOL m_bInteractiveThreeD = FALSE;
    BOOL m_bInteractiveLight = FALSE;
    BOOL m_bLightShade = FALSE;
    float m_fStartHue = 0.0f, m_fStartSaturation = 0.0f, m_fStartValue = 0.0f;
    float m_fEndHue = 0.0f, m_fEndSaturation = 0.0f, m_fEndValue = 0.0f;
    int m_nColorDirection = 0;
    int m_nNoOfColors = 0;
    // Doubles in memory, yet their attributes go through DoubleAsFloat, unlike the float members
    // above.
    double m_dLUTX = 0.0, m_dLUTY = 0.0, m_dLUTWidth = 0.0, m_dLUTHeight = 0.0;
    orq_session::TRecordList<CImageColorInfoSession> m_lstColorInfo;
    // The two share a type and are told apart only by kContrast and kOriginalContrast.
    COrq3DContrastSession m_contrast;
    COrq3DContrastSession m_originalContrast;
    COrq3DSettingsSession m_3DSettings;
};

// Its kElement hides the one of the base, but hiding does not reach the inherited WriteXml; the
// GetNodeName override is what makes it write "ThreeDDualWindow".
class C3DDualWndSession : public C3DImgWndSession {
public:
    static constexpr const wchar_t* kElement = L"ThreeDDualWindow";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    std::wstring m_strSecondFileName;
    std::wstring m_strSecondPageID;
};

// Used as the single child of the frame record; having no child elements, it is written as an
// empty element.
class COrqBrowserSession : public CKyvDataNode, public CWndSession {
public:
    static constexpr const wchar_t* kElement = L"Browser";
    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bVisible = FALSE;
    int m_nTreeCtrlWidth = 0;
    std::wstring m_strDirectory;
    std::wstring m_strBrowserPath;
    BOOL m_bThumbNailColor = FALSE;
    int m_nThumbNailMode = 0;
    int m_nThumbNailSize = 0;
};

// The analysis frame's record in the display preferences.
class COrqFrameSession : public CKyvDataNode, public CWndSession {
public:
    static constexpr const wchar_t* kElement = L"OrqFrameInstance";
    const wchar_t* GetNodeName() const override { return kElement; }
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // Stored apart from the browser's own m_bVisible; nothing in the records keeps the two in
    // step.
    BOOL m_bShowBrowser = FALSE;
    COrqBrowserSession m_browser;
};
