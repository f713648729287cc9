#pragma once
// The descriptor of a scan-area window for the image converter tests: scan size 1e-6 m, aspect
// ratio 1, navigation speed 1e-5 m/s, an image-scan procedure, no multi-pass mode, and the
// window's settings output (336).

#include <cstdint>
#include <string>

#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"

inline CClassRefPtr<CKzoItemInfo> ScanWindowTestInfo(double dLineTime)
{
    DescriptorBuilder builder(kItemScanAreaWindow);
    for (int32_t nID : {100, 101, 104})
        builder.Param(nID, L"F" + std::to_wstring(nID), KYV_R4, 1, 0.0f).Range(-1.0e9f, 1.0e9f);
    builder.Param(103, L"Size", KYV_R4, 1, 1.0e-6f).Range(-1.0e9f, 1.0e9f);
    builder.Param(151, L"Ratio", KYV_R4, 1, 1.0f).Range(-1.0e9f, 1.0e9f);
    builder.Param(122, L"Speed", KYV_R8, 1, 1.0e-5).Range(-1.0e9, 1.0e9);
    builder.Param(126, L"Line time", KYV_R8, 1, dLineTime).Range(-1.0e9, 1.0e9);
    builder.Param(152, L"Procedure", KYV_I4, 1, int32_t{1}).Range(int32_t{0}, int32_t{10});
    builder.Param(178, L"MPI", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{10});
    builder.OutPin(kPinScanAreaWindowScanAreaSettingsOut);
    return builder.Build();
}
