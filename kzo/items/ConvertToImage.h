#pragma once
// The image converter (kItemConvertToImage): averages the samples whose status word is negative
// into pixels, fills its forward and reverse pages continuously and hands each finished page pair
// to the file saver, which appends it to the next file name queued with AppendPages. Its pages keep
// the geometry that came with the scan settings.

#include "kzo/items/ConvertToImagePageBase.h"

class CConvertToImage : public CConvertToImagePageBase {
public:
    // The raw data reach the converter scaled up by this factor.
    static constexpr int32_t kDataConversionFactor = 65535;

    CConvertToImage() = default;
    CConvertToImage(int32_t nID, CKzoItemInfo* pInfo) : CConvertToImagePageBase(nID, pInfo) {}
    CConvertToImage(const CConvertToImage& other) = default;
    CConvertToImage& operator=(const CConvertToImage& other) = default;
    ~CConvertToImage() override;

    // Queues the file that the next page pair is appended to.
    virtual void AppendPages(const wchar_t* pszFileName);

    int32_t GetDataConversionFactor() override;
    bool IsImageStatusBitEnabled(int32_t nStatus) override;
    EKzoPinType GetConvert2ImageInputPinType(EConvert2ImagePin ePin) override;
    EKzoPinType GetConvert2ImageOutputPinType(EConvert2ImagePin ePin) override;
    void SavePages() override;
};
