#pragma once
// Current pre-amplifiers, which turn the tip or detector current into a voltage before it reaches
// a controller input: the maker's own channels and their programmable-gain stage, and a
// switchable amplifier of an outside maker whose gain the controller sets through TTL lines.

#include <cstdint>
#include <optional>
#include <string>

#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/blocks/HWPrimitive.h"

// kItemKyvUXA9059, kItemKyvUXA9067, kItemKyvUXA9091: one pre-amplifier channel; parameter 100 is
// its gain.
class CKyvUXAItem : public CHWPrimitive {
public:
    CKyvUXAItem() = default;
    CKyvUXAItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CKyvUXAItem(const CKyvUXAItem& other) = default;
    CKyvUXAItem& operator=(const CKyvUXAItem& other) = default;
    ~CKyvUXAItem() override;

    // The output of the item type; 384 for unknown types.
    EKzoPinType GetOutputPinType() const;
    // The output an input feeds, whatever the item type; 0 for other pins.
    static EKzoPinType GetMappedOutputPinType(EKzoPinType eInput);

    void SetPinsUnit() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
};

// kItemUXAPGA: the programmable-gain stage.
class CUXAPGAItem : public CHWPrimitive {
public:
    CUXAPGAItem() = default;
    CUXAPGAItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CUXAPGAItem(const CUXAPGAItem& other) = default;
    CUXAPGAItem& operator=(const CUXAPGAItem& other) = default;
    ~CUXAPGAItem() override;
};

class CExcite;

// kItemFemtoPreAmp: a switchable current amplifier with a high (100 = 0, gain index 101) and a low
// (100 = 1, gain index 102) range of seven gains each. Its gain is set through four lines of a TTL
// block of the model (103 = 0: the first of type kItemTTLOut0, else the first of type
// kItemTTLOut2), and its output 642 carries the matching conversion factor in amperes per volt.
class CFemtoPreAmpItem : public CExternalHW {
public:
    CFemtoPreAmpItem() = default;
    CFemtoPreAmpItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalHW(nID, pInfo) {}
    CFemtoPreAmpItem(const CFemtoPreAmpItem& other) = default;
    CFemtoPreAmpItem& operator=(const CFemtoPreAmpItem& other) = default;
    ~CFemtoPreAmpItem() override;

    // Factors of the two tables; none for an index outside 0 to 6 (any integer can come from a file).
    static std::optional<double> OnHighRangeGainChange(int32_t nIndex);
    static std::optional<double> OnLowRangeGainChange(int32_t nIndex);

    // Gain index of the range: 101 for range 0, 102 otherwise.
    int32_t GetRangeGain(int32_t nRange);
    // An index outside the table leaves the output gain as it is.
    void SetOutputGain(const CKzoParam& range);
    void ValidateFemtoRange(int32_t nRange);
    // The first hardware item of the model of type kItemTTLOut0 (selection 0) or kItemTTLOut2, or
    // null.
    CKzoItem* GetTTLOutItem(int32_t nSelection);
    bool IsTTLSelectionValid(int32_t nID, const CKzoParam& param);
    void SetTTLOutBitsOnRangeChange(CKzoItem* pTTL, int32_t nRange, bool bModified);
    void SetTTLOutBitsOnHighandLowGainChange(CKzoItem* pTTL, int32_t nIndex, bool bModified);
    void SetTTLOutBitsOnHighGainandLowNoiseChange(const CKzoParam& gain, bool bModified);
    void SetTTLBits(const CKzoParam& range, bool bModified);
    void ValidateRange(const CKzoParam& range, bool bModified, SSenderInfo* pSender);
    void ValidateProperty(int32_t nID, const CKzoParam& param, bool bModified, SSenderInfo* pSender);

    void SetPinsUnit() override;
    bool ScriptGeneratable() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    void RuntimeInit() override;
    void OnActivateHardware(CExcite* pExcite) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
};
