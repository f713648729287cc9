/*
 * Builds an XML document piece by piece and sends it to memory, straight to a file, or to a file
 * by way of a buffer. A caller opens a target, writes elements with StartTag, Attribute and
 * CloseStartTag (or Tag when there are no attributes), ends each with EndTag, and calls Close. The
 * tag stack supplies the names for the end tags, and a parallel stack the indents to return to.
 * Output is narrowed to Windows-1252 and passes through WriteBytes, which alone knows the targets.
 * The running column decides where attributes and comments wrap. A failed save is kept in a flag
 * that Close turns into its result.
 */
#include "ovik/TXmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "ovik/UriEncoder.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

// Names of letters and digits (nearly all) encode to themselves: no coded copy is needed.
bool EncodesToItself(const wchar_t* text)
{
    // False only means that the coder has to be asked: a name such as "a_b" takes the slower path
    // because of its underscore. An empty name counts as unchanged.
    for (; *text != L'\0'; ++text) {
        const wchar_t c = *text;
        const bool bUncoded = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                              static_cast<unsigned long>(c) > 0xFF;
        if (!bUncoded)
            return false;
    }
    return true;
}

// These are thrown as bare pointers, so a handler has to catch const wchar_t*; a handler for
// std::exception does not see them.
constexpr const wchar_t* kFileCreateError = L"Xml file create error";
constexpr const wchar_t* kBufferCreateError = L"Xml buffer create error";
constexpr const wchar_t* kFileWriteError = L"Xml file write error";
constexpr const wchar_t* kBufferWriteError = L"Xml buffer write error";

// Both ends belong to the range, so a single character is written with first equal to last.
struct Range {
    wchar_t first;
    wchar_t last;
};

// Latin-1 characters that element text carries as "&#xXX;".
constexpr Range kHexEscapedInText[] = {
    {0xA2, 0xA5}, {0xA9, 0xAC}, {0xAE, 0xAE}, {0xB0, 0xB4}, {0xB7, 0xBA}, {0xBE, 0xC1}, {0xC5, 0xC8},
    {0xCC, 0xCF}, {0xD3, 0xD6}, {0xDA, 0xDD}, {0xE1, 0xE4}, {0xE8, 0xEB}, {0xEF, 0xFF},
};

// Null means that the character needs no entity. Attribute relies on that to find out whether a
// value has to be escaped at all.
const wchar_t* MarkupEntity(wchar_t c)
{
    switch (c) {
    case L'"': return L"&quot;";
    case L'&': return L"&amp;";
    case L'\'': return L"&apos;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    default: return nullptr;
    }
}

// Besides markup, only U+03A6 is replaced, by its decimal reference (0x3A6 is 934), since
// Windows-1252 has no such character and the text is narrowed to it later.
std::wstring EscapeAttribute(std::wstring_view value)
{
    std::wstring escaped;
    escaped.reserve(value.size());
    for (wchar_t c : value) {
        if (const wchar_t* entity = MarkupEntity(c))
            escaped += entity;
        else if (c == 0x03A6)
            escaped += L"&#934;";
        else
            escaped += c;
    }
    return escaped;
}

bool IsHexEscapedInText(wchar_t c)
{
    return std::any_of(std::begin(kHexEscapedInText), std::end(kHexEscapedInText),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Each character is examined once, so the ampersands of the references produced here are not
// escaped again. For example 0xE1 lies in the table and becomes "&#xE1;", while 0xE0 lies between
// two ranges and stays a character.
std::wstring EscapeText(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (const wchar_t* entity = MarkupEntity(c))
            escaped += entity;
        else if (c == L'`')
            escaped += L"&#x60;";
        else if (IsHexEscapedInText(c))
            escaped += platform::Format(L"&#x%02X;", static_cast<unsigned>(c));
        else if (c == 0x20AC)
            escaped += L"&#x20AC;";
        else if (c == 0x2122)
            escaped += L"&#x2122;";
        else
            escaped += c;
    }
    return escaped;
}

// Surrogates, 0xFFFE and 0xFFFF are left out because XML does not allow references to them. A
// negative wchar_t turns into a huge unsigned number and fails the upper bound.
bool IsReferable(wchar_t c)
{
    const auto u = static_cast<uint32_t>(c);
    return u >= 0x80 && u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF) && u != 0xFFFE && u != 0xFFFF;
}

