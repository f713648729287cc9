#include "kzo/blocks/MicroscopeItem.h"

#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

namespace {

constexpr EKzoPinType kLmqInputPin = 811;
constexpr EKzoPinType kLmqOutputPin = 568;
constexpr int32_t kLmqLabelParam = 100;

} // namespace

CMicroscopeItem::~CMicroscopeItem() = default;

bool CMicroscopeItem::IsMicroscopeItem()
{
    return true;
}

CLmqInput::~CLmqInput() = default;

void CLmqInput::InitializeProperties()
{
    CMicroscopeItem::InitializeProperties();
    if (CKzoPin* pPin = GetInputPinFromType(kLmqInputPin))
        pPin->SetRange(1.0);
}

void CLmqInput::SetPinsLabel()
{
    CKzoParam label;
    if (!GetProperty(kLmqLabelParam, label, -1))
        return;
    if (CKzoPin* pPin = GetInputPinFromType(kLmqInputPin))
        pPin->SetLabel(label.GetStringValue());
}

void CLmqInput::SetPinsUnit()
{
    if (CKzoPin* pPin = GetInputPinFromType(kLmqInputPin))
        pPin->SetUnit(L"V");
}

bool CLmqInput::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                              SSenderInfo* pSender)
{
    if (!CHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nID == kLmqLabelParam && nCompositeID == -1)
        SetPinsLabel();
    return true;
}

CLmqOutput::~CLmqOutput() = default;

void CLmqOutput::InitializeProperties()
{
    CMicroscopeItem::InitializeProperties();
    if (CKzoPin* pPin = GetInputPinFromType(kLmqOutputPin))
        pPin->SetGain(1.0f);
}

void CLmqOutput::SetPinsLabel()
{
    CKzoParam label;
    if (!GetProperty(kLmqLabelParam, label, -1))
        return;
    if (CKzoPin* pPin = GetOutputPinFromType(kLmqOutputPin))
        pPin->SetLabel(label.GetStringValue());
}

void CLmqOutput::SetPinsUnit()
{
    if (CKzoPin* pPin = GetInputPinFromType(kLmqOutputPin))
        pPin->SetUnit(L"");
}

bool CLmqOutput::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                               SSenderInfo* pSender)
{
    if (!CHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nID == kLmqLabelParam && nCompositeID == -1)
        SetPinsLabel();
    return true;
}
