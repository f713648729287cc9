/*
 * Reads parameter descriptors from the profile's XML and writes them back. The base class handles
 * the attributes and children of one Parameter element and calls hooks for extra attributes and
 * composites; the item descriptor uses those hooks to walk nested parameters, which recurse
 * through the same Read and Write. A UseParameter element pulls in copies of a shared list held by
 * the file's current palette item, so that item and its lists must be in place before the element
 * is read. On writing, shared entries are left out and only the list names are stored.
 */
#include "kzo/model/KzoParamInfo.h"

#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/model/ReadNesting.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"

CKzoParamInfo::CKzoParamInfo(const CKzoParamInfo& other)
    : CKzoParamInfoBase(other),
      m_bReferenceAble(other.m_bReferenceAble),
      m_bCanReference(other.m_bCanReference),
      m_bFromSharedList(other.m_bFromSharedList),
      m_nDefParamID(other.m_nDefParamID),
      m_lstUsedParamLists(other.m_lstUsedParamLists)
{
    // A missing map stays missing in the copy, because ReadCompositeParameter takes a null map to
    // mean that nothing has been read yet.
    if (!other.m_pSubParamInfos)
        return;
    m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    // Each sub-descriptor is cloned, at every depth, so that a change in the copy does not reach
    // the original. A null entry keeps its id and stays null.
    for (const auto& [id, info] : *other.m_pSubParamInfos)
        m_pSubParamInfos->emplace(id, CClassRefPtr<CKzoParamInfo>(info ? info->Clone() : nullptr));
}

// Returns a new object that the caller must take over; the callers here put it into a CClassRefPtr
// at once.
CKzoItemParamInfo* CKzoItemParamInfo::Clone() const
{
    return new CKzoItemParamInfo(*this);
}

CKzoPinParamInfo* CKzoPinParamInfo::Clone() const
{
    return new CKzoPinParamInfo(*this);
}

namespace {

// Parameter types that carry a child element.
constexpr int32_t kParamOptions = 0;
constexpr int32_t kParamVariable = 1;
// The id of the sub-parameter that receives the range flags of its composite.
constexpr int32_t kLmqCtrlParamID = 200;

// Composites within composites; the sub-parameters of deeper ones are not read.
constexpr int kMaxCompositeDepth = 32;
// One count per thread, so that files read at the same time do not add to each other's depth.
thread_local SReadNesting t_compositeNesting;

// The first child element of the current element, or false; the cursor is left on the element.
bool FirstChildElementName(CTXmlReader& reader, std::wstring& name)
{
    bool found = false;
    VisitChildElements(reader, [&](const std::wstring& childName) {
        // The walk goes on over the remaining children, so the flag keeps a later name from
        // replacing the first.
        if (!found) {
            name = childName;
            found = true;
        }
    });
    return found;
}

bool IsGeneralPropertyName(const std::wstring& name)
{
    return name == L"Name" || name == L"Description" || name == L"Show in Dashboard";
}

}  // namespace

