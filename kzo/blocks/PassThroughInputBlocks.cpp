/*
 * Passes the description of a source signal (unit, label, gain) through a block to its output pin.
 * A block finds its pins by looking up its own item type in a constant table, so one class serves
 * several numbered items. Connecting a source copies its description, a later change of the
 * source's pin updates the part that changed, and removing the source restores defaults. The
 * converters also multiply the gain by their range and store the product as a parameter, and the
 * input blocks keep the unit of a parameter in step. The pulse counters copy nothing from a
 * source. The filters additionally hold a snapshot of their setting between procedure start and
 * stop.
 */
#include "kzo/blocks/PassThroughInputBlocks.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// One row ties an item type to its pins. An eInput of 0 marks a block whose input is not looked up
// through the table; such tables are used for the output alone.
struct SPassThroughPins {
    EKzoItemType eItem;
    EKzoPinType eInput;
    EKzoPinType eOutput;
};

constexpr SPassThroughPins kLumoADCPins[] = {{kItemLumoADC1, 0, kPinLumoADC1Output},
                                             {kItemLumoADC2, 0, kPinLumoADC2Output},
                                             {kItemLumoADC3, 0, kPinLumoADC3Output},
                                             {kItemLumoADC4, 0, kPinLumoADC4Output},
                                             {kItemLumoADC5, 0, kPinLumoADC5Output}};
constexpr SPassThroughPins kLmqFilterPins[] = {
    {kItemLowPassFilter1, kPinLowPassFilter1Input, kPinLowPassFilter1Output},
    {kItemLowPassFilter2, kPinLowPassFilter2Input, kPinLowPassFilter2Output}};
constexpr SPassThroughPins kISCBPins[] = {{kItemInputBlock1, kPinInputBlock1Input, kPinInputBlock1Output},
                                          {kItemInputBlock2, kPinInputBlock2Input, kPinInputBlock2Output}};
constexpr SPassThroughPins kPulseCounterPins[] = {{kItemPulseCounter1, 0, kPinPulseCounter1CountRateOut},
                                                  {kItemPulseCounter2, 0, kPinPulseCounter2CountRateOut}};

// The array size is deduced from the table, so a new row needs no other change here. The result
// points into a constant table and stays valid for the whole run; null means the type has no row.
template <size_t N>
const SPassThroughPins* PassThroughPinsOf(const SPassThroughPins (&table)[N], EKzoItemType eType)
{
    for (const SPassThroughPins& entry : table)
        if (entry.eItem == eType)
            return &entry;
    return nullptr;
}

// The input and the output of the block's own type in its table (null for another type).
template <size_t N>
CKzoPin* PassThroughInputOf(const CKzoItem& item, const SPassThroughPins (&table)[N])
{
    // The type is read at each call, so an item whose type has no row gets null here instead of
    // another block's pin. Callers must test the result.
    const SPassThroughPins* pPins = PassThroughPinsOf(table, item.GetType());
    return pPins != nullptr ? item.GetInputPinFromType(pPins->eInput) : nullptr;
}

template <size_t N>
CKzoPin* PassThroughOutputOf(const CKzoItem& item, const SPassThroughPins (&table)[N])
{
    const SPassThroughPins* pPins = PassThroughPinsOf(table, item.GetType());
    return pPins != nullptr ? item.GetOutputPinFromType(pPins->eOutput) : nullptr;
}

// The output takes unit, label and gain of the source feeding the input.
void PassThroughCopySource(const CKzoPin* pFrom, CKzoPin* pOut)
{
    // Neither pointer is tested here; the connect handlers check both before they call.
    pOut->SetUnit(pFrom->GetUnit());
    pOut->SetLabel(pFrom->GetLabel());
    pOut->SetGain(pFrom->GetGain());
}

// Of the two pins of a property change, the one the receiver owns and the one that changed.
struct SPassThroughChange {
    CKzoPin* pOwn = nullptr;
    CKzoPin* pChanged = nullptr;
};

// The two pins of a notification can come in either order, so ownership decides. If pPin is the
// source's output and pFromPin our input, pOwn becomes pFromPin and pChanged pPin. When pPin is
// not ours, pFromPin is taken as own without a test, and either result can be null, so callers
// check both and then verify pOwn.
SPassThroughChange PassThroughSplit(const CKzoItem* pReceiver, CKzoPin* pPin, CKzoPin* pFromPin)
{
    SPassThroughChange change;
    change.pOwn = pPin != nullptr && pPin->GetOwner() == pReceiver ? pPin : pFromPin;
    change.pChanged = change.pOwn == pPin ? pFromPin : pPin;
    return change;
}

