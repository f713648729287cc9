#pragma once
// The PLL module's measuring functions as the model sees them: the resonance peak search, the
// measurement of the resonance curve around a known peak, and the lock guard. The controller runs
// them; the communication layer hands their results to these items as execute requests carrying
// a controller record (tagSLumoAcqDataEx), which they turn into signals on their output pins.

#include <cstdint>

#include "kzo/blocks/PllModuleItems.h"

struct tagSLumoAcqDataEx;

// The two sweep items: a sweep's points (frequency, amplitude, phase as three floats each)
// become one signal per quantity.
class CPLLPeakBase : public CPllHWPrimitive {
public:
    CPLLPeakBase() = default;
    CPLLPeakBase(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPLLPeakBase(const CPLLPeakBase& other) = default;
    CPLLPeakBase& operator=(const CPLLPeakBase& other) = default;
    ~CPLLPeakBase() override;

protected:
    // One float signal per pin with stamp 1, then the data propagated from the frequency, phase
    // and amplitude pins in that order.
    void SetSweepData(const tagSLumoAcqDataEx* pRecord, EKzoPinType eFrequency, EKzoPinType eAmplitude,
                      EKzoPinType ePhase);
};

// kItemPLLPeakSearch: commands 1000 (sweep), 1004 (value on 234), 1007 (text on 272) and 1009
// (value on 274).
class CPLLPeakSearch : public CPLLPeakBase {
public:
    CPLLPeakSearch() = default;
    CPLLPeakSearch(int32_t nID, CKzoItemInfo* pInfo) : CPLLPeakBase(nID, pInfo) {}
    CPLLPeakSearch(const CPLLPeakSearch& other) = default;
    CPLLPeakSearch& operator=(const CPLLPeakSearch& other) = default;
    ~CPLLPeakSearch() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void SetPinsUnit() override;
    void SetPeakSearchData(const tagSLumoAcqDataEx* pRecord);

private:
    // Carried with the item; nothing reads them yet.
    uint8_t m_byReserved = 0;
    float m_fReserved1 = 0.0f;
    float m_fReserved2 = 0.0f;
    int32_t m_nReserved = 0;
};

// kItemPLLPeakMeasurement: commands 1002 (sweep), 1008 (text on 276) and 1010 (value on 278).
class CPLLPeakMeasurement : public CPLLPeakBase {
public:
    CPLLPeakMeasurement() = default;
    CPLLPeakMeasurement(int32_t nID, CKzoItemInfo* pInfo) : CPLLPeakBase(nID, pInfo) {}
    CPLLPeakMeasurement(const CPLLPeakMeasurement& other) = default;
    CPLLPeakMeasurement& operator=(const CPLLPeakMeasurement& other) = default;
    ~CPLLPeakMeasurement() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void SetPinsUnit() override;
    void SetPeakMeasurementData(const tagSLumoAcqDataEx* pRecord);
};

// kItemPLLLockGuard: command 1006 puts the lock state on pin 236.
class CPLLLockGuard : public CPllHWPrimitive {
public:
    CPLLLockGuard() = default;
    CPLLLockGuard(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPLLLockGuard(const CPLLLockGuard& other) = default;
    CPLLLockGuard& operator=(const CPLLLockGuard& other) = default;
    ~CPLLLockGuard() override;

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
};
