#pragma once
// The controller's lock-in amplifiers and the piezo modulation. They pass their signal source's
// presentation on to their outputs and, while their reference comes from one of the controller's
// oscillators (a drive or the PLL block), run as its slaves: the frequency becomes an offset, the
// phase a relative phase, and the actual frequency follows the oscillator.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "kzo/blocks/HWPrimitive.h"
#include "qmvfileformat/HardwareRecords.h"

// The pin types of one lock-in of the current kernel.
struct SLmqLockinPins {
    EKzoPinType eSignalIn;
    EKzoPinType eReferenceIn;
    EKzoPinType ePhase;
    EKzoPinType eAmplitude;
    EKzoPinType eSignal;
    EKzoPinType eSecondVp;
};

// Every lock-in (kItemLmqLockin1, kItemLmqLockin2) and piezo modulation (kItemPiezoModulation) fed
// by the oscillator's reference output recomputes its actual frequency; an oscillator calls it when
// its frequency changed.
void UpdateSlaveOscillatorsFrequency(CKzoPin* pReferenceOutput);

// kItemLmqLockin1 and kItemLmqLockin2.
class CLmqLockin : public CHWPrimitive {
public:
    CLmqLockin() = default;
    CLmqLockin(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    // A copy holds no snapshot: it belongs to the original's procedure.
    CLmqLockin(const CLmqLockin& other) : CHWPrimitive(other) {}
    CLmqLockin& operator=(const CLmqLockin& other);
    ~CLmqLockin() override;

    // The first call without refresh in a procedure fixes what later calls without refresh
    // return; with refresh the current values, the snapshot left alone.
    void GetLockinInfo(tagLockinInfo& info, bool bRefresh);
    void ClearLockinInfo();
    // Parameter 108 from the frequency and, in slave mode, the oscillator's frequency.
    void UpdateActualFrequency();
    // Null for a type that is no lock-in of this kind.
    CKzoPin* GetRefInPin() const;
    bool IsSlaveOscillator();

    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void InitializeProperties() override;
    void InitializePinProperties() override;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    using CKzoItem::ReadParameter;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    void GetWatchableChannels(std::list<CKzoPin*>& pins) override;

protected:
    const SLmqLockinPins* GetPins() const;
    void UpgradeParameter(int32_t nID, const CKzoParam& param);
    void ValidateParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID);

private:
    void UpdateFrequencyLabel(bool bSlave);
    void UpdatePhaseOffsetLabel(bool bSlave);
    void UpdateHarmonicFactor(bool bSlave);
    void UpdateActualFrequency(bool bSlave);

    std::unique_ptr<tagLockinInfo> m_pLockinInfo;
};

// kItemLockin8101, kItemLockin8369 and kItemLockin8627: the lock-in of the earlier kernel.
class CLockin : public CHWPrimitive {
public:
    CLockin() = default;
    CLockin(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CLockin(const CLockin& other) = default;
    CLockin& operator=(const CLockin& other) = default;
    ~CLockin() override;

    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

private:
    // The signal output the input feeds, null for another pin.
    CKzoPin* SignalOutputFor(const CKzoPin* pOwnPin) const;
};

// kItemPiezoModulation.
class CPiezoModulation : public CHWPrimitive {
public:
    CPiezoModulation() = default;
    CPiezoModulation(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPiezoModulation(const CPiezoModulation& other) = default;
    CPiezoModulation& operator=(const CPiezoModulation& other) = default;
    ~CPiezoModulation() override;

    void UpdateActualFrequency();
    bool IsSlaveOscillator();
    // Sub-parameter 200 of 100 limited to 0 ... 2^-n, n = parameter 104 (taken as 0 ... 31).
    void UpdateFullScale();

    void InitializeProperties() override;
    int ReadCompositeParameter(CIHLFile& file, CKzoParam& param) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;

private:
    void ValidateParameter(int32_t nID, const CKzoParam& param, int32_t nCompositeID);
    void UpdateSlaveMode(bool bSlave);
    void UpdateActualFrequency(bool bSlave);
};