// The output label a block falls back to: the name of the output's descriptor.
std::wstring PassThroughDescriptorLabel(const CKzoPin* pPin)
{
    // A pin without a descriptor gives an empty label.
    return pPin->GetPinInfo() != nullptr ? pPin->GetPinInfo()->m_strName : std::wstring();
}

// State of an output with no source: descriptor name, volts, gain 1. A converter has to overwrite
// the gain afterwards, because its neutral gain is its range.
void PassThroughReset(CKzoPin* pOut)
{
    pOut->SetLabel(PassThroughDescriptorLabel(pOut));
    pOut->SetUnit(L"V");
    pOut->SetGain(1.0f);
}

// Label and unit (Gain is handled by the caller, as it differs per block).
void PassThroughCopyText(const std::wstring& strName, const CKzoPin* pFrom, CKzoPin* pOut)
{
    // The value is read from the changed pin and not from the notification's variant, so the pin
    // must already hold its new value. Other names fall through without effect.
    if (strName == L"Label")
        pOut->SetLabel(pFrom->GetLabel());
    else if (strName == L"Unit")
        pOut->SetUnit(pFrom->GetUnit());
}

} // namespace

// --- CLumoADC ---

CLumoADC::~CLumoADC() = default;

EKzoPinType CLumoADC::GetOutputPinType() const
{
    const SPassThroughPins* pPins = PassThroughPinsOf(kLumoADCPins, GetType());
    return pPins != nullptr ? pPins->eOutput : 0;
}

// With a source gain of 1 this is the scale itself: 10 for the fifth converter, 1 for the others.
double CLumoADC::GetDefOutputRange() const
{
    return GetType() == kItemLumoADC5 ? 10.0 : 1.0;
}

// The type 0 stands for "no row" and is filtered out before the pin lookup, so callers have a
// single null test for both a foreign type and an absent pin.
CKzoPin* CLumoADC::OwnOutputPin() const
{
    const EKzoPinType eType = GetOutputPinType();
    return eType != 0 ? GetOutputPinFromType(eType) : nullptr;
}

// The change is sent under the item's own sender id, which lets receivers tell it from a change
// made elsewhere.
void CLumoADC::SetScale(double dScale)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetDoublePropertyValue(KzoParams::LumoADC::kScale, dScale, &sender, true);
}

// The base runs first so that the scale is written on top of its initialisation. Scale and output
// gain start out equal, and the handlers below change them together.
void CLumoADC::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SetScale(GetDefOutputRange());
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetGain(static_cast<float>(GetDefOutputRange()));
}

void CLumoADC::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    // The converter table names no input pin, so any input pin of the item is accepted here.
    if (pOut != nullptr && pPin != nullptr && pOwnPin != nullptr && pOwnPin->IsInputPin()) {
        const std::wstring strUnit = pPin->GetUnit();
        pOut->SetUnit(strUnit.empty() ? std::wstring(L"V") : strUnit);
        pOut->SetLabel(pPin->GetLabel());
        // For the fifth converter and a source gain of 0.5 this gives 10 * 0.5 = 5, stored as both
        // output gain and scale. The scale keeps double precision while the pin's gain is narrowed
        // to float.
        const double dScale = GetDefOutputRange() * static_cast<double>(pPin->GetGain());
        pOut->SetGain(static_cast<float>(dScale));
        SetScale(dScale);
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CLumoADC::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pOut != nullptr && pOwnPin != nullptr && pOwnPin->IsInputPin()) {
        PassThroughReset(pOut);
        // Must follow the reset, which has just set the gain to 1; the fifth converter needs 10
        // here.
        pOut->SetGain(static_cast<float>(GetDefOutputRange()));
        SetScale(GetDefOutputRange());
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CLumoADC::SetPinsUnit()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetUnit(L"V");
}

