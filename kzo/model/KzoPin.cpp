/*
 * Implements a pin of an item: its scaling, label and unit, its properties by id, its current
 * signal and its "Pin" element in the file. A setter stores a changed value first, then optionally
 * tells the owning item for display and passes the change on through NotifyPinPropertyChange.
 * m_lock guards the signal and the property map, while the connections have a lock of their own.
 * InitializeProperties has to run before Read, because reading only fills properties that already
 * exist. The container pin adds a link to a pin of a child item, which can be followed down
 * through nested composites.
 */
#include "kzo/model/KzoPin.h"

#include <cmath>
#include <cwchar>

#include "kzo/model/Signal.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoNumber.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "platform/Format.h"

namespace {

// Ranges and gains are stored with the exact digits that parameter values are stored with.
std::wstring StoredDouble(double value)
{
    return CVtUtil::ParseVariant(KYVVARIANT(value));
}

}  // namespace

CKzoPin::CKzoPin() = default;

CKzoPin::CKzoPin(int32_t nID, CKzoPinInfo* pInfo)
{
    CreatePin(nID, pInfo);
}

// The copy shares the signal objects and the descriptor with the source and keeps the same owner,
// so its notifications go to that owner too.
CKzoPin::CKzoPin(const CKzoPin& other)
    : CKzoBase(other),
      m_pConnections(other.ConnectionSnapshot()),
      m_pPinInfo(other.m_pPinInfo),
      m_bSelected(other.m_bSelected),
      m_pOwner(other.m_pOwner),
      m_lstSignals(other.m_lstSignals),
      m_fGain(other.m_fGain),
      m_dRange(other.m_dRange),
      m_strUnit(other.m_strUnit),
      m_strLabel(other.m_strLabel),
      m_fSignalGain(other.m_fSignalGain.load()),
      m_fSamplingFrequency(other.m_fSamplingFrequency)
{
    // These two members are assigned in the body because the source's m_lock must be held while
    // they are read, which the initializer list cannot do.
    platform::CriticalSection::Lock lock(other.m_lock);
    m_pData = other.m_pData;
    m_mapProperties = other.m_mapProperties;
}

CKzoPin& CKzoPin::operator=(const CKzoPin& other)
{
    if (this == &other)
        return *this;
    CKzoBase::operator=(other);
    {
        // The snapshot is taken before this pin's connection lock, so the other pin is not
        // consulted while that lock is held.
        ConnectionsPtr pConnections = other.ConnectionSnapshot();
        std::lock_guard lock(m_connectionsLock);
        Publish(std::move(pConnections));
    }
    m_pPinInfo = other.m_pPinInfo;
    m_bSelected = other.m_bSelected;
    m_pOwner = other.m_pOwner;
    m_lstSignals = other.m_lstSignals;
    m_fGain = other.m_fGain;
    m_dRange = other.m_dRange;
    m_strUnit = other.m_strUnit;
    m_strLabel = other.m_strLabel;
    m_fSignalGain = other.m_fSignalGain.load();
    m_fSamplingFrequency = other.m_fSamplingFrequency;
    // The guarded members go through locals: they are copied out under the other pin's lock and
    // installed under this one's. Holding both locks at once could deadlock when two threads
    // assign a = b and b = a.
    std::shared_ptr<tagSSignal> pData;
    std::map<int32_t, CKzoParam> properties;
    {
        platform::CriticalSection::Lock lock(other.m_lock);
        pData = other.m_pData;
        properties = other.m_mapProperties;
    }
    platform::CriticalSection::Lock lock(m_lock);
    m_pData = std::move(pData);
    m_mapProperties = std::move(properties);
    return *this;
}

CKzoPin::~CKzoPin() = default;

// Sets the starting values directly, so nothing is notified. Without a descriptor m_bSelected
// keeps its value. Properties are not created here; InitializeProperties does that.
void CKzoPin::CreatePin(int32_t nID, CKzoPinInfo* pInfo)
{
    m_fGain = 1.0f;
    m_dRange = 10.0;
    m_nID = nID;
    m_pPinInfo.reset(pInfo);
    if (pInfo != nullptr)
        m_bSelected = pInfo->m_bSelected;
    m_fSignalGain = 1.0f;
}

