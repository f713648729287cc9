// An activate item's element of an IHL document: the input is the element's text, read as an
// attribute-form (1000) and a current (2012) document. The step ends up with a hardware item only
// when the document names one, keeps only parameters that hardware item has, and what was read
// writes, reads again and writes the same text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"

namespace {

// Item 42 is a plain block, 43 a Z feedback controller; no other id names an item.
class ActivateFuzzFile : public CIHLFile {
public:
    // Neither pointer is owned: the entry function keeps both blocks in unique_ptrs declared
    // before any file, so they outlive each ActivateFuzzFile.
    ActivateFuzzFile(CKzoItem* pBlock, CKzoItem* pZPI) : m_pBlock(pBlock), m_pZPI(pZPI) {}
    // Type, direction and parent are ignored, so the id alone decides: 42 and 43 resolve even if
    // the element states another type, and any other id gives null.
    CKzoItem* GetActivatableItemFromId(int nID, EKzoItemType, bool, int) override
    {
        return nID == 42 ? m_pBlock : nID == 43 ? m_pZPI : nullptr;
    }
    CKzoItem* GetHwItemFromId(int nID, EKzoItemType eType, bool bIn, int nParent) override
    {
        return GetActivatableItemFromId(nID, eType, bIn, nParent);
    }

private:
    CKzoItem* m_pBlock;
    CKzoItem* m_pZPI;
};

// Returns a bare new object. ActivateFuzzAdd puts it into a CClassRefPtr, so each result has to
// end up there.
CKzoParamInfo* ActivateFuzzParam(int32_t nID, const wchar_t* pszName, uint16_t vt, int32_t nKind, KYVVARIANT vtDefault)
{
    auto* pInfo = new CKzoItemParamInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = pszName;
    pInfo->m_nDataType = vt;
    pInfo->m_nParameterType = nKind;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    // Only kind 1 may be a reference. Here that leaves out "Tip Label" (kind 3) and "Mode" (kind
    // 0).
    pInfo->m_bCanReference = nKind == 1 ? 1 : 0;
    // A composite needs its map before anything is added below it, since ActivateFuzzComposite
    // dereferences it straight away.
    if (vt == KYV_COMPOSITE)
        pInfo->m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    return pInfo;
}

// Keyed by the parameter's own id, so a second parameter with the same id in one map would replace
// the first.
void ActivateFuzzAdd(CKzoParamInfoMap& map, CKzoParamInfo* pParam)
{
    map[pParam->m_nID] = CClassRefPtr<CKzoParamInfo>(pParam);
}

// The sub-parameter ids 200 and 202 repeat in every composite without clashing, because each
// composite has its own map.
CKzoParamInfo* ActivateFuzzComposite(int32_t nID, const wchar_t* pszName)
{
    CKzoParamInfo* pComposite = ActivateFuzzParam(nID, pszName, KYV_COMPOSITE, 1, {});
    ActivateFuzzAdd(*pComposite->m_pSubParamInfos, ActivateFuzzParam(200, L"Value", KYV_R8, 1, KYVVARIANT(0.0)));
    ActivateFuzzAdd(*pComposite->m_pSubParamInfos, ActivateFuzzParam(202, L"Rate", KYV_R8, 1, KYVVARIANT(1.0)));
    return pComposite;
}

// The type picks the shape: 3607, the step, gets no parameters; 8389 gets a rate and two
// composites; any other type, here 8231, gets the plain block's four. The descriptor stores the
// profile's address, so the profile must outlive it.
CKzoItemInfo* ActivateFuzzDescriptor(CItemProfile& profile, EKzoItemType eType)
{
    auto* pInfo = new CKzoItemInfo;
    pInfo->m_eItemType = eType;
    pInfo->m_strName = L"Block";
    pInfo->m_pItemProfile = &profile;
    if (eType == 3607)
        return pInfo;
    if (eType == 8389) {
        ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzParam(112, L"Rate", KYV_R8, 1, KYVVARIANT(0.0)));
        ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzComposite(120, L"Upper"));
        ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzComposite(121, L"Lower"));
        return pInfo;
    }
    ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzParam(100, L"Gain", KYV_R8, 1, KYVVARIANT(1.0)));
    ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzParam(101, L"Tip Label", KYV_BSTR, 3, KYVVARIANT(L"")));
    ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzParam(102, L"Mode", KYV_I4, 0, KYVVARIANT(int32_t{0})));
    ActivateFuzzAdd(pInfo->m_mapParamInfo, ActivateFuzzComposite(104, L"Output"));
    return pInfo;
}