void CLumoADC::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                   CKzoPin* pFromPin)
{
    const SPassThroughChange change = PassThroughSplit(this, pPin, pFromPin);
    CKzoPin* pOut = OwnOutputPin();
    if (pOut == nullptr || change.pOwn == nullptr || change.pChanged == nullptr || !change.pOwn->IsInputPin())
        return;
    if (strName == L"Gain") {
        // Computed from the default range and not from the present scale, so repeated changes do
        // not pile up: source gains 2 and then 3 leave the fifth converter at 30, not 60.
        const double dScale = GetDefOutputRange() * static_cast<double>(change.pChanged->GetGain());
        pOut->SetGain(static_cast<float>(dScale));
        SetScale(dScale);
        return;
    }
    PassThroughCopyText(strName, change.pChanged, pOut);
}

void CLumoADC::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && OwnOutputPin() != nullptr)
        pPins->push_back(OwnOutputPin());
}

// Of the converters, just the fifth offers its output here, while GetMonitorablePins offers the
// output of all five.
void CLumoADC::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    if (GetType() == kItemLumoADC5 && OwnOutputPin() != nullptr)
        pins.push_back(OwnOutputPin());
}

// --- CLmqFilter ---

CLmqFilter& CLmqFilter::operator=(const CLmqFilter& other)
{
    // Assignment drops the target's snapshot, so its next request without refresh reads the newly
    // assigned setting. Self-assignment must leave the snapshot in place, hence the test.
    if (this != &other) {
        CHWPrimitive::operator=(other);
        m_pFilterInfo.reset();
    }
    return *this;
}

CLmqFilter::~CLmqFilter() = default;

CKzoPin* CLmqFilter::OwnInputPin() const
{
    return PassThroughInputOf(*this, kLmqFilterPins);
}

CKzoPin* CLmqFilter::OwnOutputPin() const
{
    return PassThroughOutputOf(*this, kLmqFilterPins);
}

// Clearing at start and again at stop bounds the snapshot's life: a request made between two runs
// cannot leave its setting behind for the next run.
void CLmqFilter::OnProcedureStart()
{
    CHWPrimitive::OnProcedureStart();
    ClearLowPassFilterInfo();
}

void CLmqFilter::OnProcedureStop()
{
    ClearLowPassFilterInfo();
    CHWPrimitive::OnProcedureStop();
}

void CLmqFilter::InitializePinProperties()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetGain(1.0f);
    CHWPrimitive::InitializePinProperties();
}

void CLmqFilter::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    // Compared with the filter's own input by identity, so a connection at another pin leaves the
    // output as it is. Unlike in the converters, the gain passes unscaled and an empty unit is
    // copied as it stands.
    if (pOut != nullptr && pPin != nullptr && pOwnPin != nullptr && pOwnPin == OwnInputPin()) {
        PassThroughCopySource(pPin, pOut);
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CLmqFilter::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pOut != nullptr && pOwnPin != nullptr && pOwnPin == OwnInputPin())
        PassThroughReset(pOut);
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CLmqFilter::SetPinsUnit()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetUnit(L"V");
}

void CLmqFilter::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                     CKzoPin* pFromPin)
{
    const SPassThroughChange change = PassThroughSplit(this, pPin, pFromPin);
    CKzoPin* pOut = OwnOutputPin();
    // Notifications about pins other than the filter's input, such as its own output, stop here.
    if (pOut == nullptr || change.pChanged == nullptr || change.pOwn == nullptr || change.pOwn != OwnInputPin())
        return;
    if (strName == L"Gain")
        pOut->SetGain(change.pChanged->GetGain());
    else
        PassThroughCopyText(strName, change.pChanged, pOut);
}

// A new cut-off frequency always asks for a compile, whatever its value; the base decides for the
// other parameters.
bool CLmqFilter::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    if (nID == KzoParams::LmqFilter::kCutOffFrequency)
        return true;
    return CHWPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

void CLmqFilter::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && OwnOutputPin() != nullptr)
        pPins->push_back(OwnOutputPin());
}

void CLmqFilter::GetWatchableChannels(std::list<CKzoPin*>& pins)
{
    if (OwnOutputPin() != nullptr)
        pins.push_back(OwnOutputPin());
}

