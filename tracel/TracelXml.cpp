/*
 * Reads and writes graph settings as a tree of reference-counted XML nodes. ReadXml drives the
 * reading: it takes a node's attributes, asks CreateNode for an object per child element, lets
 * that object read itself with the same reader, and then asks OnReadXmlFinish who keeps it. Each
 * list holds its own reference, and the creator's reference is given back after every child. The
 * static attribute functions come in pairs whose text formats must stay in step. Writing is not
 * generic: the session classes emit their own tags, and the base class writes nothing.
 */
#include "tracel/TracelXml.h"

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

#include <string_view>

namespace {

// Compared character by character when read, so the spaces after the commas are part of the
// format.
constexpr const wchar_t* kNoColorText = L"ff, ff, ff, ff";
constexpr COLORREF kNoColor = 0xFFFFFFFF;
// Nodes read inside nodes deeper than this are skipped: a hostile file cannot exhaust the stack
// through a node class that reads itself recursively.
constexpr int kMaxReadDepth = 200;

// The attribute's text; null when it is absent or empty.
const wchar_t* AttributeText(CTXmlReader& reader, const wchar_t* name)
{
    const wchar_t* text = reader.GetAttribute(name, CTXmlReader::EMPTY_STRING);
    return text && *text ? text : nullptr;
}

// How deep the node being read lies below the outermost ReadXml (user-interface thread only).
thread_local int t_nReadDepth = 0;

// Counts by scope, so every way out of ReadXml, an exception included, takes its level back.
// Copying is barred because a copy would count down without having counted up.
struct SReadDepth {
    SReadDepth() { ++t_nReadDepth; }
    ~SReadDepth() { --t_nReadDepth; }
    SReadDepth(const SReadDepth&) = delete;
    SReadDepth& operator=(const SReadDepth&) = delete;
};

}  // namespace

// ---- CXYXmlDataNode ----

CXYXmlDataNode::CXYXmlDataNode()
{
    AddRef();
}

CXYXmlDataNode::~CXYXmlDataNode()
{
    // Virtual calls no longer reach derived classes here, so a subclass with a list of its own
    // must release it in its own destructor.
    CXYXmlDataNode::RemoveAllChild();
}

CXYXmlDataNode* CXYXmlDataNode::CreateNode(const std::wstring&)
{
    return nullptr;
}

// The base class claims no element in either form; a subclass overrides the one it needs.
CXYXmlDataNode* CXYXmlDataNode::CreateNode(const std::wstring&, CTXmlReader&)
{
    return nullptr;
}

void CXYXmlDataNode::ReadXml(CTXmlReader& reader)
{
    SReadDepth depth;
    ReadAttributes(reader);
    // The outermost node is level 1, so a node at level 201 still gets its attributes but none of
    // its children.
    if (t_nReadDepth > kMaxReadDepth || !reader.SetFirstChild())
        return;
    std::wstring name;
    do {
        // In a do-while loop, continue jumps to the condition, so Next still moves on past text,
        // comments and unclaimed elements.
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        reader.GetNodeName(name);
        CXYXmlDataNode* node = CreateNode(name, reader);
        if (!node)
            node = CreateNode(name);
        if (!node)
            continue;   // nobody claims the element: it is skipped with its subtree
        // Name and parent are set before the child reads itself, so its overrides can already use
        // them.
        node->SetNodeName(name);
        node->SetParent(this);
        // The loop relies on the child leaving the reader on its own element; otherwise Next would
        // carry on from the wrong place.
        node->ReadXml(reader);
        if (OnReadXmlFinish(name, node, reader) == 1)
            AddNode(node);
        // The creator's reference: with 0 the node goes now, otherwise its holder keeps it.
        node->Release(0);
    } while (reader.Next());
}

void CXYXmlDataNode::ReadAttributes(CTXmlReader&) {}

void CXYXmlDataNode::WriteXml(CTXmlWriter&) {}

void CXYXmlDataNode::WriteAttributes(CTXmlWriter&) {}

void CXYXmlDataNode::WriteNodes(CTXmlWriter&) {}

int CXYXmlDataNode::OnReadXmlFinish(const std::wstring&, CXYXmlDataNode*, CTXmlReader&)
{
    return 1;
}

void CXYXmlDataNode::AddNode(CXYXmlDataNode* node)
{
    if (!node)
        return;
    // Adding the same node twice stores it twice with two references, which RemoveAllChild gives
    // back one by one. The parent is not set here.
    node->AddRef();
    m_children.push_back(node);
}

void CXYXmlDataNode::RemoveAllChild()
{
    std::vector<CXYXmlDataNode*> children;
    // The list is emptied before any release, so code run by a child's destruction finds no
    // half-released entries.
    children.swap(m_children);
    for (CXYXmlDataNode* child : children)
        child->Release(0);
}

CXYXmlDataNode* CXYXmlDataNode::GetChild(int index) const
{
    // The caller gets a borrowed pointer and must take its own reference to keep the node beyond
    // the list.
    return index >= 0 && index < int(m_children.size()) ? m_children[size_t(index)] : nullptr;
}

