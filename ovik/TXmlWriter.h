#pragma once
// The system's XML writer: streams tags, attributes, text, comments and CDATA sections, laid out
// with indentation and line breaks, to a file or a memory buffer, in Windows-1252.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class AtomicFile;
}

// What the libraries above need of a writer.
class IXmlWriter {
public:
    virtual ~IXmlWriter() = default;

    virtual int Open() = 0;                                   // memory output
    virtual int Open(const wchar_t* path) = 0;                // file output
    virtual int Close() = 0;                                  // 0 when the output could not be completed
    virtual int GetSize() = 0;
    virtual const char* GetBuffer(int* size) = 0;
    virtual void StartTag(const wchar_t* name) = 0;
    virtual void Tag(const wchar_t* name) = 0;
    virtual void CloseStartTag(int empty) = 0;
    virtual void EndTag() = 0;
    virtual void Attribute(const wchar_t* name, const wchar_t* value) = 0;
    virtual void Text(const wchar_t* text, int count) = 0;
    virtual void Comment(const wchar_t* text) = 0;
    virtual void CDATA(const wchar_t* text) = 0;
};

// Writes one document to an unbuffered file (CR LF line ends), a buffered file (collected in
// memory, written at Close, LF line ends) or memory. Files are replaced atomically: the old file
// stays until the new one is complete. A failed write throws a wide-text message.
class CTXmlWriter : public IXmlWriter {
public:
    // Flag bits.
    static constexpr uint32_t kLayout = 0x01;          // indent elements, text and comments
    static constexpr uint32_t kWrapAttributes = 0x02;
    static constexpr uint32_t kFormatCData = 0x04;
    static constexpr uint32_t kWrapComments = 0x08;
    static constexpr uint32_t kLineBreaks = 0x10;
    static constexpr uint32_t kIndentSpaces = 0x20;    // four spaces per step instead of a tab

    // Size kinds of SetIndentSize and GetIndentSize, and the kinds of Enable and IsEnabled.
    static constexpr int kIndentStep = 1;
    static constexpr int kAttributeIndent = 2;
    static constexpr int kCDataIndent = 4;
    static constexpr int kCommentIndent = 8;

    explicit CTXmlWriter(int flags = 63, bool buffered = false);
    // Opens the file; throws L"Xml file create error" when it cannot be created.
    CTXmlWriter(const wchar_t* path, int flags, bool buffered);
    // Opens memory output when openMemory is nonzero; throws L"Xml buffer create error" on failure.
    CTXmlWriter(int openMemory, int flags, bool buffered);
    ~CTXmlWriter() override;
    CTXmlWriter(const CTXmlWriter&) = delete;
    CTXmlWriter& operator=(const CTXmlWriter&) = delete;

    // Resets flags, sizes, indentation, column and the buffered switch of a closed writer.
    void Construct(int flags, bool buffered);

    int Open() override;
    int Open(const wchar_t* path) override;
    // Completes the output: commits the file (buffered: writes it first). Returns 0, leaving any
    // existing file as it was, when the file could not be created or a write failed.
    int Close() override;
    // Drops the output unfinished: an existing file stays as it was, nothing is committed.
    void Abandon();
    bool IsOpen() const;
    // True once creating or writing the output has failed since the last Open.
    bool IsFailed() const { return m_bFailed; }

    int GetSize() override;
    // The memory output's bytes (Windows-1252, not terminated). Freezes the output.
    const char* GetBuffer(int* size) override;
    // The memory output so far as wide text. Freezes the output.
    std::wstring GetXml();

    // "<?xml version = "1.0"?>" and a line feed; "[NO]" leaves out the version, close 0 the end.
    void WriteXMLStartTag(const wchar_t* version, int close);
    void CloseXMLStartTag();

    void StartTag(const wchar_t* name) override;
    void CloseStartTag(int empty) override;
    void Tag(const wchar_t* name) override;
    void EndTag() override;

