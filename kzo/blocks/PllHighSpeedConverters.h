#pragma once
// The PLL module's fast converters. The ADC hands the label, unit and gain of its source on to
// its output and keeps its input gain (104) in step; the DAC takes the range and unit of what it
// drives for its input and output control (104) and hands its range to the scan-area window or
// ADC that reads it back.

#include <cstdint>
#include <string>

#include "kzo/blocks/PllModuleItems.h"

// kItemPllHSADC1 (pins 127 -> 102) and kItemPllHSADC2 (pins 199 -> 146).
class CPllhighSpeedAdc : public CPllHWPrimitive {
public:
    CPllhighSpeedAdc(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllhighSpeedAdc(const CPllhighSpeedAdc& other) = default;
    CPllhighSpeedAdc& operator=(const CPllhighSpeedAdc& other) = default;
    ~CPllhighSpeedAdc() override;

    // The input gain, parameter 104.
    void SetHSADCGain(float fGain);

    void InitializePinProperties() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
};

// kItemPllHSDAC1 (pins 125 -> 100) and kItemPllHSDAC2 (pins 197 -> 144).
class CPllhighSpeedDac : public CPllHWPrimitive {
public:
    CPllhighSpeedDac(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllhighSpeedDac(const CPllhighSpeedDac& other) = default;
    CPllhighSpeedDac& operator=(const CPllhighSpeedDac& other) = default;
    ~CPllhighSpeedDac() override;

    // The converter's pin types; both stay as they are for another item type.
    static void GetInOutPins(EKzoItemType eType, EKzoPinType& eIn, EKzoPinType& eOut);
    // Limits of the output value (member 200 of control 104): +-|value|.
    void SetDACOutputVolMinMaxValue(double dValue);
    // Scan-area window inputs and ADC inputs fed by the output take the range; nothing happens
    // when the item named is an ADC or a display item.
    void SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pInPin, CKzoPin* pOutPin);
    // The range of the amplifier or stage input the output feeds becomes the input's range.
    void SetRangeFromConnectedItem();

    void RuntimeInit() override;
    void InitializePinProperties() override;
    void SetPinsUnit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
    // Unit of the output value and of its rate.
    void SetOutputUnit(const std::wstring& strUnit);
};
