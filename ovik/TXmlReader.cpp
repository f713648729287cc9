/*
 * Loads an XML document into pugixml and walks it with a single cursor. Opening drops the old
 * document, makes a new ParserState, brings the input to UTF-8 where needed and parses it in
 * place, after which the cursor stands on the document node. SetFirstChild and Next move the
 * cursor, and the name, text and attribute getters answer for the node under it. ParserState owns
 * the buffer that the nodes point into, so buffer, document, cursor and attribute index are
 * replaced together. Results go out as wide strings.
 */
#include "ovik/TXmlReader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "ovik/UriEncoder.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

// The constructor that takes a path throws this pointer itself, so a handler has to catch const
// wchar_t*.
constexpr const wchar_t* kFileOpenError = L"Xml file open error";
constexpr const wchar_t* kTextSource = L"XML text";
constexpr size_t kMaxDiagnostic = 2048;
// The error code of a file that could not be read at all.
constexpr int kUnreadable = static_cast<int>(pugi::status_file_not_found);

// The Windows DOM parsed with resolveExternals and validateOnParse off and without
// preserveWhiteSpace: whitespace-only text is dropped, declaration, comments, PIs and the
// DOCTYPE are nodes. pugixml never loads an external entity or DTD.
constexpr unsigned kParseOptions = pugi::parse_full;

enum class ByteEncoding { Utf8, Windows1252, Latin1, Utf16LE, Utf16BE, Detect };

bool StartsWith(std::string_view bytes, std::string_view prefix)
{
    // Bytes shorter than the prefix give a shorter substr, which compares unequal, so no length
    // check is needed.
    return bytes.substr(0, prefix.size()) == prefix;
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of the encoding pseudo-attribute of a leading "<?xml ...?>", lower-cased; empty
// when there is none.
std::string DeclaredEncoding(std::string_view bytes)
{
    // White space must follow the first five characters, which keeps out an instruction such as
    // "<?xml-stylesheet".
    if (!StartsWith(bytes, "<?xml") || bytes.size() < 6 || !IsXmlSpace(bytes[5]))
        return {};
    // The search stays inside the declaration, so an attribute called encoding further down is not
    // mistaken for it. Without "?>" end is npos and the whole text is searched.
    const size_t end = bytes.find("?>");
    const std::string_view declaration = bytes.substr(0, end);
    size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos)
        return {};
    // Steps over the eight letters of "encoding". With encoding = "UTF-8" the spaces around the
    // equals sign are passed, the kind of quote is remembered, and the text up to the matching
    // quote comes back as "utf-8".
    pos += 8;
    while (pos < declaration.size() && IsXmlSpace(declaration[pos]))
        ++pos;
    if (pos >= declaration.size() || declaration[pos] != '=')
        return {};
    ++pos;
    while (pos < declaration.size() && IsXmlSpace(declaration[pos]))
        ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
        return {};
    const char quote = declaration[pos++];
    const size_t close = declaration.find(quote, pos);
    if (close == std::string_view::npos)
        return {};
    std::string name(declaration.substr(pos, close - pos));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return name;
}

// Expects the text after any UTF-8 byte order mark. The order of the tests matters: the UTF-32
// mark FF FE 00 00 begins with the UTF-16 mark FF FE and must be tried first, and the declaration
// can be searched only once the text is known not to be UTF-16. A declared name that is not listed
// counts as none, so the validity test at the end decides.
ByteEncoding DetectEncoding(std::string_view bytes)
{
    // UTF-32 with a byte order mark: pugixml converts it itself.
    if (StartsWith(bytes, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(bytes, std::string_view("\0\0\xFE\xFF", 4)))
        return ByteEncoding::Detect;
    // UTF-16, with or without a byte order mark, is turned into UTF-8 here, so that an error's
    // position is counted in characters as for the 8-bit encodings.
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, std::string_view("<\0", 2)))
        return ByteEncoding::Utf16LE;
    if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, std::string_view("\0<", 2)))
        return ByteEncoding::Utf16BE;
    const std::string declared = DeclaredEncoding(bytes);
    if (declared == "utf-8" || declared == "utf8")
        return ByteEncoding::Utf8;
    // ASCII is a subset of Windows-1252, so one conversion serves both.
    if (declared == "windows-1252" || declared == "cp1252" || declared == "x-cp1252" || declared == "us-ascii" ||
        declared == "ascii")
        return ByteEncoding::Windows1252;
    if (declared == "iso-8859-1" || declared == "iso_8859-1" || declared == "latin1" || declared == "l1")
        return ByteEncoding::Latin1;
    // No (usable) declaration: the files this system wrote carry raw Windows-1252 letters.
    return platform::IsValidUtf8(bytes) ? ByteEncoding::Utf8 : ByteEncoding::Windows1252;
}