    void Attribute(const wchar_t* name, const wchar_t* value) override;
    // The name is coded with CUriEncoder; the value is written as by Attribute.
    void AttributeUrlEncoded(const wchar_t* name, const wchar_t* value);
    void INTAttribute(const wchar_t* name, int value);
    void X32Attribute(const wchar_t* name, unsigned int value);
    void FLOATAttribute(const wchar_t* name, float value);
    void DoubleAttribute(const wchar_t* name, double value);
    void BOOLAttribute(const wchar_t* name, int value);
    void BoolAttribute(const wchar_t* name, bool value);

    // At most count characters (negative: all), escaped, on a line of their own.
    void Text(const wchar_t* text, int count = -1) override;
    void TextUrlEnCoded(const wchar_t* text);
    void Comment(const wchar_t* text) override;
    void CDATA(const wchar_t* text) override;

    // Raw output, no escaping: the column grows by count.
    void PutString(const wchar_t* text, int count = -1);
    void PutAnsiString(const char* text, int count = -1);
    void PutChar(wchar_t c, int count = 1);   // does not count columns
    void Indent();
    void InsertIndent(int extra);
    void InsertTab();
    void InsertNewline();

    // On: attribute values and text carry every non-ASCII character as a character reference, so
    // a document without an encoding declaration reads back the same whatever its bytes are taken
    // for. Comments and CDATA sections stay in Windows-1252.
    void SetCharacterReferences(bool on) { m_bCharacterReferences = on; }

    void SetLineSize(int size) { m_nLineSize = size; }
    int GetLineSize() const { return m_nLineSize; }
    int GetIndent() const { return m_nIndent; }
    void OffsetIndent(int n) { m_nIndent += n; }
    void SetIndent(int n) { m_nIndent += n; }   // adds, like OffsetIndent
    void SetIndentSize(int size, int kind);
    int GetIndentSize(int kind) const;           // -1 for an unknown kind
    void Enable(int on, int kind);
    int IsEnabled(int kind) const;

private:
    enum class Target { None, Memory, File, BufferedFile };

    bool Has(uint32_t bits) const { return (m_dwFlags & bits) == bits; }
    void WriteBytes(std::string_view bytes);
    void PutText(std::wstring_view text) { PutString(text.data(), static_cast<int>(text.size())); }
    // The pieces as PutText writes them one after the other, in one write.
    void PutPieces(std::initializer_list<std::wstring_view> pieces);
    void IndentBy(int columns);
    void LineBreak();          // after tags and text, when line breaks are on
    void ForcedLineBreak();    // column 0 and a line feed
    void AdvanceIndent();
    void WriteWrappedComment(std::wstring_view text);
    void WriteFormattedCData(std::wstring_view text);
    void Reset(int flags, bool buffered);

    Target m_target = Target::None;
    std::string m_memory;                        // memory and buffered-file output
    std::unique_ptr<platform::AtomicFile> m_file;
    std::string m_translated;                    // file output with CR LF line ends, reused
    std::string m_narrow;                        // the text being written, in Windows-1252, reused
    uint64_t m_nBytesWritten = 0;
    bool m_bFrozen = false;                      // GetBuffer or GetXml has handed the memory out
    bool m_bFailed = false;

    uint32_t m_dwFlags = 63;
    int32_t m_nLineSize = 80;
    int32_t m_nCDataIndent = 2;
    int32_t m_nAttribIndent = 3;
    int32_t m_nCommentIndent = 3;
    int32_t m_nIndentStep = 4;
    int32_t m_nIndent = 0;                       // columns for the next element, text or comment
    int32_t m_nColumn = 0;                       // characters since the last line break, the break included
    std::vector<uint32_t> m_indentStack;         // indentation when each open element was opened
    std::vector<std::wstring> m_tagStack;        // open elements, innermost last
    std::wstring m_strPath;
    bool m_bBuffered = false;
    bool m_bCharacterReferences = false;
};
