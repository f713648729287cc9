#pragma once
// Blocks in front of a consumer whose full scale matters (a DAC, a settings item, an instrument
// head). Besides passing unit, label and gain forward from their input, they carry the range and
// unit of the pin they drive backwards, so that their own limits match the consumer's scale.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

// Output blocks (kItemOutputBlock1, kItemOutputBlock2) with an offset parameter 101 whose unit and
// limits follow the driven pin.
class COSCBItem : public CHWPrimitive {
public:
    COSCBItem() = default;
    COSCBItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    COSCBItem(const COSCBItem& other) = default;
    COSCBItem& operator=(const COSCBItem& other) = default;
    ~COSCBItem() override;

    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

    // Limits -|r| ... |r| of the offset, for an output of this kind.
    void SetOSCBOffsetRange(double dRange, CKzoPin* pOutput);
    // A change of the source, carried to the output.
    void ForwardPropagateProperty(const std::wstring& strName, CKzoPin* pChanged, CKzoPin* pOutput);
    // A change of the driven pin, carried to the input and the offset.
    void ReversePropagateProperty(const std::wstring& strName, CKzoPin* pChanged, CKzoPin* pInput,
                                  CKzoPin* pOutput);
    // Only when the output drives a ramp spectroscopy settings item.
    void SetRangeToConnectedItem(double dRange, CKzoPin* pOutput);
    void SetUnitToConnectedItem(const std::wstring& strUnit, CKzoPin* pOutput);

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
};

// The block (kItemUXALMQ) between the signal path and the STM head: its signal-voltage output
// carries ten times its input's gain, and the range of its second input follows the head's input
// range times the range selection (parameter 100: 1 is a factor of 10).
class CUXALMQ : public CHWPrimitive {
public:
    CUXALMQ() = default;
    CUXALMQ(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CUXALMQ(const CUXALMQ& other) = default;
    CUXALMQ& operator=(const CUXALMQ& other) = default;
    ~CUXALMQ() override;

    void RuntimeInit() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    void SetRangeFromConnectedItem();

private:
    double RangeFactor();
};

// The block (kItemSTMPI) whose range parameter 115 follows the DAC input it drives.
class CSTMPI : public CHWPrimitive {
public:
    CSTMPI() = default;
    CSTMPI(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSTMPI(const CSTMPI& other) = default;
    CSTMPI& operator=(const CSTMPI& other) = default;
    ~CSTMPI() override;

    void RuntimeInit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    // Names the output; whether it is offered is decided by HaveMonitorablePins.
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

    // Parameter 115 := the range of the first DAC input the output drives; unchanged without.
    void SetRangeFromConnectedItem();
};
