#pragma once
// An item profile: owns one palette tree and indexes every descriptor the palette registers, by
// item type, by composite name and by user-defined hardware GUID. Reads and writes its palette
// file (root "Workspace").

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "kzo/model/ClassRef.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Bitmap.h"

class CKzoItem;
class CKzoItemInfo;
class CPaletteItem;
class CPaletteItemGroup;

class CItemProfile {
public:
    CItemProfile();
    virtual ~CItemProfile();
    // Owns the palette tree: a copy would free it twice.
    CItemProfile(const CItemProfile&) = delete;
    CItemProfile& operator=(const CItemProfile&) = delete;

    // The application's profile draws the image of the composite model of that display name.
    virtual std::unique_ptr<platform::Bitmap> GetCompositeImageFromName(const std::wstring& strName, bool bSmall);

    // 1 when loaded. 0 when the file is missing (last error 2), does not parse or its root is not
    // "Workspace" (13), or its version is not 2.12 (1756); the profile is then unchanged.
    int LoadPalette(const wchar_t* pszPath);
    // 1 when the whole file was written; otherwise 0 and an existing file stays as it was.
    int WritePalette(const wchar_t* pszPath);

    // Takes one reference; a descriptor registered under the key of another releases that one.
    void AddItemInfoToMap(CKzoItemInfo* pInfo);
    void RemoveItemInfoFromMap(CKzoItemInfo* pInfo);

    CKzoItemInfo* GetItemInfoFromType(EKzoItemType eType) const;
    // 0 for an unknown name.
    EKzoItemType GetTypeFromName(const std::wstring& strName) const;
    CKzoItemInfo* GetCompositeItemInfoFromName(const wchar_t* pszName, int nType) const;
    bool IsPaletteItemPresent(CPaletteItem* pEntry, const std::wstring& strGroupType) const;
    bool IsUDItemAlreadyDefined(CKzoItemInfo* pInfo, const std::wstring& strName) const;
    CKzoItemInfo* GetUserDefinedHWItemInfo(const std::wstring& strGUID) const;

    // Where the user-defined hardware kinds are read from: beside the program, else the per-user
    // data folder.
    static std::wstring GetUserDefinedProfileFile();
    // Writes to the program's folder, or the per-user data folder when that is not writable.
    int UpdateUDHWItemProfile();
    void RemoveUserDefinedHWItem(CPaletteItem* pEntry);
    // A new user-defined hardware kind made from an item: a deep copy of its descriptor whose
    // defaults, limits and flags are the item's current parameters, with a new GUID and every
    // item-specific parameter read-only; registered with this profile, which holds it.
    CKzoItemInfo* CreateLockedExternalHWItemInfo(CKzoItem* pItem);

    void SetModified(int32_t bModified) { m_bModified = bModified; }
    int32_t GetModified() const { return m_bModified; }
    CPaletteItemGroup* GetRootGroup() const { return m_pRootGroup.get(); }
    CPaletteItemGroup* GetWorkbenchGroup() const { return m_pWorkbenchGroup; }
    CPaletteItemGroup* GetProcedureSpaceGroup() const { return m_pProcedureSpaceGroup; }
    const std::wstring& GetFileName() const { return m_strFileName; }
    void SetFileName(const std::wstring& strName) { m_strFileName = strName; }

    static std::wstring ReplaceSpecialChars(std::wstring text);

protected:
    using InfoByName = std::map<std::wstring, CClassRefPtr<CKzoItemInfo>>;

    // The key a descriptor is registered under.
    static std::wstring MapKeyOf(const CKzoItemInfo& info);
    void ClearMaps();

    int32_t m_bModified = 0;
    std::unique_ptr<CPaletteItemGroup> m_pRootGroup;
    CPaletteItemGroup* m_pWorkbenchGroup = nullptr;
    CPaletteItemGroup* m_pProcedureSpaceGroup = nullptr;
    std::wstring m_strFileName;
    std::map<std::wstring, EKzoItemType> m_mapTypeByName;
    std::map<EKzoItemType, CClassRefPtr<CKzoItemInfo>> m_mapItemInfo;
    InfoByName m_mapComposites;
    InfoByName m_mapHWComposites;
    InfoByName m_mapMicroscopeConfigurators;
    InfoByName m_mapUserDefinedHWItems;
};
