#pragma once
// The XML nodes the application keeps its XY graph settings in: a reference-counted node with a
// child list that reads its children by element name, typed attribute readers and writers, the
// "Tracel" session of one graph and its "ChartInfo" nodes, one per pane.

#include "ovik/GBase.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CTXmlReader;
class CTXmlWriter;

class CXYXmlDataNode : public CGBase {
public:
    // A new node holds one reference: its creator's.
    CXYXmlDataNode();
    // Releases every child.
    ~CXYXmlDataNode() override;
    // A copy would share the children; nothing copies a node.
    CXYXmlDataNode(const CXYXmlDataNode&) = delete;
    CXYXmlDataNode& operator=(const CXYXmlDataNode&) = delete;

    // The node for a child element, or null; the reader form is asked first.
    virtual CXYXmlDataNode* CreateNode(const std::wstring& name);
    virtual CXYXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader& reader);
    // Reads the attributes, then every child element in document order that a node is created
    // for; the others are skipped. The reader is on this node's element before and after.
    virtual void ReadXml(CTXmlReader& reader);
    virtual void ReadAttributes(CTXmlReader& reader);
    virtual void WriteXml(CTXmlWriter& writer);
    virtual void WriteAttributes(CTXmlWriter& writer);
    virtual void WriteNodes(CTXmlWriter& writer);
    // After a child is read: 0 drops it, 1 adds it to the child list, anything else leaves it to
    // this node, which has kept a reference of its own.
    virtual int OnReadXmlFinish(const std::wstring& name, CXYXmlDataNode* node, CTXmlReader& reader);
    // Appends the node and takes a reference to it.
    virtual void AddNode(CXYXmlDataNode* node);
    virtual void RemoveAllChild();

    void SetNodeName(const std::wstring& name) { m_strNodeName = name; }
    const std::wstring& GetNodeName() const { return m_strNodeName; }
    void SetParent(CXYXmlDataNode* parent) { m_pParent = parent; }
    CXYXmlDataNode* GetParent() const { return m_pParent; }
    int GetChildCount() const { return int(m_children.size()); }
    CXYXmlDataNode* GetChild(int index) const;

    // An absent or empty attribute gives the default; so does unreadable text, except where said.
    static int ReadINTAttribute(CTXmlReader& reader, const wchar_t* name, int defaultValue);
    static LONG ReadLongAttribute(CTXmlReader& reader, const wchar_t* name, LONG defaultValue);
    static float ReadFloatAttribute(CTXmlReader& reader, const wchar_t* name, float defaultValue);
    static double ReadDoubleAttribute(CTXmlReader& reader, const wchar_t* name, double defaultValue);
    // Exactly "TRUE" is 1, any other text 0.
    static BOOL ReadBOOLAttribute(CTXmlReader& reader, const wchar_t* name, BOOL defaultValue);
    // "ff, ff, ff, ff" is 0xFFFFFFFF; else red, green, blue in hexadecimal, 0 unless all three read.
    static COLORREF ReadColorRefAttribute(CTXmlReader& reader, const wchar_t* name, COLORREF defaultValue);
    // Thirteen numbers, height to pitch and family; fields missing from the text, and the face
    // name, keep the caller's values.
    static void ReadFontAttribute(CTXmlReader& reader, const wchar_t* name, LOGFONTW& font);

    static void WriteINTAttribute(CTXmlWriter& writer, const wchar_t* name, int value);
    static void WriteLongAttribute(CTXmlWriter& writer, const wchar_t* name, LONG value);
    static void WriteFloatAttribute(CTXmlWriter& writer, const wchar_t* name, float value);
    static void WriteDoubleAttribute(CTXmlWriter& writer, const wchar_t* name, double value);
    // Any non-zero value is "TRUE".
    static void WriteBOOLAttribute(CTXmlWriter& writer, const wchar_t* name, BOOL value);
    static void WriteColorRefAttribute(CTXmlWriter& writer, const wchar_t* name, COLORREF value);
    static void WriteFontAttribute(CTXmlWriter& writer, const wchar_t* name, const LOGFONTW& font);

protected:
    std::wstring m_strNodeName;
    std::vector<CXYXmlDataNode*> m_children;   // one reference each
    CXYXmlDataNode* m_pParent = nullptr;       // not counted
};

// One pane's Y axis settings: element "ChartInfo".
class CTracelChartSession : public CXYXmlDataNode {
public:
    static constexpr const wchar_t* kElement = L"ChartInfo";

    CTracelChartSession();
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    double m_dYMax = 0.0;
    double m_dYMin = 0.0;
    BOOL m_bYAutoScale = 0;
    BOOL m_bYLogarithmic = 0;
};

// One graph's settings: element "Tracel" with a "ChartInfo" per pane. The application derives its
// window sessions from it and writes their attributes in WriteAttributes.
class CTracelSession : public CXYXmlDataNode {
public:
    static constexpr const wchar_t* kElement = L"Tracel";

    CTracelSession();
    ~CTracelSession() override;
    CXYXmlDataNode* CreateNode(const std::wstring& name) override;
    int OnReadXmlFinish(const std::wstring& name, CXYXmlDataNode* node, CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    // Releases every "ChartInfo" node.
    void DeleteAllNodes();

    // Appends a "ChartInfo" node and takes a reference to it.
    void AddChartInfo(CXYXmlDataNode* node);
    int GetChartInfoCount() const { return int(m_chartInfos.size()); }
    // The node as a chart session; null for a bad index or another kind of node.
    CTracelChartSession* GetChartInfo(int index) const;

protected:
    std::vector<CXYXmlDataNode*> m_chartInfos;   // one reference each, apart from the child list
    std::wstring m_strElementName = kElement;
};
