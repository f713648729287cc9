/*
 * Implements an ADC block whose filter, averaging, offset, unit and scale exist once per
 * multiplexer channel. The maps hold the settings of the channels, while the item's ordinary
 * parameters show those of m_nSelectedChannel. Setting the selector makes OnSetProperty store the
 * new channel and load its values through UpdateDependantProperties; setting one of the values
 * writes it back to the selected channel's map. The wiring callbacks carry range, label, unit and
 * gain from the source to the output pin and on to scan-area windows. InitializeProperties has to
 * run before channel work, because it fetches the descriptors and fills the maps.
 */
#include "kzo/blocks/ADC.h"

#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

namespace {

namespace AdcParams = KzoParams::ADC;

// The parameters swapped on a channel change. An id added here also needs a case in ChannelMap,
// because UpdateDependantProperties uses the returned map without a null test.
constexpr int32_t kADCChannelParams[] = {AdcParams::kFilter, AdcParams::kAveraging, AdcParams::kOffset,
                                         AdcParams::kChannelUnit, AdcParams::kScale};
// The order in which the channel values are written.
constexpr int32_t kADCWriteOrder[] = {AdcParams::kAveraging, AdcParams::kFilter, AdcParams::kOffset,
                                      AdcParams::kChannelUnit, AdcParams::kScale};

// The sources whose input pin of the given type carries the range an ADC reads back.
EKzoPinType ADCReferencePinType(EKzoItemType eType)
{
    // The range comes from the source's input pin, not from the output wired to the ADC: kItemDAC2
    // gives kPinDAC2Input. The result 0 marks a source without such a pin, and the wiring
    // callbacks then leave range, label, unit and gain as they are.
    switch (eType) {
    case kItemExternalRealHW:
        return kPinExternalRealHWInput;
    case kItemDAC1:
        return kPinDAC1Input;
    case kItemDAC2:
        return kPinDAC2Input;
    case kItemDAC3:
        return kPinDAC3Input;
    case kItemDAC4:
        return kPinDAC4Input;
    case kItemPllHSDAC1:
        return kPinPllHSDAC1Input;
    case kItemPllHSDAC2:
        return kPinPllHSDAC2Input;
    default:
        return 0;
    }
}

// The file stores values as text, so their type has to follow from the id: integer for filter and
// averaging, string for the unit, double for the remaining offset and scale. ReadParameter asks
// only for ids that have a channel map.
uint16_t ADCChannelValueTag(int32_t nID)
{
    switch (nID) {
    case KzoParams::ADC::kFilter:
    case KzoParams::ADC::kAveraging:
        return KYV_I4;
    case KzoParams::ADC::kChannelUnit:
        return KYV_BSTR;
    default:
        return KYV_R8;
    }
}

} // namespace

CADC::~CADC() = default;

// The constructor accepts any item id, so the type is tested at run time; for other kinds the
// overrides fall back to the base class or do nothing.
bool CADC::IsADCType() const
{
    const EKzoItemType eType = GetType();
    return eType == kItemADC1 || eType == kItemADC2;
}

CKzoPin* CADC::OwnInputPin() const
{
    // Null for any other item kind or when the lookup finds no pin, so callers test the pointer
    // and need no type check of their own.
    switch (GetType()) {
    case kItemADC1:
        return GetInputPinFromType(kPinADC1Input);
    case kItemADC2:
        return GetInputPinFromType(kPinADC2Input);
    default:
        return nullptr;
    }
}

CKzoPin* CADC::OwnOutputPin() const
{
    switch (GetType()) {
    case kItemADC1:
        return GetOutputPinFromType(kPinADC1Output);
    case kItemADC2:
        return GetOutputPinFromType(kPinADC2Output);
    default:
        return nullptr;
    }
}

std::map<int32_t, KYVVARIANT>* CADC::ChannelMap(int32_t nID)
{
    // Null means that the id is not kept per channel. OnSetProperty and ReadParameter rely on this
    // to pass over other ids, including the selector itself.
    switch (nID) {
    case KzoParams::ADC::kFilter:
        return &m_mapChannel101;
    case KzoParams::ADC::kAveraging:
        return &m_mapChannel102;
    case KzoParams::ADC::kOffset:
        return &m_mapChannel103;
    case KzoParams::ADC::kChannelUnit:
        return &m_mapChannel104;
    case KzoParams::ADC::kScale:
        return &m_mapChannel105;
    default:
        return nullptr;
    }
}

