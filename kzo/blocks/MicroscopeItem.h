#pragma once
// The instrument items that belong to the microscope rather than to the controller's signal
// chain: hardware items that are not real hardware, so the execution manager does not start them
// and the Forth generator writes nothing for them. Beside the base, the controller's analogue
// input and output connectors, which only label their pins.

#include <cstdint>

#include "kzo/blocks/HWItem.h"

class CMicroscopeItem : public CHWItem {
public:
    CMicroscopeItem() = default;
    CMicroscopeItem(int32_t nID, CKzoItemInfo* pInfo) : CHWItem(nID, pInfo) {}
    CMicroscopeItem(const CMicroscopeItem& other) = default;
    CMicroscopeItem& operator=(const CMicroscopeItem& other) = default;
    ~CMicroscopeItem() override;

    bool IsMicroscopeItem() override;

protected:
    // Labels the input or output pin of the type with the string parameter, where both exist.
    void LabelPinFromProperty(int32_t nLabelParam, EKzoPinType ePinType, bool bOutputPin);
    // Sets a property as a hardware item does, relabelling the pins when the label parameter changed.
    bool SetPropertyAndRelabel(int32_t nLabelParam, int32_t nID, int32_t nCompositeID, CKzoParam& param,
                               SKzoParamArgs& args, SSenderInfo* pSender);
};

// kItemLmqInput: an analogue input connector, labelled by its parameter 100, in volts.
class CLmqInput : public CMicroscopeItem {
public:
    CLmqInput() = default;
    CLmqInput(int32_t nID, CKzoItemInfo* pInfo) : CMicroscopeItem(nID, pInfo) {}
    CLmqInput(const CLmqInput& other) = default;
    CLmqInput& operator=(const CLmqInput& other) = default;
    ~CLmqInput() override;

    void InitializeProperties() override;
    void SetPinsLabel() override;
    void SetPinsUnit() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
};

// kItemLmqOutput: an analogue output connector, labelled by its parameter 100; an input pin of
// the same type, where the descriptor has one, passes values on unscaled.
class CLmqOutput : public CMicroscopeItem {
public:
    CLmqOutput() = default;
    CLmqOutput(int32_t nID, CKzoItemInfo* pInfo) : CMicroscopeItem(nID, pInfo) {}
    CLmqOutput(const CLmqOutput& other) = default;
    CLmqOutput& operator=(const CLmqOutput& other) = default;
    ~CLmqOutput() override;

    void InitializeProperties() override;
    void SetPinsLabel() override;
    void SetPinsUnit() override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
};
