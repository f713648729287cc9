/*
 * Reads and writes a tree of XML records and converts their attribute values to and from text.
 * CXmlDataNode::ReadXml is the recursive driver: it reads a record's attributes, asks the record
 * for a child per child element, lets that child read itself, then lets the parent keep or drop
 * it. Children are held by reference count, and one shared depth counter bounds the recursion. The
 * static attribute helpers carry the text formats, and a writer's format has to match what its
 * reader scans. The placement classes build on them, except CWindowPlacement, which goes through
 * XmlReader and XmlWriter.
 */
#include "orvane/foundation/XmlDataNode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "orvane/foundation/XmlStreams.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

namespace {

constexpr UINT kPlacementLength = sizeof(WINDOWPLACEMENT);
constexpr const wchar_t* kNoColour = L"ff, ff, ff, ff";

// How deep the record being read sits below the first ReadXml; user-interface thread only.
int g_nReadDepth = 0;

// Counts one ReadXml call for as long as it runs. The destructor takes the count back on an early
// return and when an exception passes, so an aborted read leaves no depth behind for the next one.
struct SDepthGuard {
    SDepthGuard() { ++g_nReadDepth; }
    ~SDepthGuard() { --g_nReadDepth; }
};

// The attribute's text; null when it is absent or empty.
const wchar_t* PresentText(CTXmlReader& reader, const wchar_t* name)
{
    const wchar_t* text = reader.GetAttribute(name, CTXmlReader::EMPTY_STRING);
    return text != nullptr && *text != 0 ? text : nullptr;
}

// A number's text in a small buffer, formatted as platform::Format would: records write tens of
// thousands of numbers per session, so the common forms skip the general formatter.
struct SNumberText {
    wchar_t text[40] = {};

    void Assign(const char* first, const char* last)
    {
        size_t i = 0;
        // Copies at most 39 characters, which leaves room for the terminator.
        for (const char* p = first; p != last && i + 1 < std::size(text); ++p, ++i)
            text[i] = static_cast<wchar_t>(*p);
        text[i] = 0;
    }
    void Assign(const std::wstring& formatted)
    {
        const size_t n = std::min(formatted.size(), std::size(text) - 1);
        std::copy_n(formatted.begin(), n, text);
        text[n] = 0;
    }
};

// "%d".
SNumberText IntText(int value)
{
    SNumberText out;
    char narrow[16];
    // The longest int, -2147483648, takes 11 characters. to_chars writes no terminator, so
    // result.ptr marks the end.
    const auto result = std::to_chars(narrow, narrow + sizeof narrow, value);
    out.Assign(narrow, result.ptr);
    return out;
}

// "%g": printf's general form, which to_chars gives too, but for the exponent, where the
// system's formatter writes at least three digits.
SNumberText GeneralText(double value)
{
    SNumberText out;
    char narrow[32];
    // Infinity and NaN become an error result here, because "inf" and "nan" hold no 'e' and would
    // pass the test below as ordinary numbers.
    const auto result = std::isfinite(value) ? std::to_chars(narrow, narrow + sizeof narrow, value, std::chars_format::general, 6)
                                             : std::to_chars_result{narrow, std::errc::value_too_large};
    // With six significant digits 0.123456789 becomes 0.123457 and is kept, while 1234567 becomes
    // 1.23457e+06 and goes to the general formatter for its exponent.
    if (result.ec == std::errc() && std::find(narrow, result.ptr, 'e') == result.ptr)
        out.Assign(narrow, result.ptr);
    else
        out.Assign(platform::Format(L"%g", value));
    return out;
}

// Leaves rcNormalPosition alone. CWindowPlacement::ReadWindowPlacement relies on that to keep the
// caller's edges; the other two readers overwrite all four edges and showCmd afterwards.
void ResetPlacement(WINDOWPLACEMENT& wp)
{
    wp.length = kPlacementLength;
    wp.flags = 0;
    wp.showCmd = 1;
    wp.ptMinPosition = {-1, -1};
    wp.ptMaxPosition = {-1, -1};
}

}  // namespace

// The derived part is already gone when this runs, so an override of RemoveAllChild is not
// reached; the qualified call says so openly.
CXmlDataNode::~CXmlDataNode()
{
    CXmlDataNode::RemoveAllChild();
}

CXmlDataNode* CXmlDataNode::CreateNode(const std::wstring&)
{
    return nullptr;
}

// ReadXml asks this form first, so an override can choose the record by the element's attributes.
// The form with the name alone is called only when this one returns null.
CXmlDataNode* CXmlDataNode::CreateNode(const std::wstring&, CTXmlReader&)
{
    return nullptr;
}

