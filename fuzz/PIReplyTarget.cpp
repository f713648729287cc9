// A reply the controller sends for a PI loop's tip-control parameter: the bytes as wide text. The
// number list never writes past its slots, counts no more tokens than it has slots, and a reply
// without two bounds changes nothing.

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/FurtherPIControllers.h"
#include "kzo/model/KzoItemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(static_cast<wchar_t>(data[i]));

    double values[2] = {7.0, 7.0};
    const int nCount = ParseDoubleList(text, values);
    fuzz::Require(nCount >= 0 && nCount <= 2, "no more tokens than slots");

    CClassRefPtr<CKzoItemInfo> info(new CKzoItemInfo);
    info->m_eItemType = 8387;
    CKelvinPIController loop(1, info.get());
    loop.Create(-1, nullptr);
    std::wstring reply = text;
    const bool bTaken = loop.UpdatePILimitsAndTipControl(114, reply);
    fuzz::Require(nCount == 2 || (!bTaken && reply == text), "a reply without two bounds changes nothing");
    return 0;
}