bool HasReferable(std::wstring_view text) { return std::any_of(text.begin(), text.end(), IsReferable); }

// Must run after escaping: the other way round, the ampersand of "&#x416;" would itself become
// "&amp;".
std::wstring ReferenceNonAscii(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (IsReferable(c))
            out += platform::Format(L"&#x%X;", static_cast<unsigned>(c));
        else
            out += c;
    }
    return out;
}

// "]]>" would end the section early and leave a document nobody can read: split the section there.
std::wstring SplitCDataEnd(std::wstring_view text)
{
    // "a]]>b" becomes "a]]]]><![CDATA[>b": the first section ends after "a]]" and the second
    // begins with ">b", so a parser that joins them gets the original text back.
    std::wstring out;
    out.reserve(text.size());
    size_t start = 0;
    for (size_t pos = text.find(L"]]>"); pos != std::wstring_view::npos; pos = text.find(L"]]>", start)) {
        out.append(text.substr(start, pos - start));
        out += L"]]]]><![CDATA[>";
        start = pos + 3;
    }
    out.append(text.substr(start));
    return out;
}

// Lets the callers treat a null pointer as empty text, as a string_view must not be built from
// null.
std::wstring_view ViewOf(const wchar_t* text)
{
    return text != nullptr ? std::wstring_view(text) : std::wstring_view();
}

// At most count characters (negative: up to the terminating zero); never reads past either.
std::wstring_view BoundedView(const wchar_t* text, int count)
{
    if (text == nullptr || count == 0)
        return {};
    if (count < 0)
        return std::wstring_view(text);
    size_t length = 0;
    while (length < static_cast<size_t>(count) && text[length] != 0)
        ++length;
    return std::wstring_view(text, length);
}

std::filesystem::path PathOf(const wchar_t* path)
{
    return std::filesystem::path(platform::ToUtf8(path));
}

}  // namespace

CTXmlWriter::CTXmlWriter(int flags, bool buffered)
{
    Reset(flags, buffered);
}

// With buffering, the file is not touched yet, so this throws only for a null or empty path.
// Failure to create the file then shows up in the result of Close.
CTXmlWriter::CTXmlWriter(const wchar_t* path, int flags, bool buffered)
{
    Reset(flags, buffered);
    if (!Open(path))
        throw kFileCreateError;
}

CTXmlWriter::CTXmlWriter(int openMemory, int flags, bool buffered)
{
    Reset(flags, buffered);
    if (openMemory != 0 && !Open())
        throw kBufferCreateError;
}

// Destroying an open file writer commits the file just as Close does. Call Abandon first to
// discard it, and call Close explicitly when the result matters, as it is lost here.
CTXmlWriter::~CTXmlWriter()
{
    try {
        Close();
    } catch (...) {
        // A destructor never throws; Close already reports failure by its result.
    }
}

// Restores the layout settings only; the target, the collected bytes and the two stacks are not
// touched. A line size of -1 turns wrapping off.
void CTXmlWriter::Reset(int flags, bool buffered)
{
    m_dwFlags = static_cast<uint32_t>(flags);
    m_nLineSize = 80;
    m_nCDataIndent = 2;
    m_nAttribIndent = 3;
    m_nCommentIndent = 3;
    m_nIndentStep = 4;
    m_nIndent = 0;
    m_nColumn = 0;
    m_bBuffered = buffered;
}

// The buffered setting is read by the next Open of a path; a target that is already open keeps its
// kind.
void CTXmlWriter::Construct(int flags, bool buffered)
{
    Reset(flags, buffered);
}

bool CTXmlWriter::IsOpen() const
{
    return m_target != Target::None;
}

int CTXmlWriter::Open()
{
    if (IsOpen())
        return 0;
    m_memory.clear();
    m_bFrozen = false;
    m_bFailed = false;
    m_target = Target::Memory;
    return 1;
}