void CXmlDataNode::ReadXml(CTXmlReader& reader)
{
    SDepthGuard depth;
    ReadAttributes(reader);
    // The first record counts 1. A record at count 128 still reads its children; one at count 129
    // has read its attributes and stops here.
    if (g_nReadDepth > kMaxReadDepth || !reader.SetFirstChild())
        return;
    std::wstring name;
    do {
        // In a do loop, continue still evaluates reader.Next(), so skipping a node moves on to its
        // next sibling.
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        reader.GetNodeName(name);
        CXmlDataNode* child = CreateNode(name, reader);
        if (child == nullptr)
            child = CreateNode(name);
        if (child == nullptr)
            continue;   // an element nobody claims is skipped with its subtree
        // Name and parent are set before the child reads itself, so its ReadAttributes and
        // CreateNode can already use them.
        child->SetXmlNodeName(name);
        child->SetParent(this);
        // Has to leave the cursor on the child's own element, because OnReadXmlFinish gets the
        // same reader and Next() moves on from there. When it returns, the child's subtree has
        // been read too.
        child->ReadXml(reader);
        const int finish = OnReadXmlFinish(name, child, reader);
        if (finish == 1) {
            AddNode(child);
        } else if (finish == 0) {
            // A new record goes with this reference; a member record is left alone.
            child->AddRef();
            child->Release(0);
        }
    } while (reader.Next());
}

void CXmlDataNode::ReadAttributes(CTXmlReader&)
{
}

void CXmlDataNode::WriteXml(CTXmlWriter&)
{
}

void CXmlDataNode::WriteAttributes(CTXmlWriter&)
{
}

void CXmlDataNode::WriteNodes(CTXmlWriter&)
{
}

int CXmlDataNode::OnReadXmlFinish(const std::wstring&, CXmlDataNode*, CTXmlReader&)
{
    return 1;
}

// The reference taken here is the one RemoveAllChild gives back. The parent pointer is not set:
// ReadXml does that for the records it reads, and other callers need SetParent.
void CXmlDataNode::AddNode(CXmlDataNode* child)
{
    if (child == nullptr)
        return;
    child->AddRef();
    m_children.push_back(child);
}

void CXmlDataNode::RemoveAllChild()
{
    // The list is emptied before the first Release, so code that runs while a child is destroyed
    // finds no children here, and a nested call cannot release one twice.
    std::vector<CXmlDataNode*> children;
    children.swap(m_children);
    for (CXmlDataNode* child : children)
        child->Release(0);
}

// Scanning stops at the first character that does not fit, so "12px" gives 12, while "px" gives
// the default.
int CXmlDataNode::ReadINTAttribute(CTXmlReader& reader, const wchar_t* name, int defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    int value = 0;
    return text != nullptr && platform::Scan(text, L"%d", &value) == 1 ? value : defaultValue;
}

void CXmlDataNode::WriteINTAttribute(CTXmlWriter& writer, const wchar_t* name, int value)
{
    writer.Attribute(name, IntText(value).text);
}

LONG CXmlDataNode::ReadLongAttribute(CTXmlReader& reader, const wchar_t* name, LONG defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    LONG value = 0;
    return text != nullptr && platform::Scan(text, L"%ld", &value) == 1 ? value : defaultValue;
}

void CXmlDataNode::WriteLongAttribute(CTXmlWriter& writer, const wchar_t* name, LONG value)
{
    writer.Attribute(name, IntText(value).text);
}

// "%g" stores a float, and the "%lg" of ReadDoubleAttribute a double. The format has to follow the
// variable's type, or the scan would store the wrong number of bytes.
float CXmlDataNode::ReadFloatAttribute(CTXmlReader& reader, const wchar_t* name, float defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    float value = 0.0f;
    return text != nullptr && platform::Scan(text, L"%g", &value) == 1 ? value : defaultValue;
}

void CXmlDataNode::WriteFloatAttribute(CTXmlWriter& writer, const wchar_t* name, float value)
{
    writer.Attribute(name, GeneralText(static_cast<double>(value)).text);
}

double CXmlDataNode::ReadDoubleAttribute(CTXmlReader& reader, const wchar_t* name, double defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    double value = 0.0;
    return text != nullptr && platform::Scan(text, L"%lg", &value) == 1 ? value : defaultValue;
}

