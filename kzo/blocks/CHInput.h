#pragma once
// The controller's channel input (kItemCHInput1, kItemCHInput2, kItemCHInput3, kItemCHInput4): an
// outside signal enters a measurement channel through a selectable gain and input type. The full
// scale follows scale, gain and input type; the unit, label and scale follow whatever drives the
// input.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CCHInput : public CHWPrimitive {
public:
    CCHInput() = default;
    CCHInput(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CCHInput(const CCHInput& other) = default;
    CCHInput& operator=(const CCHInput& other) = default;
    ~CCHInput() override;

    void InitializeProperties() override;
    void SetPinsUnit() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // 101 from a gain reply, 105 from a flag reply; false for a reply without an integer.
    bool SetPropertyFromHW(CKzoParam& param, const std::wstring& strValue) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

    // scale / 2^gain exponent, times 10 for the input types that attenuate by ten.
    void UpdateFullScale(bool bModified);
    void ValidateInputType(bool bAllowed);
    // The gain index 1 ... 9 of the gains 2 ... 512; 0 for any other gain.
    static int32_t GainIndex(int32_t nGain);

private:
    CKzoPin* OwnOutputPin() const;
};