// Replaces the descriptor alone: selection, label and the properties built from the former
// descriptor stay until they are set again.
void CKzoPin::SetPinInfo(CKzoPinInfo* pInfo) { m_pPinInfo.reset(pInfo); }

// Detaches the pin from its neighbours and signals but keeps properties, label, scaling and owner.
// The two locks are taken one after the other, not nested.
void CKzoPin::DropConnectionsAndData()
{
    {
        std::lock_guard lock(m_connectionsLock);
        Publish(EmptyConnections());
    }
    m_lstSignals.clear();
    platform::CriticalSection::Lock lock(m_lock);
    m_pData.reset();
}

// --- Virtual base behaviour ---

int CKzoPin::ValidateItem(CKzoItem*, CKzoPin*)
{
    return 0;
}

int CKzoPin::IsContainerPin()
{
    return 0;
}

// --- What the pin is ---

EKzoPinType CKzoPin::GetType() const
{
    // A pin without a descriptor has type 0, and the input/output decision below is then made on
    // that 0.
    return m_pPinInfo ? m_pPinInfo->m_ePinType : 0;
}

CKzoPinValidationInfo* CKzoPin::GetPinValidationInfo() const
{
    return m_pPinInfo ? m_pPinInfo->m_pValidationInfo : nullptr;
}

int32_t CKzoPin::GetLinkedParamID() const
{
    return m_pPinInfo ? m_pPinInfo->GetLinkedParamID() : 0;
}

bool CKzoPin::IsInputPin() const
{
    return IsInputPinType(GetType());
}

bool CKzoPin::IsOutputPin() const
{
    return !IsInputPin();
}

// The one number that scales the pin: the range for an input, the gain for an output. With
// m_dRange 10 and m_fGain 2.5, an input gives 10 and an output gives 2.5.
double CKzoPin::GetGain2() const
{
    return IsInputPin() ? m_dRange : static_cast<double>(m_fGain);
}

// Decides whether SetRange may pass a new range on: inputs can always do so, outputs only with one
// of the listed types.
bool CKzoPin::IsRangeModifiable() const
{
    if (IsInputPin())
        return true;
    switch (GetType()) {
    case 22: case 38: case 40: case 42: case 44: case 48: case 50: case 52: case 54:
    case 122: case 124: case 126: case 128: case 132: case 134: case 158:
    case 172: case 174: case 176: case 178:
        return true;
    default:
        return false;
    }
}

// --- Presentation and scaling ---

void CKzoPin::SendPinNotify(int nWhat, SSenderInfo* pSender)
{
    // Without an owner the change is still stored by the caller; only the display notification is
    // dropped.
    if (m_pOwner != nullptr)
        m_pOwner->SendDisplayNotify(KZO_NOTIFY_PIN_PROPERTY, nWhat, this, pSender);
}

void CKzoPin::SetLabel(const std::wstring& strLabel, bool bDisplay, bool bPropagate, SSenderInfo* pSender)
{
    if (m_strLabel == strLabel)
        return;
    // Stored before anyone is told, so that a notification coming back to this pin with the same
    // label ends at the comparison above. The other setters rely on the same order.
    m_strLabel = strLabel;
    if (bDisplay)
        SendPinNotify(KZO_PIN_CHANGED_LABEL, pSender);
    if (bPropagate)
        NotifyPinPropertyChange(L"Label", KYVVARIANT(strLabel));
}

void CKzoPin::SetUnit(const std::wstring& strUnit, bool bDisplay, bool bPropagate, SSenderInfo* pSender)
{
    if (m_strUnit == strUnit)
        return;
    m_strUnit = strUnit;
    if (bDisplay)
        SendPinNotify(KZO_PIN_CHANGED_UNIT, pSender);
    if (bPropagate)
        NotifyPinPropertyChange(L"Unit", KYVVARIANT(strUnit));
}

