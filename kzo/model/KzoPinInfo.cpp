/*
 * Moves pin descriptors to and from XML in two forms: the profile form, which nests the pin's
 * parameter descriptors, and the IHL form, which has attributes only. Both write through
 * WritePinAttributes and read through ReadPinLayoutAttributes, so an attribute added to one helper
 * needs its counterpart in the other. Name and description are written in both forms but read back
 * only from a profile. Parameter descriptors live in m_mapParamInfo by id, which the read, write,
 * lookup and default-property methods share.
 */
#include "kzo/model/KzoPinInfo.h"

#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/XmlChildren.h"

namespace {

// Pin types whose pins the operator never selects in a layout.
bool IsNeverSelectedPinType(EKzoPinType type)
{
    return type == kPinZPIControllerFeedbackIn || type == kPinFastDAC1SumInput713 || type == kPinFastDAC2SumInput727;
}

void WritePinAttributes(CTXmlWriter& writer, const CKzoPinInfo& pin)
{
    writer.Attribute(L"Name", pin.m_strName.c_str());
    writer.INTAttribute(L"ID", pin.m_ePinType);
    writer.Attribute(L"Description", pin.m_strDescription.c_str());
    writer.INTAttribute(L"PinType", pin.m_eDataType);
    writer.INTAttribute(L"TypeID", pin.m_eDirection);
    writer.INTAttribute(L"X", pin.m_nX);
    writer.INTAttribute(L"Y", pin.m_nY);
    if (!pin.m_bSelected)
        writer.Attribute(L"Selected", L"false");
    // Zero stands for no link and is left out; on reading, a missing attribute keeps the value the
    // descriptor already has.
    if (pin.m_nLinkParamID != 0)
        writer.INTAttribute(L"LinkParamID", pin.m_nLinkParamID);
}

void ReadPinLayoutAttributes(CTXmlReader& reader, CKzoPinInfo& pin)
{
    pin.m_ePinType = reader.GetINTAttribute(L"ID", pin.m_ePinType);
    pin.m_eDirection = static_cast<CKzoPinInfo::E_PINTYPE>(reader.GetINTAttribute(L"TypeID", pin.m_eDirection));
    pin.m_nX = reader.GetINTAttribute(L"X", pin.m_nX);
    pin.m_nY = reader.GetINTAttribute(L"Y", pin.m_nY);
    // Anything but the exact text "false", a missing attribute included, reads as selected; this
    // matches the writer, which emits Selected only for an unselected pin.
    pin.m_bSelected = AttributeOrEmpty(reader, L"Selected") == L"false" ? 0 : 1;
    // The fallback is a fixed 1, not the current value, so an element without PinType resets the
    // data type, unlike its neighbours.
    pin.m_eDataType = reader.GetINTAttribute(L"PinType", 1);
    pin.m_nLinkParamID = reader.GetINTAttribute(L"LinkParamID", pin.m_nLinkParamID);
}

}  // namespace

CKzoPinInfo::CKzoPinInfo(EKzoPinType ePinType, const std::wstring& strName, const std::wstring& strDescription,
                         E_PINTYPE eDirection, EKzoPinDataType eDataType, CKzoPinValidationInfo* pValidationInfo)
    : m_ePinType(ePinType),
      m_strName(strName),
      m_strDescription(strDescription),
      m_eDirection(eDirection),
      m_eDataType(eDataType),
      m_pValidationInfo(pValidationInfo)
{
}

CKzoPinInfo::CKzoPinInfo(const CKzoPinInfo& other)
    : CClassRef(other),
      m_ePinType(other.m_ePinType),
      m_strName(other.m_strName),
      m_strDescription(other.m_strDescription),
      m_bSelected(other.m_bSelected),
      m_eDirection(other.m_eDirection),
      m_eDataType(other.m_eDataType),
      m_pValidationInfo(other.m_pValidationInfo)
{
}

CKzoPinInfo* CKzoPinInfo::Clone() const
{
    auto* clone = new CKzoPinInfo(*this);
    // The copy constructor leaves the place at -1, so it is set here; the clone's link stays 0 and
    // its parameter map empty.
    clone->m_nX = m_nX;
    clone->m_nY = m_nY;
    return clone;
}

int CKzoPinInfo::Write(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(L"Pin");
    WritePinAttributes(writer, *this);
    // With 0 the element stays open so that the parameters nest inside it, and EndTag closes it;
    // WriteItemPinToIhdl passes 1 and needs no EndTag.
    writer.CloseStartTag(0);
    WriteParameters(file);
    writer.EndTag();
    return 1;
}

int CKzoPinInfo::Read(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    m_strName = AttributeOrEmpty(reader, L"Name");
    m_strDescription = AttributeOrEmpty(reader, L"Description");
    ReadPinLayoutAttributes(reader, *this);
    ReadParameters(file);
    return 1;
}

int CKzoPinInfo::WriteParameters(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.Tag(L"Parameters");
    for (const auto& [id, info] : m_mapParamInfo) {
        if (info)
            info->Write(file);
    }
    writer.EndTag();
    return 1;
}

int CKzoPinInfo::ReadParameters(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name != L"Parameters")
            return;
        VisitChildElements(reader, [&](const std::wstring& child) {
            if (child != L"Parameter")
                return;
            CClassRefPtr<CKzoParamInfo> info(new CKzoPinParamInfo);
            info->Read(file);
            m_mapParamInfo.emplace(info->m_nID, info);   // the first of an id stays
        });
    });
    return 1;
}

int CKzoPinInfo::WriteItemPinToIhdl(CIHLFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(L"Pin");
    WritePinAttributes(writer, *this);
    writer.CloseStartTag(1);
    return 1;
}

int CKzoPinInfo::ReadItemPinFromIhdl(CIHLFile& file)
{
    ReadPinLayoutAttributes(*file.GetReader(), *this);
    // Must follow the attribute read, which sets m_bSelected to 1 when the file has no Selected;
    // for these types the file's value is overridden.
    if (IsNeverSelectedPinType(m_ePinType))
        m_bSelected = 0;
    return 1;
}

CKzoParamInfo* CKzoPinInfo::GetParamInfo(int32_t nID) const
{
    const auto it = m_mapParamInfo.find(nID);
    // The map keeps its reference, so the caller gets a borrowed pointer.
    return it == m_mapParamInfo.end() ? nullptr : it->second.get();
}

void CKzoPinInfo::SetParamInfo(int32_t nID, CKzoParamInfo* pInfo)
{
    // Replaces an entry with the same id, whereas ReadParameters keeps the first. A null pInfo is
    // stored as an empty entry, which WriteParameters skips.
    m_mapParamInfo[nID] = CClassRefPtr<CKzoParamInfo>(pInfo);
}

void CKzoPinInfo::AddGeneralProperties()
{
    // A parameter 1 already read or set is kept. Call this once m_strName is set, because the
    // default value is built from it here.
    if (m_mapParamInfo.count(1))
        return;
    auto* name = new CKzoPinParamInfo;
    name->m_nID = 1;
    name->m_strName = L"Name";
    name->m_nDataType = KYV_BSTR;
    name->m_nParameterType = 4;
    name->m_nDisplayLocation = 4;
    name->m_vtDefaultValue = KYVVARIANT(m_strName);
    SetParamInfo(KzoParams::Common::kName, name);
}