// The document as the parser takes it: its bytes as UTF-8 when they are 8-bit text (kept as they
// came when they already are), unchanged when pugixml must detect the encoding. The text starts
// at `start`, after a UTF-8 byte order mark.
// UTF-16 bytes (a trailing odd byte dropped) as UTF-8, without the byte order mark.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Little-endian 3C 00 gives (00 << 8) | 3C, which is "<"; big-endian input has the same
        // two bytes the other way round.
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    const std::u16string_view text = !units.empty() && units[0] == u'\xFEFF' ? std::u16string_view(units).substr(1) : units;
    return platform::ToUtf8(platform::FromUtf16(text));
}

// The start is above 0 only when the original bytes are kept together with their UTF-8 mark;
// converted text begins at 0.
struct ParserBytes {
    std::string bytes;
    size_t start = 0;
    pugi::xml_encoding encoding = pugi::encoding_utf8;

    std::string_view Text() const { return std::string_view(bytes).substr(start); }
};

// Load calls this once for parsing and, after a failure, again on fresh bytes, so that error
// offsets are counted over the same UTF-8 text the parser saw. Converted text may still declare
// its former encoding; that does no harm, because the parser is told encoding_utf8 outright.
ParserBytes ToParserBytes(std::string bytes)
{
    ParserBytes parsed;
    const size_t start = StartsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view text = std::string_view(bytes).substr(start);
    const ByteEncoding encoding = DetectEncoding(text);
    switch (encoding) {
    case ByteEncoding::Utf8:
        // The view in text refers to the string moved here and must not be read after this.
        parsed.bytes = std::move(bytes);
        parsed.start = start;
        return parsed;
    case ByteEncoding::Windows1252:
        parsed.bytes = platform::ToUtf8(platform::FromWindows1252(text));
        return parsed;
    case ByteEncoding::Latin1: {
        // Latin-1 codes equal the first 256 Unicode code points, so widening is enough. The step
        // through unsigned char keeps 0xE4 at 0xE4 where char is signed.
        std::wstring wide(text.size(), L'\0');
        std::transform(text.begin(), text.end(), wide.begin(),
                       [](char c) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); });
        parsed.bytes = platform::ToUtf8(wide);
        return parsed;
    }
    case ByteEncoding::Utf16LE:
    case ByteEncoding::Utf16BE:
        parsed.bytes = Utf16ToUtf8(text, encoding == ByteEncoding::Utf16BE);
        return parsed;
    case ByteEncoding::Detect:
        break;
    }
    parsed.bytes = std::move(bytes);
    parsed.start = start;
    parsed.encoding = pugi::encoding_auto;
    return parsed;
}

struct LineColumn {
    int line = 0;
    int column = 0;
};

LineColumn PositionOf(std::string_view utf8, ptrdiff_t offset)
{
    LineColumn at{1, 1};
    const size_t end = std::min(utf8.size(), static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)));
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

void ReportOpenError(const wchar_t* path, const std::wstring& reason, LineColumn at)
{
    std::wstring line = platform::Format(L"CTXmlReader::Open() - File \"%s\" open error, \n\t\t reason \"%s\" at Line %d, Column %d\n",
                                         path, reason.c_str(), at.line, at.column);
    // The limit counts wide characters before conversion, so the UTF-8 output can be longer in
    // bytes.
    if (line.size() > kMaxDiagnostic)
        line.resize(kMaxDiagnostic);
    std::fputs(platform::ToUtf8(line).c_str(), stderr);
    std::fflush(stderr);
}

