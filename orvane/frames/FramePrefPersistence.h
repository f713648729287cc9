#pragma once
// Per kind of window, what the frames of the two programs keep between runs: visibility,
// placement, default view size and the status-bar arrangement. Two trees, "OrqFrame" for the
// offline analysis frame and "QuonFrame" for the frame of the real-time windows, both held by the
// display preferences. Sub-records are members of their parent, never children: the parent's
// CreateNode hands out the member for its element (names compared without regard to case) and
// its OnReadXmlFinish keeps it (-1). User-interface thread only.

#include <list>
#include <span>
#include <string>

#include "orvane/controls/CustomSBPersist.h"
#include "orvane/foundation/XmlDataNode.h"

// A record with a status-bar member filled from its window kind's pane table.
class CSBPrefPersistence : public CKyvPersistence {
public:
    CCustomSBPersist& GetCustomSB() { return m_CustomSB; }

    using CKyvPersistence::CreateNode;
    // "CustomSB" gives the status-bar member.
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;

protected:
    explicit CSBPrefPersistence(std::span<const CCustomStatusBar::SPaneItem> panes);

    CCustomSBPersist m_CustomSB;
};

// "ImageWindow" of the offline frame.
class COrqImageWndPrefPersistence : public CSBPrefPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"ImageWindow";

    COrqImageWndPrefPersistence();

    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nDefViewSize = 256;
};

// "GraphWindow" of the offline frame: kept, but neither written nor read by the frame.
class COrqGraphWndPrefPersistence : public CSBPrefPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"GraphWindow";

    COrqGraphWndPrefPersistence();

    void WriteXml(CTXmlWriter& writer) override;
};

// "OrqFrame": the offline analysis frame.
class COrqFramePrefPersistence : public CSBPrefPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"OrqFrame";

    COrqFramePrefPersistence();
    COrqFramePrefPersistence(const COrqFramePrefPersistence&) = delete;
    COrqFramePrefPersistence& operator=(const COrqFramePrefPersistence&) = delete;

    // The record inside the display preferences.
    static COrqFramePrefPersistence* GetInstance();

    using CSBPrefPersistence::CreateNode;
    // "ImageWindow" and "CustomSB"; anything else (also "GraphWindow") is skipped.
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    // The image-window record and the status bar; no attributes.
    void WriteXml(CTXmlWriter& writer) override;

    COrqImageWndPrefPersistence m_ImageWndPref;
    COrqGraphWndPrefPersistence m_GraphWndPref;
    std::list<CKyvSession*> m_lstFrameSession;   // the offline frame's session records; the frame's
};

// "ImageWindow" of the real-time frame: no status bar.
class CQuonImageWndPrefPersistence : public CKyvPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"ImageWindow";

    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    int m_nDefViewSize = 256;
};

// The base of the graph windows' records.
class CKyvGraphWndPrefPersistence : public CSBPrefPersistence {
protected:
    using CSBPrefPersistence::CSBPrefPersistence;
};

// A real-time graph window: visible and its status bar, under its own element name.
class CQuonGraphWndPrefPersistence : public CKyvGraphWndPrefPersistence {
public:
    virtual const wchar_t* GetNodeName() const = 0;

    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    // Start tag, attributes, the status bar, end tag.
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bVisible = FALSE;

protected:
    using CKyvGraphWndPrefPersistence::CKyvGraphWndPrefPersistence;
};

// "SpecGraphWindow": the frame keeps four and one more.
class CQuonSpecGraphWndPrefPersistence : public CQuonGraphWndPrefPersistence {
public:
    CQuonSpecGraphWndPrefPersistence();

    const wchar_t* GetNodeName() const override;
    // "SpecType" before "Visible".
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nSpecType = 0;
};

class CQuonNoisePowerGraphWndPrefPersistence : public CQuonGraphWndPrefPersistence {
public:
    CQuonNoisePowerGraphWndPrefPersistence();
    const wchar_t* GetNodeName() const override;
};