int CKzoParamInfoBase::Write(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    writer.StartTag(L"Parameter");
    writer.Attribute(L"Name", m_strName.c_str());
    writer.Attribute(L"DataType", CVtUtil::ParseVt(m_nDataType).c_str());
    writer.INTAttribute(L"ID", m_nID);
    writer.INTAttribute(L"DisplayLocation", m_nDisplayLocation);
    // Visible and ReadOnly are written only when they differ from what Read assumes for a missing
    // attribute, 1 and 0.
    if (m_bVisible == 0)
        writer.Attribute(L"Visible", L"0");
    if (m_bReadOnly == 1)
        writer.Attribute(L"ReadOnly", L"1");
    // Read takes Visible as the default of Activate. A hidden but active parameter therefore needs
    // both attributes, while a hidden and inactive one needs only Visible.
    if ((m_bActivate != 0) != (m_bVisible != 0))
        writer.INTAttribute(L"Activate", m_bActivate);

    if (m_nDataType == KYV_COMPOSITE) {
        writer.Attribute(L"ControlName", m_strControlName.c_str());
        // Extra attributes have to be written while the start tag is still open, and the
        // sub-parameters only after it is closed.
        WriteAttributes(file);
        writer.CloseStartTag(0);
        // The result is held back until the end tag is written, so the element is closed even when
        // there were no sub-parameters to write.
        const int result = WriteCompositeParameter(file);
        writer.EndTag();
        return result;
    }

    const std::wstring paramType = CVtUtil::ParseParamType(m_nParameterType);
    writer.Attribute(L"ParameterType", paramType.c_str());
    // A type without a text gets no default value.
    if (!paramType.empty())
        writer.Attribute(L"DefaultValue", CVtUtil::ParseVariant(m_vtDefaultValue, m_nDecimalPoint).c_str());
    if (!m_strUnit.empty())
        writer.Attribute(L"Unit", m_strUnit.c_str());
    writer.BOOLAttribute(L"UnitEditable", m_bUnitEditable);
    writer.BOOLAttribute(L"NoScientificUnit", m_bNoScientificUnit);
    WriteAttributes(file);
    writer.CloseStartTag(0);

    if (m_nParameterType == kParamVariable) {
        writer.StartTag(L"Variable");
        writer.Attribute(L"MinValue", CVtUtil::ParseVariant(m_vtMinValue, m_nDecimalPoint).c_str());
        writer.Attribute(L"MaxValue", CVtUtil::ParseVariant(m_vtMaxValue, m_nDecimalPoint).c_str());
        // Stated either way: a missing attribute reads as modifiable.
        writer.BOOLAttribute(L"RangeModifiable", m_bRangeModifiable);
        if (m_bResetToPrevValueOnValidation)
            writer.Attribute(L"ResetToPrevValueOnValidation", L"TRUE");
        // When the attribute is missing, Read leaves the decimal places at the value the
        // descriptor already has.
        if (m_nDecimalPoint != 3)
            writer.INTAttribute(L"DecimalPoint", m_nDecimalPoint);
        writer.CloseStartTag(1);
    } else if (m_nParameterType == kParamOptions && !m_mapOptions.empty()) {
        writer.Tag(L"Options");
        // Only the texts are written, in ascending order of their index. Read numbers them again
        // from 0, so the indexes must run from 0 without gaps to come back unchanged.
        for (const auto& [index, text] : m_mapOptions) {
            writer.Tag(L"Option");
            writer.Text(text.c_str());
            writer.EndTag();
        }
        writer.EndTag();
    }
    writer.EndTag();
    return 1;
}

int CKzoParamInfoBase::Read(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    m_strName = AttributeOrEmpty(reader, L"Name");
    m_nID = reader.GetINTAttribute(L"ID", m_nID);
    // The data type has to be known first: it selects the composite branch and the type in which
    // the default and the limits are parsed.
    m_nDataType = CVtUtil::ParseVt(AttributeOrEmpty(reader, L"DataType"));
    m_nDisplayLocation = static_cast<uint8_t>(reader.GetINTAttribute(L"DisplayLocation", 0));
    m_bVisible = reader.GetINTAttribute(L"Visible", 1);
    m_bActivate = reader.GetINTAttribute(L"Activate", m_bVisible);
    m_bReadOnly = reader.GetINTAttribute(L"ReadOnly", 0);

    if (m_nDataType == KYV_COMPOSITE) {
        m_strControlName = AttributeOrEmpty(reader, L"ControlName");
        // A composite carries no ParameterType attribute, so its type is set here, before the hook
        // reads the children.
        m_nParameterType = kParamVariable;
        return ReadCompositeParameter(file);
    }

    m_nParameterType = CVtUtil::ParseParamType(AttributeOrEmpty(reader, L"ParameterType"));
    m_vtDefaultValue = CVtUtil::ParseVariant(m_nDataType, AttributeOrEmpty(reader, L"DefaultValue"), 0.0f);
    m_strUnit = AttributeOrEmpty(reader, L"Unit");
    m_bUnitEditable = reader.GetBOOLAttribute(L"UnitEditable", 0);
    m_bNoScientificUnit = static_cast<uint8_t>(reader.GetBOOLAttribute(L"NoScientificUnit", 0));

    std::wstring firstChild;
    // An element without children is accepted; options and limits then stay as they were.
    if (!FirstChildElementName(reader, firstChild))
        return 1;
    if (m_nParameterType == kParamOptions) {
        // A child that does not fit the parameter type makes the read fail, with the attributes
        // above already taken over.
        if (firstChild != L"Options")
            return 0;
        // The nested walk moves the cursor. It is put back on the Parameter element afterwards,
        // because the item descriptor goes on to read attributes there.
        void* const element = reader.GetCurrentNode();
        bool done = false;
        VisitChildElements(reader, [&](const std::wstring&) {
            // Only the first child counts; further ones are passed over.
            if (done)
                return;
            done = true;
            int32_t index = 0;
            m_mapOptions.clear();
            VisitChildElements(reader, [&](const std::wstring& name) {
                std::wstring text;
                // Only an Option whose text can be read takes a number, so other elements leave no
                // gap in the indexes.
                if (name == L"Option" && reader.GetText(text))
                    m_mapOptions[index++] = text;
            });
        });
        reader.SetCurrentNode(element);
    } else if (m_nParameterType == kParamVariable) {
        if (firstChild != L"Variable")
            return 0;
        bool done = false;
        VisitChildElements(reader, [&](const std::wstring&) {
            if (done)
                return;
            done = true;
            m_vtMinValue = CVtUtil::ParseVariant(m_nDataType, AttributeOrEmpty(reader, L"MinValue"), 0.0f);
            m_vtMaxValue = CVtUtil::ParseVariant(m_nDataType, AttributeOrEmpty(reader, L"MaxValue"), 50.0f);
            // A missing attribute means modifiable, which is why Write states this one in both
            // cases.
            m_bRangeModifiable = static_cast<uint8_t>(reader.GetBOOLAttribute(L"RangeModifiable", 1));
            m_bResetToPrevValueOnValidation =
                static_cast<uint8_t>(reader.GetBOOLAttribute(L"ResetToPrevValueOnValidation", 0));
            m_nDecimalPoint = reader.GetINTAttribute(L"DecimalPoint", m_nDecimalPoint);
        });
    }
    return 1;
}