namespace {

// A buffered file collects this much before it goes on to the file's temporary copy: a large
// document is not held whole (nor copied as its buffer grows), a small one reaches the disk only
// at Close, as before.
constexpr size_t kBufferedFileChunk = size_t{1} << 20;

// Hands the collected bytes of a buffered file to its temporary copy, made on first use. A
// failure is remembered for Close and the bytes are dropped, as the save has failed.
void PassBufferedBytes(std::unique_ptr<platform::AtomicFile>& file, std::string& memory, const std::wstring& path,
                       bool& failed, uint64_t& written)
{
    // The failure flag is the writer's own, passed by reference, so once it is set no second
    // attempt is made to create the file. The short-circuit below also keeps a null file from
    // being used.
    if (!file && !failed) {
        try {
            file = std::make_unique<platform::AtomicFile>(PathOf(path.c_str()));
        } catch (...) {
            file.reset();
        }
        if (!file || !file->IsOpen())
            failed = true;
    }
    if (!failed && !file->Write(std::string_view(memory)))
        failed = true;
    // Counted even when the bytes were dropped, so GetSize goes on reporting how much was
    // produced.
    written += memory.size();
    memory.clear();
}

}  // namespace

// An open writer refuses and keeps its current document. The target is set last, so after a failed
// creation IsOpen stays false, while the failure flag makes a following Close return 0.
int CTXmlWriter::Open(const wchar_t* path)
{
    if (IsOpen() || path == nullptr || *path == 0)
        return 0;
    m_strPath = path;
    m_bFailed = false;
    m_bFrozen = false;
    m_memory.clear();
    m_nBytesWritten = 0;
    if (m_bBuffered) {
        m_target = Target::BufferedFile;
        return 1;
    }
    try {
        m_file = std::make_unique<platform::AtomicFile>(PathOf(path));
    } catch (...) {
        m_file.reset();
    }
    if (!m_file || !m_file->IsOpen()) {
        m_file.reset();
        m_bFailed = true;
        return 0;
    }
    m_target = Target::File;
    return 1;
}

// The failure flag outlives the call: closing again without a new Open gives the same result. A
// memory document is discarded here, so fetch it with GetBuffer or GetXml beforehand.
int CTXmlWriter::Close()
{
    try {
        switch (m_target) {
        case Target::None:
            break;
        case Target::Memory:
            break;
        case Target::File:
            if (m_bFailed || !m_file->Commit())
                m_bFailed = true;
            break;
        case Target::BufferedFile:
            // Needed even when nothing is pending: for a document below the chunk size, this is
            // where the file object is first made, and Commit needs one.
            PassBufferedBytes(m_file, m_memory, m_strPath, m_bFailed, m_nBytesWritten);
            if (m_bFailed || !m_file->Commit())
                m_bFailed = true;
            break;
        }
    } catch (...) {
        // An exception while passing on or committing becomes an ordinary failure, so the cleanup
        // below still runs and the writer ends up closed.
        m_bFailed = true;
    }
    m_file.reset();
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_target = Target::None;
    return m_bFailed ? 0 : 1;
}

// Clearing the target keeps a later Close or the destructor from committing anything. The failure
// flag is left as it was.
void CTXmlWriter::Abandon()
{
    if (m_file)
        m_file->Abandon();
    m_file.reset();
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_target = Target::None;
}

// Counts bytes, not characters. For a buffered file that is what was passed on plus what is still
// collected; for an unbuffered one it includes the added carriage returns. A closed writer gives
// 0.
int CTXmlWriter::GetSize()
{
    switch (m_target) {
    case Target::Memory:
        return static_cast<int>(m_memory.size());
    case Target::BufferedFile:
        return static_cast<int>(m_nBytesWritten + m_memory.size());
    case Target::File:
        return static_cast<int>(m_nBytesWritten);
    case Target::None:
        break;
    }
    return 0;
}

const char* CTXmlWriter::GetBuffer(int* size)
{
    if (m_target != Target::Memory) {
        if (size != nullptr)
            *size = 0;
        return nullptr;
    }
    // From now on a write of any bytes to this document throws, because growing the string could
    // move the memory the caller has been given. The pointer lasts until Close or Abandon.
    m_bFrozen = true;
    if (size != nullptr)
        *size = static_cast<int>(m_memory.size());
    return m_memory.data();
}

std::wstring CTXmlWriter::GetXml()
{
    if (m_target != Target::Memory)
        return {};
    m_bFrozen = true;
    return platform::FromWindows1252(m_memory);
}