void CKzoPin::SetGain(float fGain, bool bDisplay, bool bPropagate, SSenderInfo* pSender)
{
    // Callers should pass a finite number: a NaN equals nothing, itself included, so this
    // comparison would not stop a repeated one.
    if (m_fGain == fGain)
        return;
    m_fGain = fGain;
    if (bDisplay)
        SendPinNotify(KZO_PIN_CHANGED_GAIN, pSender);
    if (bPropagate)
        NotifyPinPropertyChange(L"Gain", KYVVARIANT(fGain));
}

void CKzoPin::SetRange(double dRange, bool bDisplay, bool bPropagate, SSenderInfo* pSender)
{
    if (m_dRange == dRange)
        return;
    m_dRange = dRange;
    if (bDisplay)
        SendPinNotify(KZO_PIN_CHANGED_RANGE, pSender);
    // A range that may not be modified is still stored and displayed here; it just does not travel
    // to other pins.
    if (bPropagate && IsRangeModifiable())
        NotifyPinPropertyChange(L"Range", KYVVARIANT(dRange));
}

// Selection concerns this pin alone, so there is no propagation argument.
void CKzoPin::SetSelect(int32_t bSelected, bool bDisplay, SSenderInfo* pSender)
{
    if (m_bSelected == bSelected)
        return;
    m_bSelected = bSelected;
    if (bDisplay)
        SendPinNotify(KZO_PIN_CHANGED_SELECT, pSender);
}

void CKzoPin::SetLabel(const std::wstring& strLabel)
{
    // The short forms for label and unit propagate without a display notification, whereas those
    // for gain and range do both.
    SetLabel(strLabel, false, true, nullptr);
}

void CKzoPin::SetUnit(const std::wstring& strUnit)
{
    SetUnit(strUnit, false, true, nullptr);
}

void CKzoPin::SetGain(float fGain)
{
    SetGain(fGain, true, true, nullptr);
}

void CKzoPin::SetRange(double dRange)
{
    SetRange(dRange, true, true, nullptr);
}

// Counterpart of GetGain2. An output narrows the value to float, so 0.1 reads back as about
// 0.1000000015, while an input keeps the full double.
void CKzoPin::SetGain2(double dValue, bool bDisplay, bool bPropagate, SSenderInfo* pSender)
{
    if (IsOutputPin())
        SetGain(static_cast<float>(dValue), bDisplay, bPropagate, pSender);
    else
        SetRange(dValue, bDisplay, bPropagate, pSender);
}

void CKzoPin::SetGain2(double dValue)
{
    SetGain2(dValue, true, true, nullptr);
}

// Neither displayed nor propagated, unlike the gain set by SetGain.
void CKzoPin::SetSignalGain(float fGain)
{
    if (m_fSignalGain.load() != fGain)
        m_fSignalGain = fGain;
}

void CKzoPin::SetCustomProperty(SPinCustomProperty& property)
{
    KYVVARIANT value;
    value.vt = KYV_PINCUSTOM;
    // The variant carries only the address of the caller's object, so that object must live for as
    // long as a receiver uses it. The pin itself stores nothing.
    value.byref = &property;
    NotifyPinPropertyChange(L"Custom", value);
}

// --- Pin properties ---

void CKzoPin::InitializeProperties()
{
    if (!m_pPinInfo)
        return;
    // Creates the entries that ReadProperty later looks up. A null descriptor, or one from which
    // no parameter can be built, leaves no entry, and a stored value for that id is then ignored.
    for (const auto& [nID, pInfo] : m_pPinInfo->m_mapParamInfo) {
        CKzoParam property;
        if (pInfo && CKzoItem::BuildParamFromInfo(*pInfo, property))
            SetProperty(nID, property, nullptr, false);
    }
    // Comes after the loop because setting property 1 also writes the label; this way the
    // descriptor's name has the last word.
    SetLabel(m_pPinInfo->m_strName);
}

bool CKzoPin::HasProperty() const
{
    platform::CriticalSection::Lock lock(m_lock);
    return !m_mapProperties.empty();
}

// Hands out a copy made under the lock. When the id is unknown, param is left untouched.
bool CKzoPin::GetProperty(int32_t nID, CKzoParam& param) const
{
    platform::CriticalSection::Lock lock(m_lock);
    const auto it = m_mapProperties.find(nID);
    if (it == m_mapProperties.end())
        return false;
    param = it->second;
    return true;
}

