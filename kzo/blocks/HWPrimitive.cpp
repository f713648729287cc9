/*
 * Answers what is asked of a controller block from its type and the kind table, and turns values
 * sent by the controller into signals on its output pins. SetLongData and SetStringData look the
 * pin up by type, build a signal with the pin's gain, unit and label, store it in the pin and then
 * propagate it. A property change passes through CHWItem first and, once accepted, can go on to
 * the controller. Two helpers turn a pin into its creation index and name it from a list by that
 * index.
 */
#include "kzo/blocks/HWPrimitive.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "kzo/model/ItemParams.h"
#include "kzo/model/Signal.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "platform/DebugOutput.h"
#include "platform/Text.h"

namespace {

const wchar_t* PrimitiveDACName(EKzoItemType eType)
{
    switch (eType) {
    case kItemDAC1:
        return L"DAC1";
    case kItemDAC2:
        return L"DAC2";
    case kItemDAC3:
        return L"DAC3";
    case kItemDAC4:
        return L"DAC4";
    default:
        return nullptr;
    }
}

} // namespace

CHWPrimitive::~CHWPrimitive() = default;

bool CHWPrimitive::HaveMonitorablePins()
{
    return KzoKindIs(GetType(), kKindMonitorable);
}

void CHWPrimitive::GetMonitorablePins(std::list<CKzoPin*>*) {}

bool CHWPrimitive::HaveWatchableChannels()
{
    return KzoKindIs(GetType(), kKindWatchable);
}

void CHWPrimitive::GetWatchableChannels(std::list<CKzoPin*>&) {}

// Null entries among the far ends are skipped, and a null pin gives the same "..." as one without
// a DAC.
std::wstring CHWPrimitive::GetConnectedDAC(CKzoPin* pPin)
{
    if (pPin != nullptr) {
        std::list<CKzoItem*> items;
        std::list<CKzoPin*> pins;
        pPin->GetConnectedItems(items, pins);
        for (CKzoItem* pItem : items) {
            if (pItem == nullptr)
                continue;
            if (const wchar_t* pszName = PrimitiveDACName(pItem->GetType()))
                return pszName;
        }
    }
    return L"...";
}

void CHWPrimitive::SetLmqCtrlUnit(const std::wstring& strUnit, int32_t nControlID, void* pSender)
{
    // The sender travels as a plain number: the pointer serves as an identity and is not followed
    // here.
    SSenderInfo sender{reinterpret_cast<intptr_t>(pSender), -1};
    SetPropertyUnit(KzoParams::Control::kValue, strUnit, &sender, false, nControlID);
    SetPropertyUnit(KzoParams::Control::kRate, strUnit + L"/s", &sender, false, nControlID);
}

bool CHWPrimitive::IsRealHWItem()
{
    return true;
}

bool CHWPrimitive::WaitForComplete(int)
{
    const EKzoItemType eType = GetType();
    return eType == kItemPllMemoryScope || eType == kItemPLLPeakSearch || eType == kItemPLLPeakMeasurement;
}

bool CHWPrimitive::ScriptGeneratable()
{
    return !KzoKindIs(GetType(), kKindNoScript);
}

bool CHWPrimitive::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                 SSenderInfo* pSender)
{
    // The base class runs first, so a refused change stops before the controller is told, and a
    // configuration sent afterwards can carry the new value.
    if (!CHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    if (args.bMarkModified)
        UpdateHWProperty(nID);
    return true;
}

bool CHWPrimitive::IsAggregate()
{
    const EKzoItemType eType = GetType();
    return eType == kItemLmqPLL || eType == kItemZPIController;
}

void CHWPrimitive::AddMonitorablePin(EKzoPinType eType, std::list<CKzoPin*>* pPins)
{
    if (pPins == nullptr)
        return;
    if (CKzoPin* pPin = GetOutputPinFromType(eType))
        pPins->push_back(pPin);
}

void CHWPrimitive::SetLongData(EKzoPinType eType, uint64_t ullTimeStamp, int32_t* pValue)
{
    CKzoPin* pPin = GetOutputPinFromType(eType);
    if (pPin == nullptr)
        return;
    auto pSignal = std::make_shared<tagSSignal>(ullTimeStamp, 1, SIGNAL_DATA_INT32, pValue, pPin->GetGain(),
                                                pPin->GetUnit(), pPin->GetLabel());
    // The pin is filled first so that the propagation finds the new signal in it.
    pPin->FillData(std::move(pSignal));
    PropagateData(pPin, 0, nullptr);
}

void CHWPrimitive::SetStringData(EKzoPinType eType, uint64_t ullTimeStamp, uint32_t nLength, const char* pText)
{
    // A null pointer with a length would be read as text further down; null with length 0 is
    // accepted and publishes a signal without samples.
    if (pText == nullptr && nLength > 0) {
        platform::DebugOutput(L"CHWPrimitive::SetStringData: no text for a length above 0, ignored");
        return;
    }
    SetStringData(eType, ullTimeStamp, pText == nullptr ? std::string_view() : std::string_view(pText, nLength));
}

void CHWPrimitive::SetStringData(EKzoPinType eType, uint64_t ullTimeStamp, std::string_view text)
{
    CKzoPin* pPin = GetOutputPinFromType(eType);
    if (pPin == nullptr)
        return;
    // Exactly the bytes handed over: the controller's text need not be terminated. Each byte of
    // Windows-1252 is one character of the basic plane, so one 16-bit unit per byte.
    const std::wstring wide = platform::FromWindows1252(text);
    // wchar_t is 32 bits wide on some platforms, so the characters are narrowed to match the
    // 16-bit sample type; "abc" gives three samples.
    std::vector<char16_t> units(wide.begin(), wide.end());
    auto pSignal = std::make_shared<tagSSignal>(ullTimeStamp, static_cast<uint32_t>(units.size()), SIGNAL_DATA_WCHAR,
                                                units.empty() ? nullptr : units.data(), pPin->GetGain(),
                                                pPin->GetUnit(), pPin->GetLabel());
    pPin->FillData(std::move(pSignal));
    PropagateData(pPin, 0, nullptr);
}

// An input's id is its index, while output ids count from 1000. With three inputs, input 2 gives 2
// and output 1001 gives 3 + 1001 - 1000 = 4.
int32_t CHWPrimitive::GetPinCreationIndex(const CKzoPin* pPin) const
{
    if (pPin == nullptr)
        return -1;
    if (pPin->IsInputPin())
        return pPin->GetId();
    // Outputs are made after every input.
    return static_cast<int32_t>(m_vecInPins.size()) + pPin->GetId() - 1000;
}

void CHWPrimitive::SetPinDescriptorName(CKzoPin* pPin, std::initializer_list<const wchar_t*> names) const
{
    const int32_t nIndex = GetPinCreationIndex(pPin);
    // The negative index is tested first because it also stands for a null pin, which the last
    // test would dereference.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= names.size() || pPin->GetPinInfo() == nullptr)
        return;
    const wchar_t* pszName = names.begin()[nIndex];
    if (pszName != nullptr)
        pPin->GetPinInfo()->m_strName = pszName;
}
