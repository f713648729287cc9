#include "kzo/blocks/PreAmplifierItems.h"

#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

// --- The maker's channels ---

CKyvUXAItem::~CKyvUXAItem() = default;

EKzoPinType CKyvUXAItem::GetOutputPinType() const
{
    switch (GetType()) {
    case 9067:
        return 386;
    case 9091:
        return 388;
    default:
        return 384;
    }
}

EKzoPinType CKyvUXAItem::GetMappedOutputPinType(EKzoPinType eInput)
{
    switch (eInput) {
    case 493:
        return 384;
    case 495:
        return 386;
    case 497:
        return 388;
    default:
        return 0;
    }
}

void CKyvUXAItem::SetPinsUnit()
{
    if (CKzoPin* pPin = GetOutputPinFromType(GetOutputPinType()))
        pPin->SetUnit(L"A");
}

bool CKyvUXAItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                SSenderInfo* pSender)
{
    if (!CKzoItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (nID == 100 && nCompositeID == -1)
        if (CKzoPin* pPin = GetOutputPinFromType(GetOutputPinType()))
            pPin->SetGain(static_cast<float>(param.m_vtValue.GetValue<double>()));
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

void CKyvUXAItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const EKzoPinType eOutput = pOwnPin != nullptr ? GetMappedOutputPinType(pOwnPin->GetType()) : 0;
    CKzoPin* pOutput = eOutput != 0 ? GetOutputPinFromType(eOutput) : nullptr;
    if (pOutput != nullptr && pPin != nullptr) {
        pOutput->SetLabel(pPin->GetLabel());
        // A controller output connector carries volts; the current keeps its ampere.
        if (pPin->GetType() != 568)
            pOutput->SetUnit(pPin->GetUnit());
        CKzoParam gain;
        if (GetProperty(100, gain, -1))
            pOutput->SetGain(static_cast<float>(gain.m_vtValue.GetValue<double>()));
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CKyvUXAItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    const EKzoPinType eOutput = pOwnPin != nullptr ? GetMappedOutputPinType(pOwnPin->GetType()) : 0;
    if (CKzoPin* pOutput = eOutput != 0 ? GetOutputPinFromType(eOutput) : nullptr) {
        pOutput->SetLabel(L"");
        pOutput->SetUnit(L"A");
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

CUXAPGAItem::~CUXAPGAItem() = default;
