#pragma once
// The base of every XML record of the display library and the application: session records of
// windows, window preference records and the display preferences. A record is a reference-counted
// CClassBase with an element name, a parent and its child records. Reading is driven here: the
// record reads its attributes, then is asked for a child record per child element (unknown
// elements are skipped with their subtree). Writing is each record's own: its element, its
// attributes and its children. Records go through CTXmlReader and CTXmlWriter; only
// CWindowPlacement uses the display library's own pair.

#include <string>
#include <vector>

#include "orvane/foundation/ClassBase.h"
#include "platform/WinTypes.h"

class CTXmlReader;
class CTXmlWriter;
class XmlReader;
class XmlWriter;

class CXmlDataNode : public CClassBase {
public:
    CXmlDataNode() = default;
    // A copy has no children and no parent of its own.
    CXmlDataNode(const CXmlDataNode& other) : CClassBase(other), m_strNodeName(other.m_strNodeName) {}
    CXmlDataNode& operator=(const CXmlDataNode&) = delete;
    ~CXmlDataNode() override;   // releases the children

    // A new child record for an element name, or null (then the other form is asked). A record
    // may return one of its own members; it then keeps it out of the child list (OnReadXmlFinish).
    virtual CXmlDataNode* CreateNode(const std::wstring& name);
    virtual CXmlDataNode* CreateNode(const std::wstring& name, CTXmlReader& reader);
    // Reads the record from the reader's current element: attributes, then each child element.
    // The reader ends on the same element.
    virtual void ReadXml(CTXmlReader& reader);
    virtual void ReadAttributes(CTXmlReader& reader);
    // The record's element: StartTag with its constant element name, WriteAttributes,
    // CloseStartTag (empty when it has no children), WriteNodes, EndTag. The base writes nothing.
    virtual void WriteXml(CTXmlWriter& writer);
    virtual void WriteAttributes(CTXmlWriter& writer);
    virtual void WriteNodes(CTXmlWriter& writer);
    // After a child has read itself: 1 adds it (AddNode), 0 has it destroyed, any other value
    // leaves it to this record, which has taken it already.
    virtual int OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader);
    // Appends the child with one reference of this record.
    virtual void AddNode(CXmlDataNode* child);
    virtual void RemoveAllChild();

    const std::wstring& GetXmlNodeName() const { return m_strNodeName; }
    void SetXmlNodeName(const std::wstring& name) { m_strNodeName = name; }
    CXmlDataNode* GetParent() const { return m_pParent; }
    void SetParent(CXmlDataNode* parent) { m_pParent = parent; }
    const std::vector<CXmlDataNode*>& GetChildren() const { return m_children; }

    // Attribute helpers. A reader gives the default when the attribute is absent or empty (and
    // when its text is not a number); a writer formats the value and writes it.
    static int ReadINTAttribute(CTXmlReader& reader, const wchar_t* name, int defaultValue);
    static void WriteINTAttribute(CTXmlWriter& writer, const wchar_t* name, int value);             // "%d"
    static LONG ReadLongAttribute(CTXmlReader& reader, const wchar_t* name, LONG defaultValue);
    static void WriteLongAttribute(CTXmlWriter& writer, const wchar_t* name, LONG value);          // "%ld"
    static float ReadFloatAttribute(CTXmlReader& reader, const wchar_t* name, float defaultValue);
    static void WriteFloatAttribute(CTXmlWriter& writer, const wchar_t* name, float value);        // "%g"
    static double ReadDoubleAttribute(CTXmlReader& reader, const wchar_t* name, double defaultValue);
    static void WriteDoubleAttribute(CTXmlWriter& writer, const wchar_t* name, double value);      // "%lg"
    // 1 only for the exact text "TRUE"; written "TRUE" for 1, else "FALSE".
    static BOOL ReadBOOLAttribute(CTXmlReader& reader, const wchar_t* name, BOOL defaultValue);
    static void WriteBOOLAttribute(CTXmlWriter& writer, const wchar_t* name, BOOL value);
    // Red, green, blue as "%x,%x,%x"; no colour (0xFFFFFFFF) as "ff, ff, ff, ff"; any other
    // present text reads 0.
    static COLORREF ReadColorRefAttribute(CTXmlReader& reader, const wchar_t* name, COLORREF defaultValue);
    static void WriteColorRefAttribute(CTXmlWriter& writer, const wchar_t* name, COLORREF value);
    // The 13 numbers of a font, face name left out; fewer than 13 leave the record as it was.
    static void ReadFontAttribute(CTXmlReader& reader, const wchar_t* name, LOGFONTW& font);
    static void WriteFontAttribute(CTXmlWriter& writer, const wchar_t* name, const LOGFONTW& font);

    // Elements nested deeper than this under the record read are skipped.
    static constexpr int kMaxReadDepth = 128;

private:
    std::wstring m_strNodeName;            // the element name the record was read under
    std::vector<CXmlDataNode*> m_children; // one reference each
    CXmlDataNode* m_pParent = nullptr;     // not owned
};

// The base of session records.
class CKyvDataNode : public CXmlDataNode {
public:
    // The record's element name; the base gives the name it was read under.
    virtual const wchar_t* GetNodeName() const { return GetXmlNodeName().c_str(); }
};

class CKyvSession : public CKyvDataNode {};

// The base of preference records, with the window placement they store.
class CKyvPersistence : public CXmlDataNode {
public:
    struct SWindowPlacement {
        BOOL bValid = FALSE;
        WINDOWPLACEMENT wp{};
    };

    // "WindowValue", the four "Window..." edges and "ShowCmd" (default 3); length 44, flags 0,
    // both positions (-1, -1).
    static void ReadWindowPlacement(CTXmlReader& reader, SWindowPlacement& placement);
    // Nothing when the placement is not valid.
    static void WriteWindowPlacement(CTXmlWriter& writer, const SWindowPlacement& placement);
};

// The second base of window session records: the window's placement.
class CWndSession {
public:
    virtual ~CWndSession() = default;

    // The four "Window..." edges and "ShowCmd" (default 3, maximised).
    void ReadWindowPlacement(CTXmlReader& reader);
    void WriteWindowPlacement(CTXmlWriter& writer) const;

    WINDOWPLACEMENT m_wp{};
};

// The window rectangle through the display library's own pair.
class CWindowPlacement {
public:
    virtual ~CWindowPlacement() = default;

    // Length 44, flags 0, show command 1, positions (-1, -1); the four edges ("%ld") where
    // present, else as the caller had them.
    static void ReadWindowPlacement(XmlReader& reader, WINDOWPLACEMENT& placement);
    // The four edges as "%ld"; the show command is not written.
    static void WriteWindowPlacement(XmlWriter& writer, const WINDOWPLACEMENT& placement);
};
