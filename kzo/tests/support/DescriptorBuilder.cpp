/*
 * Fills an item descriptor step by step through chained calls that write straight into the object
 * held by m_pInfo. Param and Pin also remember the descriptor they added last in a raw pointer,
 * and the modifiers after them act through it, so the order of calls matters. Those pointers own
 * nothing: the descriptor's map and pin lists hold the references. Range, Options, Unit and the
 * other parameter modifiers need an earlier Param call, while SubParam and PinParam check their
 * precondition and throw std::logic_error.
 */
#include "kzo/tests/support/DescriptorBuilder.h"

#include <stdexcept>

#include "kzo/model/KzoPinValidationInfo.h"

DescriptorBuilder::DescriptorBuilder(EKzoItemType eType, std::wstring strName)
    : DescriptorBuilder(new CKzoItemInfo, eType, std::move(strName))
{
}

// Takes over pInfo, which must be a non-null object that nobody else deletes, and overwrites its
// type and both names.
DescriptorBuilder::DescriptorBuilder(CKzoItemInfo* pInfo, EKzoItemType eType, std::wstring strName) : m_pInfo(pInfo)
{
    m_pInfo->m_eItemType = eType;
    // Copied here because the next line moves the string away; swapping the two would leave the
    // name unspecified.
    m_pInfo->m_strName = strName;
    m_pInfo->m_strDisplayName = std::move(strName);
}

DescriptorBuilder& DescriptorBuilder::DisplayName(std::wstring strName)
{
    m_pInfo->m_strDisplayName = std::move(strName);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Description(std::wstring strText)
{
    m_pInfo->m_strDescription = std::move(strText);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Icon(std::wstring strName)
{
    m_pInfo->m_strIconName = std::move(strName);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Limit(int32_t nLimit)
{
    m_pInfo->m_nInstanceLimit = nLimit;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::GeneralProperties()
{
    m_pInfo->AddGeneralProperties();
    return *this;
}

// Fills the common fields of a descriptor made by the caller, so that item and pin parameters
// share this code. It returns the same raw pointer, and the caller must hand it to an owner. The
// default isn't checked against nDataType.
CKzoParamInfo* DescriptorBuilder::MakeParam(CKzoParamInfo* pInfo, int32_t nID, std::wstring strName, uint16_t nDataType,
                                            int32_t nParamType, KYVVARIANT vtDefault)
{
    pInfo->m_nID = nID;
    pInfo->m_strName = std::move(strName);
    pInfo->m_nDataType = nDataType;
    pInfo->m_nParameterType = nParamType;
    pInfo->m_vtDefaultValue = std::move(vtDefault);
    // Only composite parameters get a sub-parameter map, and SubParam uses its presence as the
    // test.
    if (nDataType == KYV_COMPOSITE)
        pInfo->m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    return pInfo;
}

DescriptorBuilder& DescriptorBuilder::Param(int32_t nID, std::wstring strName, uint16_t nDataType, int32_t nParamType,
                                            KYVVARIANT vtDefault)
{
    m_pLastParam = MakeParam(new CKzoItemParamInfo, nID, std::move(strName), nDataType, nParamType, std::move(vtDefault));
    // An ID used again replaces the earlier parameter, and the modifiers then act on the new one.
    m_pInfo->m_mapParamInfo[nID] = CClassRefPtr<CKzoParamInfo>(m_pLastParam);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Range(KYVVARIANT vtMin, KYVVARIANT vtMax, bool bModifiable)
{
    LastParam().m_vtMinValue = std::move(vtMin);
    LastParam().m_vtMaxValue = std::move(vtMax);
    LastParam().m_bRangeModifiable = bModifiable ? 1 : 0;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Options(std::initializer_list<std::wstring> options)
{
    // Options are numbered from 0, so {A, B} gives 0 for A and 1 for B. A second call starts at 0
    // again: {D} after {A, B, C} leaves D, B, C.
    int32_t index = 0;
    for (const std::wstring& option : options)
        LastParam().m_mapOptions[index++] = option;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Unit(std::wstring strUnit)
{
    LastParam().m_strUnit = std::move(strUnit);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Location(uint8_t nBits)
{
    LastParam().m_nDisplayLocation = nBits;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::ReadOnly(bool bReadOnly)
{
    LastParam().m_bReadOnly = bReadOnly ? 1 : 0;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Hidden()
{
    LastParam().m_bVisible = 0;
    LastParam().m_bActivate = 0;
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Referencing(bool bReferenceAble, bool bCanReference)
{
    LastParam().m_bReferenceAble = bReferenceAble ? 1 : 0;
    LastParam().m_bCanReference = bCanReference ? 1 : 0;
    return *this;
}

// The last parameter remains the composite one, so further calls add siblings, and Range or Unit
// after this still change the parent.
DescriptorBuilder& DescriptorBuilder::SubParam(int32_t nID, std::wstring strName, uint16_t nDataType,
                                               int32_t nParamType, KYVVARIANT vtDefault)
{
    if (!m_pLastParam || !m_pLastParam->m_pSubParamInfos)
        throw std::logic_error("SubParam needs a composite parameter");
    CKzoParamInfo* sub = MakeParam(new CKzoItemParamInfo, nID, std::move(strName), nDataType, nParamType, std::move(vtDefault));
    (*m_pLastParam->m_pSubParamInfos)[nID] = CClassRefPtr<CKzoParamInfo>(sub);
    return *this;
}

DescriptorBuilder& DescriptorBuilder::Pin(CKzoPinInfoList& list, EKzoPinType eType, std::wstring strName,
                                          CKzoPinInfo::E_PINTYPE eDir, EKzoPinDataType eDataType)
{
    // The description is derived from the name: "In" becomes "In pin". The validation info is
    // looked up by pin type alone.
    m_pLastPin = new CKzoPinInfo(eType, strName, strName + L" pin", eDir, eDataType,
                                 CKzoPinValidationInfoManager::Instance()->GetPinValidationInfo(eType));
    // Pins keep the order of the calls, and the same type may be added repeatedly.
    list.push_back(CClassRefPtr<CKzoPinInfo>(m_pLastPin));
    return *this;
}

DescriptorBuilder& DescriptorBuilder::InPin(EKzoPinType eType, std::wstring strName, EKzoPinDataType eDataType)
{
    return Pin(m_pInfo->m_lstInPinInfo, eType, std::move(strName), CKzoPinInfo::E_INPUT, eDataType);
}

DescriptorBuilder& DescriptorBuilder::OutPin(EKzoPinType eType, std::wstring strName, EKzoPinDataType eDataType)
{
    return Pin(m_pInfo->m_lstOutPinInfo, eType, std::move(strName), CKzoPinInfo::E_OUTPUT, eDataType);
}

DescriptorBuilder& DescriptorBuilder::PinParam(int32_t nID, std::wstring strName, uint16_t nDataType,
                                               int32_t nParamType, KYVVARIANT vtDefault)
{
    if (!m_pLastPin)
        throw std::logic_error("PinParam needs a pin");
    // m_pLastParam isn't touched, so parameter modifiers after PinParam still act on the last item
    // parameter, not on this one.
    m_pLastPin->SetParamInfo(nID, MakeParam(new CKzoPinParamInfo, nID, std::move(strName), nDataType, nParamType,
                                            std::move(vtDefault)));
    return *this;
}

CClassRefPtr<CKzoItemInfo> DescriptorBuilder::Build()
{
    // The builder keeps its own reference, so later calls on it change the descriptor already
    // handed out.
    return m_pInfo;
}