// Takes no lock itself: the caller must hold m_lock for as long as it uses the pointer, which dies
// when the map is replaced by an assignment.
CKzoParam* CKzoPin::GetPropertyReference(int32_t nID)
{
    const auto it = m_mapProperties.find(nID);
    return it == m_mapProperties.end() ? nullptr : &it->second;
}

// An equal parameter counts as success but is neither marked modified nor sent to the hardware. An
// unknown id gets a new entry.
bool CKzoPin::SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo*, bool bUpdateHardware)
{
    {
        platform::CriticalSection::Lock lock(m_lock);
        const auto it = m_mapProperties.find(nID);
        if (it != m_mapProperties.end() && it->second.Equal(param))
            return true;
        CKzoParam& stored = m_mapProperties[nID];
        stored = param;
        // With bUpdateHardware false the flag is whatever the passed parameter carried.
        if (bUpdateHardware)
            stored.m_bModified = 1;
        // Properties 1 and 2 mirror the label and the unit. The fields are written directly, so no
        // display notification or propagation follows from here.
        if (nID == 1)
            m_strLabel = param.m_vtValue.GetString();
        else if (nID == 2)
            m_strUnit = param.m_vtValue.GetString();
    }
    // Called after the lock is released, so the owner's handler does not run while other threads
    // wait for m_lock.
    if (bUpdateHardware)
        UpdateHWProperty(nID);
    return true;
}

void CKzoPin::UpdateHWProperty(int32_t nID)
{
    if (m_pOwner != nullptr)
        m_pOwner->OnPinHWPropertyChange(this, nID);
}

void CKzoPin::SetModified(int32_t bModified)
{
    platform::CriticalSection::Lock lock(m_lock);
    for (auto& entry : m_mapProperties)
        entry.second.SetModified(bModified);
}

void CKzoPin::UpdatePinMinMax(int nCode, int32_t nID, float fValue, const CKzoParam&, SSenderInfo* pSender)
{
    // The sign is dropped to make the limits symmetric: a value of -5 gives a maximum of 5 and a
    // minimum of -5.
    const double dLimit = std::fabs(static_cast<double>(fValue));
    {
        platform::CriticalSection::Lock lock(m_lock);
        CKzoParam* pProperty = GetPropertyReference(nID);
        if (pProperty == nullptr)
            return;
        // Each limit keeps its tag, so the number is written in the limit's own type.
        KzoStoreNumberInOwnType(pProperty->m_vtMax, dLimit);
        KzoStoreNumberInOwnType(pProperty->m_vtMin, -dLimit);
    }
    // The pointer argument carries the property id as an integer, not an address; a receiver has
    // to cast it back and must not dereference it. An unknown id has already returned without a
    // notification.
    if (m_pOwner != nullptr)
        m_pOwner->SendDisplayNotify(KZO_NOTIFY_PIN_MINMAX, nCode, reinterpret_cast<void*>(static_cast<intptr_t>(nID)),
                                    pSender);
}

// True means the flag really changed: switching an off range on gives true, repeating the call
// gives false, and so does an unknown id. Nothing is notified or marked modified here.
bool CKzoPin::SetIncludeRange(int32_t nID, bool bOn, SSenderInfo*, int, bool, bool)
{
    platform::CriticalSection::Lock lock(m_lock);
    CKzoParam* pProperty = GetPropertyReference(nID);
    return pProperty != nullptr && std::exchange(pProperty->m_bIncludeRange, bOn) != bOn;
}

bool CKzoPin::SetExcludeRange(int32_t nID, bool bOn, SSenderInfo*, int, bool, bool)
{
    platform::CriticalSection::Lock lock(m_lock);
    CKzoParam* pProperty = GetPropertyReference(nID);
    return pProperty != nullptr && std::exchange(pProperty->m_bExcludeRange, bOn) != bOn;
}

// An unknown id gives false; otherwise the parameter's own SetIncludeLimits decides the result.
bool CKzoPin::SetIncludeLimits(int32_t nID, double dLower, double dUpper, SSenderInfo*, int, bool, bool)
{
    platform::CriticalSection::Lock lock(m_lock);
    CKzoParam* pProperty = GetPropertyReference(nID);
    return pProperty != nullptr && pProperty->SetIncludeLimits(dLower, dUpper);
}

