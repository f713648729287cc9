#pragma once
// Instruments of other makers put into the model: a source feeding a controller input, a device
// driven by a controller output, one between an output and an input, and a cantilever deflection
// detector. They carry no controller function; they give the signals through them the right
// scale, unit and label, and cut units to their numerator for the converter blocks.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CExternalHW : public CHWPrimitive {
public:
    CExternalHW() = default;
    CExternalHW(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CExternalHW(const CExternalHW& other) = default;
    CExternalHW& operator=(const CExternalHW& other) = default;
    ~CExternalHW() override;

    // A converter at the far end takes only the numerator of the unit.
    void PropogateUnitToPin(CKzoPin* pPin, const std::wstring& strUnit);
    static bool IsUnitReducingConverter(EKzoItemType eType);

protected:
    // The far pin takes this output's unit, label and gain.
    void PassOutputToConnectedPin(CKzoPin* pOwnPin, CKzoPin* pPin);
    // Of the two pins of a report, the one this item owns, and the other.
    void SplitReportPins(CKzoPin* pPin, CKzoPin* pFromPin, CKzoPin*& pOwn, CKzoPin*& pRemote) const;
};

// kItemExternalHWIn: a signal source; 101 is its scale (in the signal's unit), 102 its label.
class CExternalHWIn : public CExternalHW {
public:
    CExternalHWIn() = default;
    CExternalHWIn(int32_t nID, CKzoItemInfo* pInfo) : CExternalHW(nID, pInfo) {}
    CExternalHWIn(const CExternalHWIn& other) = default;
    CExternalHWIn& operator=(const CExternalHWIn& other) = default;
    ~CExternalHWIn() override;

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
};

// kItemExternalHWOut: a device driven by a controller output; 101 is its range, 102 its label.
class CExternalHWOut : public CExternalHW {
public:
    CExternalHWOut() = default;
    CExternalHWOut(int32_t nID, CKzoItemInfo* pInfo) : CExternalHW(nID, pInfo) {}
    CExternalHWOut(const CExternalHWOut& other) = default;
    CExternalHWOut& operator=(const CExternalHWOut& other) = default;
    ~CExternalHWOut() override;

    // Parameter 102 shows the label of input 781.
    void SetPropertyToControls();

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
};

// kItemExternalHWInOut: a device between an output and an input; 101 scales the signal and its unit
// multiplies the signal's unit, 102 is its label.
class CExternalHWInOut : public CExternalHW {
public:
    CExternalHWInOut() = default;
    CExternalHWInOut(int32_t nID, CKzoItemInfo* pInfo) : CExternalHW(nID, pInfo) {}
    CExternalHWInOut(const CExternalHWInOut& other) = default;
    CExternalHWInOut& operator=(const CExternalHWInOut& other) = default;
    ~CExternalHWInOut() override;

    void PropogateLabel();
    void PropogateScale();
    void PropogateUnit();

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
};

// kItemCantileverDetector: a cantilever deflection detector; the product of 100 and 101 (and of their
// units) is its output scale, 102 its label.
class CCantileverDetectorItem : public CExternalHW {
public:
    CCantileverDetectorItem() = default;
    CCantileverDetectorItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalHW(nID, pInfo) {}
    CCantileverDetectorItem(const CCantileverDetectorItem& other) = default;
    CCantileverDetectorItem& operator=(const CCantileverDetectorItem& other) = default;
    ~CCantileverDetectorItem() override;

    void PropogateScale();
    void PropogateUnit();

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
};
