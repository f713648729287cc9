#pragma once
// One of the controller's four digital-to-analog converter outputs (kItemDAC1, kItemDAC2, kItemDAC3,
// kItemDAC4). It keeps the range of its control and of its pins consistent with what its output
// drives: ten times the input range of real hardware it drives, the unchanged range for an ADC
// or the scan-area window that reads it back.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CDAC : public CHWPrimitive {
public:
    CDAC() = default;
    CDAC(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CDAC(const CDAC& other) = default;
    CDAC& operator=(const CDAC& other) = default;
    ~CDAC() override;

    void InitializeProperties() override;
    void InitializePinProperties() override;
    void SetPinsUnit() override;
    void RuntimeInit() override;
    // 103 from the map when one is given (false when it lacks 103), else from the item.
    bool WaitForComplete(const KzoParamMap* pParams);
    bool WaitForComplete(int nValue) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

    // Limits of the output value (member 200 of control 104): +-|range|.
    void SetRangeToLmqControl(double dRange);
    void SetRangeFromConnectedItem();
    void SetRangeToConnectedItem(CKzoItem* pItem, double dRange, CKzoPin* pOutPin);
    int32_t GetPropertyModeType() const;

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
};
