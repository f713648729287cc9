/*
 * Writes indented, escaped XML as UTF-16LE text and reads single attributes through CTXmlReader.
 * UnicodeStream turns text into bytes for an atomic file, which takes the old file's place when
 * Close commits it. XmlWriter adds the markup in the order writeStartTag, addAttribute, closeTag,
 * content, endTag; these calls share a nesting level for the tabs and a stack of open names for an
 * endTag without a name. Write errors are not reported call by call, only by Close. XmlReader
 * loads its document in the constructor and keeps the error details.
 */
#include "orvane/foundation/XmlStreams.h"

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace {

constexpr const wchar_t* kLineEnd = L"\r\n";

// asctime's day names, whatever the locale.
const wchar_t* DayAbbreviation(int day)
{
    static const wchar_t* const names[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    return day >= 0 && day < 7 ? names[day] : L"";
}

// Sunday 0, from the date itself (a time set for testing need not carry its weekday).
int DayOfWeek(int year, int month, int day)
{
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // The -1 makes DayAbbreviation return empty text, and the test keeps the table index within 0
    // to 11.
    if (month < 1 || month > 12)
        return -1;
    // January and February count with the year before, so that a leap day comes last in the
    // counted year.
    if (month < 3)
        --year;
    // For 4 December 2025: 2025 + 506 - 20 + 5 + 4 + 4 = 2524, and 2524 % 7 = 4, a Thursday.
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// The local time as asctime writes it, without its line feed: "Thu Dec  4 07:05:09 2025".
std::wstring AscTime()
{
    const SYSTEMTIME now = platform::LocalTime();
    return platform::Format(L"%.3s %.3s%3d %.2d:%.2d:%.2d %d", DayAbbreviation(DayOfWeek(now.wYear, now.wMonth, now.wDay)),
                            platform::MonthAbbreviation(now.wMonth), int(now.wDay), int(now.wHour), int(now.wMinute),
                            int(now.wSecond), int(now.wYear));
}

// Works in one pass and never looks at its own output, so the '&' of an entity just written is not
// escaped again: "a<b" becomes "a&lt;b".
std::wstring EscapeAttribute(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'<': out += L"&lt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'&': out += L"&amp;"; break;
        case L'>': out += L"&gt;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The characters writeText gives as hexadecimal character references.
bool IsReferenced(wchar_t c)
{
    struct Range {
        wchar_t first;
        wchar_t last;
    };
    // Both ends of a range belong to it. 0xE4 lies in a range and is written as a reference; 0xE5
    // lies in none and is written as itself.
    static const Range ranges[] = {
        {0x60, 0x60},     {0xA2, 0xA5},     {0xA9, 0xAC}, {0xAE, 0xAE}, {0xB0, 0xB4}, {0xB7, 0xBA},
        {0xBE, 0xC1},     {0xC5, 0xC8},     {0xCC, 0xCF}, {0xD3, 0xD6}, {0xDA, 0xDD}, {0xE1, 0xE4},
        {0xE8, 0xEB},     {0xEF, 0xFF},     {0x20AC, 0x20AC}, {0x2122, 0x2122},
    };
    for (const Range& range : ranges) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

}  // namespace

UnicodeStream::UnicodeStream(const std::wstring& fileName) : m_strFileName(fileName)
{
    // An exception while opening ends like a file that did not open: m_file stays null and later
    // writes do nothing.
    try {
        auto file = std::make_unique<platform::AtomicFile>(std::filesystem::path(platform::ToUtf8(fileName)));
        if (file->IsOpen())
            m_file = std::move(file);
    } catch (...) {
        m_file.reset();
    }
}

UnicodeStream::~UnicodeStream()
{
    Close();
}

UnicodeStream& UnicodeStream::operator<<(std::wstring_view text)
{
    if (!m_file || text.empty())
        return *this;
    const std::u16string units = platform::ToUtf16(text);
    std::string bytes(units.size() * 2, '\0');
    // Low byte first, whatever the machine's byte order: 0x20AC is stored as AC 20.
    for (size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    m_file->Write(bytes);
    return *this;
}

UnicodeStream& UnicodeStream::operator<<(const wchar_t* text)
{
    return text != nullptr ? *this << std::wstring_view(text) : *this;
}

UnicodeStream& UnicodeStream::operator<<(int value)
{
    return *this << platform::Format(L"%d", value);
}

UnicodeStream& UnicodeStream::operator<<(unsigned value)
{
    return *this << platform::Format(L"%d", static_cast<int>(value));
}

// Writes six decimals, so 1.5 becomes "1.500000", unlike the shorter "%g" form of CXmlDataNode.
UnicodeStream& UnicodeStream::operator<<(float value)
{
    return *this << platform::Format(L"%f", static_cast<double>(value));
}

UnicodeStream& UnicodeStream::operator<<(double value)
{
    return *this << platform::Format(L"%f", value);
}

bool UnicodeStream::HasFile() const
{
    return m_file != nullptr;
}

// The file is let go whatever the outcome, so a second call returns false even after a successful
// commit. Keep the first result; the destructor's own call then does nothing.
bool UnicodeStream::Close()
{
    if (!m_file)
        return false;
    const bool committed = !m_file->Failed() && m_file->Commit();
    if (!committed)
        m_file->Abandon();
    m_file.reset();
    return committed;
}

XmlWriter::XmlWriter(const std::wstring& fileName, bool header) : m_stream(fileName), m_strFileName(fileName), m_bHeader(header)
{
    if (!header)
        return;
    // The mark has to be the first thing in the file: the declaration names no encoding, so the
    // mark is what tells a reader that the text is UTF-16.
    m_stream << L"\uFEFF" << L"<?xml version=\"1.0\"?>" << kLineEnd;
    m_stream << L"<!-- Dalvex - ORQ session details " << AscTime() << L" KYV -->" << kLineEnd;
}

XmlWriter::~XmlWriter() = default;

void XmlWriter::Indent()
{
    if (!m_bIndent)
        return;
    for (int i = 0; i < m_nLevel; ++i)
        m_stream << L"\t";
}

// Raises the level after indenting, so the content sits one tab deeper than its tag. With close
// false the tag stays pending, and the flag given to closeTag, not this one, decides whether it
// ends as an empty element.
void XmlWriter::writeStartTag(const wchar_t* name, bool close, bool empty)
{
    const wchar_t* tag = name != nullptr ? name : L"";
    Indent();
    ++m_nLevel;
    m_stream << L"<" << tag;
    m_strPendingTag = tag;
    m_bPendingPushed = !empty;
    if (!empty)
        m_openTags.emplace_back(tag);
    if (!close) {
        m_stream << L" ";
        return;
    }
    if (empty) {
        m_stream << L"/";
        m_nLevel = std::max(m_nLevel - 1, 0);
    }
    m_stream << L">" << kLineEnd;
    m_strPendingTag.clear();
    m_bPendingPushed = false;
}

void XmlWriter::closeTag(bool empty, bool newline)
{
    // Only the pending tag's own name is popped or pushed, so a tag started as empty and closed
    // otherwise (or the reverse) never takes its parent's name off the stack.
    if (empty) {
        m_stream << L"/";
        // The name was pushed when the tag was started as non-empty; an empty element gets no end
        // tag, so it comes off again.
        if (m_bPendingPushed && !m_openTags.empty())
            m_openTags.pop_back();
        m_nLevel = std::max(m_nLevel - 1, 0);
    } else if (!m_bPendingPushed && !m_strPendingTag.empty()) {
        m_openTags.push_back(m_strPendingTag);
    }
    m_strPendingTag.clear();
    m_bPendingPushed = false;
    m_stream << L">";
    if (newline)
        m_stream << kLineEnd;
}

// Picks the stream operator by T. Numbers need no escaping, and the trailing blank separates this
// attribute from the next.
template <class T>
void XmlWriter::NumberAttribute(const wchar_t* name, T value)
{
    if (name == nullptr)
        return;
    m_stream << name << L"=\"" << value << L"\" ";
}

void XmlWriter::addAttribute(const wchar_t* name, POINT value)
{
    if (name == nullptr)
        return;
    m_stream << name << L"=\"" << platform::Format(L"%d,%d", int(value.x), int(value.y)) << L"\" ";
}

void XmlWriter::addAttribute(const wchar_t* name, unsigned value)
{
    NumberAttribute(name, value);
}

void XmlWriter::addAttribute(const wchar_t* name, int value)
{
    NumberAttribute(name, value);
}

void XmlWriter::addAttribute(const wchar_t* name, float value)
{
    NumberAttribute(name, value);
}

void XmlWriter::addAttribute(const wchar_t* name, double value)
{
    NumberAttribute(name, value);
}

void XmlWriter::addAttribute(const wchar_t* name, const wchar_t* text)
{
    if (name == nullptr || text == nullptr)
        return;
    m_stream << name << L"=\"" << EscapeAttribute(text) << L"\" ";
}

void XmlWriter::endTag(const wchar_t* name, bool newline)
{
    std::wstring tag;
    if (name != nullptr) {
        tag = name;
    } else {
        // Leaves before the level is changed, so a surplus call has no effect.
        if (m_openTags.empty())
            return;   // nothing is open: no end tag to write
        tag = std::move(m_openTags.back());
        m_openTags.pop_back();
    }
    // Lowered before indenting, so the end tag lines up with its start tag.
    m_nLevel = std::max(m_nLevel - 1, 0);
    Indent();
    m_stream << L"</" << tag << L">";
    if (newline)
        m_stream << kLineEnd;
}

// Changes neither the level nor the stack of open names, so an endTag without a name does not know
// of this element.
void XmlWriter::writeTag(const wchar_t* name)
{
    m_stream << L"<" << name << L">";
}

void XmlWriter::writeText(const wchar_t* text)
{
    if (text == nullptr)
        return;
    std::wstring out;
    for (const wchar_t* p = text; *p != 0; ++p) {
        const wchar_t c = *p;
        // The continue statements belong to the for loop: a character replaced by an entity skips
        // the reference test below.
        switch (c) {
        case L'<': out += L"&lt;"; continue;
        case L'&': out += L"&amp;"; continue;
        case L'>': out += L"&gt;"; continue;
        case L'\'': out += L"&apos;"; continue;
        case L'"': out += L"&quot;"; continue;
        default: break;
        }
        // The euro sign, 0x20AC, becomes "&#x20AC;", which an XML reader turns back into the same
        // character.
        if (IsReferenced(c))
            out += platform::Format(L"&#x%X;", static_cast<unsigned>(c));
        else
            out += c;
    }
    m_stream << out;
}

// The text goes in unescaped and must not hold "]]>", which ends the section. The line ends around
// it become part of the data.
void XmlWriter::writeCDATA(const wchar_t* text)
{
    if (text == nullptr)
        return;
    m_stream << L"<![CDATA[" << kLineEnd << text << kLineEnd << L"]]>" << kLineEnd;
}

void XmlWriter::writeComment(const wchar_t* text)
{
    if (text == nullptr)
        return;
    m_stream << L"<!-- " << text << L" --> " << kLineEnd;
}

XmlReader::XmlReader(const std::wstring& text, bool isXmlText)
{
    if (isXmlText) {
        m_strXmlText = text;
        // The writable copy selects the Open overload that takes the document text; a const
        // pointer, as in the other branch, is taken as a path.
        std::wstring copy = text;
        m_reader.Open(copy.data());
    } else {
        m_strFilePath = text;
        m_reader.Open(text.c_str());
    }
    const CTXmlReader::SParseError& error = m_reader.GetParseError();
    m_nErrorCode = error.nCode;
    if (m_nErrorCode == 0)
        return;
    m_nErrorLine = error.nLine;
    m_nErrorPosition = error.nColumn;
    m_strErrorReason = error.strReason;
    // Makes HasCurrentNode false after a failed load, which is how callers can tell without the
    // error code.
    m_reader.SetCurrentNode(nullptr);
}

XmlReader::~XmlReader() = default;

// An absent attribute and an empty one both give empty text, so callers cannot tell them apart.
std::wstring XmlReader::getAttribute(const wchar_t* name)
{
    if (name == nullptr || *name == 0)
        return {};
    return m_reader.GetAttribute(name, L"");
}
