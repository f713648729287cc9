#pragma once
// The display library's own small XML pair, for the offline frame's list of open image windows
// and the window rectangle helper: XmlWriter writes UTF-16LE text with a byte-order mark through
// UnicodeStream, XmlReader reads a file or a text through the system's XML reader (no DTD or
// external entity is ever loaded). Every other record goes through CTXmlWriter/CTXmlReader.

#include <memory>
#include <string>
#include <vector>

#include "ovik/TXmlReader.h"
#include "platform/WinTypes.h"

namespace platform {
class AtomicFile;
}

// A UTF-16LE text file, replaced on Close: the old file stays until the new one is complete.
// A file that cannot be created leaves the stream without a file; every write is then skipped.
class UnicodeStream {
public:
    explicit UnicodeStream(const std::wstring& fileName);
    ~UnicodeStream();   // closes
    UnicodeStream(const UnicodeStream&) = delete;
    UnicodeStream& operator=(const UnicodeStream&) = delete;

    UnicodeStream& operator<<(std::wstring_view text);   // two bytes per unit, no terminator
    UnicodeStream& operator<<(const wchar_t* text);      // nothing for null
    UnicodeStream& operator<<(int value);                 // "%d"
    UnicodeStream& operator<<(unsigned value);            // "%d"
    UnicodeStream& operator<<(float value);               // "%f"
    UnicodeStream& operator<<(double value);              // "%f"

    bool HasFile() const;
    // Commits the file; false, leaving any old file as it was, when it could not be written.
    bool Close();

private:
    std::wstring m_strFileName;
    std::unique_ptr<platform::AtomicFile> m_file;   // null: no file
};

class XmlWriter {
public:
    // With the header flag: byte-order mark, declaration and the comment with the local time.
    XmlWriter(const std::wstring& fileName, bool header);
    virtual ~XmlWriter();   // closes the file

    // Indents, writes "<" and the name; with close the start tag is ended (an empty element as
    // "/>"), else a blank follows for the attributes.
    virtual void writeStartTag(const wchar_t* name, bool close, bool empty);
    // Ends the open start tag: "/>" for an empty element, else ">"; newline adds a line end.
    virtual void closeTag(bool empty, bool newline);
    virtual void addAttribute(const wchar_t* name, POINT value);   // "%d,%d"
    virtual void addAttribute(const wchar_t* name, unsigned value);
    virtual void addAttribute(const wchar_t* name, int value);
    virtual void addAttribute(const wchar_t* name, float value);
    virtual void addAttribute(const wchar_t* name, double value);
    // Nothing when the name or the text is null.
    virtual void addAttribute(const wchar_t* name, const wchar_t* text);
    // The given name, or (null) the innermost open element's.
    virtual void endTag(const wchar_t* name, bool newline);
    virtual void writeTag(const wchar_t* name);
    virtual void writeText(const wchar_t* text);
    virtual void writeCDATA(const wchar_t* text);
    virtual void writeComment(const wchar_t* text);

    // Commits the file; false when it could not be written (the old file stays).
    bool Close() { return m_stream.Close(); }
    int GetLevel() const { return m_nLevel; }

private:
    void Indent();
    template <class T>
    void NumberAttribute(const wchar_t* name, T value);

    int m_nLevel = 0;
    bool m_bIndent = true;
    UnicodeStream m_stream;
    std::vector<std::wstring> m_openTags;
    std::wstring m_strFileName;
    bool m_bHeader = false;
    // The start tag last written and not yet ended, and whether its name went on the stack.
    std::wstring m_strPendingTag;
    bool m_bPendingPushed = false;
};

class XmlReader {
public:
    // isXmlText: text is the document itself; else the path of a file.
    XmlReader(const std::wstring& text, bool isXmlText);
    virtual ~XmlReader();

    // The cursor: it starts at the document; callers move it. Without a current node when the
    // document did not load.
    CTXmlReader& GetCursor() { return m_reader; }
    bool HasCurrentNode() { return m_reader.GetCurrentNode() != nullptr; }

    // The named attribute of the current node; empty for an empty name, or a node without it.
    std::wstring getAttribute(const wchar_t* name);

    int GetErrorCode() const { return m_nErrorCode; }   // 0 when the document loaded
    int GetErrorLine() const { return m_nErrorLine; }
    int GetErrorPosition() const { return m_nErrorPosition; }
    const std::wstring& GetErrorReason() const { return m_strErrorReason; }

private:
    CTXmlReader m_reader;
    std::wstring m_strErrorReason;
    int m_nErrorLine = 0;
    int m_nErrorPosition = 0;
    int m_nErrorCode = 0;
    std::wstring m_strFilePath;
    std::wstring m_strXmlText;
};
