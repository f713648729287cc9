#pragma once
// The basic blocks of the controller's signal chain: most only name their pins; the
// cross-coupling block mirrors its inputs' presentation on its outputs, the digital excitation
// tells listeners of its status signal, and the external real hardware block describes an
// outside instrument's signal by label, unit and range.

#include <cstdint>
#include <vector>

#include "kzo/blocks/HWPrimitive.h"

// kItemAmpDAC: names its pins.
class CAmpDAC : public CHWPrimitive {
public:
    CAmpDAC() = default;
    CAmpDAC(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CAmpDAC(const CAmpDAC& other) = default;
    CAmpDAC& operator=(const CAmpDAC& other) = default;
    ~CAmpDAC() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemAmplifier: names its pins.
class CAmplifier : public CHWPrimitive {
public:
    CAmplifier() = default;
    CAmplifier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CAmplifier(const CAmplifier& other) = default;
    CAmplifier& operator=(const CAmplifier& other) = default;
    ~CAmplifier() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemAnalogMultiplier: names its pins.
class CAnalogMultiplier : public CHWPrimitive {
public:
    CAnalogMultiplier() = default;
    CAnalogMultiplier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CAnalogMultiplier(const CAnalogMultiplier& other) = default;
    CAnalogMultiplier& operator=(const CAnalogMultiplier& other) = default;
    ~CAnalogMultiplier() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemAnalogSummingJunction.
class CAnalogSummingJunction : public CHWPrimitive {
public:
    CAnalogSummingJunction() = default;
    CAnalogSummingJunction(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CAnalogSummingJunction(const CAnalogSummingJunction& other) = default;
    CAnalogSummingJunction& operator=(const CAnalogSummingJunction& other) = default;
    ~CAnalogSummingJunction() override;
};

// kItemAttenuator: names its pins.
class CAttenuator : public CHWPrimitive {
public:
    CAttenuator() = default;
    CAttenuator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CAttenuator(const CAttenuator& other) = default;
    CAttenuator& operator=(const CAttenuator& other) = default;
    ~CAttenuator() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemCECSSwitch: names its pins.
class CCECSSwitch : public CHWPrimitive {
public:
    CCECSSwitch() = default;
    CCECSSwitch(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CCECSSwitch(const CCECSSwitch& other) = default;
    CCECSSwitch& operator=(const CCECSSwitch& other) = default;
    ~CCECSSwitch() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemCordic: names its pins.
class CCordic : public CHWPrimitive {
public:
    CCordic() = default;
    CCordic(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CCordic(const CCordic& other) = default;
    CCordic& operator=(const CCordic& other) = default;
    ~CCordic() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemCounter.
class CCounter : public CHWPrimitive {
public:
    CCounter() = default;
    CCounter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CCounter(const CCounter& other) = default;
    CCounter& operator=(const CCounter& other) = default;
    ~CCounter() override;
};

// kItemDivider: names its pins.
class CDivider : public CHWPrimitive {
public:
    CDivider() = default;
    CDivider(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CDivider(const CDivider& other) = default;
    CDivider& operator=(const CDivider& other) = default;
    ~CDivider() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemFilter.
class CFilter : public CHWPrimitive {
public:
    CFilter() = default;
    CFilter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CFilter(const CFilter& other) = default;
    CFilter& operator=(const CFilter& other) = default;
    ~CFilter() override;
};

// kItemGround.
class CGround : public CHWPrimitive {
public:
    CGround() = default;
    CGround(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CGround(const CGround& other) = default;
    CGround& operator=(const CGround& other) = default;
    ~CGround() override;
};

// kItemDigitalResponse: names its pins.
class CDigitalResponse : public CHWPrimitive {
public:
    CDigitalResponse() = default;
    CDigitalResponse(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CDigitalResponse(const CDigitalResponse& other) = default;
    CDigitalResponse& operator=(const CDigitalResponse& other) = default;
    ~CDigitalResponse() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemCrossCoupling: input 317 is mirrored on output 268, input 319 on output 270.
class CCrossCouplingItem : public CHWPrimitive {
public:
    CCrossCouplingItem() = default;
    CCrossCouplingItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CCrossCouplingItem(const CCrossCouplingItem& other) = default;
    CCrossCouplingItem& operator=(const CCrossCouplingItem& other) = default;
    ~CCrossCouplingItem() override;

    // Null for any pin but the two inputs.
    CKzoPin* GetMirrorOutputPin(CKzoPin* pInput) const;

    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    // "Gain", "Label" and "Unit" of a source follow onto the mirrored output.
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
};

class CDigitalExcitation;

// Hears of changes of a digital excitation's status signal.
class IStatusChannelSignalListener {
public:
    virtual void OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation) = 0;

protected:
    virtual ~IStatusChannelSignalListener() = default;
};

// kItemDigitalExcitation: output 28 carries the status signal.
class CDigitalExcitation : public CHWPrimitive {
public:
    CDigitalExcitation() = default;
    CDigitalExcitation(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CDigitalExcitation(const CDigitalExcitation& other) = default;
    CDigitalExcitation& operator=(const CDigitalExcitation& other) = default;
    ~CDigitalExcitation() override;

    // No check for duplicates; the listener is not owned.
    void RegisterForSignalChange(IStatusChannelSignalListener* pListener);
    // Removes the first entry; false when the listener is not registered.
    bool UnRegisterForSignalChange(IStatusChannelSignalListener* pListener);
    // Every listener, in registration order.
    void OnChangeSignal(CKzoPin* pPin) override;
    // The bit of the last status sample; false without a signal, without samples, for samples
    // that are not 32-bit words and for bits past 31.
    bool IsBitSet(uint32_t nBit) const;

private:
    std::vector<IStatusChannelSignalListener*> m_vecListeners;   // not owned
};

// kItemExternalRealHW: input 49 and output 30 show an outside instrument's signal.
class CExternalRealHW : public CHWPrimitive {
public:
    CExternalRealHW() = default;
    CExternalRealHW(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CExternalRealHW(const CExternalRealHW& other) = default;
    CExternalRealHW& operator=(const CExternalRealHW& other) = default;
    ~CExternalRealHW() override;

    // 100 the label, 101 the unit (trimmed), 102 the range of both pins and the output's gain.
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void InitializePinProperties() override;
};