// Keeps six significant digits: 1234.5678 is written as 1234.57 and reads back as that.
void CXmlDataNode::WriteDoubleAttribute(CTXmlWriter& writer, const wchar_t* name, double value)
{
    writer.Attribute(name, GeneralText(value).text);
}

// The default covers only absent or empty text. Any other text is compared exactly, so "true" or
// "1" reads FALSE even when the default is TRUE.
BOOL CXmlDataNode::ReadBOOLAttribute(CTXmlReader& reader, const wchar_t* name, BOOL defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    if (text == nullptr)
        return defaultValue;
    return std::wstring_view(text) == L"TRUE" ? TRUE : FALSE;
}

void CXmlDataNode::WriteBOOLAttribute(CTXmlWriter& writer, const wchar_t* name, BOOL value)
{
    writer.Attribute(name, value == 1 ? L"TRUE" : L"FALSE");
}

COLORREF CXmlDataNode::ReadColorRefAttribute(CTXmlReader& reader, const wchar_t* name, COLORREF defaultValue)
{
    const wchar_t* text = PresentText(reader, name);
    if (text == nullptr)
        return defaultValue;
    // Has to come before the scan: "%x" skips blanks, so this text would also yield three numbers
    // and read as white, 0x00FFFFFF.
    if (std::wstring_view(text) == kNoColour)
        return 0xFFFFFFFF;
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    if (platform::Scan(text, L"%x,%x,%x", &red, &green, &blue) != 3)
        return 0;
    // RGB puts red in the lowest byte, so "ff,80,0" gives 0x000080FF. The casts keep the low eight
    // bits of each number.
    return RGB(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
}

void CXmlDataNode::WriteColorRefAttribute(CTXmlWriter& writer, const wchar_t* name, COLORREF value)
{
    // Compares the whole value, since white, 0x00FFFFFF, has the same three colour bytes and must
    // be written as "ff,ff,ff".
    if (value == 0xFFFFFFFF) {
        writer.Attribute(name, kNoColour);
        return;
    }
    writer.Attribute(name, platform::Format(L"%x,%x,%x", unsigned(GetRValue(value)), unsigned(GetGValue(value)),
                                            unsigned(GetBValue(value)))
                               .c_str());
}

void CXmlDataNode::ReadFontAttribute(CTXmlReader& reader, const wchar_t* name, LOGFONTW& font)
{
    const wchar_t* text = PresentText(reader, name);
    if (text == nullptr)
        return;
    // Scanned into a local array first, so that text with too few numbers leaves the caller's font
    // wholly unchanged.
    int v[13] = {};
    if (platform::Scan(text, L"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                       &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]) != 13)
        return;
    font.lfHeight = v[0];
    font.lfWidth = v[1];
    font.lfEscapement = v[2];
    font.lfOrientation = v[3];
    font.lfWeight = v[4];
    // The order is that of WriteFontAttribute, from v[5] to v[12]; lfCharSet, the fourth, takes
    // v[8]. A change of order has to be made in both methods.
    BYTE* bytes[] = {&font.lfItalic, &font.lfUnderline, &font.lfStrikeOut, &font.lfCharSet,
                     &font.lfOutPrecision, &font.lfClipPrecision, &font.lfQuality, &font.lfPitchAndFamily};
    for (int i = 0; i < 8; ++i)
        *bytes[i] = static_cast<BYTE>(v[5 + i] & 0xFF);
}

void CXmlDataNode::WriteFontAttribute(CTXmlWriter& writer, const wchar_t* name, const LOGFONTW& font)
{
    writer.Attribute(name, platform::Format(L"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", int(font.lfHeight),
                                            int(font.lfWidth), int(font.lfEscapement), int(font.lfOrientation),
                                            int(font.lfWeight), int(font.lfItalic), int(font.lfUnderline),
                                            int(font.lfStrikeOut), int(font.lfCharSet), int(font.lfOutPrecision),
                                            int(font.lfClipPrecision), int(font.lfQuality), int(font.lfPitchAndFamily))
                               .c_str());
}

// An absent flag reads as FALSE, which matches the writer's silence for an invalid placement. The
// other fields are filled in either case; missing edges give an all-zero rectangle, which
// IsSanePlacement refuses as empty.
void CKyvPersistence::ReadWindowPlacement(CTXmlReader& reader, SWindowPlacement& placement)
{
    ResetPlacement(placement.wp);
    placement.bValid = ReadBOOLAttribute(reader, L"WindowValue", FALSE);
    placement.wp.rcNormalPosition.left = ReadINTAttribute(reader, L"WindowLeft", 0);
    placement.wp.rcNormalPosition.top = ReadINTAttribute(reader, L"WindowTop", 0);
    placement.wp.rcNormalPosition.right = ReadINTAttribute(reader, L"WindowRight", 0);
    placement.wp.rcNormalPosition.bottom = ReadINTAttribute(reader, L"WindowBottom", 0);
    // The default 3 replaces the 1 set by ResetPlacement, so a record without ShowCmd asks for a
    // maximised window.
    placement.wp.showCmd = static_cast<UINT>(ReadINTAttribute(reader, L"ShowCmd", 3));
}

void CKyvPersistence::WriteWindowPlacement(CTXmlWriter& writer, const SWindowPlacement& placement)
{
    if (!placement.bValid)
        return;
    WriteBOOLAttribute(writer, L"WindowValue", TRUE);
    WriteINTAttribute(writer, L"WindowLeft", placement.wp.rcNormalPosition.left);
    WriteINTAttribute(writer, L"WindowTop", placement.wp.rcNormalPosition.top);
    WriteINTAttribute(writer, L"WindowRight", placement.wp.rcNormalPosition.right);
    WriteINTAttribute(writer, L"WindowBottom", placement.wp.rcNormalPosition.bottom);
    WriteINTAttribute(writer, L"ShowCmd", static_cast<int>(placement.wp.showCmd));
}

void CWndSession::ReadWindowPlacement(CTXmlReader& reader)
{
    ResetPlacement(m_wp);
    m_wp.rcNormalPosition.left = CXmlDataNode::ReadINTAttribute(reader, L"WindowLeft", 0);
    m_wp.rcNormalPosition.top = CXmlDataNode::ReadINTAttribute(reader, L"WindowTop", 0);
    m_wp.rcNormalPosition.right = CXmlDataNode::ReadINTAttribute(reader, L"WindowRight", 0);
    m_wp.rcNormalPosition.bottom = CXmlDataNode::ReadINTAttribute(reader, L"WindowBottom", 0);
    m_wp.showCmd = static_cast<UINT>(CXmlDataNode::ReadINTAttribute(reader, L"ShowCmd", 3));
}

// Has no valid flag, unlike CKyvPersistence: the five values are written whatever m_wp holds.
void CWndSession::WriteWindowPlacement(CTXmlWriter& writer) const
{
    CXmlDataNode::WriteINTAttribute(writer, L"WindowLeft", m_wp.rcNormalPosition.left);
    CXmlDataNode::WriteINTAttribute(writer, L"WindowTop", m_wp.rcNormalPosition.top);
    CXmlDataNode::WriteINTAttribute(writer, L"WindowRight", m_wp.rcNormalPosition.right);
    CXmlDataNode::WriteINTAttribute(writer, L"WindowBottom", m_wp.rcNormalPosition.bottom);
    CXmlDataNode::WriteINTAttribute(writer, L"ShowCmd", static_cast<int>(m_wp.showCmd));
}

void CWindowPlacement::ReadWindowPlacement(XmlReader& reader, WINDOWPLACEMENT& placement)
{
    ResetPlacement(placement);
    // Both arrays must keep the same order, since one index pairs an edge with its name. An edge
    // without a number is not touched: a left of 100 stays 100 when WindowLeft is absent.
    LONG* edges[] = {&placement.rcNormalPosition.left, &placement.rcNormalPosition.top,
                     &placement.rcNormalPosition.right, &placement.rcNormalPosition.bottom};
    const wchar_t* names[] = {L"WindowLeft", L"WindowTop", L"WindowRight", L"WindowBottom"};
    for (int i = 0; i < 4; ++i) {
        const std::wstring text = reader.getAttribute(names[i]);
        LONG value = 0;
        if (!text.empty() && platform::Scan(text.c_str(), L"%ld", &value) == 1)
            *edges[i] = value;
    }
}

// Call it while a start tag is open for attributes, that is, between writeStartTag with close
// false and closeTag.
void CWindowPlacement::WriteWindowPlacement(XmlWriter& writer, const WINDOWPLACEMENT& placement)
{
    writer.addAttribute(L"WindowLeft", platform::Format(L"%ld", placement.rcNormalPosition.left).c_str());
    writer.addAttribute(L"WindowTop", platform::Format(L"%ld", placement.rcNormalPosition.top).c_str());
    writer.addAttribute(L"WindowRight", platform::Format(L"%ld", placement.rcNormalPosition.right).c_str());
    writer.addAttribute(L"WindowBottom", platform::Format(L"%ld", placement.rcNormalPosition.bottom).c_str());
}