// Failures surface differently by target: a frozen memory document and an unbuffered file throw,
// while a buffered file or a missing target only sets the flag that Close reports. Empty input
// returns before any of this.
void CTXmlWriter::WriteBytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    switch (m_target) {
    case Target::None:
        // Nothing to write to (Open failed or was never called): remembered for Close.
        m_bFailed = true;
        return;
    case Target::Memory:
        if (m_bFrozen)
            throw kBufferWriteError;
        m_memory.append(bytes);
        return;
    case Target::BufferedFile:
        m_memory.append(bytes);
        // The threshold is 1 MiB (1,048,576 bytes). It is checked after appending, so one large
        // write can exceed it and is then passed on whole.
        if (m_memory.size() >= kBufferedFileChunk)
            PassBufferedBytes(m_file, m_memory, m_strPath, m_bFailed, m_nBytesWritten);
        return;
    case Target::File: {
        // The file has Windows text-file line ends. The file collects small writes itself.
        if (bytes.find('\n') == std::string_view::npos) {
            if (m_bFailed || !m_file->Write(bytes)) {
                m_bFailed = true;
                throw kFileWriteError;
            }
            m_nBytesWritten += bytes.size();
            return;
        }
        // A buffer separate from m_narrow is required, because the bytes being translated are
        // often a view of m_narrow. Being a member, it keeps its capacity between calls. "a\nb"
        // comes in as 3 bytes and adds 4 to the count.
        std::string& translated = m_translated;
        translated.clear();
        for (char c : bytes) {
            if (c == '\n')
                translated += '\r';
            translated += c;
        }
        if (m_bFailed || !m_file->Write(std::string_view(translated))) {
            m_bFailed = true;
            throw kFileWriteError;
        }
        m_nBytesWritten += translated.size();
        return;
    }
    }
}

namespace {

// Appends the text in Windows-1252. Nearly everything written is ASCII: narrowed in place, without
// a new string; other text is converted as a whole.
void AppendWindows1252(std::string& bytes, std::wstring_view view)
{
    // Remembering the start lets the first non-ASCII character undo just this view's bytes; pieces
    // appended earlier stay. The test for negative values matters where wchar_t is signed.
    const size_t start = bytes.size();
    for (wchar_t c : view) {
        if (c < 0 || c >= 0x80) {
            bytes.resize(start);
            bytes += platform::ToWindows1252(view);
            return;
        }
        bytes.push_back(static_cast<char>(c));
    }
}

}  // namespace

void CTXmlWriter::PutString(const wchar_t* text, int count)
{
    const std::wstring_view view = BoundedView(text, count);
    if (view.empty())
        return;
    std::string& bytes = m_narrow;
    bytes.clear();
    AppendWindows1252(bytes, view);
    WriteBytes(bytes);
    // The column counts characters of the wide text, not the bytes they were converted to.
    m_nColumn += static_cast<int32_t>(view.size());
}

// The bytes go out unconverted. Unlike PutString, a positive count is taken as it is, without
// stopping at a zero, so the caller must really have that many bytes.
void CTXmlWriter::PutAnsiString(const char* text, int count)
{
    if (text == nullptr || count == 0)
        return;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    WriteBytes(std::string_view(text, length));
    m_nColumn += static_cast<int32_t>(length);
}

// A count of zero or less still writes one character. The column is not moved.
void CTXmlWriter::PutChar(wchar_t c, int count)
{
    WriteBytes(platform::ToWindows1252(std::wstring(static_cast<size_t>(std::max(count, 1)), c)));
}

void CTXmlWriter::IndentBy(int columns)
{
    // The tabs (or four spaces each) and the spaces after them go out in one piece; a tab counts
    // as one indentation step, as InsertTab counts it.
    int steps = 0;
    std::string& bytes = m_narrow;
    bytes.clear();
    if (m_nIndentStep > 0) {
        // With a step of 4, 10 columns give two tabs, counted as 8, and two spaces. With
        // kIndentSpaces each step is four spaces whatever the step size. A step of zero or less
        // skips this, which avoids dividing by zero and leaves all columns to spaces.
        steps = columns / m_nIndentStep;
        const int tabs = std::max(steps, 0);
        const bool bSpaces = Has(kIndentSpaces);
        bytes.append(static_cast<size_t>(tabs) * (bSpaces ? 4 : 1), bSpaces ? ' ' : '\t');
        m_nColumn += tabs * (bSpaces ? 4 : m_nIndentStep);
    }
    const int rest = columns - steps * std::max(m_nIndentStep, 0);
    if (rest > 0) {
        bytes.append(static_cast<size_t>(rest), ' ');
        m_nColumn += rest;
    }
    WriteBytes(bytes);
}