class CQuonImageLineGraphWndPrefPersistence : public CQuonGraphWndPrefPersistence {
public:
    CQuonImageLineGraphWndPrefPersistence();
    const wchar_t* GetNodeName() const override;
};

class CQuonEChemGraphWndPrefPersistence : public CQuonGraphWndPrefPersistence {
public:
    CQuonEChemGraphWndPrefPersistence();
    const wchar_t* GetNodeName() const override;
};

class CQuonOscGraphWndPrefPersistence : public CQuonGraphWndPrefPersistence {
public:
    CQuonOscGraphWndPrefPersistence();
    const wchar_t* GetNodeName() const override;
};

// A status window of the real-time frame: whether it is shown.
class CQuonStatusPrefPersistence : public CKyvPersistence {
public:
    virtual const wchar_t* GetNodeName() const = 0;

    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bVisible = FALSE;
};

class CQuonVintorStatusPrefPersistence : public CQuonStatusPrefPersistence {
public:
    const wchar_t* GetNodeName() const override;
};

class CQuonAFMStatusPrefPersistence : public CQuonStatusPrefPersistence {
public:
    const wchar_t* GetNodeName() const override;
};

// "QuonFrame": the frame of the real-time windows.
class CQuonFramePrefPersistence : public CSBPrefPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"QuonFrame";
    static constexpr const wchar_t* IMAGE_WINDOW_NODE = L"ImageWindow";
    static constexpr const wchar_t* SPEC_GRAPH_WINDOW_NODE = L"SpecGraphWindow";
    static constexpr const wchar_t* IMAGE_OUT_WINDOW_NODE = L"SpecGraphWindow";
    static constexpr const wchar_t* NOISE_POWER_GRAPH_WINDOW_NODE = L"NoisePowerGraphWindow";
    static constexpr const wchar_t* IMAGE_LINE_GRAPH_WINDOW_NODE = L"ImgLineGraphWindow";
    static constexpr const wchar_t* ECHEM_GRAPH_WINDOW_NODE = L"EChemGraphWindow";
    static constexpr const wchar_t* OSC_GRAPH_WINDOW_NODE = L"OscGraphWindow";
    static constexpr const wchar_t* VINTOR_STATUS_NODE = L"VintorStatusWnd";
    static constexpr const wchar_t* AFM_STATUS_NODE = L"AFMStatusWnd";
    static constexpr const wchar_t* SB_NODE = CCustomSBPersist::kElement;

    static constexpr int kSpecGraphCount = 4;

    CQuonFramePrefPersistence();
    CQuonFramePrefPersistence(const CQuonFramePrefPersistence&) = delete;
    CQuonFramePrefPersistence& operator=(const CQuonFramePrefPersistence&) = delete;

    // "Visible" and the placement.
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    using CSBPrefPersistence::CreateNode;
    // The member of the element's name; "SpecGraphWindow" elements go, in document order, to
    // the four spectrum-graph records and then the fifth, further ones are skipped.
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    BOOL m_bVisible = FALSE;
    SWindowPlacement m_sPlacement;
    CQuonImageWndPrefPersistence m_ImageWndPref;
    CQuonSpecGraphWndPrefPersistence m_SpecGraphWndPref[kSpecGraphCount];
    CQuonSpecGraphWndPrefPersistence m_ImageOutWndPref;   // the fifth spectrum graph
    CQuonNoisePowerGraphWndPrefPersistence m_NoisePowerGraphWndPref;
    CQuonImageLineGraphWndPrefPersistence m_ImageLineGraphWndPref;
    CQuonEChemGraphWndPrefPersistence m_EChemGraphWndPref;
    CQuonOscGraphWndPrefPersistence m_OscGraphWndPref;
    CQuonVintorStatusPrefPersistence m_VintorStatusPref;
    CQuonAFMStatusPrefPersistence m_AFMStatusPref;

private:
    int m_nSpecGraphsRead = 0;   // "SpecGraphWindow" elements met by the read in progress
};
