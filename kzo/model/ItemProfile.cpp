/*
 * Loads a palette XML file into a tree of groups, keeps the item descriptors findable by type,
 * name or GUID, and writes the tree back to disk. The profile owns the tree, while its descriptor
 * maps hold counted references, so a load replaces both together. AddItemInfoToMap and
 * RemoveItemInfoFromMap choose a map by item type and derive the key from the descriptor, and the
 * lookups rely on that same key form. Locking an item into a new hardware kind ends in
 * registration, and removing such a kind ends in rewriting the profile file.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"

#include <filesystem>
#include <utility>

#include "kzo/model/IHLFile.h"
#include "kzo/model/IconFiles.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "platform/Files.h"
#include "platform/LastError.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidData = 13;
constexpr uint32_t kErrorUnsupportedVersion = 1756;
constexpr const wchar_t* kUserDefinedProfileName = L"UserDefinedItems.xml";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, because an empty one matches at every position
// and the loop would not end.
void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Moves the reader from the document to its root element.
bool MoveToRootElement(CTXmlReader& reader)
{
    if (!reader.SetFirstChild())
        return false;
    for (;;) {
        // A declaration or comment may stand before the root, so siblings are skipped until an
        // element turns up.
        if (reader.GetDomNodeType() == CTXmlReader::kElement)
            return true;
        if (!reader.Next())
            return false;
    }
}

}  // namespace

CItemProfile::CItemProfile()
{
    // These two names are entered by hand because AddItemInfoToMap records a type name only for
    // kinds outside the three composite maps. ClearMaps does not touch this map, so they survive a
    // reload.
    m_mapTypeByName[L"Composite_Item"] = kItemHWComposite;
    m_mapTypeByName[L"Microscope_Configurator"] = kItemMicroscopeConfigurator;
}

CItemProfile::~CItemProfile()
{
    // The tree goes first, while the maps still hold their references to the registered
    // descriptors.
    m_pRootGroup.reset();
    ClearMaps();
}

std::unique_ptr<platform::Bitmap> CItemProfile::GetCompositeImageFromName(const std::wstring&, bool)
{
    return nullptr;
}

void CItemProfile::ClearMaps()
{
    m_mapItemInfo.clear();
    m_mapComposites.clear();
    m_mapHWComposites.clear();
    m_mapMicroscopeConfigurators.clear();
    m_mapUserDefinedHWItems.clear();
}

int CItemProfile::LoadPalette(const wchar_t* pszPath)
{
    CItemProfileFile file(this);
    file.CreateReader();
    CTXmlReader& reader = *file.GetReader();
    if (pszPath == nullptr || !reader.Open(pszPath)) {
        // A file that is there but does not parse is damaged, like one with the wrong root.
        std::error_code ec;
        // The error_code overload does not throw, and a path that cannot be examined counts as
        // absent. A null path is therefore reported as file not found.
        const bool present = pszPath != nullptr && fs::exists(fs::path(pszPath), ec);
        platform::SetLastError(present ? kErrorInvalidData : kErrorFileNotFound);
        return 0;
    }
    std::wstring rootName;
    // The comma operator fills rootName before the comparison, and only after a root element was
    // found.
    if (!MoveToRootElement(reader) || (reader.GetNodeName(rootName), rootName != L"Workspace")) {
        reader.Close();
        platform::SetLastError(kErrorInvalidData);
        return 0;
    }
    // The versions are compared as integers and must be equal, so a newer file is refused just
    // like an older one. This is the last check: beyond it the current palette is given up.
    if (CIHLFile::GetIntegerVersion(AttributeOrEmpty(reader, L"Version")) != CIHLFile::GetIntegerVersion(L"2.12")) {
        reader.Close();
        platform::SetLastError(kErrorUnsupportedVersion);
        return 0;
    }

    // The previous palette goes entirely, so that no stale descriptor stays registered.
    m_pRootGroup.reset();
    // Both pointers lead into the tree just freed. A file without one of these groups would
    // otherwise leave its pointer dangling.
    m_pWorkbenchGroup = nullptr;
    m_pProcedureSpaceGroup = nullptr;
    ClearMaps();

    // The kinds mostly share a few icons: each folder is listed and each file decoded once.
    kzo_icons::CIconLoadScope icons;
    auto root = std::make_unique<CPaletteItemGroup>();
    root->SetElementName(L"Workspace");
    root->SetName(AttributeOrEmpty(reader, L"Name"));
    root->SetGroupType(AttributeOrEmpty(reader, L"GroupType"));
    CPaletteItemGroup* const rootGroup = root.get();
    // The root is installed before its children are read, so code reached from Read already sees
    // the new tree through GetRootGroup.
    m_pRootGroup = std::move(root);
    VisitChildElements(reader, [&](const std::wstring& name) {
        auto group = std::make_unique<CPaletteItemGroup>();
        group->Read(file);
        // The two shortcuts do not own their group; the root does, from AddItem on. If an element
        // name occurs twice, the later group gets the shortcut, and both stay in the tree. Groups
        // with other names are kept without a shortcut.
        if (name == L"Workbench")
            m_pWorkbenchGroup = group.get();
        else if (name == L"ProcedureSpace")
            m_pProcedureSpaceGroup = group.get();
        rootGroup->AddItem(std::move(group));
    });
    reader.Close();
    return 1;
}

int CItemProfile::WritePalette(const wchar_t* pszPath)
{
    if (pszPath == nullptr)
        return 0;
    const fs::path path(pszPath);
    std::error_code ec;
    // A read-only target gets owner write permission before the writer opens it. A failure here is
    // ignored, since the result of the writing itself decides the return value.
    if (fs::exists(path, ec) && (fs::status(path, ec).permissions() & fs::perms::owner_write) == fs::perms::none)
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (!m_pRootGroup)
        return 0;
    CItemProfileFile file(this);
    file.CreateWriter();
    CTXmlWriter& writer = *file.GetWriter();
    try {
        if (!writer.Open(pszPath)) {
            writer.Close();
            return 0;
        }
        // Undeclared, as older readers expect: non-ASCII letters go as character references.
        writer.SetCharacterReferences(true);
        writer.WriteXMLStartTag(L"1.0", 1);
        m_pRootGroup->Write(file);
    } catch (...) {
        // The writer reports a failed write by throwing; its atomic output keeps the old file.
        writer.Close();
        return 0;
    }
    // Success is known only once Close has returned, so its result is the result of the whole
    // write.
    return writer.Close() ? 1 : 0;
}

std::wstring CItemProfile::ReplaceSpecialChars(std::wstring text)
{
    // This has to run before the loop, which would turn the spaces into dashes and leave no " + "
    // to find. "A + B/C D" first becomes "A--B/C D" and then "A--B-C-D". Different texts can end
    // up equal: "A B" and "A/B" both give "A-B".
    ReplaceAll(text, L" + ", L"--");
    for (wchar_t& c : text) {
        if (c == L' ' || c == L'/')
            c = L'-';
    }
    return text;
}

std::wstring CItemProfile::MapKeyOf(const CKzoItemInfo& info)
{
    std::wstring key = info.m_strName;
    // Composites of one kind share the same m_strName, so the display name followed by the GUID
    // text tells them apart. A descriptor that is not a CKzoCompItemInfo gets the text of a zero
    // GUID. The key is computed afresh at each call, so a registered descriptor must be removed
    // before its names, GUID or type change, or the removal will miss its entry.
    if (key == L"Composite_Item" || key == L"Microscope_Configurator") {
        GUID guid{};
        if (const auto* composite = dynamic_cast<const CKzoCompItemInfo*>(&info))
            guid = composite->m_guidComposite;
        key = info.m_strDisplayName + CVtUtil::GetStringFromGUID(guid);
    }
    return ReplaceSpecialChars(std::move(key));
}

void CItemProfile::AddItemInfoToMap(CKzoItemInfo* pInfo)
{
    if (!pInfo)
        return;
    pInfo->m_pItemProfile = this;
    std::wstring key = MapKeyOf(*pInfo);
    // The reference is taken before the map entry is replaced, so registering a descriptor again
    // under its own key cannot release its last reference.
    CClassRefPtr<CKzoItemInfo> held(pInfo);
    switch (pInfo->m_eItemType) {
    case kItemActionComposite:
        m_mapComposites[key] = std::move(held);
        break;
    case kItemHWComposite:
        m_mapHWComposites[key] = std::move(held);
        break;
    case kItemMicroscopeConfigurator:
        m_mapMicroscopeConfigurators[key] = std::move(held);
        break;
    default:
        // User-defined kinds are filed by GUID alone and enter neither the type map nor the name
        // map. Several can thus share an item type without displacing the ordinary descriptor of
        // that type.
        if (pInfo->HasUserDefinedHWItemGUID()) {
            m_mapUserDefinedHWItems[CVtUtil::GetStringFromGUID(pInfo->GetUserDefinedHWItemGUID())] = std::move(held);
        } else {
            // A palette lists its kinds mostly in ascending type: the hint makes those insertions
            // constant time, any other one is placed as without it.
            m_mapItemInfo.insert_or_assign(m_mapItemInfo.end(), pInfo->m_eItemType, std::move(held));
            m_mapTypeByName.insert_or_assign(std::move(key), pInfo->m_eItemType);
        }
        break;
    }
}

void CItemProfile::RemoveItemInfoFromMap(CKzoItemInfo* pInfo)
{
    if (!pInfo)
        return;
    const std::wstring key = MapKeyOf(*pInfo);
    // The key may meanwhile belong to another descriptor that replaced this one. Comparing the
    // pointers keeps the removal of the old one from evicting its successor.
    auto eraseIfSame = [pInfo](auto& map, const auto& mapKey) {
        const auto it = map.find(mapKey);
        if (it != map.end() && it->second.get() == pInfo)
            map.erase(it);
    };
    switch (pInfo->m_eItemType) {
    case kItemActionComposite:
        eraseIfSame(m_mapComposites, key);
        break;
    case kItemHWComposite:
        eraseIfSame(m_mapHWComposites, key);
        break;
    case kItemMicroscopeConfigurator:
        eraseIfSame(m_mapMicroscopeConfigurators, key);
        break;
    default:
        if (pInfo->HasUserDefinedHWItemGUID())
            eraseIfSame(m_mapUserDefinedHWItems, CVtUtil::GetStringFromGUID(pInfo->GetUserDefinedHWItemGUID()));
        else
            eraseIfSame(m_mapItemInfo, pInfo->m_eItemType);
        break;
    }
}

CKzoItemInfo* CItemProfile::GetItemInfoFromType(EKzoItemType eType) const
{
    const auto it = m_mapItemInfo.find(eType);
    return it == m_mapItemInfo.end() ? nullptr : it->second.get();
}

EKzoItemType CItemProfile::GetTypeFromName(const std::wstring& strName) const
{
    // The name is looked up as given, while registered names went through ReplaceSpecialChars: a
    // kind named "A/B" is found as "A-B".
    const auto it = m_mapTypeByName.find(strName);
    return it == m_mapTypeByName.end() ? 0 : it->second;
}

CKzoItemInfo* CItemProfile::GetCompositeItemInfoFromName(const wchar_t* pszName, int nType) const
{
    const InfoByName* map = nullptr;
    if (nType == kItemActionComposite)
        map = &m_mapComposites;
    else if (nType == kItemHWComposite)
        map = &m_mapHWComposites;
    else if (nType == kItemMicroscopeConfigurator)
        map = &m_mapMicroscopeConfigurators;
    if (!map || pszName == nullptr)
        return nullptr;
    // Spaces and slashes are normalized here, but no GUID is added. For a descriptor keyed by
    // display name and GUID, the caller must pass both joined together.
    const auto it = map->find(ReplaceSpecialChars(pszName));
    return it == map->end() ? nullptr : it->second.get();
}

bool CItemProfile::IsPaletteItemPresent(CPaletteItem* pEntry, const std::wstring& strGroupType) const
{
    if (!pEntry || !pEntry->GetItemInfo())
        return false;
    // Action composites are sought in the procedure space, all other types in the workbench. The
    // match is made by descriptor, so pEntry itself need not be part of the tree.
    CPaletteItemGroup* space =
        pEntry->GetItemInfo()->m_eItemType == kItemActionComposite ? m_pProcedureSpaceGroup : m_pWorkbenchGroup;
    CPaletteItemGroup* group = space ? space->GetChildGroup(strGroupType) : nullptr;
    return group && group->GetItem(pEntry->GetItemInfo()) != nullptr;
}

bool CItemProfile::IsUDItemAlreadyDefined(CKzoItemInfo*, const std::wstring& strName) const
{
    // The map is keyed by GUID, so a name needs a full scan. Names are compared exactly, without
    // ReplaceSpecialChars, and the descriptor argument plays no part.
    for (const auto& [guid, info] : m_mapUserDefinedHWItems) {
        if (info && info->m_strName == strName)
            return true;
    }
    return false;
}

CKzoItemInfo* CItemProfile::GetUserDefinedHWItemInfo(const std::wstring& strGUID) const
{
    // The text must have the form CVtUtil::GetStringFromGUID produces, since it is compared as a
    // plain string.
    const auto it = m_mapUserDefinedHWItems.find(strGUID);
    return it == m_mapUserDefinedHWItems.end() ? nullptr : it->second.get();
}

std::wstring CItemProfile::GetUserDefinedProfileFile()
{
    const fs::path folder(CILUtility::GetModuleFolder());
    const fs::path found = platform::FindBesideProgram(folder, kUserDefinedProfileName);
    std::error_code ec;
    // Neither copy yet: the name beside the program, as before any was written.
    return fs::exists(found, ec) ? found.wstring() : (folder / kUserDefinedProfileName).wstring();
}

int CItemProfile::UpdateUDHWItemProfile()
{
    const fs::path target = platform::WritableBesideProgram(fs::path(CILUtility::GetModuleFolder()), kUserDefinedProfileName);
    // This writes the whole tree of this profile, not just the user-defined map, so it belongs on
    // the profile that was loaded from that file.
    return WritePalette(target.wstring().c_str());
}

void CItemProfile::RemoveUserDefinedHWItem(CPaletteItem* pEntry)
{
    if (!pEntry)
        return;
    RemoveItemInfoFromMap(pEntry->GetItemInfo());
    if (m_pWorkbenchGroup) {
        if (CPaletteItemGroup* group = m_pWorkbenchGroup->GetChildGroup(pEntry->GetGroupType())) {
            // Only the very entry the group holds is deleted; one from elsewhere stays with its
            // owner, though its descriptor has been unregistered. After a deletion the caller's
            // pointer is no longer valid.
            if (group->GetItem(pEntry->GetItemInfo()) == pEntry) {
                group->RemoveItem(pEntry);
                delete pEntry;   // NOLINT: the group owned it until now
            }
        }
    }
    UpdateUDHWItemProfile();
}

// The parameter's current state as the descriptor's defaults; sub-parameters of a composite
// likewise.
static void KzoProfileTakeParamAsDefault(CKzoParamInfo& info, const CKzoParam& param)
{
    // A composite's own default is left alone and the work passes down to its parts. Parts without
    // a counterpart in the descriptor are skipped, while limits and flags are copied at every
    // level.
    if (param.m_vtValue.IsComposite()) {
        if (info.m_pSubParamInfos && param.m_vtValue.pCompParam != nullptr) {
            for (const auto& [nSubID, sub] : *param.m_vtValue.pCompParam) {
                const auto it = info.m_pSubParamInfos->find(nSubID);
                if (it != info.m_pSubParamInfos->end() && it->second)
                    KzoProfileTakeParamAsDefault(*it->second, sub);
            }
        }
    } else {
        info.m_vtDefaultValue = param.m_vtValue;
    }
    info.m_vtMinValue = param.m_vtMin;
    info.m_vtMaxValue = param.m_vtMax;
    info.m_bVisible = param.m_bVisible;
    info.m_bReferenceAble = param.m_bReferable;
    info.m_bCanReference = param.m_bMayReference;
}

CKzoItemInfo* CItemProfile::CreateLockedExternalHWItemInfo(CKzoItem* pItem)
{
    if (pItem == nullptr || pItem->GetItemInfo() == nullptr)
        return nullptr;
    CKzoItemInfo* pClone = pItem->GetItemInfo()->Clone(true);
    if (pClone == nullptr)
        return nullptr;
    pClone->m_nUseCount = 0;
    pClone->m_pItemProfile = this;
    for (const int32_t nID : pItem->GetPropertyIDs()) {
        CKzoParam param;
        CKzoParamInfo* pInfo = pClone->GetParamInfo(nID);
        // Parameters the copy does not know, or the item does not deliver, keep what the clone
        // brought along.
        if (pInfo != nullptr && pItem->GetProperty(nID, param, -1))
            KzoProfileTakeParamAsDefault(*pInfo, param);
    }
    // The GUID must be in place before registration, because AddItemInfoToMap uses it to choose
    // the map and to form the key.
    pClone->SetUserDefinedHWItemGUID(CVtUtil::GetGUIDFromString(std::wstring()));
    pClone->ChangeReadOnlyStateOfAllParams(true);
    AddItemInfoToMap(pClone);
    return pClone;
}