// Collects the pieces in m_narrow and writes them at once, so no piece may be a view of m_narrow
// itself.
void CTXmlWriter::PutPieces(std::initializer_list<std::wstring_view> pieces)
{
    std::string& bytes = m_narrow;
    bytes.clear();
    for (const std::wstring_view piece : pieces) {
        const std::wstring_view view = BoundedView(piece.data(), static_cast<int>(piece.size()));
        AppendWindows1252(bytes, view);
        m_nColumn += static_cast<int32_t>(view.size());
    }
    WriteBytes(bytes);
}

void CTXmlWriter::Indent()
{
    if (Has(kLayout | kLineBreaks))
        IndentBy(m_nIndent);
}

void CTXmlWriter::InsertIndent(int extra)
{
    if (Has(kLayout | kLineBreaks))
        IndentBy(m_nIndent + extra);
}

void CTXmlWriter::InsertTab()
{
    if (Has(kIndentSpaces)) {
        PutText(L"    ");
        return;
    }
    PutText(L"\t");
    m_nColumn += m_nIndentStep - 1;   // a tab counts as one indentation step
}

void CTXmlWriter::InsertNewline()
{
    ForcedLineBreak();
}

// Breaks the line whatever the flags say; LineBreak is the variant that depends on kLineBreaks.
void CTXmlWriter::ForcedLineBreak()
{
    m_nColumn = 0;
    PutText(L"\n");
}

void CTXmlWriter::LineBreak()
{
    if (Has(kLineBreaks))
        ForcedLineBreak();
}

// Moves to the next multiple of the step rather than just adding it: with a step of 4, an indent
// of 6 becomes 8 and 8 becomes 12.
void CTXmlWriter::AdvanceIndent()
{
    if (m_nIndentStep > 0)
        m_nIndent = m_nIndentStep * ((m_nIndent + m_nIndentStep) / m_nIndentStep);
}

// The version "[NO]" or null leaves the version out. With close 0 the declaration stays open for
// Attribute calls, and CloseXMLStartTag must follow.
void CTXmlWriter::WriteXMLStartTag(const wchar_t* version, int close)
{
    PutText(L"<?xml");
    if (version != nullptr && std::wstring_view(version) != L"[NO]") {
        PutText(L" version = \"");
        PutString(version);
        PutText(L"\"");
    }
    if (close != 0)
        CloseXMLStartTag();
}

void CTXmlWriter::CloseXMLStartTag()
{
    // This line feed leaves the column counting on.
    PutText(L"?>\n");
}

// Leaves the tag open for Attribute calls until CloseStartTag. The indent saved is that of the tag
// itself, so EndTag can line up with it.
void CTXmlWriter::StartTag(const wchar_t* name)
{
    Indent();
    PutPieces({L"<", ViewOf(name)});
    m_tagStack.emplace_back(ViewOf(name));
    m_indentStack.push_back(static_cast<uint32_t>(m_nIndent));
}

void CTXmlWriter::CloseStartTag(int empty)
{
    if (empty != 0) {
        // An empty element gets no EndTag, so its entries leave both stacks here; otherwise the
        // next EndTag would close the wrong name.
        if (!m_tagStack.empty())
            m_tagStack.pop_back();
        if (!m_indentStack.empty())
            m_indentStack.pop_back();
        PutText(L"/>");
    } else {
        PutText(L">");
    }
    LineBreak();
    if (empty == 0 && Has(kLayout))
        AdvanceIndent();
}

void CTXmlWriter::Tag(const wchar_t* name)
{
    // Saved before AdvanceIndent changes it, since EndTag returns to this value. In the StartTag
    // route the advance comes later, in CloseStartTag.
    m_indentStack.push_back(static_cast<uint32_t>(m_nIndent));
    if (Has(kLayout)) {
        Indent();
        AdvanceIndent();
    }
    PutPieces({L"<", ViewOf(name), L">"});
    m_tagStack.emplace_back(ViewOf(name));
    LineBreak();
}

// Does nothing when no element is open. The saved indent is restored before it is written, which
// puts the end tag under its start tag.
void CTXmlWriter::EndTag()
{
    if (m_tagStack.empty())
        return;
    if (Has(kLayout)) {
        if (!m_indentStack.empty())
            m_nIndent = static_cast<int32_t>(m_indentStack.back());
        Indent();
    }
    PutPieces({L"</", m_tagStack.back(), L">"});
    // Only after the write, because the piece above is a view of the string on the stack.
    m_tagStack.pop_back();
    if (!m_indentStack.empty())
        m_indentStack.pop_back();
    LineBreak();
}

