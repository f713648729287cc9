// The item's pins: creating them from the descriptor and finding them by id or pin type.

#include <algorithm>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"

// Builds the pins in the descriptor's order, and the position there becomes the id: three inputs
// get 0, 1 and 2, two outputs 1000 and 1001. Reordering a descriptor therefore changes the ids.
void CKzoItem::UpdatePins()
{
    if (!m_pItemInfo)
        return;
    int32_t nNextID = 0;
    for (const auto& pInfo : m_pItemInfo->GetInPinInfo()) {
        CKzoPin* pPin = AddInputPin(CreatePin(nNextID++, pInfo.get()));
        // Runs once the pin has its owner and its place in the list, so UpdatePin can rely on
        // both.
        if (pPin != nullptr)
            UpdatePin(pPin);
    }
    nNextID = 1000;
    for (const auto& pInfo : m_pItemInfo->GetOutPinInfo()) {
        CKzoPin* pPin = AddOutputPin(CreatePin(nNextID++, pInfo.get()));
        if (pPin != nullptr)
            UpdatePin(pPin);
    }
}

std::unique_ptr<CKzoPin> CKzoItem::CreatePin(int32_t nID, CKzoPinInfo* pInfo)
{
    return std::make_unique<CKzoPin>(nID, pInfo);
}

std::unique_ptr<CKzoContPin> CKzoItem::CreateContainerPin(int32_t nID, CKzoPinInfo* pInfo)
{
    return std::make_unique<CKzoContPin>(nID, pInfo);
}

// Takes over the pin and returns a plain pointer to it. That pointer stays good while the list
// grows, as the owning pointers move and the pins do not. A null pin adds nothing and gives null.
CKzoPin* CKzoItem::AddInputPin(std::unique_ptr<CKzoPin> pPin)
{
    if (!pPin)
        return nullptr;
    pPin->SetOwner(this);
    m_vecInPins.push_back(std::move(pPin));
    return m_vecInPins.back().get();
}

CKzoPin* CKzoItem::AddOutputPin(std::unique_ptr<CKzoPin> pPin)
{
    if (!pPin)
        return nullptr;
    pPin->SetOwner(this);
    m_vecOutPins.push_back(std::move(pPin));
    return m_vecOutPins.back().get();
}

// The first match wins. Entries are not tested for null, as AddInputPin and AddOutputPin refuse
// null pins.
static CKzoPin* KzoFindPinByID(const CKzoItem::PinList& pins, int32_t nID)
{
    for (const auto& pPin : pins) {
        if (pPin->GetId() == nID)
            return pPin.get();
    }
    return nullptr;
}

static CKzoPin* KzoFindPinByType(const CKzoItem::PinList& pins, EKzoPinType eType)
{
    for (const auto& pPin : pins) {
        if (pPin->GetType() == eType)
            return pPin.get();
    }
    return nullptr;
}

CKzoPin* CKzoItem::GetInputPin(int32_t nID) const
{
    return KzoFindPinByID(m_vecInPins, nID);
}

CKzoPin* CKzoItem::GetOutputPin(int32_t nID) const
{
    return KzoFindPinByID(m_vecOutPins, nID);
}

// Starts at -1, so for an item without inputs the last id plus one is 0. The whole list is
// compared, so its order does not matter.
int32_t CKzoItem::GetLastInPinID() const
{
    int32_t nLast = -1;
    for (const auto& pPin : m_vecInPins)
        nLast = std::max(nLast, pPin->GetId());
    return nLast;
}

CKzoPin* CKzoItem::GetInputPinFromType(EKzoPinType eType) const
{
    return KzoFindPinByType(m_vecInPins, eType);
}

CKzoPin* CKzoItem::GetOutputPinFromType(EKzoPinType eType) const
{
    return KzoFindPinByType(m_vecOutPins, eType);
}

// The type alone tells the direction, so just one of the two lists is searched.
CKzoPin* CKzoItem::GetPinFromType(EKzoPinType eType) const
{
    return CKzoPin::IsInputPinType(eType) ? GetInputPinFromType(eType) : GetOutputPinFromType(eType);
}

CKzoPinInfo* CKzoItem::GetPinInfo(EKzoPinType eType, bool bInput) const
{
    if (!m_pItemInfo)
        return nullptr;
    // Looks in the descriptor rather than among the pins, so it also answers before UpdatePins has
    // run.
    for (const auto& pInfo : bInput ? m_pItemInfo->GetInPinInfo() : m_pItemInfo->GetOutPinInfo()) {
        if (pInfo && pInfo->m_ePinType == eType)
            return pInfo.get();
    }
    return nullptr;
}

// False means either that the item has no pin of this type or that the pin itself gave false.
bool CKzoItem::GetPinProperty(EKzoPinType eType, int32_t nID, CKzoParam& param) const
{
    CKzoPin* pPin = GetPinFromType(eType);
    return pPin != nullptr && pPin->GetProperty(nID, param);
}

bool CKzoItem::SetPinProperty(EKzoPinType eType, int32_t nID, const CKzoParam& param, SSenderInfo* pSender,
                              bool bUpdateHardware)
{
    CKzoPin* pPin = GetPinFromType(eType);
    return pPin != nullptr && pPin->SetProperty(nID, param, pSender, bUpdateHardware);
}

void CKzoItem::UpdatePinMinMax(EKzoPinType eType, int32_t nID, float fValue, const CKzoParam& reference,
                               SSenderInfo* pSender)
{
    if (CKzoPin* pPin = GetPinFromType(eType))
        pPin->UpdatePinMinMax(eType, nID, fValue, reference, pSender);
}
