#pragma once
// The descriptor of one item kind as the palette offers it: type, names, icons, the parameter
// and pin descriptors every item of the kind is built from, and how many such items may exist.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ClassRef.h"
#include "kzo/model/IconFiles.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoTypes.h"
#include "kzo/model/NotifyCodes.h"
#include "platform/Bitmap.h"
#include "platform/WinTypes.h"

class CIHLFile;
class CItemProfile;
class CItemProfileFile;
class CTXmlReader;
class CTXmlWriter;

// Pin descriptors in file order; each entry holds one reference.
using CKzoPinInfoList = std::list<CClassRefPtr<CKzoPinInfo>>;

class CKzoItemInfo : public CClassRef {
public:
    CKzoItemInfo() = default;
    ~CKzoItemInfo() override;
    CKzoItemInfo(const CKzoItemInfo&) = delete;   // Clone copies
    CKzoItemInfo& operator=(const CKzoItemInfo&) = delete;

    // One "PaletteItem" element through a context of its own; the descriptor is not registered.
    int Write(CTXmlWriter* pWriter);
    int Read(CTXmlReader* pReader);
    // Read2, then registers the descriptor with the context's profile.
    virtual int Read(CItemProfileFile& file);
    virtual int Write(CItemProfileFile& file);
    int Read2(CItemProfileFile& file);

    virtual int WriteSubItems(CItemProfileFile& file);
    virtual void WriteItemSpecificProperties(CItemProfileFile& file);
    virtual void ReadItemSpecificProperties(CItemProfileFile& file);
    virtual void CreateIcon(const std::wstring& strIconName);
    virtual bool HasPropertyType(uint8_t nLocationBits) const;
    // The descriptor's own bitmap (an image shared with other descriptors is copied first); a
    // failed load is cached as an empty bitmap and not retried.
    virtual platform::Bitmap* GetSmallImage();
    virtual platform::Bitmap* GetLargeImage();
    virtual void WriteImages(CTXmlWriter* pWriter);
    virtual void ReadImages(CTXmlReader* pReader);
    // A new descriptor holding no reference. Deep: parameter and pin descriptors are cloned;
    // otherwise shared. Procedure groups are not copied.
    virtual CKzoItemInfo* Clone(bool bDeep) const;

    CKzoParamInfo* GetParamInfo(int32_t nID) const;
    // An existing entry of the id stays.
    void SetParamInfo(int32_t nID, CKzoParamInfo* pInfo);
    CKzoParamInfoMap& GetParamInfoMap() { return m_mapParamInfo; }
    CKzoPinInfoList& GetInPinInfo() { return m_lstInPinInfo; }
    CKzoPinInfoList& GetOutPinInfo() { return m_lstOutPinInfo; }
    int32_t GetDockStatus() const { return m_bDock; }
    void SetDockStatus(int32_t bDock) { m_bDock = bDock; }
    const GUID& GetUserDefinedHWItemGUID() const { return m_guidUserDefinedHWItem; }
    void SetUserDefinedHWItemGUID(const GUID& guid);
    bool HasUserDefinedHWItemGUID() const { return m_bHasUserDefinedGUID != 0; }

    // "Name", "Description" and "Show in Dashboard" (ids 1 to 3), each added when missing.
    void AddGeneralProperties();
    // Parameters of id 100 and above only.
    void ChangeReadOnlyStateOfAllParams(bool bReadOnly);

    bool IsNewInstancePossible() const;
    // Kinds sharing one limit: their use counts add to this one's.
    bool IsNewInstancePossible(const std::list<CKzoItemInfo*>& peers) const;
    void IncrementUseCount();
    void DecrementUseCount();
    void GetPeerItemTypes(std::list<EKzoItemType>& types) const;

    // The pin layout of an item in an IHL document.
    void WritePinListToIhdl(CIHLFile& file, int32_t bCustom);
    void WritePinDataToIhdl(CIHLFile& file, CKzoPinInfoList& pins, const wchar_t* pszElement, int32_t bCustom);
    void ReadPinListFromIhdl(CIHLFile& file, int32_t& bCustom, bool bReadAll, bool bCopy, CKzoPinInfoList& inRead,
                             CKzoPinInfoList& outRead);
    void ReadItemPinDataFromIhdl(CIHLFile& file, CKzoPinInfoList& target, bool bReadAll, bool bCopy,
                                 CKzoPinInfoList& read);
    // Each target pin takes place and selection from the first read pin of its pin type, which
    // leaves the read list.
    static void CopyPininfoFromIhlToIteminfo(CKzoPinInfoList& target, CKzoPinInfoList& read);

    kzo_icons::CSharedIconPath m_strSmallImagePath;   // shared by the kinds of one icon
    kzo_icons::IconImage m_pLargeImage;   // may be shared with other descriptors
    kzo_icons::IconImage m_pSmallImage;
    CKzoParamInfoMap m_mapParamInfo;
    std::vector<std::wstring> m_lstUsedParamLists;
    CItemProfile* m_pItemProfile = nullptr;   // not owned
    EKzoItemType m_eItemType = 0;
    std::wstring m_strName;
    std::wstring m_strDisplayName;
    std::wstring m_strDescription;
    CKzoPinInfoList m_lstInPinInfo;
    CKzoPinInfoList m_lstOutPinInfo;
    int32_t m_bCustomPinPosition = 0;
    std::wstring m_strIconName;
    int32_t m_bVisible = 1;
    int32_t m_nInstanceLimit = -1;
    int32_t m_nUseCount = 0;
    uint8_t m_bHasUserDefinedGUID = 0;
    int32_t m_bDock = 0;
    GUID m_guidUserDefinedHWItem{};

protected:
    // Every member of the source into this one, as Clone describes.
    void CopyFrom(const CKzoItemInfo& source, bool bDeep);
    // The folder images of this kind are looked for in: "Images", or "CompositeImages".
    static const wchar_t* ImageFolderFor(EKzoItemType eType);
    static bool IsCompositeType(EKzoItemType eType);

private:
    void ReadPins(CItemProfileFile& file, CKzoPinInfoList& pins);
};
