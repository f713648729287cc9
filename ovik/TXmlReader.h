#pragma once
// The system's XML reader: parses a whole document, then offers a cursor over its nodes with
// typed attribute getters that fall back to the caller's default.

#include <functional>
#include <memory>
#include <string>

// Shows callers what the Windows DOM showed them: the "<?xml ...?>" declaration is a node named
// "xml" (type 7) before the root, whitespace-only text between elements is dropped, external
// entities and DTDs are never loaded, and a file without encoding declaration that is not valid
// UTF-8 is read as Windows-1252.
class CTXmlReader {
public:
    static const wchar_t* const EMPTY_STRING;   // the empty default of GetAttribute

    // DOM node types of GetDomNodeType.
    static constexpr int kElement = 1;
    static constexpr int kText = 3;
    static constexpr int kCDataSection = 4;
    static constexpr int kProcessingInstruction = 7;
    static constexpr int kComment = 8;
    static constexpr int kDocument = 9;
    static constexpr int kDocumentType = 10;

    CTXmlReader();
    // Opens the file; throws L"Xml file open error" when that fails.
    explicit CTXmlReader(const wchar_t* path);
    // Parses wide XML text; malformed text leaves an empty document, as Open does.
    explicit CTXmlReader(wchar_t* text);
    virtual ~CTXmlReader();
    // A copy shares nothing: it is a closed reader with the same file names.
    CTXmlReader(const CTXmlReader& other);
    CTXmlReader& operator=(const CTXmlReader& other);

    // Re-initialises a closed reader; the file names stay.
    void Construct();
    // Prepares an empty document; 1 when done.
    int InitMSXMLDoc();

    // Parses a file. 0, with a diagnostic line on standard error, when it is missing, unreadable
    // or malformed; the reader is then open but has no current node.
    int Open(const wchar_t* path);
    // Parses narrow XML text (bytes as a file would hold them); 0 for an empty or malformed text.
    int Open(const char* text);
    // Parses wide XML text; returns 1 even for malformed text, whose document is then empty.
    int Open(wchar_t* text);
    void Close();
    int IsOpen() const;

    // How the last Open went: code 0 when the document loaded; otherwise the parser's code, the
    // line and column of the error counted in characters from 1 (0 when the text was not reached)
    // and the parser's reason.
    struct SParseError {
        int nCode = 0;
        int nLine = 0;
        int nColumn = 0;
        std::wstring strReason;
    };
    const SParseError& GetParseError() const { return m_parseError; }
    const wchar_t* GetFileName() const { return m_strFileName.c_str(); }

    // Cursor. Every operation gives 0, or leaves its output alone, without a current node.
    int SetFirstChild();   // first child of any kind; the cursor stays when there is none
    int Next();            // next sibling; otherwise the cursor moves up to the parent and gives 0
    void* GetCurrentNode();
    void SetCurrentNode(void* node);
    int GetDomNodeType() const;
    void GetNodeName(std::wstring& name) const;
    // Text content of the node and its descendants without the surrounding layout whitespace.
    int GetText(std::wstring& text);
    int GetTextUriDecoded(std::wstring& text);
    void GetXml(std::wstring& xml);

    // The attribute's value, or the default when there is no such attribute on the current
    // element. The text stays valid until the next attribute call on this reader.
    const wchar_t* GetAttribute(const wchar_t* name, const wchar_t* defaultValue);
    // The name is coded with CUriEncoder first.
    int IsAttributePresent(const wchar_t* name);
    // The value of the attribute of the coded name, unchanged; empty when absent.
    void GetAttributeUrlDecoded(const wchar_t* name, std::wstring& value);

    // An absent, empty or unreadable value gives the default.
    int GetINTAttribute(const wchar_t* name, int defaultValue);
    unsigned int GetX32Attribute(const wchar_t* name, unsigned int defaultValue);
    float GetFloatAttribute(const wchar_t* name, float defaultValue);
    double GetDoubleAttribute(const wchar_t* name, double defaultValue);
    // True for "TRUE" or "YES" in any case, or exactly "1".
    int GetBOOLAttribute(const wchar_t* name, int defaultValue);
    bool GetBoolAttribute(const wchar_t* name, bool defaultValue);

private:
    struct ParserState;

    // Parses the bytes; `again` gives them once more for the position of a parse error.
    int Load(std::string bytes, const wchar_t* source, const std::function<std::string()>& again);
    std::wstring AttributeText(const wchar_t* name, bool& present) const;

    std::unique_ptr<ParserState> m_pState;   // null while closed
    std::wstring m_strFileName;              // empty for documents parsed from text
    std::wstring m_strAttribute;             // backs the text GetAttribute hands out
    SParseError m_parseError;
};
