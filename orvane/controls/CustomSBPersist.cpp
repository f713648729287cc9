/*
 * Keeps the state of a status bar as a tree of XML records: panes found by id, each with mode
 * records found by name. SetDefaultPanes builds the tree from a table, reading XML fills it,
 * SetToControl applies it to a bar, and GetFromControl takes the bar's state back before WriteXml.
 * The maps serve lookup, while the child lists give the order for writing and for matching modes
 * by position. SetDefaultPanes belongs before reading, because stored modes fill existing records
 * and do not create any.
 */
#include "orvane/controls/CustomSBPersist.h"

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Text.h"

namespace {

// Attribute names of the stored records.
constexpr const wchar_t* kID = L"ID";
constexpr const wchar_t* kName = L"Name";
constexpr const wchar_t* kSize = L"Size";
constexpr const wchar_t* kStyle = L"Style";
constexpr const wchar_t* kVisible = L"Visible";
constexpr const wchar_t* kTextColor = L"TextColor";
constexpr const wchar_t* kBackColor = L"BackColor";
constexpr const wchar_t* kDefaultTextColor = L"DefaultTextColor";
constexpr const wchar_t* kDefaultBackColor = L"DefaultBackColor";

// The attribute's text, null when it is absent or empty.
const wchar_t* StoredText(CTXmlReader& reader, const wchar_t* name)
{
    const wchar_t* text = reader.GetAttribute(name, CTXmlReader::EMPTY_STRING);
    return text != nullptr && *text != 0 ? text : nullptr;
}

UINT ReadID(CTXmlReader& reader)
{
    // A missing attribute gives 0, which is also the id of a record SetDefaultPanes makes sure of;
    // CreateNode therefore tests for the attribute before it calls this.
    return static_cast<UINT>(CXmlDataNode::ReadINTAttribute(reader, kID, 0));
}

// A new record appended to parent with the one reference of the child list; null when memory
// runs out.
template <class Record>
Record* AppendNew(CXmlDataNode& parent, const wchar_t* element)
{
    auto* record = new Record;
    if (record == nullptr)
        return nullptr;
    record->SetXmlNodeName(element);
    record->SetParent(&parent);
    parent.AddNode(record);
    return record;
}

void WriteChildren(CXmlDataNode& record, CTXmlWriter& writer)
{
    for (CXmlDataNode* child : record.GetChildren())
        child->WriteXml(writer);
}

// Points at the four colours of a pane or a mode, so that both share ReadColours and WriteColours.
// It owns nothing and is valid only while the item lives. ColoursOf fills it by position, and as
// all four pointers have one type, a swapped order would still compile.
struct SColours {
    COLORREF* text;
    COLORREF* back;
    COLORREF* defaultText;
    COLORREF* defaultBack;
};

void ReadColours(CTXmlReader& reader, const SColours& c)
{
    *c.text = CXmlDataNode::ReadColorRefAttribute(reader, kTextColor, kSystemColor);
    *c.back = CXmlDataNode::ReadColorRefAttribute(reader, kBackColor, kSystemColor);
    *c.defaultText = CXmlDataNode::ReadColorRefAttribute(reader, kDefaultTextColor, kSystemColor);
    *c.defaultBack = CXmlDataNode::ReadColorRefAttribute(reader, kDefaultBackColor, kSystemColor);
}

void WriteColours(CTXmlWriter& writer, const SColours& c)
{
    CXmlDataNode::WriteColorRefAttribute(writer, kTextColor, *c.text);
    CXmlDataNode::WriteColorRefAttribute(writer, kBackColor, *c.back);
    CXmlDataNode::WriteColorRefAttribute(writer, kDefaultTextColor, *c.defaultText);
    CXmlDataNode::WriteColorRefAttribute(writer, kDefaultBackColor, *c.defaultBack);
}

SColours ColoursOf(CCustomStatusBar::SPaneModeItem& mode)
{
    return {&mode.m_crTextColor, &mode.m_crBackColor, &mode.m_crDefaultTextColor, &mode.m_crDefaultBackColor};
}

SColours ColoursOf(CCustomStatusBar::SPaneItem& pane)
{
    return {&pane.m_crTextColor, &pane.m_crBackColor, &pane.m_crDefaultTextColor, &pane.m_crDefaultBackColor};
}

}  // namespace