CKzoParamInfo* CADC::ChannelParamInfo(int32_t nID) const
{
    // Unlike ChannelMap this also knows the selector. The result is null before
    // InitializeProperties has run as well as for unknown ids.
    switch (nID) {
    case KzoParams::ADC::kChannel:
        return m_pInfo100;
    case KzoParams::ADC::kFilter:
        return m_pInfo101;
    case KzoParams::ADC::kAveraging:
        return m_pInfo102;
    case KzoParams::ADC::kOffset:
        return m_pInfo103;
    case KzoParams::ADC::kChannelUnit:
        return m_pInfo104;
    case KzoParams::ADC::kScale:
        return m_pInfo105;
    default:
        return nullptr;
    }
}

void CADC::InitializeProperties()
{
    // The base class goes first, since the loop below reads the parameter values back through
    // GetProperty.
    CHWPrimitive::InitializeProperties();
    if (!IsADCType() || GetItemInfo() == nullptr)
        return;
    m_pInfo100 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kChannel);
    m_pInfo101 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kFilter);
    m_pInfo102 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kAveraging);
    m_pInfo103 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kOffset);
    m_pInfo104 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kChannelUnit);
    m_pInfo105 = GetItemInfo()->GetParamInfo(KzoParams::ADC::kScale);
    // Channels are numbered from 0, one per option text of the selector. Without a descriptor the
    // count is 0, the maps stay empty and no channel is written to the file.
    m_nChannelCount = m_pInfo100 != nullptr ? static_cast<int32_t>(m_pInfo100->m_mapOptions.size()) : 0;
    for (int32_t nChannel = 0; nChannel < m_nChannelCount; ++nChannel) {
        // Every channel starts with the same current parameter values. The unit is left out here
        // because its default depends on the channel. These four ids all have a map, so only the
        // descriptor needs a test.
        for (int32_t nID : {AdcParams::kFilter, AdcParams::kAveraging, AdcParams::kOffset, AdcParams::kScale}) {
            CKzoParam param;
            if (ChannelParamInfo(nID) != nullptr && GetProperty(nID, param))
                (*ChannelMap(nID))[nChannel] = param.m_vtValue;
        }
        // Volt is the default unit. On the first ADC channel 1 starts in W and channel 2 in A; the
        // second ADC has V on all channels.
        const wchar_t* pszUnit = L"V";
        if (GetType() == kItemADC1 && nChannel == 1)
            pszUnit = L"W";
        else if (GetType() == kItemADC1 && nChannel == 2)
            pszUnit = L"A";
        m_mapChannel104[nChannel] = KYVVARIANT(pszUnit);
    }
    // The channel was selected before its names were known: label the output now.
    SetPinsLabel();
}

void CADC::InitializePinProperties()
{
    // The same 10.0 is restored by OnInputRemoval, so an input that was never wired and one that
    // was unwired have equal ranges.
    if (CKzoPin* pIn = OwnInputPin())
        pIn->SetRange(10.0);
    CHWPrimitive::InitializePinProperties();
}

bool CADC::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                         SSenderInfo* pSender)
{
    if (!IsADCType())
        return CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender);
    // The channel name is no stored parameter but the selector's option text, so it is handled
    // before the base class sees it, and the notification has to be sent here by hand. The new
    // name becomes the output's label at once.
    if (nID == KzoParams::ADC::kChannelName && nCompositeID == -1) {
        SetChannelName(param.m_vtValue.GetString());
        SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, nID, -1, pSender);
        SetPinsLabel();
        SetPinsUnit();
        return true;
    }
    if (!CHWPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // A value reported by the controller is accepted by the base class but changes neither the
    // selected channel nor the maps. The same holds for a composite part, as only the whole
    // parameter (-1) is kept per channel.
    if ((pSender != nullptr && pSender->nSender == KZO_SENDER_CONTROLLER) || nCompositeID != -1)
        return true;
    if (nID == KzoParams::ADC::kChannel) {
        // The channel must change before the dependent values are loaded:
        // UpdateDependantProperties and both pin setters look up m_nSelectedChannel and would
        // otherwise use the old channel.
        m_nSelectedChannel = param.m_vtValue.GetValue<int32_t>();
        UpdateDependantProperties(args.bMarkModified);
        SetPinsLabel();
        SetPinsUnit();
    } else if (auto* pMap = ChannelMap(nID)) {
        (*pMap)[m_nSelectedChannel] = param.m_vtValue;
        if (nID == KzoParams::ADC::kChannelUnit)
            SetPinsUnit();
    }
    return true;
}

