#pragma once
// One of the controller's eight signal-routing units: three inputs, one output and a selection
// of five internal signals, each unchanged, inverted or left out. It derives the ranges of its
// inputs from the amplifier or stage it feeds and hands its range to the scan-area window.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CSAUItem : public CHWPrimitive {
public:
    CSAUItem() = default;
    CSAUItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSAUItem(const CSAUItem& other) = default;
    CSAUItem& operator=(const CSAUItem& other) = default;
    ~CSAUItem() override;

    // Controller words of a source selection (101 to 105); the operation word stays for a value
    // outside 0 to 2.
    void GetSAUBitpatAndOperation(int32_t nID, std::wstring& strSource, std::wstring& strOperation);
    // Unit number 0 to 7 by item type; 0 for other types.
    int32_t GetSAUID() const;
    // The unit's pin types; left as they are for other item types.
    static void GetInOutPins(EKzoItemType eType, EKzoPinType& eIn1, EKzoPinType& eIn2, EKzoPinType& eIn3,
                             EKzoPinType& eOut);
    void SetRangeFromConnectedItem();
    // The scan-area windows on the pin take the range for their axis.
    void SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pPin);

    void InitializePinProperties() override;
    void RuntimeInit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

private:
    bool HasThreeInputs();
    void SetInputRanges(double dRange);
};