bool IsCustomSBElement(const std::wstring& name)
{
    return platform::EqualsNoCaseAscii(name, CCustomSBPersist::kElement);
}

// ---- CPaneModePersist ----

void CCustomSBPersist::CPaneModePersist::ReadAttributes(CTXmlReader& reader)
{
    // The name is also the record's key in the pane's map. CreateNode found the record by this
    // same attribute, so reading does not separate the two; without the attribute the old name
    // stays.
    if (const wchar_t* name = StoredText(reader, kName))
        m_sItem.m_strName = name;
    ReadColours(reader, ColoursOf(m_sItem));
}

void CCustomSBPersist::CPaneModePersist::WriteAttributes(CTXmlWriter& writer)
{
    writer.Attribute(kName, m_sItem.m_strName.c_str());
    WriteColours(writer, ColoursOf(m_sItem));
}

void CCustomSBPersist::CPaneModePersist::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    // A mode has no children, so the element is finished here and no EndTag follows, unlike in the
    // pane's WriteXml.
    writer.CloseStartTag(1);
}

// ---- CPanePersist ----

CCustomSBPersist::CPaneModePersist* CCustomSBPersist::CPanePersist::GetPaneModePersist(const std::wstring& name, BOOL create)
{
    if (auto found = m_modes.find(name); found != m_modes.end())
        return found->second;
    if (!create)
        return nullptr;
    auto* mode = AppendNew<CPaneModePersist>(*this, CPaneModePersist::kElement);
    if (mode == nullptr)
        return nullptr;
    // The name has to equal the map key, because TakeMode later looks the record up by the name
    // stored in it.
    mode->m_sItem.m_strName = name;
    m_modes.emplace(name, mode);
    return mode;
}

CCustomSBPersist::CPanePersist& CCustomSBPersist::CPanePersist::operator=(const CCustomStatusBar::SPaneItem& pane)
{
    // Modes are matched by name: an existing record is overwritten, a new name appends one, and
    // records whose name pane does not have stay. Two modes of the same name share one record, and
    // the later one wins.
    for (const CCustomStatusBar::SPaneModeItem& mode : pane.m_modes) {
        if (CPaneModePersist* record = GetPaneModePersist(mode.m_strName, TRUE))
            record->m_sItem = mode;
    }
    // Copied field by field to leave m_sItem.m_modes out: the modes are kept as child records,
    // which the loop above has filled.
    m_sItem.m_strName = pane.m_strName;
    m_sItem.m_nID = pane.m_nID;
    m_sItem.m_nStyle = pane.m_nStyle;
    m_sItem.m_nWidth = pane.m_nWidth;
    m_sItem.m_bVisible = pane.m_bVisible;
    m_sItem.m_crTextColor = pane.m_crTextColor;
    m_sItem.m_crBackColor = pane.m_crBackColor;
    m_sItem.m_crDefaultTextColor = pane.m_crDefaultTextColor;
    m_sItem.m_crDefaultBackColor = pane.m_crDefaultBackColor;
    return *this;
}

void CCustomSBPersist::CPanePersist::TakeMode(CPaneModePersist& record, const CCustomStatusBar::SPaneModeItem& mode)
{
    if (record.m_sItem.m_strName != mode.m_strName) {
        // The key is removed only when it leads to this record, since another record of the same
        // name may hold it. Renaming "A" to "C" drops key "A" and makes "C" lead to the same
        // record.
        if (auto found = m_modes.find(record.m_sItem.m_strName); found != m_modes.end() && found->second == &record)
            m_modes.erase(found);
        m_modes.emplace(mode.m_strName, &record);   // a mode of that name already kept stays first
    }
    record.m_sItem = mode;
}

CXmlDataNode* CCustomSBPersist::CPanePersist::CreateNode(const std::wstring& name, CTXmlReader& reader)
{
    if (!platform::EqualsNoCaseAscii(name, CPaneModePersist::kElement))
        return nullptr;
    // Looked up without creating: a stored mode whose name has no record yet gets null, as does
    // one without a name.
    const wchar_t* modeName = StoredText(reader, kName);
    return modeName != nullptr ? GetPaneModePersist(modeName, FALSE) : nullptr;
}