void CADC::UpdateDependantProperties(bool bUpdateHW)
{
    if (!IsADCType())
        return;
    // Selecting channel 2, for example, copies entry 2 of each map into the matching parameter. A
    // parameter without a descriptor or without an entry for the channel keeps its present value.
    for (int32_t nID : kADCChannelParams) {
        CKzoParamInfo* pInfo = ChannelParamInfo(nID);
        auto* pMap = ChannelMap(nID);
        const auto it = pMap->find(m_nSelectedChannel);
        if (pInfo == nullptr || it == pMap->end())
            continue;
        // GetProperty fills in the remaining fields of the parameter, so that only name and value
        // have to be replaced.
        CKzoParam param;
        if (!GetProperty(nID, param))
            continue;
        param.m_strName = pInfo->m_strName;
        param.m_vtValue = it->second;
        // The sender is the block itself and not the controller, so OnSetProperty does not skip
        // such a change; it would store the value again under the channel it came from.
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        SetProperty(nID, param, &sender, bUpdateHW);
        if (bUpdateHW)
            UpdateHWProperty(nID);
    }
}

bool CADC::GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID)
{
    // Counterpart of the special case in OnSetProperty: the name is assembled on request. It fails
    // only without the selector's descriptor; with no matching option the call succeeds with an
    // empty string.
    if (nID == KzoParams::ADC::kChannelName && nCompositeID == -1 && IsADCType()) {
        if (m_pInfo100 == nullptr)
            return false;
        param.m_nID = KzoParams::ADC::kChannelName;
        param.m_strName = L"Dummy_ChannelName";
        param.m_vtValue = KYVVARIANT(GetChannelName());
        return true;
    }
    return CHWPrimitive::GetProperty(nID, param, nCompositeID);
}

std::wstring CADC::GetChannelName() const
{
    if (m_pInfo100 == nullptr)
        return {};
    // A selected channel of -1 or one without an option gives an empty string.
    const auto it = m_pInfo100->m_mapOptions.find(m_nSelectedChannel);
    return it != m_pInfo100->m_mapOptions.end() ? it->second : std::wstring();
}

void CADC::SetChannelName(const std::wstring& strName)
{
    if (m_pInfo100 == nullptr)
        return;
    // This writes into the descriptor, so other items that use the same descriptor see the new
    // name too. A missing option is not added, which keeps the number of options equal to
    // m_nChannelCount.
    const auto it = m_pInfo100->m_mapOptions.find(m_nSelectedChannel);
    if (it != m_pInfo100->m_mapOptions.end())
        it->second = strName;
}

std::wstring CADC::GetMuxSelString() const
{
    return m_nSelectedChannel == -1 ? std::wstring() : GetChannelName();
}

void CADC::SetPinsLabel()
{
    // With no channel selected the label becomes empty.
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetLabel(GetMuxSelString());
}

void CADC::SetPinsUnit()
{
    CKzoPin* pOut = OwnOutputPin();
    // The unit changes only when the selected channel has an entry that holds a string; otherwise
    // the pin keeps the unit it had.
    const auto it = m_mapChannel104.find(m_nSelectedChannel);
    if (pOut != nullptr && it != m_mapChannel104.end() && it->second.vt == KYV_BSTR)
        pOut->SetUnit(it->second.GetString());
}

bool CADC::HasSubParameters(const CKzoParam& param)
{
    // Has to agree with WriteSubParameters, which writes the channels under the selector only.
    if (param.m_nID == KzoParams::ADC::kChannel && IsADCType())
        return true;
    return CHWPrimitive::HasSubParameters(param);
}