bool CKzoPin::SetExcludeLimits(int32_t nID, double dLower, double dUpper, SSenderInfo*, int, bool, bool)
{
    platform::CriticalSection::Lock lock(m_lock);
    CKzoParam* pProperty = GetPropertyReference(nID);
    return pProperty != nullptr && pProperty->SetExcludeLimits(dLower, dUpper);
}

// --- Data path ---

void CKzoPin::SetData(std::shared_ptr<tagSSignal> pSignal)
{
    // Only the pointer is swapped, the samples are not copied. A reader that fetched the former
    // signal holds its own reference, so that signal outlives the swap.
    platform::CriticalSection::Lock lock(m_lock);
    m_pData = std::move(pSignal);
}

void CKzoPin::GetData(std::shared_ptr<tagSSignal>& pSignal) const
{
    platform::CriticalSection::Lock lock(m_lock);
    pSignal = m_pData;
}

std::shared_ptr<tagSSignal> CKzoPin::GetData() const
{
    platform::CriticalSection::Lock lock(m_lock);
    return m_pData;
}

// Clears the current signal so that GetData does not return one left from before; the list filled
// by AddSignal is kept.
void CKzoPin::RuntimeInit()
{
    SetData(nullptr);
}

void CKzoPin::AddSignal(std::shared_ptr<tagSSignal> pSignal)
{
    m_lstSignals.push_back(std::move(pSignal));
}

// --- The "Pin" element ---

int CKzoPin::Write(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->StartTag(L"Pin");
    WritePinObjectAttributes(file);
    // The 0 leaves the element open for the "Properties" child, so EndTag must follow.
    // WriteParameters passes 1 and writes no end tag.
    pWriter->CloseStartTag(0);
    WriteAttributes(file);
    pWriter->EndTag();
    return 1;
}

int CKzoPin::WritePinObjectAttributes(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Attribute(L"Name", m_strLabel.c_str());
    pWriter->Attribute(L"TypeID", platform::Format(L"%d", GetType()).c_str());
    pWriter->Attribute(L"Range", StoredDouble(m_dRange).c_str());
    // For an input this repeats the range, since GetGain2 returns m_dRange: a range of 10 is
    // written as both "Range" and "Gain".
    pWriter->Attribute(L"Gain", StoredDouble(GetGain2()).c_str());
    pWriter->Attribute(L"Unit", m_strUnit.c_str());
    pWriter->BoolAttribute(L"ShowInHWSpace", m_bSelected != 0);
    return 1;
}

int CKzoPin::WriteAttributes(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Tag(L"Properties");
    WriteParameters(file);
    pWriter->EndTag();
    return 1;
}

int CKzoPin::WriteParameters(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    // Writes from a copy, so that file output does not hold m_lock and block threads that exchange
    // signals.
    std::map<int32_t, CKzoParam> properties;
    {
        platform::CriticalSection::Lock lock(m_lock);
        properties = m_mapProperties;
    }
    for (const auto& [nID, property] : properties) {
        pWriter->StartTag(L"Property");
        pWriter->AttributeUrlEncoded(L"Name", property.m_strName.c_str());
        pWriter->AttributeUrlEncoded(L"Id", platform::Format(L"%d", nID).c_str());
        pWriter->AttributeUrlEncoded(L"Value", CVtUtil::ParseVariant(property.m_vtValue).c_str());
        // Only parameters of control kind 1 (Variable) store limits, and the include and exclude
        // limits appear only while their range is on. ReadProperty follows the same conditions.
        if (property.m_pParamInfo != nullptr && property.m_pParamInfo->m_nParameterType == 1) {
            pWriter->AttributeUrlEncoded(L"MinValue", CVtUtil::ParseVariant(property.m_vtMin).c_str());
            pWriter->AttributeUrlEncoded(L"MaxValue", CVtUtil::ParseVariant(property.m_vtMax).c_str());
            pWriter->BoolAttribute(L"IncludeRange", property.m_bIncludeRange);
            if (property.m_bIncludeRange) {
                pWriter->AttributeUrlEncoded(L"IncludeLimit1", CVtUtil::ParseVariant(property.m_vtIncludeLimit1).c_str());
                pWriter->AttributeUrlEncoded(L"IncludeLimit2", CVtUtil::ParseVariant(property.m_vtIncludeLimit2).c_str());
            }
            pWriter->BoolAttribute(L"ExcludeRange", property.m_bExcludeRange);
            if (property.m_bExcludeRange) {
                pWriter->AttributeUrlEncoded(L"ExcludeLimit1", CVtUtil::ParseVariant(property.m_vtExcludeLimit1).c_str());
                pWriter->AttributeUrlEncoded(L"ExcludeLimit2", CVtUtil::ParseVariant(property.m_vtExcludeLimit2).c_str());
            }
        }
        pWriter->CloseStartTag(1);
    }
    return 1;
}