// ---- attribute readers ----

int CXYXmlDataNode::ReadINTAttribute(CTXmlReader& reader, const wchar_t* name, int defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    int value = 0;
    // The scan fills a local, so a failed one cannot disturb the default. Scanning stops at the
    // first character that does not fit: "12px" reads as 12.
    return text && platform::Scan(text, L"%d", &value) == 1 ? value : defaultValue;
}

LONG CXYXmlDataNode::ReadLongAttribute(CTXmlReader& reader, const wchar_t* name, LONG defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    LONG value = 0;
    return text && platform::Scan(text, L"%ld", &value) == 1 ? value : defaultValue;
}

float CXYXmlDataNode::ReadFloatAttribute(CTXmlReader& reader, const wchar_t* name, float defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    float value = 0.0f;
    return text && platform::Scan(text, L"%g", &value) == 1 ? value : defaultValue;
}

double CXYXmlDataNode::ReadDoubleAttribute(CTXmlReader& reader, const wchar_t* name, double defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    double value = 0.0;
    // The l is needed for a double; plain %g, as in the float reader, would store a float.
    return text && platform::Scan(text, L"%lg", &value) == 1 ? value : defaultValue;
}

BOOL CXYXmlDataNode::ReadBOOLAttribute(CTXmlReader& reader, const wchar_t* name, BOOL defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    if (!text)
        return defaultValue;
    // The default serves only a missing or empty attribute: "true" or "1" gives 0 even when the
    // default is 1.
    return std::wstring_view(text) == L"TRUE" ? 1 : 0;
}

COLORREF CXYXmlDataNode::ReadColorRefAttribute(CTXmlReader& reader, const wchar_t* name, COLORREF defaultValue)
{
    const wchar_t* text = AttributeText(reader, name);
    if (!text)
        return defaultValue;
    // Must come before the scan, which would read the first three numbers of this text and return
    // plain white, 0x00FFFFFF.
    if (std::wstring_view(text) == kNoColorText)
        return kNoColor;
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;
    // Unreadable text gives 0, which is black, and not the caller's default.
    if (platform::Scan(text, L"%x,%x,%x", &red, &green, &blue) != 3)
        return 0;
    // Red is the lowest byte: "80,0,ff" becomes 0x00FF0080. The casts keep the low eight bits of a
    // larger number.
    return RGB(uint8_t(red), uint8_t(green), uint8_t(blue));
}

