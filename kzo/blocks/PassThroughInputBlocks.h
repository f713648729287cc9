#pragma once
// Blocks of the controller's input side whose one output describes the signal of their input:
// the output keeps the unit, label and gain of whatever feeds the input, so that displays and
// page converters downstream show the source's quantity.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/blocks/HWPrimitive.h"
#include "qmvfileformat/HardwareRecords.h"

// The analog-to-digital converters of the current kernel (kItemLumoADC1, kItemLumoADC2,
// kItemLumoADC3, kItemLumoADC4, kItemLumoADC5; the last one has a ten-fold range). Parameter 100,
// the scale, is the default range times the gain of the source.
class CLumoADC : public CHWPrimitive {
public:
    CLumoADC() = default;
    CLumoADC(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CLumoADC(const CLumoADC& other) = default;
    CLumoADC& operator=(const CLumoADC& other) = default;
    ~CLumoADC() override;

    void InitializeProperties() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

    // 0 for a type that is not an ADC of this kind.
    EKzoPinType GetOutputPinType() const;
    double GetDefOutputRange() const;
    void SetScale(double dScale);

private:
    CKzoPin* OwnOutputPin() const;
};

// The low-pass filters (kItemLowPassFilter1, kItemLowPassFilter2). The page converters take one
// snapshot of the filter setting per procedure, so that all pages of a run describe the same
// setting.
class CLmqFilter : public CHWPrimitive {
public:
    CLmqFilter() = default;
    CLmqFilter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy starts without a snapshot of its own.
    CLmqFilter(const CLmqFilter& other) : CHWPrimitive(other) {}
    CLmqFilter& operator=(const CLmqFilter& other);
    ~CLmqFilter() override;

    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void InitializePinProperties() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

    // With refresh the record gets the current setting and nothing is cached; without, the
    // first call of a procedure caches the setting and later calls return the cached one.
    void GetLowPassFilterInfo(tagLowPassFilterInfo& info, bool bRefresh);
    void ClearLowPassFilterInfo();

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;

    std::unique_ptr<tagLowPassFilterInfo> m_pFilterInfo;
};

// Input blocks (kItemInputBlock1, kItemInputBlock2) whose parameter 102 carries the unit of their
// input.
class CISCBItem : public CHWPrimitive {
public:
    CISCBItem() = default;
    CISCBItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CISCBItem(const CISCBItem& other) = default;
    CISCBItem& operator=(const CISCBItem& other) = default;
    ~CISCBItem() override;

    void InitializeProperties() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

private:
    CKzoPin* OwnInputPin() const;
    CKzoPin* OwnOutputPin() const;
};

// The pulse counters (kItemPulseCounter1, kItemPulseCounter2): an output in "Hz" and a count scale.
class CPulseCounter : public CHWPrimitive {
public:
    CPulseCounter() = default;
    CPulseCounter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPulseCounter(const CPulseCounter& other) = default;
    CPulseCounter& operator=(const CPulseCounter& other) = default;
    ~CPulseCounter() override;

    void SetPinsUnit() override;
    // Names the output; whether it is offered is decided by HaveMonitorablePins.
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

    EKzoPinType GetOutputPinType() const;
    // Parameter 100; 0 when the item has none.
    int GetUnitsPerInputCount();
};