std::filesystem::path PathOf(const wchar_t* path)
{
    return std::filesystem::path(platform::ToUtf8(path));
}

std::wstring Wide(const char* utf8)
{
    return platform::FromUtf8(utf8 != nullptr ? utf8 : "");
}

// Attribute lookups run once per attribute of every element read: names are compared and ASCII
// values widened in place, the general conversion only for other characters.
bool SameName(const char* utf8, const wchar_t* wide)
{
    const char* p = utf8;
    const wchar_t* q = wide;
    for (; *p != 0 && *q != 0; ++p, ++q) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80)
            return platform::FromUtf8(utf8) == wide;
        if (static_cast<wchar_t>(byte) != *q)
            return false;
    }
    // Both must have ended, or "id" would match "idx".
    return *p == 0 && *q == 0;
}

void AssignWide(std::wstring& target, const char* utf8)
{
    const std::string_view text(utf8);
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        target = platform::FromUtf8(text);
        return;
    }
    target.resize(text.size());
    std::transform(text.begin(), text.end(), target.begin(), [](char c) { return static_cast<wchar_t>(c); });
}

// Most integer attributes are a few digits: those are read here, anything else by the scanner.
std::optional<int> PlainDecimal(const wchar_t* text)
{
    // At most nine digits are taken, since 999999999 still fits an int and a tenth digit might
    // not. "-12" gives -12; an empty text, a leading space or plus sign, or trailing characters as
    // in "12px" give no value and leave the text to the caller's scanner.
    const bool negative = *text == L'-';
    const wchar_t* p = negative ? text + 1 : text;
    int value = 0;
    int digits = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p, ++digits) {
        if (digits == 9)
            return std::nullopt;
        value = value * 10 + (*p - L'0');
    }
    if (digits == 0 || *p != 0)
        return std::nullopt;
    return negative ? -value : value;
}

// The name as attributes are stored under it: letters and digits stay as they are, so the usual
// names need no coded copy.
const wchar_t* CodedName(const wchar_t* name, std::wstring& buffer)
{
    // The result is either name itself or the text inside buffer, so the caller must keep buffer
    // alive while using it. "Item1" is returned as it is; "Item_1" has an underscore and goes
    // through the encoder.
    const auto plain = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    };
    const std::wstring_view text(name);
    if (std::all_of(text.begin(), text.end(), plain))
        return name;
    buffer = text;
    CUriEncoder::UriEncode(buffer);
    return buffer.c_str();
}

// The attributes of the element last asked, gathered once: an item's reader asks a dozen of
// them by name, and every step through the parser's own list is a call into the parser. The
// first of a name is found, as in the parser's list.
class CAttributeIndex {
public:
    pugi::xml_attribute Find(const pugi::xml_node& node, const wchar_t* name)
    {
        if (!node)
            return {};
        const void* const pNode = node.internal_object();
        // The node's address is the key of the gathered list. That holds because the document is
        // not changed after loading and a new document comes with a new index, so an address
        // cannot come to mean another element.
        if (pNode != m_pNode) {
            m_entries.clear();
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                m_entries.push_back({attribute.name(), attribute});
            m_pNode = pNode;
        }
        for (const SEntry& entry : m_entries) {
            // Entries stand in document order, so the search ends at the first attribute of that
            // name.
            if (SameName(entry.pszName, name))
                return entry.attribute;
        }
        return {};
    }

private:
    struct SEntry {
        const char* pszName;
        pugi::xml_attribute attribute;
    };
    const void* m_pNode = nullptr;   // the element of m_entries; one document's, read only
    std::vector<SEntry> m_entries;
};

std::string_view TrimXmlSpace(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    // For " a b " the first kept position is 1 and the last is 3, so 3 characters remain; inner
    // white space is kept.
    return text.substr(first, last - first + 1);
}