// Does nothing in the base, as do the two composite hooks below; item descriptors bring their own
// versions.
int CKzoParamInfoBase::WriteAttributes(CItemProfileFile&)
{
    return 1;
}

int CKzoParamInfoBase::ReadCompositeParameter(CItemProfileFile&)
{
    return 1;
}

int CKzoParamInfoBase::WriteCompositeParameter(CItemProfileFile&)
{
    return 1;
}

int CKzoItemParamInfo::Read(CItemProfileFile& file)
{
    // The base leaves the cursor on the Parameter element, so the two reference attributes can be
    // read from it afterwards.
    if (!CKzoParamInfoBase::Read(file))
        return 0;
    CTXmlReader& reader = *file.GetReader();
    m_bReferenceAble = reader.GetBOOLAttribute(L"ReferenceAble", 0);
    m_bCanReference = reader.GetBOOLAttribute(L"CanReference", 0);
    return 1;
}

int CKzoItemParamInfo::WriteAttributes(CItemProfileFile& file)
{
    // The general properties are written without reference attributes, even when their flags are
    // set.
    if (IsGeneralPropertyName(m_strName))
        return 1;
    CTXmlWriter& writer = *file.GetWriter();
    if (m_bReferenceAble)
        writer.Attribute(L"ReferenceAble", L"TRUE");
    if (m_bCanReference)
        writer.Attribute(L"CanReference", L"TRUE");
    return 1;
}

int CKzoItemParamInfo::ReadCompositeParameter(CItemProfileFile& file)
{
    // A second read is refused, since it would throw away the sub-parameters already held.
    if (m_nDataType != KYV_COMPOSITE || m_pSubParamInfos)
        return 0;
    CTXmlReader& reader = *file.GetReader();
    m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    m_bRangeModifiable = static_cast<uint8_t>(reader.GetBOOLAttribute(L"RangeModifiable", 1));
    m_bResetToPrevValueOnValidation = static_cast<uint8_t>(reader.GetBOOLAttribute(L"ResetToPrevValueOnValidation", 0));
    const CReadNestingLevel level(t_compositeNesting, kMaxCompositeDepth,
                                  L"Composite parameters nested too deeply were not read.");
    // Beyond 32 levels the composite keeps its flags and an empty map and counts as read, so the
    // surrounding file can still be loaded. Leaving the method ends the level.
    if (!level.Entered())
        return 1;
    // The descriptor passes itself as owner so that a shared list used inside can set its
    // m_nDefParamID.
    ReadParameters(file, *m_pSubParamInfos, m_lstUsedParamLists, this);
    // Has to follow the children, since it looks for one of them. A missing RangeModifiable reads
    // as 1, so the flags are handed down unless the composite switches both off.
    if (m_bRangeModifiable || m_bResetToPrevValueOnValidation)
        MarkParamPropertiesToLmqCtrlParams(*m_pSubParamInfos);
    return 1;
}