int CADC::WriteSubParameters(CIHLFile& file, CKzoParam& param)
{
    if (!IsADCType() || param.m_nID != KzoParams::ADC::kChannel)
        return CHWPrimitive::WriteSubParameters(file, param);
    // The selector is no composite: its element holds only the channels.
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    // One IntemInfo element per channel with its number in Item, and in it one Property element
    // per value. ReadParameter looks for exactly these names.
    for (int32_t nChannel = 0; nChannel < m_nChannelCount; ++nChannel) {
        pWriter->StartTag(L"IntemInfo");
        pWriter->Attribute(L"Item", platform::Format(L"%d", nChannel).c_str());
        pWriter->CloseStartTag(0);
        for (int32_t nID : kADCWriteOrder) {
            CKzoParamInfo* pInfo = ChannelParamInfo(nID);
            if (pInfo == nullptr)
                continue;
            const auto& map = *ChannelMap(nID);
            const auto it = map.find(nChannel);
            // A channel without an entry still gets its Property element, with the text of a
            // default variant.
            const KYVVARIANT value = it != map.end() ? it->second : KYVVARIANT();
            pWriter->StartTag(L"Property");
            pWriter->AttributeUrlEncoded(L"Name", pInfo->m_strName.c_str());
            pWriter->AttributeUrlEncoded(L"Id", platform::Format(L"%d", nID).c_str());
            pWriter->AttributeUrlEncoded(L"Value", CVtUtil::ParseVariant(value, pInfo->m_nDecimalPoint).c_str());
            pWriter->CloseStartTag(1);
        }
        pWriter->EndTag();
    }
    return 1;
}

int CADC::ReadParameter(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return CHWPrimitive::ReadParameter(file);
    // The id is taken before the base class works on the same reader; afterwards it decides
    // whether channel elements are to be expected.
    const int32_t nID = pReader->GetINTAttribute(L"Id", 0);
    CHWPrimitive::ReadParameter(file);
    if (!IsADCType() || nID != KzoParams::ADC::kChannel || file.IsOldVersion())
        return 1;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != L"IntemInfo")
            return;
        // A missing Item attribute counts as channel 0. A later element for the same channel and
        // id replaces the earlier value.
        const int32_t nChannel = pReader->GetINTAttribute(L"Item", 0);
        VisitChildElements(*pReader, [&](const std::wstring& child) {
            if (child != L"Property")
                return;
            const int32_t nParam = pReader->GetINTAttribute(L"Id", 0);
            // Properties whose id has no channel map are skipped, so unknown ids in a file do no
            // more than get ignored.
            auto* pMap = ChannelMap(nParam);
            if (pMap == nullptr)
                return;
            std::wstring text;
            pReader->GetAttributeUrlDecoded(L"Value", text);
            (*pMap)[nChannel] = CVtUtil::ParseVariant(ADCChannelValueTag(nParam), text, 0.0f);
        });
    });
    return 1;
}

void CADC::SetOutputGain(float fGain)
{
    if (CKzoPin* pOut = OwnOutputPin())
        pOut->SetGain(fGain);
}

void CADC::SetPinGain(CKzoPin* pPin, double dGain)
{
    if (pPin == nullptr)
        return;
    // The gain is sent as a pin property under the id kAveraging, with the block itself as sender,
    // in addition to any direct SetGain by the caller.
    CKzoParam param;
    param.m_nID = KzoParams::ADC::kAveraging;
    param.m_vtValue = KYVVARIANT(dGain);
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    pPin->SetProperty(KzoParams::ADC::kAveraging, param, &sender, true);
}

void CADC::SetRangePinProperty(CKzoPin* pPin, double dRange)
{
    if (pPin == nullptr)
        return;
    // The pin may feed the X, Y and Z inputs of a scan-area window, so each type is looked up in
    // turn. The range is set before SetConversions is called with the same value.
    for (EKzoPinType eType : {kPinScanAreaWindowXPositionIn, kPinScanAreaWindowYPositionIn,
                              kPinScanAreaWindowZChannelIn}) {
        CKzoItem* pItem = nullptr;
        CKzoPin* pWindowPin = nullptr;
        if (!pPin->GetConnectedItem(kItemScanAreaWindow, eType, pItem, pWindowPin) || pWindowPin == nullptr)
            continue;
        pWindowPin->SetRange(dRange);
        if (pItem != nullptr)
            pItem->SetConversions(pWindowPin, dRange);
    }
}