int CKzoPin::Read(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    // A range or gain that is no finite number would spread along the connections: the pin
    // keeps its own.
    const std::wstring strRange = AttributeOrEmpty(*pReader, L"Range");
    // The text is tested for being empty as well, because wcstod turns an empty string into 0,
    // which would pass as a finite range. A text such as 1e999 becomes infinite and is rejected.
    const double dRange = std::wcstod(strRange.c_str(), nullptr);
    if (!strRange.empty() && std::isfinite(dRange))
        SetRange(dRange);
    const std::wstring strGain = AttributeOrEmpty(*pReader, L"Gain");
    const double dGain = std::wcstod(strGain.c_str(), nullptr);
    // An output's gain must also fit a float: 1e39 is finite as a double but exceeds the float
    // maximum of about 3.4e38. An input skips that test because its value goes into the double
    // range.
    if (!strGain.empty() && std::isfinite(dGain) && (IsInputPin() || std::isfinite(static_cast<float>(dGain))))
        SetGain2(dGain);
    // Assigned directly, so unlike range and gain a unit read from the file is not propagated. An
    // empty one keeps the present unit.
    const std::wstring strUnit = AttributeOrEmpty(*pReader, L"Unit");
    if (!strUnit.empty())
        m_strUnit = strUnit;
    m_bSelected = pReader->GetBoolAttribute(L"ShowInHWSpace", m_bSelected != 0) ? 1 : 0;
    // The pin's own attributes are read before this, since visiting the children moves the same
    // reader on to them.
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"Properties")
            ReadAttributes(file);
    });
    return 1;
}

int CKzoPin::ReadAttributes(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"Property")
            ReadProperty(file);
    });
    return 1;
}

// A limit attribute, when present and not empty, parsed with the limit's own tag.
static void KzoPinReadLimit(CTXmlReader& reader, const wchar_t* pszName, KYVVARIANT& limit)
{
    std::wstring strText;
    reader.GetAttributeUrlDecoded(pszName, strText);
    if (!strText.empty())
        limit = CVtUtil::ParseVariant(limit.vt, strText, 0.0f);
}

int CKzoPin::ReadProperty(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    int32_t nID = 0;
    std::wstring strID;
    pReader->GetAttributeUrlDecoded(L"Id", strID);
    if (strID.empty())
        strID = AttributeOrEmpty(*pReader, L"Id");
    if (platform::Scan(strID.c_str(), L"%d", &nID) != 1)
        return 0;
    // Works on a copy of the existing property, which supplies the descriptor and the value tags.
    // An id the pin does not have is skipped, so a file cannot add properties.
    CKzoParam property;
    if (!GetProperty(nID, property))
        return 0;
    std::wstring strValue;
    pReader->GetAttributeUrlDecoded(L"Value", strValue);
    // The text is parsed with the tag the property already has. Unlike the limits, an empty value
    // is not skipped.
    property.m_vtValue = CVtUtil::ParseVariant(property.m_vtValue.vt, strValue, 0.0f);
    if (property.m_pParamInfo != nullptr && property.m_pParamInfo->m_nParameterType == 1) {
        KzoPinReadLimit(*pReader, L"MinValue", property.m_vtMin);
        KzoPinReadLimit(*pReader, L"MaxValue", property.m_vtMax);
        // A missing flag switches the range off instead of keeping the current setting; the limits
        // then stay as they were.
        property.m_bIncludeRange = pReader->GetBoolAttribute(L"IncludeRange", false);
        if (property.m_bIncludeRange) {
            KzoPinReadLimit(*pReader, L"IncludeLimit1", property.m_vtIncludeLimit1);
            KzoPinReadLimit(*pReader, L"IncludeLimit2", property.m_vtIncludeLimit2);
        }
        property.m_bExcludeRange = pReader->GetBoolAttribute(L"ExcludeRange", false);
        if (property.m_bExcludeRange) {
            KzoPinReadLimit(*pReader, L"ExcludeLimit1", property.m_vtExcludeLimit1);
            KzoPinReadLimit(*pReader, L"ExcludeLimit2", property.m_vtExcludeLimit2);
        }
    }
    // Loading neither sets the modified flag nor calls the hardware update. A changed property 2
    // overrides the unit taken from the "Unit" attribute, which was read earlier.
    return SetProperty(nID, property, nullptr, false) ? 1 : 0;
}