void CTXmlWriter::Attribute(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return;
    // Tests the column before the attribute is written, not its length: with a line size of 80,
    // one that begins at column 79 stays on the line and runs past it.
    const bool bWrap = m_nLineSize != -1 && Has(kWrapAttributes | kLayout) && m_nColumn >= m_nLineSize;
    if (bWrap) {
        ForcedLineBreak();
        InsertIndent(m_nAttribIndent);
    }
    const std::wstring_view strName(name);
    const std::wstring_view text(value);
    std::wstring escaped;
    if (std::any_of(text.begin(), text.end(), [](wchar_t c) { return MarkupEntity(c) != nullptr || c == 0x03A6; }))
        escaped = EscapeAttribute(text);
    // The view points into the value, the escaped copy or the referenced copy, so both strings are
    // declared out here and live until the write. An empty escaped copy means that nothing needed
    // escaping.
    std::wstring_view shown = escaped.empty() ? text : std::wstring_view(escaped);
    std::wstring referenced;
    if (m_bCharacterReferences && HasReferable(shown)) {
        referenced = ReferenceNonAscii(shown);
        shown = referenced;
    }
    // The attribute goes out in one piece: the space, the name, =", the text and ".
    std::string& bytes = m_narrow;
    bytes.clear();
    // After a wrap, the line break already separates the attribute from what precedes it.
    if (!bWrap)
        bytes += ' ';
    AppendWindows1252(bytes, strName);
    bytes += "=\"";
    AppendWindows1252(bytes, shown);
    bytes += '"';
    WriteBytes(bytes);
    // For id="7" without a wrap this is 1 + 2 + 2 + 1 + 1 = 7: space, name, equals sign with
    // opening quote, value, closing quote.
    m_nColumn += static_cast<int32_t>((bWrap ? 0 : 1) + strName.size() + 2 + shown.size() + 1);
}

// Only the name is coded; the value gets just the escaping of Attribute.
void CTXmlWriter::AttributeUrlEncoded(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        return;
    if (EncodesToItself(name)) {
        Attribute(name, value);
        return;
    }
    std::wstring coded(name);
    CUriEncoder::UriEncode(coded);
    Attribute(coded.c_str(), value);
}

void CTXmlWriter::INTAttribute(const wchar_t* name, int value)
{
    // "%d" without a text made for it.
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    wchar_t text[16];
    const size_t length = ec == std::errc() ? static_cast<size_t>(end - digits) : 0;
    std::copy(digits, digits + length, text);
    text[length] = L'\0';
    Attribute(name, text);
}

// Upper-case hexadecimal without prefix or padding: 255 is written as "FF".
void CTXmlWriter::X32Attribute(const wchar_t* name, unsigned int value)
{
    Attribute(name, platform::Format(L"%X", value).c_str());
}

void CTXmlWriter::FLOATAttribute(const wchar_t* name, float value)
{
    Attribute(name, platform::Format(L"%g", static_cast<double>(value)).c_str());
}

// "%g" keeps six significant digits, so 3.14159265 is stored as "3.14159" and does not read back
// exactly.
void CTXmlWriter::DoubleAttribute(const wchar_t* name, double value)
{
    Attribute(name, platform::Format(L"%g", value).c_str());
}

void CTXmlWriter::BOOLAttribute(const wchar_t* name, int value)
{
    Attribute(name, value != 0 ? L"TRUE" : L"FALSE");
}

void CTXmlWriter::BoolAttribute(const wchar_t* name, bool value)
{
    Attribute(name, value ? L"TRUE" : L"FALSE");
}

void CTXmlWriter::Text(const wchar_t* text, int count)
{
    Indent();
    const std::wstring escaped = EscapeText(BoundedView(text, count));
    // The second pass catches what EscapeText left as characters, such as 0xE0, which becomes
    // "&#xE0;".
    PutText(m_bCharacterReferences ? ReferenceNonAscii(escaped) : escaped);
    LineBreak();
}

void CTXmlWriter::TextUrlEnCoded(const wchar_t* text)
{
    std::wstring coded(ViewOf(text));
    CUriEncoder::UriEncode(coded);
    Text(coded.c_str(), -1);
}

