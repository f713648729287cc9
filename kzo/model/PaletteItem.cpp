/*
 * Reads a tree of palette groups and entries from an XML profile, writes it back and answers
 * lookups in it. A group's Read creates a child for each group or entry element, links it to its
 * parent, lets it read itself and then adds it to the children. Shared parameter lists sit in a
 * group's map by name, and an entry finds them by climbing to its root, so the parent link has to
 * exist before the entry is read. Groups own their children; parent pointers own nothing.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/PaletteItem.h"

#include "kzo/model/ItemProfile.h"
#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/ReadNesting.h"
#include "kzo/model/XmlChildren.h"

// IsTypeOf compares these pointers, not the characters, so a type test must pass GetClassType(); a
// literal with the same text need not match. The static_casts below rest on that test.
const wchar_t* const CPaletteItemBase::CLASS_TYPE = L"CPaletteItemBase";
const wchar_t* const CPaletteItem::CLASS_TYPE = L"CPaletteItem";
const wchar_t* const CPaletteItemGroup::CLASS_TYPE = L"CPaletteItemGroup";

namespace {

// Groups within groups; deeper ones are not read.
constexpr int kMaxPaletteGroupDepth = 32;
// Counted per thread, so reads on different threads do not use up each other's depth.
thread_local SReadNesting t_paletteGroupNesting;

bool IsCompositeGroupType(const std::wstring& type)
{
    return type == L"Lumo Composite" || type == L"IHL Composite" || type == L"Scan Heads";
}

// Several entries can carry the same composite type, each with its own descriptor, so such a type
// does not single out one entry and GetItem refuses it.
bool IsCompositeItemType(EKzoItemType type)
{
    return type == kItemActionComposite || type == kItemHWComposite || type == kItemMicroscopeConfigurator;
}

}  // namespace

// ---- CPaletteItemBase

void CPaletteItemBase::Write(CItemProfileFile&) {}

int CPaletteItemBase::Read(CItemProfileFile&)
{
    return 0;
}

// ---- CPaletteItem

CPaletteItem::CPaletteItem(CKzoItemInfo* pInfo) : m_pItemInfo(pInfo) {}

CPaletteItem::~CPaletteItem() = default;

void CPaletteItem::SetItemInfo(CKzoItemInfo* pInfo)
{
    m_pItemInfo.reset(pInfo);
}

void CPaletteItem::Write(CItemProfileFile& file)
{
    if (m_pItemInfo)
        m_pItemInfo->Write(file);
}

int CPaletteItem::Read(CItemProfileFile& file)
{
    if (!m_pItemInfo)
        return 0;
    m_pItemInfo->m_pItemProfile = file.m_pProfile;
    // The entry is the file's current one while its descriptor reads; putting the former one back
    // keeps an outer entry current after a nested read.
    CPaletteItem* const previous = file.m_pCurPaletteItem;
    file.m_pCurPaletteItem = this;
    const int result = m_pItemInfo->Read(file);
    file.m_pCurPaletteItem = previous;
    return result;
}

// Climbs until a group has no parent: from an entry in B, inside A, inside the workspace, it
// passes B and A and answers the workspace. The links must not form a circle, or the loop would
// not end.
CPaletteItemBase* CPaletteItem::GetRootParent() const
{
    CPaletteItemBase* group = m_pParent;
    if (!group)
        return nullptr;
    while (group->GetParent())
        group = group->GetParent();
    return group;
}

// Asks the root alone; a list kept in a group between entry and root is not found. The answer
// points into the root's map and holds until that map is cleared or the root is destroyed.
const std::vector<CClassRefPtr<CKzoParamInfo>>* CPaletteItem::GetDefParameterList(const std::wstring& strName) const
{
    CPaletteItemBase* root = GetRootParent();
    if (!root || !root->IsTypeOf(CPaletteItemGroup::GetClassType()))
        return nullptr;
    return static_cast<CPaletteItemGroup*>(root)->GetDefParameterList(strName);
}

// A list read without an Id has 0, so only -1 tells that nothing was found.
int32_t CPaletteItem::GetDefParameterID(const std::wstring& strName) const
{
    CPaletteItemBase* root = GetRootParent();
    if (!root || !root->IsTypeOf(CPaletteItemGroup::GetClassType()))
        return -1;
    return static_cast<CPaletteItemGroup*>(root)->GetDefParameterID(strName);
}

// ---- CPaletteItemGroup

CPaletteItemGroup::~CPaletteItemGroup()
{
    // The children go before the lists. Left to the members' own destruction, the map would go
    // first, as it is declared last.
    RemoveAll();
    RemoveAllDefParametersMap();
}

// Does not set the parent; the caller links the child itself. A null item is ignored.
void CPaletteItemGroup::AddItem(CPaletteItemBase* pItem)
{
    if (pItem)
        m_lstChildren.emplace_back(pItem);
}

void CPaletteItemGroup::RemoveItem(CPaletteItemBase* pItem)
{
    for (auto it = m_lstChildren.begin(); it != m_lstChildren.end(); ++it) {
        // Ownership is let go before the erase, which would otherwise delete the item the caller
        // gets back. The return follows at once because the erase invalidates the iterator.
        if (it->get() == pItem) {
            (void)it->release();
            m_lstChildren.erase(it);
            return;
        }
    }
}

void CPaletteItemGroup::RemoveAll()
{
    m_lstChildren.clear();
}

// Compares addresses, not contents, so a null pInfo matches the first entry without a descriptor.
CPaletteItem* CPaletteItemGroup::GetItem(const CKzoItemInfo* pInfo) const
{
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItem::GetClassType())) {
            auto* entry = static_cast<CPaletteItem*>(child.get());
            if (entry->GetItemInfo() == pInfo)
                return entry;
        }
    }
    return nullptr;
}

CPaletteItem* CPaletteItemGroup::GetItem(EKzoItemType eType) const
{
    if (IsCompositeItemType(eType))
        return nullptr;
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItem::GetClassType())) {
            auto* entry = static_cast<CPaletteItem*>(child.get());
            if (entry->GetItemInfo() && entry->GetItemInfo()->m_eItemType == eType)
                return entry;
        }
    }
    return nullptr;
}

// Looks exactly one level down: if A holds B and B holds the entry, the call finds it on A, but
// not on A's parent or on B.
CPaletteItem* CPaletteItemGroup::GetPaletteItem(const CKzoItemInfo* pInfo) const
{
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItemGroup::GetClassType())) {
            if (CPaletteItem* hit = static_cast<CPaletteItemGroup*>(child.get())->GetItem(pInfo))
                return hit;
        }
    }
    return nullptr;
}

CPaletteItem* CPaletteItemGroup::GetPaletteItem(EKzoItemType eType) const
{
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItemGroup::GetClassType())) {
            if (CPaletteItem* hit = static_cast<CPaletteItemGroup*>(child.get())->GetItem(eType))
                return hit;
        }
    }
    return nullptr;
}

// Each child group adds at most one entry, so a descriptor present in three groups gives three
// hits, and one present twice in a single group gives one.
bool CPaletteItemGroup::GetPaletteItemList(std::list<CPaletteItem*>& items, const CKzoItemInfo* pInfo) const
{
    items.clear();
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItemGroup::GetClassType())) {
            if (CPaletteItem* hit = static_cast<CPaletteItemGroup*>(child.get())->GetItem(pInfo))
                items.push_back(hit);
        }
    }
    return !items.empty();
}

bool CPaletteItemGroup::IsItemPresent(const std::wstring& strDisplayName) const
{
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItem::GetClassType())) {
            const CKzoItemInfo* info = static_cast<CPaletteItem*>(child.get())->GetItemInfo();
            if (info && info->m_strDisplayName == strDisplayName)
                return true;
        }
    }
    return false;
}

CPaletteItemGroup* CPaletteItemGroup::GetChildGroup(const std::wstring& strGroupType) const
{
    for (const auto& child : m_lstChildren) {
        if (child->IsTypeOf(CPaletteItemGroup::GetClassType())) {
            auto* group = static_cast<CPaletteItemGroup*>(child.get());
            if (group->GetGroupType() == strGroupType)
                return group;
        }
    }
    return nullptr;
}

const std::vector<CClassRefPtr<CKzoParamInfo>>* CPaletteItemGroup::GetDefParameterList(const std::wstring& strName) const
{
    const auto it = m_mapDefParameters.find(strName);
    return it == m_mapDefParameters.end() ? nullptr : &it->second.lstParams;
}

int32_t CPaletteItemGroup::GetDefParameterID(const std::wstring& strName) const
{
    const auto it = m_mapDefParameters.find(strName);
    return it == m_mapDefParameters.end() ? -1 : it->second.nID;
}

void CPaletteItemGroup::RemoveAllDefParametersMap()
{
    m_mapDefParameters.clear();
}

void CPaletteItemGroup::RemoveAllDefParametersList(std::vector<CClassRefPtr<CKzoParamInfo>>& list)
{
    list.clear();
}

// Leaves the start tag open, so the caller must follow with CloseStartTag. Empty names are left
// out and read back as empty.
void CPaletteItemGroup::WriteStartTag(CItemProfileFile& file, bool bWithVersion)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(m_strElementName.c_str());
    if (!m_strName.empty())
        writer.Attribute(L"Name", m_strName.c_str());
    if (!m_strGroupType.empty())
        writer.Attribute(L"GroupType", m_strGroupType.c_str());
    if (bWithVersion && m_strElementName == L"Workspace")
        writer.Attribute(L"Version", L"2.12");
}

void CPaletteItemGroup::Write(CItemProfileFile& file)
{
    WriteStartTag(file, true);
    CTXmlWriter& writer = *file.GetWriter();
    writer.CloseStartTag(0);
    // The lists precede the children so that, on reading back in file order, they are in the map
    // before an entry looks for them.
    WriteDefParameters(file);
    for (const auto& child : m_lstChildren)
        child->Write(file);
    writer.EndTag();
}

void CPaletteItemGroup::WriteDefParameters(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    for (const auto& [name, list] : m_mapDefParameters) {
        writer.StartTag(L"DefParameters");
        writer.Attribute(L"Name", name.c_str());
        writer.INTAttribute(L"Id", list.nID);
        writer.CloseStartTag(0);
        for (const auto& param : list.lstParams) {
            if (param)
                param->Write(file);
        }
        writer.EndTag();
    }
}

int CPaletteItemGroup::Read(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    reader.GetNodeName(m_strElementName);
    m_strName = AttributeOrEmpty(reader, L"Name");
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"PaletteGroup")
            ReadPaletteItemGroup(file);
        else if (name == L"PaletteItem")
            ReadPaletteItem(file);
        else if (name == L"DefParameters")
            ReadDefParameters(file);
    });
    return 1;
}

int CPaletteItemGroup::ReadPaletteItemGroup(CItemProfileFile& file)
{
    // Held until this method returns, so it spans the recursion through group->Read while groups
    // side by side do not add up. A group that is too deep is dropped, and the result is still 1.
    const CReadNestingLevel level(t_paletteGroupNesting, kMaxPaletteGroupDepth,
                                  L"Palette groups nested too deeply were not read.");
    if (!level.Entered())
        return 1;
    CTXmlReader& reader = *file.GetReader();
    const std::wstring groupType = AttributeOrEmpty(reader, L"GroupType");
    std::unique_ptr<CPaletteItemGroup> group;
    if (IsCompositeGroupType(groupType))
        group = std::make_unique<CCompositePaletteItemGroup>();
    else
        group = std::make_unique<CPaletteItemGroup>();
    // Linked before Read, so that entries below can already reach the root's lists.
    group->SetParent(this);
    group->m_bVisible = reader.GetINTAttribute(L"Visible", 1);
    // A plain group's Read fetches element name and Name again, but the composite group's Read
    // takes neither, so they are set here.
    reader.GetNodeName(group->m_strElementName);
    group->m_strName = AttributeOrEmpty(reader, L"Name");
    group->m_strGroupType = groupType;
    group->Read(file);
    AddItem(std::move(group));
    return 1;
}

int CPaletteItemGroup::ReadPaletteItem(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    // A missing ID counts as type 0. The entry is added whatever its Read returns; one without a
    // descriptor stays in the tree, but Write puts out nothing for it.
    auto entry = std::make_unique<CPaletteItem>(CKzoItemManager::CreateItemInfo(reader.GetINTAttribute(L"ID", 0)));
    entry->SetParent(this);
    entry->SetGroupType(m_strGroupType);
    entry->Read(file);
    AddItem(std::move(entry));
    return 1;
}

int CPaletteItemGroup::ReadDefParameters(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    const std::wstring name = AttributeOrEmpty(reader, L"Name");
    SDefParameterList list;
    list.nID = reader.GetINTAttribute(L"Id", 0);
    VisitChildElements(reader, [&](const std::wstring& child) {
        if (child != L"Parameter")
            return;
        CClassRefPtr<CKzoParamInfo> param(new CKzoItemParamInfo);
        // Both fields are set before the parameter reads itself. In a list with Id 7, each
        // parameter gets m_nDefParamID 7.
        param->m_bFromSharedList = 1;
        param->m_nDefParamID = list.nID;
        param->Read(file);
        list.lstParams.push_back(std::move(param));
    });
    // Lists of one name are not merged: after one with Id 3 and then one with Id 5, lookups answer
    // 5 and the second list's parameters.
    m_mapDefParameters[name] = std::move(list);   // the list replaced is released
    return 1;
}

// ---- CCompositePaletteItemGroup

void CCompositePaletteItemGroup::Write(CItemProfileFile& file)
{
    WriteStartTag(file, false);
    CTXmlWriter& writer = *file.GetWriter();
    if (m_strGroupType == L"IHL Composite") {
        // The 1 ends the element right here, so no EndTag follows; the path below passes 0 and
        // ends it itself.
        writer.CloseStartTag(1);
        return;
    }
    writer.CloseStartTag(0);
    for (const auto& child : m_lstChildren)
        child->Write(file);
    writer.EndTag();
}

// Nested groups are not read here. The group type must be set beforehand, as ReadPaletteItemGroup
// does, because the entries receive it.
int CCompositePaletteItemGroup::Read(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"PaletteItem") {
            // Only composite kinds get a composite descriptor: its guid would make any other kind a
            // user-defined hardware kind once written and read back.
            const EKzoItemType eType = reader.GetINTAttribute(L"ID", 0);
            const bool bComposite = eType == kItemActionComposite || eType == kItemHWComposite ||
                                    eType == kItemMicroscopeConfigurator;
            // Each composite entry gets a new descriptor, so two entries with the same composite
            // ID stay distinct.
            auto entry = std::make_unique<CPaletteItem>(bComposite
                                                            ? new CKzoCompItemInfo
                                                            : CKzoItemManager::CreateItemInfo(eType));
            entry->SetParent(this);
            entry->SetGroupType(m_strGroupType);
            entry->Read(file);
            AddItem(std::move(entry));
        } else if (name == L"DefParameters") {
            ReadDefParameters(file);
        }
    });
    return 1;
}
