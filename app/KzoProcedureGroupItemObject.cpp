#include "app/KzoProcedureGroupItemObject.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/UIIHLFile.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace App {

const CTType CKzoProcedureGroupItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                        L"CKzoProcedureGroupItemObject",
                                                        &CKzoProcedureGroupItemObject::CreateObject);

int CKzoProcedureGroupItemObject::WriteSubItems(CUIIHLFile& file)
{
    WriteProcedureGroups(file);
    return 1;
}

int CKzoProcedureGroupItemObject::ReadSubItems(CUIIHLFile& file, CKzoItemObject*)
{
    return ReadSubItems(file);
}

int CKzoProcedureGroupItemObject::ReadSubItems(CUIIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 1;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"ProcedureGroups")
            ReadProcedureGroups(file);
    });
    return 1;
}

void CKzoProcedureGroupItemObject::WriteProcedureGroups(CUIIHLFile& file) const
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return;
    const bool bAny = std::any_of(m_groups.begin(), m_groups.end(), [](const auto& g) { return !g.procedures.empty(); });
    pWriter->StartTag(L"ProcedureGroups");
    pWriter->CloseStartTag(bAny ? 0 : 1);
    if (!bAny)
        return;
    for (const SKzoProcedureGroup& group : m_groups) {
        if (group.procedures.empty())
            continue;
        pWriter->StartTag(L"Group");
        pWriter->Attribute(L"Name", group.strName.c_str());
        if (group.HasWindow()) {
            pWriter->INTAttribute(L"X", group.nX);
            pWriter->INTAttribute(L"Y", group.nY);
            pWriter->INTAttribute(L"Width", group.nWidth);
            pWriter->INTAttribute(L"Height", group.nHeight);
        }
        pWriter->CloseStartTag(0);
        for (const GUID& guid : group.procedures) {
            pWriter->StartTag(L"Procedure");
            pWriter->Attribute(L"guid", platform::GuidToString(guid).c_str());
            pWriter->CloseStartTag(1);
        }
        pWriter->EndTag();
    }
    pWriter->EndTag();
}

void CKzoProcedureGroupItemObject::ReadProcedureGroups(CUIIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name != L"Group")
            return;
        const std::wstring strName = AttributeOrEmpty(reader, L"Name");
        auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.strName == strName; });
        if (it == m_groups.end())
            return;
        SKzoProcedureGroup read;
        read.strName = strName;
        read.nX = reader.GetINTAttribute(L"X", -1);
        read.nY = reader.GetINTAttribute(L"Y", -1);
        read.nWidth = reader.GetINTAttribute(L"Width", -1);
        read.nHeight = reader.GetINTAttribute(L"Height", -1);
        VisitChildElements(reader, [&](const std::wstring& child) {
            if (child != L"Procedure")
                return;
            if (const std::optional<GUID> guid = platform::GuidFromString(AttributeOrEmpty(reader, L"guid")))
                read.procedures.push_back(*guid);
        });
        if (!read.HasWindow())
            read.nX = read.nY = read.nWidth = read.nHeight = -1;
        *it = std::move(read);
    });
}

}  // namespace App