void CTXmlWriter::Comment(const wchar_t* text)
{
    Indent();
    PutText(L"<!-- ");
    if (!Has(kWrapComments | kLayout) || m_nLineSize == -1)
        PutText(ViewOf(text));
    else
        WriteWrappedComment(ViewOf(text));
    PutText(L" --> ");
    ForcedLineBreak();
}

void CTXmlWriter::WriteWrappedComment(std::wstring_view text)
{
    // Starts at the current column, since the first segment continues the line that holds the
    // comment's opening; that is also why only later segments are indented.
    int position = m_nColumn;
    size_t start = 0;
    bool first = true;
    auto writeSegment = [&](size_t end) {
        if (!first)
            InsertIndent(m_nCommentIndent);
        PutText(text.substr(start, end - start));
    };
    for (size_t i = 0; i < text.size();) {
        const wchar_t c = text[i];
        const bool breaks = c == L' ' || c == L'\r' || c == L'\n';
        // Breaks at the first blank at or beyond the line size, so words are never split and lines
        // may run over. Starting at position 5 with a size of 80, a blank at index 70 (position
        // 75) is passed over and one at index 78 (position 83) breaks the line.
        if (breaks && position >= m_nLineSize) {
            writeSegment(i);
            // The blank is dropped in favour of the line feed, and a CR LF pair counts as one.
            i += (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
            ForcedLineBreak();
            position = m_nCommentIndent + 1;
            start = i;
            first = false;
            continue;
        }
        ++position;
        ++i;
    }
    if (start < text.size())
        writeSegment(text.size());
}

// The text is not escaped, as a section holds raw characters. The line feeds after the opening and
// before the end, and any indentation, become part of the section's content.
void CTXmlWriter::CDATA(const wchar_t* text)
{
    const bool formatted = Has(kFormatCData | kLayout);
    if (formatted)
        Indent();
    PutText(L"<![CDATA[");
    ForcedLineBreak();
    if (formatted)
        WriteFormattedCData(ViewOf(text));
    else
        PutText(SplitCDataEnd(ViewOf(text)));
    ForcedLineBreak();
    if (formatted)
        Indent();
    PutText(L"]]>");
    ForcedLineBreak();
}

// Indents each line separately and turns CR, LF and CR LF alike into one line feed. Splitting line
// by line misses no "]]>", as that sequence cannot span a line break. The last line gets its line
// feed from CDATA.
void CTXmlWriter::WriteFormattedCData(std::wstring_view text)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const wchar_t c = text[i];
        if (c != L'\r' && c != L'\n') {
            ++i;
            continue;
        }
        InsertIndent(m_nCDataIndent);
        PutText(SplitCDataEnd(text.substr(start, i - start)));
        ForcedLineBreak();
        i += (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size()) {
        InsertIndent(m_nCDataIndent);
        PutText(SplitCDataEnd(text.substr(start)));
    }
}

// An unknown kind is ignored here, and GetIndentSize answers -1 for it.
void CTXmlWriter::SetIndentSize(int size, int kind)
{
    switch (kind) {
    case kIndentStep: m_nIndentStep = size; break;
    case kAttributeIndent: m_nAttribIndent = size; break;
    case kCDataIndent: m_nCDataIndent = size; break;
    case kCommentIndent: m_nCommentIndent = size; break;
    default: break;
    }
}

int CTXmlWriter::GetIndentSize(int kind) const
{
    switch (kind) {
    case kIndentStep: return m_nIndentStep;
    case kAttributeIndent: return m_nAttribIndent;
    case kCDataIndent: return m_nCDataIndent;
    case kCommentIndent: return m_nCommentIndent;
    default: return -1;
    }
}

namespace {
// Accepts one single bit at a time: a combination such as 3 is refused, so Enable then changes
// nothing and IsEnabled gives 0.
bool IsEnableKind(int kind)
{
    return kind == 1 || kind == 2 || kind == 4 || kind == 8;
}
}  // namespace

void CTXmlWriter::Enable(int on, int kind)
{
    if (!IsEnableKind(kind))
        return;
    if (on != 0)
        m_dwFlags |= static_cast<uint32_t>(kind);
    else
        m_dwFlags &= ~static_cast<uint32_t>(kind);
}

int CTXmlWriter::IsEnabled(int kind) const
{
    return IsEnableKind(kind) && (m_dwFlags & static_cast<uint32_t>(kind)) != 0 ? 1 : 0;
}
