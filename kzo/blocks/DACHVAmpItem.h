#pragma once
// One of the controller's eight high-voltage output channels. Its DAC data source mixes up to
// eight internal signals, each unchanged, inverted or left out; the item keeps the channel's
// output limits and unit and derives the ranges of its inputs from the piezo element it drives.

#include <cstdint>
#include <string>
#include <string_view>

#include "kzo/blocks/HWPrimitive.h"

class CDACHVAmpItem : public CHWPrimitive {
public:
    CDACHVAmpItem() = default;
    CDACHVAmpItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CDACHVAmpItem(const CDACHVAmpItem& other) = default;
    CDACHVAmpItem& operator=(const CDACHVAmpItem& other) = default;
    ~CDACHVAmpItem() override;

    // Controller words of a source selection; the operation word stays for a value outside 0 to 2.
    void GetSAUBitpatAndOperation(int32_t nID, std::wstring& strSource, std::wstring& strOperation);
    // Channel number 0 to 7 by item type; 0 for other types.
    static int32_t GetDACHVAmpID(EKzoItemType eType);
    // "sau<n>_0-src"; empty for other types.
    std::wstring GetDACHVFifoName() const;
    // Up to two decimal integers from the blank-separated words of a reply; the first word that
    // is not one ends the reading. Returns how many were read.
    static int ReadReplyIntegers(std::wstring_view reply, int64_t& a, int64_t& b);

    // abs(106), 10.0 when it cannot be read.
    double GetLimitMax();
    void UpdateLimitMinMax(double dFullScale);
    void UpdateRange(double dOutputRange, double dZRange);
    void UpdateRange();
    void UpdateUnit(const std::wstring& strUnit);
    void UpdateUnit();
    // The Z electrode range of the tube whose Y- electrode the output drives, else the default.
    double GetZOuptputRange(double dDefault);

    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void InitializeProperties() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void OnPropertyChangeFromHW(int32_t nID, const CKzoParam& param, CExcite* pExcite) override;
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;

private:
    static bool IsRangeSource(CKzoItem* pItem);
};