int CCustomSBPersist::CPanePersist::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // Mode records are children already; reading only filled them.
    if (platform::EqualsNoCaseAscii(name, CPaneModePersist::kElement))
        return -1;
    return CKyvDataNode::OnReadXmlFinish(name, child, reader);
}

void CCustomSBPersist::CPanePersist::ReadAttributes(CTXmlReader& reader)
{
    // The id equals the key under which CCustomSBPersist::CreateNode found or made this record.
    // The name is not read back, so the record keeps the one it has.
    m_sItem.m_nID = ReadID(reader);
    // A missing size becomes 0, which SetToControl takes as no width to set.
    m_sItem.m_nWidth = ReadINTAttribute(reader, kSize, 0);
    m_sItem.m_nStyle = static_cast<UINT>(ReadINTAttribute(reader, kStyle, -1));
    m_sItem.m_bVisible = ReadBOOLAttribute(reader, kVisible, TRUE);
    ReadColours(reader, ColoursOf(m_sItem));
}

void CCustomSBPersist::CPanePersist::WriteAttributes(CTXmlWriter& writer)
{
    // The cast lets ids above INT_MAX through as negative numbers; ReadID casts them back to the
    // same UINT.
    WriteINTAttribute(writer, kID, static_cast<int>(m_sItem.m_nID));
    writer.Attribute(kName, m_sItem.m_strName.c_str());
    WriteINTAttribute(writer, kSize, m_sItem.m_nWidth);
    WriteINTAttribute(writer, kStyle, static_cast<int>(m_sItem.m_nStyle));
    WriteBOOLAttribute(writer, kVisible, m_sItem.m_bVisible);
    WriteColours(writer, ColoursOf(m_sItem));
}

void CCustomSBPersist::CPanePersist::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    WriteAttributes(writer);
    // The start tag stays open for content, so the mode records come out nested in the pane and
    // EndTag has to follow them.
    writer.CloseStartTag(0);
    WriteChildren(*this, writer);
    writer.EndTag();
}

// ---- CCustomSBPersist ----

CCustomSBPersist::CPanePersist* CCustomSBPersist::GetPanePersist(UINT id, BOOL create)
{
    if (auto found = m_panes.find(id); found != m_panes.end())
        return found->second;
    if (!create)
        return nullptr;
    auto* pane = AppendNew<CPanePersist>(*this, CPanePersist::kElement);
    if (pane == nullptr)
        return nullptr;
    // The id is set along with the map key, so that SetToControl can find the bar's pane from the
    // record alone.
    pane->m_sItem.m_nID = id;
    m_panes.emplace(id, pane);
    return pane;
}

void CCustomSBPersist::SetDefaultPanes(std::span<const CCustomStatusBar::SPaneItem> table)
{
    // Assigning to a record that exists already overwrites its pane fields, so calling this after
    // reading would replace stored values with those of the table.
    for (const CCustomStatusBar::SPaneItem& pane : table) {
        if (CPanePersist* record = GetPanePersist(pane.m_nID, TRUE))
            *record = pane;
    }
    // Makes sure that a record with id 0 exists; one that came from the table is left as it is.
    GetPanePersist(0, TRUE);
}