int CKzoItemParamInfo::WriteCompositeParameter(CItemProfileFile& file)
{
    if (m_nDataType != KYV_COMPOSITE || !m_pSubParamInfos)
        return 0;
    WriteParameters(file, *m_pSubParamInfos, m_lstUsedParamLists);
    return 1;
}

void CKzoItemParamInfo::MarkParamPropertiesToLmqCtrlParams(CKzoParamInfoMap& subParams) const
{
    const auto it = subParams.find(kLmqCtrlParamID);
    if (it == subParams.end() || !it->second)
        return;
    // Replaces what the sub-parameter stated itself. If it came from a shared list, only this
    // composite's copy changes.
    it->second->m_bRangeModifiable = m_bRangeModifiable;
    it->second->m_bResetToPrevValueOnValidation = m_bResetToPrevValueOnValidation;
}

int CKzoItemParamInfo::WriteParameters(CItemProfileFile& file, const CKzoParamInfoMap& params,
                                       const std::vector<std::wstring>& usedLists)
{
    for (const auto& [id, info] : params) {
        // Entries of a shared list come back through their UseParameter element; writing them here
        // too would store them twice.
        if (info && !info->m_bFromSharedList)
            info->Write(file);
    }
    CTXmlWriter& writer = *file.GetWriter();
    // The lists follow the parameters, and a later entry replaces an earlier one with the same id
    // on reading, so a list entry wins over an own parameter of that id.
    for (const std::wstring& name : usedLists) {
        writer.StartTag(L"UseParameter");
        writer.Attribute(L"Name", name.c_str());
        writer.CloseStartTag(1);
    }
    return 1;
}

int CKzoItemParamInfo::ReadParameters(CItemProfileFile& file, CKzoParamInfoMap& params,
                                      std::vector<std::wstring>& usedLists, CKzoParamInfo* pOwner)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"Parameter") {
            CClassRefPtr<CKzoParamInfo> info(new CKzoItemParamInfo);
            info->Read(file);
            params[info->m_nID] = info;
        } else if (name == L"UseParameter") {
            // With several lists in one composite the last one decides the id. CKzoParam reads it
            // to tell ramped and referable composites apart.
            if (pOwner && file.m_pCurPaletteItem)
                pOwner->m_nDefParamID = file.m_pCurPaletteItem->GetDefParameterID(AttributeOrEmpty(reader, L"Name"));
            ReadUseParameter(file, params, usedLists);
        }
    });
    return 1;
}

int CKzoItemParamInfo::ReadUseParameter(CItemProfileFile& file, CKzoParamInfoMap& params,
                                        std::vector<std::wstring>& usedLists)
{
    const std::wstring name = AttributeOrEmpty(*file.GetReader(), L"Name");
    // The name is kept even when there is no palette item or no such list, so that writing does
    // not lose the link.
    usedLists.push_back(name);
    if (!file.m_pCurPaletteItem)
        return 1;
    if (const auto* list = file.m_pCurPaletteItem->GetDefParameterList(name)) {
        for (const auto& shared : *list) {
            // Cloned because the range flags may be changed later, which must not show in the list
            // or in its other users.
            if (shared)
                params[shared->m_nID] = CClassRefPtr<CKzoParamInfo>(shared->Clone());
        }
    }
    return 1;
}

// Adds a shared list to this descriptor's own sub-parameters without touching its m_nDefParamID.
// Once the map exists, ReadCompositeParameter refuses to read.
int CKzoItemParamInfo::ReadUseParameter(CItemProfileFile& file)
{
    if (!m_pSubParamInfos)
        m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    return ReadUseParameter(file, *m_pSubParamInfos, m_lstUsedParamLists);
}