// Text and CDATA of the node's descendants in document order, without recursion so that deep
// nesting cannot exhaust the stack.
std::string DescendantText(pugi::xml_node root)
{
    std::string text;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        // Goes down into an element that has children; an element without any is passed over like
        // a comment.
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until a node has a next sibling. Reaching root ends the walk, so root's own
        // siblings are never visited: for <a>x<b>y</b>z</a> the walk reads x, goes into b for y,
        // climbs back to b and goes on to z, giving "xyz".
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
    return text;
}

std::string NodeText(pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_document:
    case pugi::node_element:
        return DescendantText(node);
    // pugixml keeps the declaration's parts as attributes, so its text is put together again, for
    // example version="1.0" encoding="utf-8".
    case pugi::node_declaration: {
        std::string text;
        for (pugi::xml_attribute attribute : node.attributes()) {
            if (!text.empty())
                text += ' ';
            text += attribute.name();
            text += "=\"";
            text += attribute.value();
            text += '"';
        }
        return text;
    }
    default:
        return node.value();
    }
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    // Appends, because the printer may deliver its output in several pieces.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

const wchar_t* const CTXmlReader::EMPTY_STRING = L"";

// Members are destroyed in reverse order, so the document goes before the bytes it points into.
// Keep bytes declared first.
struct CTXmlReader::ParserState {
    std::string bytes;   // parsed in place: the document's names and values point into them
    pugi::xml_document document;
    pugi::xml_node current;   // null: no cursor
    CAttributeIndex attributes;   // made anew with the state for every document
};

CTXmlReader::CTXmlReader() = default;

CTXmlReader::CTXmlReader(const wchar_t* path)
{
    // Throwing here means that an object made from a path has a parsed document.
    if (!Open(path))
        throw kFileOpenError;
}

CTXmlReader::CTXmlReader(wchar_t* text)
{
    // The result is not looked at: this overload returns 1 even when the text does not parse, and
    // the failure shows in m_parseError.
    Open(text);
}

CTXmlReader::~CTXmlReader() = default;

// A copy starts closed; neither the document nor the cursor of the source is taken over.
CTXmlReader::CTXmlReader(const CTXmlReader&) {}

CTXmlReader& CTXmlReader::operator=(const CTXmlReader& other)
{
    // Assignment copies nothing either: it closes this reader, except when a reader is assigned to
    // itself.
    if (this != &other)
        Close();
    return *this;
}

void CTXmlReader::Construct()
{
    m_pState.reset();
}

int CTXmlReader::InitMSXMLDoc()
{
    m_pState = std::make_unique<ParserState>();
    return 1;
}

// Needs a fresh m_pState. On success the cursor stands on the document node; on failure the state
// stays but has no cursor, so the navigation and text methods return 0. The function in again
// supplies the input a second time and is called only for a failed parse, so a good load keeps no
// spare copy.
int CTXmlReader::Load(std::string bytes, const wchar_t* source, const std::function<std::string()>& again)
{
    ParserBytes parsed = ToParserBytes(std::move(bytes));
    const pugi::xml_encoding encoding = parsed.encoding;
    m_pState->bytes = std::move(parsed.bytes);
    // Taken after the move, because a short string holds its characters inside the object and its
    // address changes with it.
    char* text = m_pState->bytes.data() + parsed.start;
    const size_t size = m_pState->bytes.size() - parsed.start;
    const pugi::xml_parse_result result = m_pState->document.load_buffer_inplace(text, size, kParseOptions, encoding);
    if (result) {
        m_pState->current = m_pState->document;
        m_parseError = {};
        return 1;
    }
    // The document is emptied before the buffer, as its nodes point into the buffer.
    m_pState->document.reset();
    m_pState->current = pugi::xml_node();
    m_pState->bytes = std::string();
    // The parse has changed the bytes it passed over, so the position is counted over them anew.
    const LineColumn at =
        encoding == pugi::encoding_utf8 ? PositionOf(ToParserBytes(again()).Text(), result.offset) : LineColumn{};
    // Line and column stay 0 when pugixml detected the encoding, since the offset then does not
    // refer to UTF-8 text prepared here.
    m_parseError = {static_cast<int>(result.status), at.line, at.column, Wide(result.description())};
    ReportOpenError(source, m_parseError.strReason, at);
    return 0;
}

