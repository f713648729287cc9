#include "kzo/blocks/LmqPLLItem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/YodInterface.h"

namespace {

constexpr EKzoItemType kPLLItemType = 9767;
constexpr EKzoItemType kPLLExcitationType = 8233;

int32_t PLLOffsetFor(EKzoItemType eType, int32_t nOffset)
{
    return eType == kPLLItemType ? nOffset : 0;
}

// 2^e for an exponent a file may hold; outside 0 ... 30 the controller's shift is undefined.
double PLLPowerOfTwo(int32_t nExponent)
{
    return std::ldexp(1.0, std::clamp(nExponent, 0, 30));
}

} // namespace

CLmqPLLItem::CLmqPLLItem(const CLmqPLLItem& other)
    : CHWPrimitive(other), m_dDriveRange(other.m_dDriveRange), m_nClippingStatus(other.m_nClippingStatus)
{
}

CLmqPLLItem& CLmqPLLItem::operator=(const CLmqPLLItem& other)
{
    if (this != &other) {
        CHWPrimitive::operator=(other);
        m_dDriveRange = other.m_dDriveRange;
        m_nClippingStatus = other.m_nClippingStatus;
        m_pPLLInfo.reset();
    }
    return *this;
}

CLmqPLLItem::~CLmqPLLItem() = default;

int32_t CLmqPLLItem::GetChDriveParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 400);
}

int32_t CLmqPLLItem::GetLockinParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 500);
}

int32_t CLmqPLLItem::GetDissPIParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 600);
}

int32_t CLmqPLLItem::GetPLLPIParamIdOffset(EKzoItemType eType)
{
    return PLLOffsetFor(eType, 700);
}

double CLmqPLLItem::ValueOf(int32_t nID)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return 0.0;
    if (param.m_vtValue.IsComposite() && GetProperty(200, param, nID))
        return param.m_vtValue.GetValue<double>();
    return param.m_vtValue.IsComposite() ? 0.0 : param.m_vtValue.GetValue<double>();
}

std::wstring CLmqPLLItem::UnitOf(int32_t nID)
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return {};
    if (param.m_vtValue.IsComposite())
        return GetProperty(200, param, nID) ? param.m_strUnit : std::wstring();
    return param.m_strUnit;
}

double CLmqPLLItem::CalculateDriveRange(double dRange, int nKind)
{
    CKzoParam param;
    const int32_t e1 = GetProperty(506, param) ? param.m_vtValue.GetValue<int32_t>() : 0;
    const int32_t e2 = GetProperty(511, param) ? param.m_vtValue.GetValue<int32_t>() : 0;
    switch (nKind) {
    case 1:
        return dRange / PLLPowerOfTwo(e1);
    case 2:
        return dRange / (PLLPowerOfTwo(e1) * PLLPowerOfTwo(e2));
    default:
        return 1.0;
    }
}

bool CLmqPLLItem::IsDriveMasterOscillator()
{
    CKzoParam param;
    return GetProperty(519, param) && param.m_vtValue.GetValue<bool>();
}

void CLmqPLLItem::SetPinsUnit()
{
    struct SPinUnit {
        EKzoPinType eType;
        bool bInput;
        const wchar_t* pszUnit;
    };
    static constexpr SPinUnit units[] = {
        {881, true, L"V"},    {883, true, L"V"},     {885, true, L"V"},   {594, false, L"Hz"}, {596, false, L"Vp"},
        {598, false, L"deg"}, {600, false, L"V"},    {602, false, L"Vp"}, {614, false, L"V"},
    };
    for (const SPinUnit& unit : units) {
        CKzoPin* pPin = unit.bInput ? GetInputPinFromType(unit.eType) : GetOutputPinFromType(unit.eType);
        if (pPin != nullptr)
            pPin->SetUnit(unit.pszUnit);
    }
}