void CLmqFilter::GetLowPassFilterInfo(tagLowPassFilterInfo& info, bool bRefresh)
{
    // A plain request reads the setting while no snapshot exists; a refresh reads it every time. A
    // missing parameter gives an empty string, which is cached like any other value.
    if (bRefresh || !m_pFilterInfo) {
        CKzoParam setting;
        info.strCutOffFrequency = GetProperty(KzoParams::LmqFilter::kCutOffFrequency, setting)
                                      ? setting.GetOptionParamAsString()
                                      : std::wstring();
        // Returning here keeps a refresh from creating or replacing the snapshot, so pages written
        // later in the run still agree with earlier ones.
        if (bRefresh)
            return;
    }
    // The whole record is copied in both directions. Later plain calls therefore overwrite
    // everything in the caller's record, not just the frequency text.
    if (!m_pFilterInfo)
        m_pFilterInfo = std::make_unique<tagLowPassFilterInfo>(info);
    else
        info = *m_pFilterInfo;
}

void CLmqFilter::ClearLowPassFilterInfo()
{
    m_pFilterInfo.reset();
}

// --- CISCBItem ---

CISCBItem::~CISCBItem() = default;

CKzoPin* CISCBItem::OwnInputPin() const
{
    return PassThroughInputOf(*this, kISCBPins);
}

CKzoPin* CISCBItem::OwnOutputPin() const
{
    return PassThroughOutputOf(*this, kISCBPins);
}

// The offset starts in volts, the same unit the output falls back to when its source is removed.
void CISCBItem::InitializeProperties()
{
    CHWPrimitive::InitializeProperties();
    SetPropertyUnit(KzoParams::InputBlock::kOffset, L"V", nullptr);
}

void CISCBItem::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pOut != nullptr && pPin != nullptr && pOwnPin != nullptr && pOwnPin == OwnInputPin()) {
        PassThroughCopySource(pPin, pOut);
        // The offset is expressed in the quantity of the input, so its unit has to move together
        // with the output's unit. This changes the unit; no new offset value is set here.
        SetPropertyUnit(KzoParams::InputBlock::kOffset, pPin->GetUnit(), nullptr);
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CISCBItem::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pOut = OwnOutputPin();
    if (pOut != nullptr && pOwnPin != nullptr && pOwnPin == OwnInputPin()) {
        PassThroughReset(pOut);
        // Here the unit change names the item itself as sender, whereas the connect and change
        // handlers pass no sender.
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        SetPropertyUnit(KzoParams::InputBlock::kOffset, L"V", &sender);
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CISCBItem::SetPinsUnit()
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetUnit(L"V");
}

void CISCBItem::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                    CKzoPin* pFromPin)
{
    const SPassThroughChange change = PassThroughSplit(this, pPin, pFromPin);
    CKzoPin* pOut = OwnOutputPin();
    if (pOut == nullptr || change.pChanged == nullptr || change.pOwn == nullptr || change.pOwn->GetOwner() != this)
        return;
    if (strName == L"Gain") {
        pOut->SetGain(change.pChanged->GetGain());
        return;
    }
    PassThroughCopyText(strName, change.pChanged, pOut);
    // A unit change has two targets, the output pin and the offset; a label change ends with the
    // output.
    if (strName == L"Unit")
        SetPropertyUnit(KzoParams::InputBlock::kOffset, change.pChanged->GetUnit(), nullptr);
}

// --- CPulseCounter ---

CPulseCounter::~CPulseCounter() = default;

// A type without a row yields kPinNone, which the two callers below test before they use the pin
// type.
EKzoPinType CPulseCounter::GetOutputPinType() const
{
    const SPassThroughPins* pPins = PassThroughPinsOf(kPulseCounterPins, GetType());
    return pPins != nullptr ? pPins->eOutput : kPinNone;
}

void CPulseCounter::SetPinsUnit()
{
    if (GetOutputPinType() == kPinNone)
        return;
    // The output is a count rate, so the unit is fixed and does not follow a source.
    if (CKzoPin* pOut = GetOutputPinFromType(GetOutputPinType()))
        pOut->SetUnit(L"Hz");
}

void CPulseCounter::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && GetOutputPinType() != kPinNone)
        AddMonitorablePin(GetOutputPinType(), pPins);
}

int CPulseCounter::GetUnitsPerInputCount()
{
    // A missing value reads as 0, so a caller that divides by the result has to test it first.
    return GetPropertyValue<int32_t>(KzoParams::PulseCounter::kUnitsPerCount).value_or(0);
}
