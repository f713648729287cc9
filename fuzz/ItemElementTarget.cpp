// An item's element of an IHL document, as a document reader hands it to the item: the input is
// the element's text, read as an unversioned, an old (2004) and a current document. Reading adds
// no parameter the item did not have, embedded items stay within their nesting bound, and what
// was read writes, reads again and writes the same text.

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoDocumentItems.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// Refers every reference to one item of the document, id 42.
class ItemFuzzFile : public CIHLFile {
public:
    explicit ItemFuzzFile(CKzoItem* pTarget) : m_pTarget(pTarget) {}
    CKzoItem* GetActivatableItemFromId(int nID, EKzoItemType, bool, int) override
    {
        return nID == 42 ? m_pTarget : nullptr;
    }
    CKzoItem* GetHwItemFromId(int nID, EKzoItemType eType, bool bIn, int nParent) override
    {
        return GetActivatableItemFromId(nID, eType, bIn, nParent);
    }

private:
    CKzoItem* m_pTarget;
};

CKzoParamInfo* ItemFuzzParam(int32_t nID, const wchar_t* pszName, uint16_t vt, int32_t nKind, KYVVARIANT vtDefault)
{
    auto* pInfo = new CKzoItemParamInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = pszName;
    pInfo->m_nDataType = vt;
    pInfo->m_nParameterType = nKind;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    if (vt == KYV_COMPOSITE)
        pInfo->m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    return pInfo;
}

void ItemFuzzAdd(CKzoItemInfo& info, CKzoParamInfo* pParam)
{
    info.m_mapParamInfo[pParam->m_nID] = CClassRefPtr<CKzoParamInfo>(pParam);
}

// A sweep kind (9203): name, a referencing double with limits, an integer mode, a string and a
// referencing sweep composite; one input pin (5) and one output pin (6).
CKzoItemInfo* ItemFuzzDescriptor(CItemProfile& profile)
{
    auto* pInfo = new CKzoItemInfo;
    pInfo->m_eItemType = 9203;
    pInfo->m_strName = L"Sweep";
    pInfo->m_pItemProfile = &profile;
    ItemFuzzAdd(*pInfo, ItemFuzzParam(1, L"Name", KYV_BSTR, 3, KYVVARIANT(L"Sweep")));
    CKzoParamInfo* pGain = ItemFuzzParam(100, L"Gain", KYV_R8, 1, KYVVARIANT(1.0));
    pGain->m_vtMinValue = KYVVARIANT(-10.0);
    pGain->m_vtMaxValue = KYVVARIANT(10.0);
    pGain->m_bCanReference = 1;
    pGain->m_bUnitEditable = 1;
    ItemFuzzAdd(*pInfo, pGain);
    ItemFuzzAdd(*pInfo, ItemFuzzParam(101, L"Mode", KYV_I4, 0, KYVVARIANT(int32_t{0})));
    ItemFuzzAdd(*pInfo, ItemFuzzParam(104, L"PTG", KYV_I2, 0, KYVVARIANT(int16_t{0})));
    ItemFuzzAdd(*pInfo, ItemFuzzParam(105, L"Label", KYV_BSTR, 3, KYVVARIANT(L"")));
    CKzoParamInfo* pSweep = ItemFuzzParam(102, L"Sweep", KYV_COMPOSITE, 1, {});
    pSweep->m_bCanReference = 1;
    (*pSweep->m_pSubParamInfos)[101] = CClassRefPtr<CKzoParamInfo>(ItemFuzzParam(101, L"Mode", KYV_I4, 1, KYVVARIANT(int32_t{0})));
    (*pSweep->m_pSubParamInfos)[206] = CClassRefPtr<CKzoParamInfo>(ItemFuzzParam(206, L"PTG", KYV_I4, 0, KYVVARIANT(int32_t{0})));
    (*pSweep->m_pSubParamInfos)[200] = CClassRefPtr<CKzoParamInfo>(ItemFuzzParam(200, L"Value", KYV_R4, 1, KYVVARIANT(0.5f)));
    ItemFuzzAdd(*pInfo, pSweep);
    pInfo->m_lstInPinInfo.push_back(CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(5, L"In", L"", CKzoPinInfo::E_INPUT, 1, nullptr)));
    pInfo->m_lstOutPinInfo.push_back(CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(6, L"Out", L"", CKzoPinInfo::E_OUTPUT, 1, nullptr)));
    profile.AddItemInfoToMap(pInfo);
    return pInfo;
}

int ItemFuzzDepth(const CKzoItem& item)
{
    int nDepth = 0;
    for (CKzoItem* pChild : item.EmbeddedItems())
        nDepth = std::max(nDepth, 1 + ItemFuzzDepth(*pChild));
    return nDepth;
}

// Reads the item from the text's root element; false when the text is no XML.
bool ItemFuzzRead(CKzoItem& item, CKzoItem& target, const std::string& text, int32_t nVersion, int32_t nFlag)
{
    ItemFuzzFile file(&target);
    file.SetVersion(nVersion);
    file.SetFlag(nFlag);
    if (!fuzz::OpenRootElement(file, text))
        return false;
    item.Read(file);
    return true;
}

std::string ItemFuzzWrite(CKzoItem& item, CKzoItem& target)
{
    ItemFuzzFile file(&target);
    return fuzz::WriteItemElement(item, file);
}

std::unique_ptr<CKzoItem> ItemFuzzItem(CKzoItemInfo* pInfo)
{
    auto item = std::make_unique<CKzoItem>(1, pInfo);
    item->Create(-1, nullptr);
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CItemProfile profile;
    CClassRefPtr<CKzoItemInfo> info(ItemFuzzDescriptor(profile));
    // The document owns what is read; each item frees its embedded items with it.
    CKzoDocumentItems document;
    CKzoItem* pTarget = document.Add(ItemFuzzItem(info.get()));
    pTarget->SetId(42);
    for (const auto& [nVersion, nFlag] : {std::pair{0, 1}, std::pair{2004, 0}, std::pair{2012, 1}}) {
        CKzoItem* pItem = document.Add(ItemFuzzItem(info.get()));
        const std::vector<int32_t> ids = pItem->GetPropertyIDs();
        if (!ItemFuzzRead(*pItem, *pTarget, text, nVersion, nFlag))
            return 0;
        fuzz::Require(pItem->GetPropertyIDs() == ids, "reading adds no parameter");
        fuzz::Require(ItemFuzzDepth(*pItem) <= 32, "embedded items stay within the nesting bound");
        const std::string written = ItemFuzzWrite(*pItem, *pTarget);
        CKzoItem* pAgain = document.Add(ItemFuzzItem(info.get()));
        fuzz::Require(ItemFuzzRead(*pAgain, *pTarget, written, 2012, 1), "a written item reads again");
        fuzz::Require(ItemFuzzWrite(*pAgain, *pTarget) == written, "what was read writes the same text");
    }
    return 0;
}