// Constness selects the overload: const wchar_t* is a file path, while wchar_t* is XML text. A
// path held in a writable buffer must be passed as const, or it would be parsed as a document.
int CTXmlReader::Open(const wchar_t* path)
{
    Close();
    InitMSXMLDoc();
    if (path == nullptr) {
        m_parseError = {kUnreadable, 0, 0, L"no file name"};
        ReportOpenError(L"", m_parseError.strReason, {});
        return 0;
    }
    std::optional<std::string> bytes;
    // Converting the path can throw as well as reading the file; both end as an unreadable file
    // with position 0, 0.
    try {
        bytes = platform::ReadFileBytes(PathOf(path));
    } catch (...) {
        bytes.reset();
    }
    if (!bytes) {
        m_parseError = {kUnreadable, 0, 0, L"the file cannot be read"};
        ReportOpenError(path, m_parseError.strReason, {});
        return 0;
    }
    const auto again = [path] {
        try {
            return platform::ReadFileBytes(PathOf(path)).value_or(std::string());
        } catch (...) {
            return std::string();
        }
    };
    if (!Load(std::move(*bytes), path, again))
        return 0;
    // Set only after a good parse, so after a failed Open the file name is empty.
    m_strFileName = path;
    return 1;
}

int CTXmlReader::Open(const char* text)
{
    Close();
    // Null or empty text returns before a state is made, so IsOpen then gives 0, unlike after a
    // failed parse.
    if (text == nullptr || *text == 0) {
        m_parseError = {static_cast<int>(pugi::status_no_document_element), 0, 0, L"no text"};
        return 0;
    }
    InitMSXMLDoc();
    return Load(std::string(text), kTextSource, [text] { return std::string(text); });
}

// Returns 1 in every case. After a parse error the cursor stands on an empty document, where
// SetFirstChild finds nothing, and m_parseError holds the reason. A null pointer is treated as
// empty text.
int CTXmlReader::Open(wchar_t* text)
{
    Close();
    InitMSXMLDoc();
    m_pState->bytes = platform::ToUtf8(text != nullptr ? std::wstring_view(text) : std::wstring_view());
    // A byte order mark at the head of the wide text becomes these three bytes, which are left out
    // of the parse.
    const size_t start = StartsWith(m_pState->bytes, "\xEF\xBB\xBF") ? 3 : 0;
    // Wide text is already decoded: any encoding declaration in it is ignored.
    const std::string given = m_pState->bytes;
    const pugi::xml_parse_result result = m_pState->document.load_buffer_inplace(
        m_pState->bytes.data() + start, m_pState->bytes.size() - start, kParseOptions, pugi::encoding_utf8);
    if (result) {
        m_parseError = {};
    } else {
        m_pState->document.reset();
        m_pState->bytes = std::string();
        const LineColumn at = PositionOf(std::string_view(given).substr(start), result.offset);
        m_parseError = {static_cast<int>(result.status), at.line, at.column, Wide(result.description())};
    }
    m_pState->current = m_pState->document;
    return 1;
}

void CTXmlReader::Close()
{
    m_pState.reset();
    m_strFileName.clear();
}

int CTXmlReader::IsOpen() const
{
    return m_pState != nullptr ? 1 : 0;
}

// Moves the cursor only if there is a child. Together with Next it makes a loop over the children:
// call SetFirstChild, then Next until it returns 0. The cursor ends on the parent whether or not
// there were children.
int CTXmlReader::SetFirstChild()
{
    if (!m_pState || !m_pState->current)
        return 0;
    const pugi::xml_node child = m_pState->current.first_child();
    if (!child)
        return 0;
    m_pState->current = child;
    return 1;
}

int CTXmlReader::Next()
{
    if (!m_pState || !m_pState->current)
        return 0;
    const pugi::xml_node sibling = m_pState->current.next_sibling();
    if (sibling) {
        m_pState->current = sibling;
        return 1;
    }
    // After the last sibling the cursor climbs to the parent, so a caller must not call Next once
    // more unless it means to go on from there. On the document node there is no parent, and the
    // cursor becomes null.
    m_pState->current = m_pState->current.parent();
    return 0;
}

