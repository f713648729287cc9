// A reply of the controller to the read-back of a high-voltage channel's parameter: the input is
// its bytes as Latin-1 text, tried on a source selection, the limit code and another parameter.
// No reply may crash the reading, and an accepted selection is always 0, 1 or 2.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"

namespace {

CKzoItemParamInfo* DACHVFuzzParam(int32_t nID, uint16_t nDataType, KYVVARIANT vtDefault)
{
    auto* pInfo = new CKzoItemParamInfo;
    pInfo->m_nID = nID;
    pInfo->m_strName = L"p" + std::to_wstring(nID);
    pInfo->m_nDataType = nDataType;
    pInfo->m_nParameterType = 1;
    pInfo->m_vtDefaultValue = vtDefault;
    pInfo->m_vtMinValue = nDataType == KYV_R8 ? KYVVARIANT(-1e9) : KYVVARIANT(int32_t{0});
    pInfo->m_vtMaxValue = nDataType == KYV_R8 ? KYVVARIANT(1e9) : KYVVARIANT(int32_t{2});
    return pInfo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    CClassRefPtr<CKzoItemInfo> info(new CKzoItemInfo);
    info->m_eItemType = 9421;
    auto& params = info->GetParamInfoMap();
    params[102] = CClassRefPtr<CKzoParamInfo>(DACHVFuzzParam(102, KYV_I4, KYVVARIANT(int32_t{1})));
    params[106] = CClassRefPtr<CKzoParamInfo>(DACHVFuzzParam(106, KYV_R8, KYVVARIANT(10.0)));
    params[109] = CClassRefPtr<CKzoParamInfo>(DACHVFuzzParam(109, KYV_R8, KYVVARIANT(1.5)));
    params[113] = CClassRefPtr<CKzoParamInfo>(DACHVFuzzParam(113, KYV_I4, KYVVARIANT(int32_t{0})));
    CDACHVAmpItem item(1, info.get());
    item.Create(-1, nullptr);

    std::wstring reply;
    for (std::size_t i = 0; i < size; ++i)
        reply.push_back(static_cast<wchar_t>(data[i]));

    for (const int32_t nID : {102, 106, 113}) {
        CKzoParam param;
        fuzz::Require(item.GetProperty(nID, param, -1), "the parameter exists");
        item.SetPropertyFromHW(param, reply);
    }
    CKzoParam selection;
    item.GetProperty(102, selection, -1);
    const int32_t nSel = selection.m_vtValue.GetValue<int32_t>();
    fuzz::Require(nSel >= 0 && nSel <= 2, "a selection is 0, 1 or 2");
    return 0;
}