void CXYXmlDataNode::ReadFontAttribute(CTXmlReader& reader, const wchar_t* name, LOGFONTW& font)
{
    const wchar_t* text = AttributeText(reader, name);
    if (!text)
        return;
    // The fields the text does not give keep what the caller had.
    int v[13] = {font.lfHeight,        font.lfWidth,         font.lfEscapement,    font.lfOrientation,
                 font.lfWeight,        font.lfItalic,        font.lfUnderline,     font.lfStrikeOut,
                 font.lfCharSet,       font.lfOutPrecision,  font.lfClipPrecision, font.lfQuality,
                 font.lfPitchAndFamily};
    // The count of fields read is ignored on purpose, as a short text is valid: "-12,0,0,0,700"
    // sets height and weight and leaves italic and all later fields alone.
    platform::Scan(text, L"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                   &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]);
    font.lfHeight = v[0];
    font.lfWidth = v[1];
    font.lfEscapement = v[2];
    font.lfOrientation = v[3];
    font.lfWeight = v[4];
    // These eight fields are single bytes and cannot be scanned into directly. Their order here
    // must match positions 5 to 12 of the text.
    BYTE* const bytes[] = {&font.lfItalic,       &font.lfUnderline,     &font.lfStrikeOut, &font.lfCharSet,
                           &font.lfOutPrecision, &font.lfClipPrecision, &font.lfQuality,   &font.lfPitchAndFamily};
    for (int i = 0; i < 8; ++i)
        *bytes[i] = BYTE(v[5 + i]);
}

// ---- attribute writers ----

void CXYXmlDataNode::WriteINTAttribute(CTXmlWriter& writer, const wchar_t* name, int value)
{
    writer.Attribute(name, platform::Format(L"%d", value).c_str());
}

void CXYXmlDataNode::WriteLongAttribute(CTXmlWriter& writer, const wchar_t* name, LONG value)
{
    writer.Attribute(name, platform::Format(L"%ld", value).c_str());
}

void CXYXmlDataNode::WriteFloatAttribute(CTXmlWriter& writer, const wchar_t* name, float value)
{
    writer.Attribute(name, platform::Format(L"%g", double(value)).c_str());
}

void CXYXmlDataNode::WriteDoubleAttribute(CTXmlWriter& writer, const wchar_t* name, double value)
{
    // Writes six significant digits: 0.123456789 is stored as 0.123457.
    writer.Attribute(name, platform::Format(L"%lg", value).c_str());
}

void CXYXmlDataNode::WriteBOOLAttribute(CTXmlWriter& writer, const wchar_t* name, BOOL value)
{
    // Readers know only "TRUE" and "FALSE": every true value must come back true.
    writer.Attribute(name, value != 0 ? L"TRUE" : L"FALSE");
}

void CXYXmlDataNode::WriteColorRefAttribute(CTXmlWriter& writer, const wchar_t* name, COLORREF value)
{
    // The general form below drops the top byte, so without its own text this value would come
    // back as white.
    if (value == kNoColor) {
        writer.Attribute(name, kNoColorText);
        return;
    }
    writer.Attribute(name, platform::Format(L"%x,%x,%x", unsigned(GetRValue(value)), unsigned(GetGValue(value)),
                                            unsigned(GetBValue(value)))
                               .c_str());
}

void CXYXmlDataNode::WriteFontAttribute(CTXmlWriter& writer, const wchar_t* name, const LOGFONTW& font)
{
    // Same order as ReadFontAttribute expects. The face name is not part of the text, so a caller
    // has to store it separately.
    writer.Attribute(name, platform::Format(L"%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", int(font.lfHeight),
                                            int(font.lfWidth), int(font.lfEscapement), int(font.lfOrientation),
                                            int(font.lfWeight), int(font.lfItalic), int(font.lfUnderline),
                                            int(font.lfStrikeOut), int(font.lfCharSet), int(font.lfOutPrecision),
                                            int(font.lfClipPrecision), int(font.lfQuality), int(font.lfPitchAndFamily))
                               .c_str());
}

// ---- CTracelChartSession ----

CTracelChartSession::CTracelChartSession()
{
    m_strNodeName = kElement;
}

// Each field is assigned, so reading into a used node resets whatever the element leaves out to 0.
void CTracelChartSession::ReadAttributes(CTXmlReader& reader)
{
    m_dYMin = ReadDoubleAttribute(reader, L"YMin", 0.0);
    m_dYMax = ReadDoubleAttribute(reader, L"YMax", 0.0);
    m_bYLogarithmic = ReadBOOLAttribute(reader, L"YLog", 0);
    m_bYAutoScale = ReadBOOLAttribute(reader, L"YAuto", 0);
}

void CTracelChartSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteDoubleAttribute(writer, L"YMin", m_dYMin);
    WriteDoubleAttribute(writer, L"YMax", m_dYMax);
    WriteBOOLAttribute(writer, L"YLog", m_bYLogarithmic);
    WriteBOOLAttribute(writer, L"YAuto", m_bYAutoScale);
    // Attributes belong between StartTag and this call; a new one must be written above it and
    // read in ReadAttributes under the same name.
    writer.CloseStartTag(0);
    writer.EndTag();
}

// ---- CTracelSession ----

CTracelSession::CTracelSession()
{
    m_strNodeName = kElement;
}

CTracelSession::~CTracelSession()
{
    // The base destructor releases only the child list, while the chart nodes are held in a
    // separate one.
    DeleteAllNodes();
}

CXYXmlDataNode* CTracelSession::CreateNode(const std::wstring& name)
{
    // ReadXml gets here after the reader form has returned null. The new node's first reference
    // belongs to ReadXml, which releases it.
    return name == CTracelChartSession::kElement ? new CTracelChartSession : nullptr;
}

int CTracelSession::OnReadXmlFinish(const std::wstring& name, CXYXmlDataNode* node, CTXmlReader&)
{
    if (name != CTracelChartSession::kElement)
        return 1;
    // The node arrives with one reference, gets a second here, and is left with the list's one
    // once ReadXml releases its own. Returning -1 keeps it out of the child list, which would
    // otherwise hold it as well.
    AddChartInfo(node);
    return -1;
}

void CTracelSession::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(m_strElementName.c_str());
    // A derived session adds its attributes through this virtual call, while the start tag is
    // still open.
    WriteAttributes(writer);
    writer.CloseStartTag(0);
    for (CXYXmlDataNode* node : m_chartInfos)
        node->WriteXml(writer);
    writer.EndTag();
}

void CTracelSession::DeleteAllNodes()
{
    std::vector<CXYXmlDataNode*> nodes;
    // Emptied first, as in RemoveAllChild. The session stays usable and can be filled again.
    nodes.swap(m_chartInfos);
    for (CXYXmlDataNode* node : nodes)
        node->Release(0);
}

void CTracelSession::AddChartInfo(CXYXmlDataNode* node)
{
    if (!node)
        return;
    node->AddRef();
    m_chartInfos.push_back(node);
}

CTracelChartSession* CTracelSession::GetChartInfo(int index) const
{
    if (index < 0 || index >= int(m_chartInfos.size()))
        return nullptr;
    // The list accepts any kind of node, so the type is checked here. The pointer is borrowed and
    // no reference is added.
    return dynamic_cast<CTracelChartSession*>(m_chartInfos[size_t(index)]);
}
