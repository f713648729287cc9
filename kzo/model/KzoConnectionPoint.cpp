#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"

#include <cstdint>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"

namespace {

using ConnectionPoint::EMarkerPosition;


struct SMarkerOfPinType {
    EKzoPinType ePinType;
    EMarkerPosition eMarker;
};

// Pin 528 is missing here on purpose: its marker depends on the item.
constexpr SMarkerOfPinType kMarkerOfPinType[] = {
    {28, ConnectionPoint::eMarkerS},
    {42, ConnectionPoint::eMarkerI},   {262, ConnectionPoint::eMarkerI},  {492, ConnectionPoint::eMarkerI},
    {600, ConnectionPoint::eMarkerI},
    {44, ConnectionPoint::eMarkerQ},   {332, ConnectionPoint::eMarkerQ},  {494, ConnectionPoint::eMarkerQ},
    {602, ConnectionPoint::eMarkerQ},
    {40, ConnectionPoint::eMarkerA},   {52, ConnectionPoint::eMarkerA},   {260, ConnectionPoint::eMarkerA},
    {490, ConnectionPoint::eMarkerA},  {596, ConnectionPoint::eMarkerA},
    {38, ConnectionPoint::eMarkerP},   {54, ConnectionPoint::eMarkerP},   {258, ConnectionPoint::eMarkerP},
    {488, ConnectionPoint::eMarkerP},  {598, ConnectionPoint::eMarkerP},
    {50, ConnectionPoint::eMarkerF},   {182, ConnectionPoint::eMarkerF},  {608, ConnectionPoint::eMarkerF},
    {48, ConnectionPoint::eMarkerD},   {610, ConnectionPoint::eMarkerD},
    {176, ConnectionPoint::eMarkerI1}, {500, ConnectionPoint::eMarkerI1},
    {178, ConnectionPoint::eMarkerQ1}, {502, ConnectionPoint::eMarkerQ1},
    {174, ConnectionPoint::eMarkerA1}, {498, ConnectionPoint::eMarkerA1},
    {172, ConnectionPoint::eMarkerP1}, {496, ConnectionPoint::eMarkerP1},
    {126, ConnectionPoint::eMarkerI2}, {588, ConnectionPoint::eMarkerI2},
    {128, ConnectionPoint::eMarkerQ2}, {620, ConnectionPoint::eMarkerQ2},
    {124, ConnectionPoint::eMarkerA2}, {582, ConnectionPoint::eMarkerA2},
    {122, ConnectionPoint::eMarkerP2}, {584, ConnectionPoint::eMarkerP2},
    {132, ConnectionPoint::eMarkerK},
    {134, ConnectionPoint::eMarkerZ},  {484, ConnectionPoint::eMarkerZ},
    {508, ConnectionPoint::eMarkerAD3},
    {510, ConnectionPoint::eMarkerAD4},
    {512, ConnectionPoint::eMarkerFDAC1},
    {516, ConnectionPoint::eMarkerFDAC2}, {590, ConnectionPoint::eMarkerFDAC2},
    {612, ConnectionPoint::eMarkerD1}, {614, ConnectionPoint::eMarkerD1},
    {480, ConnectionPoint::eMarkerX0},
    {482, ConnectionPoint::eMarkerY0},
    {520, ConnectionPoint::eMarkerModI},
    {522, ConnectionPoint::eMarkerModQ}, {622, ConnectionPoint::eMarkerModQ},
    {580, ConnectionPoint::eMarkerAD5},
    {572, ConnectionPoint::eMarkerAdcA1},
    {574, ConnectionPoint::eMarkerAdcA2},
    {576, ConnectionPoint::eMarkerAdcA3},
    {578, ConnectionPoint::eMarkerAdcA4},
};

struct SMarkerOfDacHvItem {
    EKzoItemType eItemType;
    EMarkerPosition eMarker;
};

constexpr SMarkerOfDacHvItem kMarkerOfDacHvItem[] = {
    {kItemDACHVAmp1, ConnectionPoint::eMarkerDACHV1},
    {kItemDACHVAmp2, ConnectionPoint::eMarkerDACHV2},
    {kItemDACHVAmp3, ConnectionPoint::eMarkerDACHV3},
    {kItemDACHVAmp4, ConnectionPoint::eMarkerDACHV4},
    {kItemDACHVAmp5, ConnectionPoint::eMarkerDACHV5},
    {kItemDACHVAmp6, ConnectionPoint::eMarkerDACHV6},
    {kItemDACHVAmp7, ConnectionPoint::eMarkerDACHV7},
    {kItemDACHVAmp8, ConnectionPoint::eMarkerDACHV8},
};

}  // namespace

EKzoItemType CKzoConnectionPoint::GetItemType() const
{
    return m_pItem->GetType();
}

EKzoPinType CKzoConnectionPoint::GetType() const
{
    return m_pPin->GetType();
}

float CKzoConnectionPoint::GetGain() const
{
    return m_pPin->GetSignalGain();
}

void CKzoConnectionPoint::SetGain(float fGain)
{
    m_pPin->SetSignalGain(fGain);
}

void CKzoConnectionPoint::SetRange(double dRange)
{
    m_pPin->SetRange(dRange);
}

int CKzoConnectionPoint::GetDataMax() const
{
    return GetItemType() == kItemPllMemoryScope ? 32767 : 2147483647;
}

void CKzoConnectionPoint::SetSignal(std::shared_ptr<tagSSignal>& pSignal)
{
    m_pPin->FillData(pSignal);
    m_pItem->OnChangeSignal(m_pPin);
}

void CKzoConnectionPoint::PropagateData()
{
    m_pItem->PropagateData(m_pPin, 0, nullptr);
}

ConnectionPoint::EMarkerPosition CKzoConnectionPoint::GetMarkerPosition() const
{
    const EKzoPinType ePinType = GetType();
    if (ePinType == kPinDACHVAmpHVOutput)
        return GetDACHVConnectionPoint(GetItemType());
    for (const SMarkerOfPinType& row : kMarkerOfPinType) {
        if (row.ePinType == ePinType)
            return row.eMarker;
    }
    return ConnectionPoint::eMarkerNone;
}

ConnectionPoint::EMarkerPosition CKzoConnectionPoint::GetDACHVConnectionPoint(EKzoItemType eItemType)
{
    for (const SMarkerOfDacHvItem& row : kMarkerOfDacHvItem) {
        if (row.eItemType == eItemType)
            return row.eMarker;
    }
    return ConnectionPoint::eMarkerNone;
}
