#pragma once
// The analogue parts of the instrument between the controller's outputs and the sample, and the
// heads whose signals the controller reads. They give their pins the right units and pass the
// ranges a piezo element defines (its displacement at full drive) up the chain, so that the
// amplifier and routing stages in front of it scale to metres.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

// kItemPiezoTube: a piezo tube whose four sensitivities set the ranges of its electrode inputs.
class CPiezoTubeItem : public CHWPrimitive {
public:
    CPiezoTubeItem() = default;
    CPiezoTubeItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPiezoTubeItem(const CPiezoTubeItem& other) = default;
    CPiezoTubeItem& operator=(const CPiezoTubeItem& other) = default;
    ~CPiezoTubeItem() override;

    // Only the unit "m" on every input: the ranges belong to the sensitivities.
    void InitializePinProperties() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
};

// kItemXYZPiezoMotor: a three-axis piezo stage; both inputs of an axis get the same sign.
class CXYZPiezoMotor : public CHWPrimitive {
public:
    CXYZPiezoMotor() = default;
    CXYZPiezoMotor(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CXYZPiezoMotor(const CXYZPiezoMotor& other) = default;
    CXYZPiezoMotor& operator=(const CXYZPiezoMotor& other) = default;
    ~CXYZPiezoMotor() override;

    void InitializePinProperties() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
};

// kItemLinearPiezo.
class CLinearPiezoItem : public CHWPrimitive {
public:
    CLinearPiezoItem() = default;
    CLinearPiezoItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CLinearPiezoItem(const CLinearPiezoItem& other) = default;
    CLinearPiezoItem& operator=(const CLinearPiezoItem& other) = default;
    ~CLinearPiezoItem() override;
};

// kItemExtAppReceiver.
class CExtAppReceiverItem : public CHWPrimitive {
public:
    CExtAppReceiverItem() = default;
    CExtAppReceiverItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CExtAppReceiverItem(const CExtAppReceiverItem& other) = default;
    CExtAppReceiverItem& operator=(const CExtAppReceiverItem& other) = default;
    ~CExtAppReceiverItem() override;
};

// kItemHVAmplifier: the high-voltage amplifier in front of the three-axis stage. Its input range
// is the range of the stage input it drives times its factor (parameter 100).
class CHVAmplifier : public CHWPrimitive {
public:
    CHVAmplifier() = default;
    CHVAmplifier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CHVAmplifier(const CHVAmplifier& other) = default;
    CHVAmplifier& operator=(const CHVAmplifier& other) = default;
    ~CHVAmplifier() override;

    // Range of input 401 = range of the pin x factor.
    void SetRangeValue(CKzoPin* pPin);
    // From the first stage axis input wired to output 324; nothing when none is.
    void SetRangeFromConnectedItem();

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void RuntimeInit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;

private:
    double GetFactor();
};

// kItemSTMHead, kItemUXALMQHead, kItemSTMHead9533, kItemSTMHead9539: a tunnelling head, current
// out, bias voltage in.
class CSTMHead : public CHWPrimitive {
public:
    CSTMHead() = default;
    CSTMHead(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSTMHead(const CSTMHead& other) = default;
    CSTMHead& operator=(const CSTMHead& other) = default;
    ~CSTMHead() override;

    void InitializeProperties() override;
    void SetPinsUnit() override;
};

// kItemNSOMHead: a near-field optical head with two current outputs.
class CNSOMHead : public CHWPrimitive {
public:
    CNSOMHead() = default;
    CNSOMHead(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CNSOMHead(const CNSOMHead& other) = default;
    CNSOMHead& operator=(const CNSOMHead& other) = default;
    ~CNSOMHead() override;

    void SetPinsUnit() override;
};

// kItemLaserDiode: a laser diode with a current output.
class CLaserDiode : public CHWPrimitive {
public:
    CLaserDiode() = default;
    CLaserDiode(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CLaserDiode(const CLaserDiode& other) = default;
    CLaserDiode& operator=(const CLaserDiode& other) = default;
    ~CLaserDiode() override;

    void SetPinsUnit() override;
};