void* CTXmlReader::GetCurrentNode()
{
    if (!m_pState)
        return nullptr;
    // Serves as a bookmark for SetCurrentNode. It is valid only until the next Open or Close,
    // which destroy the nodes.
    return m_pState->current.internal_object();
}

void CTXmlReader::SetCurrentNode(void* node)
{
    // The pointer is not checked, so it must come from GetCurrentNode on the document that is open
    // now. Null clears the cursor.
    if (m_pState)
        m_pState->current = pugi::xml_node(static_cast<pugi::xml_node_struct*>(node));
}

// Gives 0 when there is no document or no cursor. pugixml tells the XML declaration from other
// processing instructions; callers see one type for both.
int CTXmlReader::GetDomNodeType() const
{
    if (!m_pState)
        return 0;
    switch (m_pState->current.type()) {
    case pugi::node_document: return kDocument;
    case pugi::node_element: return kElement;
    case pugi::node_pcdata: return kText;
    case pugi::node_cdata: return kCDataSection;
    case pugi::node_comment: return kComment;
    case pugi::node_pi:
    case pugi::node_declaration: return kProcessingInstruction;
    case pugi::node_doctype: return kDocumentType;
    case pugi::node_null: break;
    }
    return 0;
}

void CTXmlReader::GetNodeName(std::wstring& name) const
{
    if (!m_pState || !m_pState->current)
        return;
    const pugi::xml_node node = m_pState->current;
    switch (node.type()) {
    case pugi::node_document: name = L"#document"; return;
    case pugi::node_pcdata: name = L"#text"; return;
    case pugi::node_cdata: name = L"#cdata-section"; return;
    case pugi::node_comment: name = L"#comment"; return;
    case pugi::node_doctype: {
        // pugixml keeps the whole DOCTYPE body; the DOM names the node after the root element.
        const std::string_view body = node.value();
        // For a body such as catalog SYSTEM "catalog.dtd" the name ends at the first space and is
        // "catalog"; a body without any of these characters is taken whole.
        name = platform::FromUtf8(body.substr(0, body.find_first_of(" \t\r\n[")));
        return;
    }
    default: AssignWide(name, node.name()); return;   // keeps the caller's buffer from element to element
    }
}

int CTXmlReader::GetText(std::wstring& text)
{
    if (!m_pState || !m_pState->current)
        return 0;
    // On an element this gathers the text of all its descendants, and the trimming applies to the
    // joined result. A node without text gives an empty string and still returns 1.
    text = platform::FromUtf8(TrimXmlSpace(NodeText(m_pState->current)));
    return 1;
}

int CTXmlReader::GetTextUriDecoded(std::wstring& text)
{
    if (!GetText(text))
        return 0;
    // Trimming has already happened, so white space that was stored in coded form at either end is
    // kept.
    CUriEncoder::UriDecode(text);
    return 1;
}

// Writes the current node with its whole subtree, without added indentation or line breaks. With
// no cursor the caller's string stays unchanged.
void CTXmlReader::GetXml(std::wstring& xml)
{
    if (!m_pState || !m_pState->current)
        return;
    StringWriter writer;
    m_pState->current.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    xml = platform::FromUtf8(writer.text);
}

// The flag lets a caller tell an empty attribute from an absent one. The value is returned as its
// own string, so m_strAttribute and pointers from GetAttribute are not disturbed.
std::wstring CTXmlReader::AttributeText(const wchar_t* name, bool& present) const
{
    present = false;
    if (name == nullptr || !m_pState || m_pState->current.type() != pugi::node_element)
        return {};
    const pugi::xml_attribute attribute = m_pState->attributes.Find(m_pState->current, name);
    if (!attribute)
        return {};
    present = true;
    std::wstring value;
    AssignWide(value, attribute.value());
    return value;
}