// The item is built on a descriptor it receives as a raw pointer, so the caller's CClassRefPtr has
// to stay alive as long as the item.
template <typename T>
std::unique_ptr<T> ActivateFuzzItem(CKzoItemInfo* pInfo, int32_t nID)
{
    auto item = std::make_unique<T>(nID, pInfo);
    item->Create(-1, nullptr);
    return item;
}

// The version selects the form the text is read as, so it is set before the step reads. False
// means the text gave no root element, and the step was not touched.
bool ActivateFuzzRead(CExcite& excite, ActivateFuzzFile& file, const std::string& text, int32_t nVersion)
{
    file.SetVersion(nVersion);
    file.SetFlag(1);
    if (!fuzz::OpenRootElement(file, text))
        return false;
    excite.Read(file);
    return true;
}

// Sets no version on the file, whichever one the step was read with; the entry function reads the
// result back as 2012.
std::string ActivateFuzzWrite(CExcite& excite, ActivateFuzzFile& file)
{
    return fuzz::WriteItemElement(excite, file);
}

// Every activated parameter is one the hardware item has.
void ActivateFuzzCheckTable(CExcite& excite)
{
    // The item and its table must come and go together: both null, or both set. The early return
    // keeps the loop below from using a null item.
    CHWItem* pItem = excite.GetHWItem();
    const KzoParamMap* pTable = excite.GetHWItemPropertyMap();
    if (pItem == nullptr) {
        fuzz::Require(pTable == nullptr, "no table without a hardware item");
        return;
    }
    fuzz::Require(pTable != nullptr, "a hardware item read has its table");
    const std::vector<int32_t> ids = pItem->GetPropertyIDs();
    // Compares top-level ids only; sub-parameters of a composite are not looked at.
    for (const auto& [nID, param] : *pTable) {
        bool bKnown = false;
        for (int32_t nOwn : ids)
            bKnown = bKnown || nOwn == nID;
        fuzz::Require(bKnown, "reading activates only parameters the hardware item has");
    }
}

}  // namespace

// The profile comes first, then the descriptors, then the items, so destruction in reverse order
// never leaves an item without its descriptor or a descriptor without its profile.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CItemProfile profile;
    CClassRefPtr<CKzoItemInfo> stepInfo(ActivateFuzzDescriptor(profile, 3607));
    CClassRefPtr<CKzoItemInfo> blockInfo(ActivateFuzzDescriptor(profile, 8231));
    CClassRefPtr<CKzoItemInfo> zpiInfo(ActivateFuzzDescriptor(profile, 8389));
    auto pBlock = ActivateFuzzItem<CHWItem>(blockInfo.get(), 42);
    auto pZPI = ActivateFuzzItem<CHWItem>(zpiInfo.get(), 43);
    for (int32_t nVersion : {1000, 2012}) {
        ActivateFuzzFile file(pBlock.get(), pZPI.get());
        auto pExcite = ActivateFuzzItem<CExcite>(stepInfo.get(), 1);
        // Text without a root element ends the whole run on the first pass, so the 2012 pass is
        // not tried on it.
        if (!ActivateFuzzRead(*pExcite, file, text, nVersion))
            return 0;
        ActivateFuzzCheckTable(*pExcite);
        // Each read and each write gets a fresh file, so no reader or writer state carries over.
        // All of them share the same two blocks, which is why the hardware items can be compared
        // by pointer below.
        ActivateFuzzFile writeFile(pBlock.get(), pZPI.get());
        const std::string written = ActivateFuzzWrite(*pExcite, writeFile);
        ActivateFuzzFile againFile(pBlock.get(), pZPI.get());
        auto pAgain = ActivateFuzzItem<CExcite>(stepInfo.get(), 1);
        // Read as 2012 even when the input was read as 1000, so the first pass also covers the
        // step from the old form to the current one.
        fuzz::Require(ActivateFuzzRead(*pAgain, againFile, written, 2012), "a written step reads again");
        fuzz::Require(pAgain->GetHWItem() == pExcite->GetHWItem(), "the hardware item reads back");
        ActivateFuzzFile secondFile(pBlock.get(), pZPI.get());
        // Compared with the first written text, not with the input, which may hold things the step
        // does not keep.
        fuzz::Require(ActivateFuzzWrite(*pAgain, secondFile) == written, "what was read writes the same text");
    }
    return 0;
}
