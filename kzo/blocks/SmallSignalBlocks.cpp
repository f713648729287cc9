/*
 * Gives small signal blocks their pin names, pin positions, units, monitorable pins and recompile
 * rules; behaviour a block does not override comes from CHWPrimitive. The overrides answer from
 * short fixed tables or from the block's own parameters, and several classes add nothing but their
 * destructor. The scan stage finds a pin's entry by creation index, while the PLL and TTL blocks
 * look their pins up by type, so a reordered or renumbered pin set has to be matched in these
 * tables.
 */
#include "kzo/blocks/SmallSignalBlocks.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "platform/Format.h"

namespace {
constexpr size_t kPLLStatusTextMax = 1024;
}

CHWScanGenerator::~CHWScanGenerator() = default;
CMultiplier::~CMultiplier() = default;
CNCO1Multiplier::~CNCO1Multiplier() = default;
CPhaseAccumulator::~CPhaseAccumulator() = default;
CPLLOscModeSwitch::~CPLLOscModeSwitch() = default;
CTimer::~CTimer() = default;
CHWScanStage::~CHWScanStage() = default;
CMultiplexer::~CMultiplexer() = default;
CPFilter::~CPFilter() = default;
CSignalGenerator::~CSignalGenerator() = default;
CSummingJunction::~CSummingJunction() = default;
CSwitch::~CSwitch() = default;
CPLL::~CPLL() = default;
CTTLItem::~CTTLItem() = default;
CScript::~CScript() = default;

void CHWScanStage::UpdatePin(CKzoPin* pPin)
{
    struct SPlace {
        const wchar_t* pszName;
        int32_t nX;
        int32_t nY;
    };
    // The row is the pin's creation index, so the order matters: index 0 becomes "Z Scan" at (110,
    // 30) and index 2 "X Scan" at (82, 103).
    static constexpr SPlace places[] = {{L"Z Scan", 110, 30}, {L"Y Scan", 83, 86}, {L"X Scan", 82, 103}};
    const int32_t nIndex = GetPinCreationIndex(pPin);
    // A negative index, an index of 3 or more, or a pin with no info record leaves the pin as it
    // was.
    if (nIndex < 0 || nIndex >= static_cast<int32_t>(std::size(places)) || pPin->GetPinInfo() == nullptr)
        return;
    CKzoPinInfo* pInfo = pPin->GetPinInfo();
    pInfo->m_strName = places[nIndex].pszName;
    pInfo->m_nX = places[nIndex].nX;
    pInfo->m_nY = places[nIndex].nY;
}

void CMultiplexer::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"ADC 1"});
}

void CPFilter::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"ADC 1"});
}

void CSignalGenerator::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Output signal"});
}

void CSummingJunction::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input 1", L"Input 2", L"Output"});
}

void CSwitch::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Input 1", L"Input 2", L"Output"});
}

void CPLL::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Signal", L"Drive", L"dF", L"Amplitude", L"Phase"});
}

void CPLL::SetPinsUnit()
{
    struct SUnit {
        EKzoPinType eType;
        const wchar_t* pszUnit;
    };
    static constexpr SUnit units[] = {
        {kPinPLLOutput48, L"Vp"}, {kPinPLLOutput50, L"Hz"}, {kPinPLLOutput52, L"Vrms"}, {kPinPLLOutput54, L"deg"}};
    // An output type that yields no pin is skipped, so a variant with fewer outputs still gets the
    // units of the rest.
    for (const SUnit& unit : units)
        if (CKzoPin* pPin = GetOutputPinFromType(unit.eType))
            pPin->SetUnit(unit.pszUnit);
}

void CPLL::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    for (EKzoPinType eType : {kPinPLLOutput48, kPinPLLOutput50, kPinPLLOutput52, kPinPLLOutput54})
        AddMonitorablePin(eType, pPins);
}

std::wstring CPLL::GetStatusText()
{
    // One factor serves both scaling lines; it is printed as a whole number with %d, so it has to
    // stay an int.
    const int nScaling = 1;
    std::wstring strText =
        platform::Format(L"Amp   Out DAC : %s\r\n", GetConnectedDAC(GetOutputPinFromType(kPinPLLOutput52)).c_str());
    strText += platform::Format(L"Amplitude Scaling : %d Vrms/V\r\n", nScaling);
    strText += platform::Format(L"Amplitude Setpoint : %f Vrms/V\r\n", static_cast<double>(m_fAmplitudeSetpoint));
    strText +=
        platform::Format(L"Phase Out DAC : %s\r\n", GetConnectedDAC(GetOutputPinFromType(kPinPLLOutput54)).c_str());
    strText += platform::Format(L"Phase Scaling : %d deg/V\r\n", nScaling);
    strText += platform::Format(L"Phase Setpoint : %f deg\r\n", static_cast<double>(m_fPhaseSetpoint));
    // The DAC names have no length limit here, so the cap is applied once to the finished text and
    // cuts from its end.
    if (strText.size() > kPLLStatusTextMax)
        strText.resize(kPLLStatusTextMax);
    return strText;
}

void CTTLItem::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    // The two types use different output pin types, hence one list per type; other item types
    // sharing this class add no pins.
    switch (GetType()) {
    case kItemTTL9151:
        for (EKzoPinType eType :
             {kPinTTL9151Output400, kPinTTL9151Output402, kPinTTL9151Output404, kPinTTL9151Output406})
            AddMonitorablePin(eType, pPins);
        break;
    case kItemTTL9157:
        for (EKzoPinType eType :
             {kPinTTL9157Output416, kPinTTL9157Output418, kPinTTL9157Output420, kPinTTL9157Output422})
            AddMonitorablePin(eType, pPins);
        break;
    default:
        break;
    }
}

bool CTTLItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // Both ends count: 100 and 103 force a recompile, while 99 and 104 are left to the base class.
    if (nID >= 100 && nID <= 103)
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

bool CScript::IsCompilingRequired(int32_t, const CKzoParam&, int32_t)
{
    return true;
}

bool CScript::IsExceedsMaxLineCount(int nCount)
{
    const std::optional<int32_t> nLimit = GetPropertyValue<int32_t>(KzoParams::Script::kMaxLines);
    // Without a stored limit no count is too high, and a count equal to the limit passes: with a
    // limit of 200, 200 returns false and 201 sends the notification and returns true.
    if (!nLimit || nCount <= *nLimit)
        return false;
    SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, KzoParams::Script::kScript, -1, nullptr);
    return true;
}
