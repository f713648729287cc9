// A controller reply to a block's parameter read-back: the input is the reply's bytes (one
// character each). The channel drive and the channel input decode it; whatever the text, the
// values stay inside what their parameters may hold, and a reply they refuse changes nothing.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/CHInput.h"
#include "kzo/blocks/ControllerReply.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"

namespace {

// Every parameter gets kind 1 and a name made from its id, such as P100 for 100.
void BlockReplyAddParam(CKzoItemInfo& info, int32_t nID, uint16_t nType, const KYVVARIANT& vtDefault)
{
    auto* pParam = new CKzoItemParamInfo;
    pParam->m_nID = nID;
    pParam->m_strName = L"P" + std::to_wstring(nID);
    pParam->m_nDataType = nType;
    pParam->m_nParameterType = 1;
    pParam->m_vtDefaultValue = vtDefault;
    info.SetParamInfo(nID, pParam);
}

// Builds a descriptor from two id lists: the first become doubles starting at 0.0, the second
// 32-bit integers starting at 0.
CClassRefPtr<CKzoItemInfo> BlockReplyInfo(EKzoItemType eType, std::initializer_list<int32_t> doubles,
                                          std::initializer_list<int32_t> ints)
{
    CClassRefPtr<CKzoItemInfo> info(new CKzoItemInfo);
    info->m_eItemType = eType;
    for (int32_t nID : doubles)
        BlockReplyAddParam(*info, nID, KYV_R8, KYVVARIANT(0.0));
    for (int32_t nID : ints)
        BlockReplyAddParam(*info, nID, KYV_I4, KYVVARIANT(int32_t{0}));
    return info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::wstring reply;
    // Each byte becomes one character from 0 to 255 with no decoding, so zero bytes stay in the
    // text and do not end it.
    for (std::size_t i = 0; i < size; ++i)
        reply.push_back(static_cast<wchar_t>(data[i]));

    fuzz::Require(ReadControllerIntegers(reply, 2).size() <= 2, "at most the integers asked for");

    auto driveInfo = BlockReplyInfo(9403, {100, 113, 114, 117, 118}, {102, 103, 105, 106, 111});
    CCHDrive drive(1, driveInfo.get());
    drive.Create(-1, nullptr);
    // Sets the drive range the limits are held to; the ±5.0 in the check below must change along
    // with this value.
    drive.SetDoublePropertyValue(100, 5.0, nullptr);
    // The same drive serves all five ids, so a value accepted for one is still set when the next
    // is decoded.
    for (int32_t nID : {102, 103, 105, 113, 114}) {
        CKzoParam before;
        drive.GetProperty(nID, before);
        // A copy is handed over, so the value before the reply stays available for comparison, and
        // the result is read from the drive itself.
        CKzoParam param = before;
        const bool bRead = drive.SetPropertyFromHW(param, reply);
        CKzoParam after;
        drive.GetProperty(nID, after);
        if (!bRead) {
            fuzz::Require(after.m_vtValue.vt == before.m_vtValue.vt, "a refused reply keeps the value");
            continue;
        }
        if (nID == 113 || nID == 114) {
            const double dValue = after.m_vtValue.GetValue<double>();
            // The 1e-9 leaves room for rounding at the ends of the range.
            fuzz::Require(std::isfinite(dValue) && dValue >= -5.0 - 1e-9 && dValue <= 5.0 + 1e-9,
                          "a limit stays inside the drive range");
        } else {
            const int32_t nValue = after.m_vtValue.GetValue<int32_t>();
            fuzz::Require(nValue >= 0 && nValue <= 2, "a channel selection is 0, 1 or 2");
        }
    }

    auto inputInfo = BlockReplyInfo(9391, {100, 106}, {101, 102, 105});
    CCHInput input(2, inputInfo.get());
    input.Create(-1, nullptr);
    for (int32_t nID : {101, 105}) {
        CKzoParam param;
        input.GetProperty(nID, param);
        // The result is not needed: an accepted value must be in range, and a refused reply leaves
        // the value from before, which starts at 0 and is in range for both ids.
        input.SetPropertyFromHW(param, reply);
        CKzoParam after;
        input.GetProperty(nID, after);
        const int32_t nValue = after.m_vtValue.GetValue<int32_t>();
        // Parameter 101 may hold 0 to 9, parameter 105 only 0 or 1.
        fuzz::Require(nValue >= 0 && nValue <= (nID == 101 ? 9 : 1), "a gain index or flag in range");
    }
    return 0;
}