void CADC::RuntimeInit()
{
    // The windows take the input's present range at the start, without waiting for a change of the
    // wiring.
    CHWPrimitive::RuntimeInit();
    CKzoPin* pIn = OwnInputPin();
    if (pIn != nullptr)
        SetRangePinProperty(OwnOutputPin(), pIn->GetRange());
}

std::wstring CADC::GetStatusText()
{
    if (!IsADCType())
        return CHWPrimitive::GetStatusText();
    const bool bFirst = GetType() == kItemADC1;
    std::wstring strText = platform::Format(L"%s  Out DAC : %s\r\n", bFirst ? L"ADC1" : L"ADC2",
                                            GetConnectedDAC(OwnOutputPin()).c_str());
    strText += platform::Format(L"%s label : %s\r\n", bFirst ? L"AD1" : L"AD2", GetMuxSelString().c_str());
    return strText;
}

void CADC::GetMonitorablePins(std::list<CKzoPin*>* pPins)
{
    if (pPins != nullptr && OwnOutputPin() != nullptr)
        pPins->push_back(OwnOutputPin());
}

void CADC::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CKzoPin* pReference = nullptr;
    if (pItem != nullptr) {
        const EKzoPinType eRefType = ADCReferencePinType(pItem->GetType());
        if (eRefType != 0)
            pReference = pItem->GetInputPinFromType(eRefType);
    }
    // Only a source with a reference pin passes on its presentation. Range is taken from that
    // reference pin, whereas unit, label and gain come from the connected pin pPin.
    if (IsADCType() && pOwnPin != nullptr && pReference != nullptr && pPin != nullptr &&
        (pOwnPin->GetType() == kPinADC1Input || pOwnPin->GetType() == kPinADC2Input)) {
        pOwnPin->SetRange(pReference->GetRange());
        CKzoPin* pOut = GetOutputPinFromType(pOwnPin->GetType() == kPinADC1Input ? kPinADC1Output : kPinADC2Output);
        if (pOut != nullptr) {
            pOut->SetUnit(pPin->GetUnit());
            pOut->SetLabel(pPin->GetLabel());
            pOut->SetGain(pPin->GetGain());
            SetPinGain(pOut, pPin->GetGain());
        }
    }
    CHWPrimitive::OnInputConect(pOwnPin, pItem, pPin);
}

void CADC::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    // Undoes the connection for the same sources that OnInputConect accepts: range 10.0 and gain
    // 1.0 return, and label and unit come from the selected channel again.
    if (IsADCType() && pOwnPin != nullptr && pItem != nullptr && ADCReferencePinType(pItem->GetType()) != 0) {
        pOwnPin->SetRange(10.0);
        if (CKzoPin* pOut = OwnOutputPin()) {
            SetRangePinProperty(pOut, 10.0);
            SetPinsLabel();
            SetPinsUnit();
            pOut->SetGain(1.0f);
            SetPinGain(pOut, 1.0);
        }
    }
    CHWPrimitive::OnInputRemoval(pOwnPin, pItem, pPin);
}

void CADC::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                               CKzoPin* pFromPin)
{
    // Of the two pins, the one this block owns is its input; the other one changed.
    CKzoPin* pOut = OwnOutputPin();
    // The callback may name the two pins in either order, so ownership decides. If pPin is null,
    // pChanged ends up null too and the call is dropped below.
    CKzoPin* pOwn = pPin != nullptr && pPin->GetOwner() == this ? pPin : pFromPin;
    CKzoPin* pChanged = pOwn == pPin ? pFromPin : pPin;
    if (pOut == nullptr || pChanged == nullptr || pOwn == nullptr || pOwn != OwnInputPin())
        return;
    pPin = pChanged;
    if (strName == L"Range")
        SetRangePinProperty(pOut, pPin->GetRange());
    else if (strName == L"Label")
        pOut->SetLabel(pPin->GetLabel());
    else if (strName == L"Unit")
        pOut->SetUnit(pPin->GetUnit());
    else if (strName == L"Gain")
        SetPinGain(pOut, pPin->GetGain());
    // The base class gets the pins in a fixed order, own pin first, whichever way they arrived.
    // Changes that do not concern the input pin have already returned and do not reach it.
    CHWPrimitive::OnPinPropertyChange(strName, value, pItem, pOwn, pChanged);
}