// --- Container pin ---

CKzoContPin::CKzoContPin(int32_t nID, CKzoPinInfo* pInfo) : CKzoPin(nID, pInfo) {}

CKzoContPin::~CKzoContPin() = default;

// A nonzero result promises that the object is a CKzoContPin: the child lookups below cast on the
// strength of it.
int CKzoContPin::IsContainerPin()
{
    return 1;
}

// Adds the id and leaves out range, unit and selection. For an input the range still survives,
// because "Gain" holds it and Read hands it to SetGain2.
int CKzoContPin::WritePinObjectAttributes(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Attribute(L"Name", m_strLabel.c_str());
    pWriter->Attribute(L"TypeID", platform::Format(L"%d", GetType()).c_str());
    pWriter->Attribute(L"ID", platform::Format(L"%d", m_nID).c_str());
    pWriter->Attribute(L"Gain", StoredDouble(GetGain2()).c_str());
    return 1;
}

// Goes one level down only, so the result may itself be a composite's container pin, or null when
// nothing is linked.
void CKzoContPin::GetFirstChildConnection(CKzoItem*& pItem, CKzoPin*& pPin) const
{
    pItem = m_pChildItem;
    pPin = m_pChildPin;
}

// Follows the links to the innermost pin. If this pin leads to a container pin of composite B, and
// that one to pin p of plain item C, the result is C and p. A missing link gives null, and after
// 64 steps the pair reached so far is returned.
void CKzoContPin::GetChildConnection(CKzoItem*& pItem, CKzoPin*& pPin) const
{
    pItem = m_pChildItem;
    pPin = m_pChildPin;
    // Bounded: a malformed composite must not loop forever.
    for (int nDepth = 0; nDepth < 64 && pItem != nullptr && pPin != nullptr && pItem->IsCompositeItem() &&
                         pPin->IsContainerPin();
         ++nDepth) {
        const auto* pContainer = static_cast<const CKzoContPin*>(pPin);
        pItem = pContainer->m_pChildItem;
        pPin = pContainer->m_pChildPin;
    }
}

// Appends the id of each item on the way down, composites included: composite 7 leading to plain
// item 12 adds 7, then 12. The list is not cleared first, and at most 64 ids are added.
void CKzoContPin::GetChildConnectionItemIDs(std::list<int>& ids) const
{
    const CKzoItem* pItem = m_pChildItem;
    const CKzoPin* pPin = m_pChildPin;
    for (int nDepth = 0; nDepth < 64 && pItem != nullptr; ++nDepth) {
        ids.push_back(pItem->GetId());
        // Tested after the id is stored, so the last item is listed even when its pin is null. The
        // casts are there because these queries are not const.
        if (!const_cast<CKzoItem*>(pItem)->IsCompositeItem() || pPin == nullptr ||
            !const_cast<CKzoPin*>(pPin)->IsContainerPin())
            break;
        const auto* pContainer = static_cast<const CKzoContPin*>(pPin);
        pItem = pContainer->m_pChildItem;
        pPin = pContainer->m_pChildPin;
    }
}
