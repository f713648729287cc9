/*
 * Shows the label parameter of an analogue connector on its pin and gives the pins their fixed
 * range, gain and unit. The connector classes only supply the label parameter's number and the pin
 * type; the shared base reads the text, finds the pin and decides when to label again. A property
 * change passes through the base's setter first, and SetPinsLabel then reads the stored text back.
 */
#include "kzo/blocks/MicroscopeItem.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace {

constexpr int32_t kLmqLabelParam = 100;

} // namespace

CMicroscopeItem::~CMicroscopeItem() = default;

bool CMicroscopeItem::IsMicroscopeItem()
{
    return true;
}

void CMicroscopeItem::LabelPinFromProperty(int32_t nLabelParam, EKzoPinType ePinType, bool bOutputPin)
{
    const std::optional<std::wstring> strLabel = GetPropertyValue<std::wstring>(nLabelParam);
    // Without a label value the pin keeps the label it has.
    if (!strLabel)
        return;
    CKzoPin* pPin = bOutputPin ? GetOutputPinFromType(ePinType) : GetInputPinFromType(ePinType);
    if (pPin != nullptr)
        pPin->SetLabel(*strLabel);
}

bool CMicroscopeItem::SetPropertyAndRelabel(int32_t nLabelParam, int32_t nID, int32_t nCompositeID, CKzoParam& param,
                                            SKzoParamArgs& args, SSenderInfo* pSender)
{
    // Called by class name, because the overrides of OnSetProperty come here and a virtual call
    // would recurse. It has to run before the relabelling, which reads the property and not param.
    if (!CHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // A composite ID of -1 means the parameter itself; a sub-parameter that happens to have the
    // same number leaves the labels alone.
    if (nID == nLabelParam && nCompositeID == -1)
        SetPinsLabel();
    return true;
}

CLmqInput::~CLmqInput() = default;

void CLmqInput::InitializeProperties()
{
    CMicroscopeItem::InitializeProperties();
    if (CKzoPin* pPin = GetInputPinFromType(kPinLmqInputInput))
        pPin->SetRange(1.0);
}

void CLmqInput::SetPinsLabel()
{
    LabelPinFromProperty(kLmqLabelParam, kPinLmqInputInput, false);
}

void CLmqInput::SetPinsUnit()
{
    if (CKzoPin* pPin = GetInputPinFromType(kPinLmqInputInput))
        pPin->SetUnit(L"V");
}

bool CLmqInput::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                              SSenderInfo* pSender)
{
    return SetPropertyAndRelabel(kLmqLabelParam, nID, nCompositeID, param, args, pSender);
}

CLmqOutput::~CLmqOutput() = default;

void CLmqOutput::InitializeProperties()
{
    CMicroscopeItem::InitializeProperties();
    if (CKzoPin* pPin = GetInputPinFromType(kPinLmqOutputInput))
        pPin->SetGain(1.0f);
}

void CLmqOutput::SetPinsLabel()
{
    LabelPinFromProperty(kLmqLabelParam, kPinLmqOutputInput, true);
}

void CLmqOutput::SetPinsUnit()
{
    if (CKzoPin* pPin = GetInputPinFromType(kPinLmqOutputInput))
        pPin->SetUnit(L"");
}

bool CLmqOutput::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                               SSenderInfo* pSender)
{
    return SetPropertyAndRelabel(kLmqLabelParam, nID, nCompositeID, param, args, pSender);
}
