#pragma once
// Current pre-amplifiers, which turn the tip or detector current into a voltage before it reaches
// a controller input: the maker's own channels and their programmable-gain stage, and a
// switchable amplifier of an outside maker whose gain the controller sets through TTL lines.

#include <cstdint>
#include <string>

#include "kzo/blocks/ExternalHWItems.h"
#include "kzo/blocks/HWPrimitive.h"

// Item types 9059, 9067, 9091: one pre-amplifier channel; parameter 100 is its gain.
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

// Item type 9103: the programmable-gain stage.
class CUXAPGAItem : public CHWPrimitive {
public:
    CUXAPGAItem() = default;
    CUXAPGAItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CUXAPGAItem(const CUXAPGAItem& other) = default;
    CUXAPGAItem& operator=(const CUXAPGAItem& other) = default;
    ~CUXAPGAItem() override;
};