void CLmqPLLItem::InitializePinProperties()
{
    if (CKzoPin* pPin = GetInputPinFromType(881))
        pPin->SetRange(1.0);
    if (CKzoPin* pPin = GetOutputPinFromType(594))
        pPin->SetRange(20000000.0);
    for (const auto& [eType, fGain] : {std::pair<EKzoPinType, float>{596, 1.0f}, {598, 180.0f}, {600, 1.0f}, {602, 1.0f}})
        if (CKzoPin* pPin = GetOutputPinFromType(eType))
            pPin->SetGain(fGain);
    CHWPrimitive::InitializePinProperties();
}

void CLmqPLLItem::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    for (EKzoPinType eType : {590, 614, 596, 598, 600, 602, 606, 608})
        AddMonitorablePin(eType, pPins);
}

void CLmqPLLItem::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    for (EKzoPinType eType : {596, 614})
        AddMonitorablePin(eType, &pins);
}

CDigitalExcitation* CLmqPLLItem::RunningExcitation() const
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    return pYod != nullptr ? dynamic_cast<CDigitalExcitation*>(pYod->GetRTItem(kPLLExcitationType)) : nullptr;
}

void CLmqPLLItem::RuntimeInit()
{
    CHWPrimitive::RuntimeInit();
    if (CDigitalExcitation* pExcitation = RunningExcitation())
        pExcitation->RegisterForSignalChange(this);
}

void CLmqPLLItem::RuntimeFinalize()
{
    if (CDigitalExcitation* pExcitation = RunningExcitation())
        pExcitation->UnRegisterForSignalChange(this);
    CHWPrimitive::RuntimeFinalize();
}

void CLmqPLLItem::OnChangeStatusChannelSignal(CDigitalExcitation* pExcitation)
{
    if (pExcitation == nullptr)
        return;
    const uint8_t nClipping = pExcitation->IsBitSet(0) ? 1 : 0;
    if (nClipping == m_nClippingStatus)
        return;
    m_nClippingStatus = nClipping;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_PLL_CLIPPING, nClipping, nullptr, &sender);
}

void CLmqPLLItem::GetPLLInfo(tagPLLInfo& info, bool bForce)
{
    if (!bForce && m_pPLLInfo) {
        info = *m_pPLLInfo;
        return;
    }
    CKzoParam param;
    info.nMode = (GetProperty(109, param) ? param.m_vtValue.GetValue<int32_t>() : 0) - 1;
    info.dDriveAmplitude = ValueOf(510);
    info.dReferenceFrequency = ValueOf(515);
    info.dFrequencyOffset = ValueOf(606);
    info.dHarmonicFactor = ValueOf(602);
    info.dPhaseOffset = ValueOf(607);
    const int32_t frequencyPI[4] = {803, 804, 801, 802};
    const int32_t amplitudePI[4] = {703, 704, 701, 702};
    for (size_t n = 0; n < 4; ++n) {
        info.dFrequencyPI[n] = ValueOf(frequencyPI[n]);
        info.dAmplitudePI[n] = ValueOf(amplitudePI[n]);
    }
    info.strFilterCutOff.clear();
    if (GetProperty(600, param)) {
        const auto it = param.m_mapOptions.find(param.m_vtValue.GetValue<int32_t>());
        if (it != param.m_mapOptions.end())
            info.strFilterCutOff = it->second;
    }
    info.strDriveAmplitudeUnit = UnitOf(510);
    info.strReferenceFrequencyUnit = UnitOf(515);
    info.strFrequencyOffsetUnit = UnitOf(606);
    info.strPhaseOffsetUnit = UnitOf(607);
    for (size_t n = 0; n < 3; ++n) {
        info.strFrequencyPIUnits[n] = UnitOf(frequencyPI[n]);
        info.strAmplitudePIUnits[n] = UnitOf(amplitudePI[n]);
    }
    if (!bForce)
        m_pPLLInfo = std::make_unique<tagPLLInfo>(info);
}

void CLmqPLLItem::OnProcedureStart()
{
    m_pPLLInfo.reset();
    CHWPrimitive::OnProcedureStart();
}

void CLmqPLLItem::OnProcedureStop()
{
    m_pPLLInfo.reset();
    CHWPrimitive::OnProcedureStop();
}