void CCustomSBPersist::SetToControl(CCustomStatusBar& bar)
{
    for (CXmlDataNode* child : GetChildren()) {
        auto* record = dynamic_cast<CPanePersist*>(child);
        if (record == nullptr)
            continue;
        const CCustomStatusBar::SPaneItem& item = record->m_sItem;
        const int pane = bar.CommandToIndex(item.m_nID);
        // Records of panes this bar does not have are passed over but stay in the tree, so
        // WriteXml still writes them.
        if (pane < 0)
            continue;
        bar.SetPaneName(item.m_nID, item.m_strName);
        bar.SetPaneVisible(pane, item.m_bVisible, FALSE);
        bar.SetPaneTextColor(pane, item.m_crTextColor, -1);
        bar.SetPaneBackColor(pane, item.m_crBackColor, -1);
        bar.SetPaneStyle(pane, item.m_nStyle);
        if (item.m_nWidth > 0)
            bar.SetPaneSize(pane, item.m_nWidth);

        // Taken once before the loop, because AddPaneModeItem adds to the bar's modes. With 1 mode
        // in the bar and 3 records, the first record overwrites mode 0 and the other two are
        // appended; modes of the bar beyond the records are not touched.
        const int barModes = bar.GetPaneModeCount(pane);
        int position = 0;
        for (CXmlDataNode* modeChild : record->GetChildren()) {
            auto* modeRecord = dynamic_cast<CPaneModePersist*>(modeChild);
            if (modeRecord == nullptr)
                continue;
            const CCustomStatusBar::SPaneModeItem& mode = modeRecord->m_sItem;
            if (position < barModes) {
                bar.SetPaneModeName(pane, position, mode.m_strName);
                bar.SetPaneModeTextColor(pane, position, mode.m_crTextColor);
                bar.SetPaneModeBackColor(pane, position, mode.m_crBackColor);
            } else {
                bar.AddPaneModeItem(pane, mode.m_strName, mode.m_crTextColor, mode.m_crBackColor, mode.m_crDefaultTextColor,
                                    mode.m_crDefaultBackColor, mode.m_nData);
            }
            ++position;
        }
        // Comes after the loop, since the current mode may be one that was only just appended.
        bar.SetPaneMode(pane, item.m_nCurrentMode);
    }
}

void CCustomSBPersist::GetFromControl(const CCustomStatusBar& bar)
{
    for (int pane = 0; pane < bar.GetPaneCount(); ++pane) {
        const CCustomStatusBar::SPaneItem& item = bar.GetPaneArray()[static_cast<size_t>(pane)];
        // Creates the record when needed, so panes unknown to the table are kept too.
        CPanePersist* record = GetPanePersist(item.m_nID, TRUE);
        if (record == nullptr)
            continue;
        record->m_sItem.m_strName = item.m_strName;
        record->m_sItem.m_bVisible = item.m_bVisible;
        // The stored colours, system colour included, of the current mode or the pane.
        COLORREF text = item.m_crTextColor;
        COLORREF back = item.m_crBackColor;
        // text and back start as the pane's own colours and are passed on for the bar to replace.
        bar.OnGetPaneColors(pane, text, back, -1);
        record->m_sItem.m_crTextColor = text;
        record->m_sItem.m_crBackColor = back;
        record->m_sItem.m_nStyle = item.m_nStyle;
        record->m_sItem.m_nWidth = item.m_nWidth;
        record->m_sItem.m_nCurrentMode = item.m_nCurrentMode;
        size_t position = 0;
        // Modes are matched by position here, not by name, so that a mode renamed in the bar keeps
        // its record. The walk ends with the shorter of the two lists; TakeMode may change the
        // name map but not the child list being walked.
        for (CXmlDataNode* modeChild : record->GetChildren()) {
            auto* modeRecord = dynamic_cast<CPaneModePersist*>(modeChild);
            if (modeRecord == nullptr || position >= item.m_modes.size())
                break;
            record->TakeMode(*modeRecord, item.m_modes[position++]);
        }
    }
}

CXmlDataNode* CCustomSBPersist::CreateNode(const std::wstring& name, CTXmlReader& reader)
{
    // Without the test for the attribute, a pane lacking an id would read as 0 and overwrite the
    // record of id 0.
    if (!platform::EqualsNoCaseAscii(name, CPanePersist::kElement) || StoredText(reader, kID) == nullptr)
        return nullptr;
    // Unlike a mode, a pane without a record gets a new one. When an id occurs twice in the XML,
    // both elements fill the same record and the later one wins.
    return GetPanePersist(ReadID(reader), TRUE);
}

int CCustomSBPersist::OnReadXmlFinish(const std::wstring& name, CXmlDataNode* child, CTXmlReader& reader)
{
    // Pane records are children already: GetPanePersist appended a new one.
    if (platform::EqualsNoCaseAscii(name, CPanePersist::kElement))
        return -1;
    return CKyvDataNode::OnReadXmlFinish(name, child, reader);
}

void CCustomSBPersist::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(kElement);
    writer.CloseStartTag(0);
    // Panes are written in the order of the child list: those of the table first when
    // SetDefaultPanes ran first, later ones after them.
    WriteChildren(*this, writer);
    writer.EndTag();
}
