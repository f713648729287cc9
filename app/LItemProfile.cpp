#include "app/LItemProfile.h"

#include <filesystem>
#include <memory>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "platform/Text.h"

namespace {

std::filesystem::path PaletteModuleFolder() { return platform::FromStoredPath(CILUtility::GetModuleFolder()); }

std::wstring Stored(const std::filesystem::path& path) { return platform::ToStoredPath(path); }

}  // namespace

std::wstring CLItemProfile::GetQualifiedPaletteFileName(const std::wstring& strFileName)
{
    return Stored(platform::FindBesideProgram(PaletteModuleFolder(), platform::FromStoredPath(strFileName)));
}

std::wstring CLItemProfile::GetWritablePaletteFileName(const std::wstring& strFileName)
{
    return Stored(platform::WritableBesideProgram(PaletteModuleFolder(), platform::FromStoredPath(strFileName)));
}

CPaletteItemGroup* CLItemProfile::CreatePaletteItemGroup(const std::wstring& strGroupType)
{
    if (m_pWorkbenchGroup == nullptr)
        return nullptr;
    if (CPaletteItemGroup* existing = m_pWorkbenchGroup->GetChildGroup(strGroupType))
        return existing;
    auto group = std::make_unique<CPaletteItemGroup>();
    group->SetElementName(L"PaletteGroup");
    group->SetName(strGroupType);
    group->SetGroupType(strGroupType);
    group->SetParent(m_pWorkbenchGroup);
    CPaletteItemGroup* const pGroup = group.get();
    m_pWorkbenchGroup->AddItem(std::move(group));
    m_bModified = 1;
    return pGroup;
}

CPaletteItem* CLItemProfile::CreateNewPaletteItem(CKzoItemInfo* pInfo, const std::wstring& strGroupType)
{
    if (pInfo == nullptr)
        return nullptr;
    CPaletteItemGroup* const pGroup = CreatePaletteItemGroup(strGroupType);
    if (pGroup == nullptr)
        return nullptr;
    if (CPaletteItem* existing = pGroup->GetItem(pInfo))
        return existing;
    auto entry = std::make_unique<CPaletteItem>(pInfo);
    entry->SetName(pInfo->m_strName);
    entry->SetGroupType(strGroupType);
    entry->SetParent(pGroup);
    CPaletteItem* const pEntry = entry.get();
    pGroup->AddItem(std::move(entry));
    AddItemInfoToMap(pInfo);
    m_bModified = 1;
    return pEntry;
}

bool CLItemProfile::UpdateUserDefinedItemInfoFromIHL(CKzoItemInfo* pInfo)
{
    if (pInfo == nullptr || !pInfo->HasUserDefinedHWItemGUID())
        return false;
    if (GetUserDefinedHWItemInfo(platform::GuidToString(pInfo->GetUserDefinedHWItemGUID())) != nullptr)
        return false;
    if (IsUDItemAlreadyDefined(pInfo, pInfo->m_strName)) {
        App::IMainFormCallbacks* form = App::GetMainFormCallbacks();
        GetUserDialogs().MessageBox(form ? form->MainWindow() : nullptr,
                                    L"Another locked item with same name exists in the palette", L"Lumo",
                                    MB_OK | MB_ICONEXCLAMATION);
    }
    // A palette without a hardware-space group still knows the descriptor by its GUID.
    if (CreateNewPaletteItem(pInfo, L"External Hardware") == nullptr)
        AddItemInfoToMap(pInfo);
    return true;
}

CTRefPtr<App::CKzoModelDiagram> CLItemProfile::CreateCompositeItemModel(const std::wstring&, int32_t,
                                                                        App::IModelEditorForm*)
{
    return {};
}

CKzoItemInfo* CLItemProfile::CreateCompositeItemFromIHLCompositeItem(const std::wstring&, int32_t, App::CUIIHLFile&,
                                                                     App::IModelEditorForm*)
{
    return nullptr;
}
