// A sweep context block's element of an IHL document, read as an unversioned, an old (2004) and
// a current document. Reading derives channel values from what was read (the divisor may be
// zero or the channel count out of bounds); it adds no parameter and what was read writes a
// text that reads again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "kzo/blocks/SweepContextBlock.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// A document that knows no other item.
class SweepFuzzFile : public CIHLFile {
public:
    CKzoItem* GetActivatableItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
    CKzoItem* GetHwItemFromId(int, EKzoItemType, bool, int) override { return nullptr; }
};

// Adds one parameter under nID to the descriptor's map; an ID used twice would replace the earlier
// entry.
void SweepFuzzParam(CKzoItemInfo& info, int32_t nID, const wchar_t* pszName, uint16_t vt, KYVVARIANT vtDefault)
{
    auto* pInfo = new CKzoItemParamInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = pszName;
    pInfo->m_nDataType = vt;
    pInfo->m_nParameterType = 1;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    // Only KYV_R8 parameters get a range here, -100 to 100. Integer ones such as Channels get
    // none, so this descriptor sets no bound on a channel count read from the input.
    if (vt == KYV_R8) {
        pInfo->m_vtMinValue = KYVVARIANT(-100.0);
        pInfo->m_vtMaxValue = KYVVARIANT(100.0);
    }
    info.m_mapParamInfo[nID] = CClassRefPtr<CKzoParamInfo>(pInfo);
}

// Item type 9227 with the sweep parameters and two channels.
CKzoItemInfo* SweepFuzzDescriptor(CItemProfile& profile)
{
    // The descriptor keeps a plain pointer to the profile and is itself returned as a raw pointer,
    // which the caller puts into a CClassRefPtr.
    auto* pInfo = new CKzoItemInfo;
    pInfo->m_eItemType = 9227;
    pInfo->m_strName = L"SweepContext";
    pInfo->m_pItemProfile = &profile;
    SweepFuzzParam(*pInfo, 1, L"Name", KYV_BSTR, KYVVARIANT(L"Sweep"));
    SweepFuzzParam(*pInfo, 100, L"Channels", KYV_I4, KYVVARIANT(int32_t{2}));
    SweepFuzzParam(*pInfo, 101, L"Mode", KYV_I4, KYVVARIANT(int32_t{0}));
    SweepFuzzParam(*pInfo, 102, L"Sweep Value", KYV_R8, KYVVARIANT(1.0));
    // Each base yields three consecutive IDs: 200, 201 and 202 for the first channel, 210, 211 and
    // 212 for the second. Two bases and two output pins match the Channels default of 2.
    for (int32_t nBase : {200, 210}) {
        SweepFuzzParam(*pInfo, nBase, L"Amplitude", KYV_R8, KYVVARIANT(0.0));
        SweepFuzzParam(*pInfo, nBase + 1, L"Derived", KYV_R8, KYVVARIANT(0.0));
        SweepFuzzParam(*pInfo, nBase + 2, L"Derive", KYV_I4, KYVVARIANT(int32_t{1}));
    }
    for (EKzoPinType ePin : {466, 468})
        pInfo->m_lstOutPinInfo.push_back(
            CClassRefPtr<CKzoPinInfo>(new CKzoPinInfo(ePin, L"Channel", L"", CKzoPinInfo::E_OUTPUT, 1, nullptr)));
    profile.AddItemInfoToMap(pInfo);
    return pInfo;
}

// False means only that no root element could be opened. Once one opens, the result is true
// whatever values Read finds in it.
bool SweepFuzzRead(CKzoItem& item, const std::string& text, int32_t nVersion, int32_t nFlag)
{
    SweepFuzzFile file;
    file.SetVersion(nVersion);
    file.SetFlag(nFlag);
    if (!fuzz::OpenRootElement(file, text))
        return false;
    item.Read(file);
    return true;
}

std::string SweepFuzzWrite(CKzoItem& item)
{
    // No version or flag is set on this file, so the element is written with the defaults of
    // CIHLFile.
    SweepFuzzFile file;
    return fuzz::WriteItemElement(item, file);
}

std::unique_ptr<CSweepContext> SweepFuzzItem(CKzoItemInfo* pInfo)
{
    auto item = std::make_unique<CSweepContext>(1, pInfo);
    item->Create(-1, nullptr);
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Declared before info so that it is destroyed after it, since the descriptor points back to
    // the profile.
    CItemProfile profile;
    CClassRefPtr<CKzoItemInfo> info(SweepFuzzDescriptor(profile));
    for (const auto& [nVersion, nFlag] : {std::pair{0, 1}, std::pair{2004, 0}, std::pair{2012, 1}}) {
        auto item = SweepFuzzItem(info.get());
        // Taken after Create and before reading, so any difference later comes from the read
        // alone.
        const std::vector<int32_t> ids = item->GetPropertyIDs();
        if (!SweepFuzzRead(*item, text, nVersion, nFlag))
            return 0;
        fuzz::Require(item->GetPropertyIDs() == ids, "reading adds no parameter");
        const std::string written = SweepFuzzWrite(*item);
        // A fresh item, so nothing left from the first read can help the second. The check asks
        // that the written text opens, not that the values match.
        auto again = SweepFuzzItem(info.get());
        fuzz::Require(SweepFuzzRead(*again, written, 2012, 1), "a written item reads again");
    }
    return 0;
}