// The returned pointer is either the caller's default or the text in m_strAttribute. The next call
// that finds an attribute overwrites that text, and the number and BOOL getters below go through
// here too, so copy the value before asking for another. The name is looked up as given, without
// coding.
const wchar_t* CTXmlReader::GetAttribute(const wchar_t* name, const wchar_t* defaultValue)
{
    if (name == nullptr || !m_pState || m_pState->current.type() != pugi::node_element)
        return defaultValue;
    const pugi::xml_attribute attribute = m_pState->attributes.Find(m_pState->current, name);
    if (!attribute)
        return defaultValue;
    AssignWide(m_strAttribute, attribute.value());   // keeps its capacity from call to call
    return m_strAttribute.c_str();
}

int CTXmlReader::IsAttributePresent(const wchar_t* name)
{
    if (name == nullptr)
        return 0;
    if (!m_pState || m_pState->current.type() != pugi::node_element)
        return 0;
    std::wstring buffer;
    // Looks under the coded name, and buffer holds that name until the search is over.
    return m_pState->attributes.Find(m_pState->current, CodedName(name, buffer)) ? 1 : 0;
}

void CTXmlReader::GetAttributeUrlDecoded(const wchar_t* name, std::wstring& value)
{
    // Cleared first, so an absent attribute or a cursor that is not on an element leaves an empty
    // string. Only the name is coded; the value is copied as stored.
    value.clear();
    if (name == nullptr)
        return;
    if (!m_pState || m_pState->current.type() != pugi::node_element)
        return;
    std::wstring buffer;
    if (const pugi::xml_attribute attribute = m_pState->attributes.Find(m_pState->current, CodedName(name, buffer)))
        AssignWide(value, attribute.value());
}

int CTXmlReader::GetINTAttribute(const wchar_t* name, int defaultValue)
{
    // With an empty default, absent and empty attributes look the same here, and both lead to
    // defaultValue. So does text that the scanner cannot read as a number. The hexadecimal and
    // floating-point getters below follow the same pattern.
    const wchar_t* text = GetAttribute(name, EMPTY_STRING);
    if (const std::optional<int> plain = PlainDecimal(text))
        return *plain;
    int value = 0;
    if (*text == 0 || platform::Scan(text, L"%d", &value) != 1)
        return defaultValue;
    return value;
}

unsigned int CTXmlReader::GetX32Attribute(const wchar_t* name, unsigned int defaultValue)
{
    const wchar_t* text = GetAttribute(name, EMPTY_STRING);
    unsigned int value = 0;
    // The text is read as hexadecimal digits, so "1F" gives 31.
    if (*text == 0 || platform::Scan(text, L"%X", &value) != 1)
        return defaultValue;
    return value;
}

float CTXmlReader::GetFloatAttribute(const wchar_t* name, float defaultValue)
{
    const wchar_t* text = GetAttribute(name, EMPTY_STRING);
    float value = 0;
    if (*text == 0 || platform::Scan(text, L"%g", &value) != 1)
        return defaultValue;
    return value;
}

double CTXmlReader::GetDoubleAttribute(const wchar_t* name, double defaultValue)
{
    const wchar_t* text = GetAttribute(name, EMPTY_STRING);
    double value = 0;
    if (*text == 0 || platform::Scan(text, L"%lg", &value) != 1)
        return defaultValue;
    return value;
}

// The default stands in only for an absent or empty attribute. Text other than TRUE, YES (in
// either case) or 1 gives 0, even when defaultValue is 1; "2" is therefore 0.
int CTXmlReader::GetBOOLAttribute(const wchar_t* name, int defaultValue)
{
    const wchar_t* text = GetAttribute(name, EMPTY_STRING);
    if (*text == 0)
        return defaultValue;
    const std::wstring_view value(text);
    return platform::EqualsNoCaseAscii(value, L"TRUE") || platform::EqualsNoCaseAscii(value, L"YES") || value == L"1"
               ? 1
               : 0;
}

bool CTXmlReader::GetBoolAttribute(const wchar_t* name, bool defaultValue)
{
    return GetBOOLAttribute(name, defaultValue ? 1 : 0) != 0;
}
