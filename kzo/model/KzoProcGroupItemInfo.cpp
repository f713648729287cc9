/*
 * Reads and writes the three-level tree of procedure groups, type groups and procedure type names.
 * Both descriptor classes pass their own group list to the same two helpers, so their XML is
 * identical. Reading then continues with the base class, while WriteSubItems emits only the
 * groups.
 */
#include "kzo/model/KzoProcGroupItemInfo.h"

#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/XmlChildren.h"

namespace {

using SProcGroup = CKzoProcGroupItemInfo::SProcGroup;
using ProcGroupList = std::vector<std::unique_ptr<SProcGroup>>;

void ReadProcGroups(CTXmlReader& reader, ProcGroupList& groups)
{
    // All nested callbacks share one reader, so each attribute call applies to the element being
    // visited at that moment. Elements with other names are passed over at each level. Groups are
    // appended, so those already in the list stay.
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name != L"ProcGroups")
            return;
        VisitChildElements(reader, [&](const std::wstring& groupName) {
            if (groupName != L"ProcGroup")
                return;
            auto group = std::make_unique<SProcGroup>();
            group->strName = AttributeOrEmpty(reader, L"Name");
            const int type = reader.GetINTAttribute(L"Type", 0);
            // Only 1 is kept; 2, -1 or a missing attribute all become 0, so a group read here has
            // one of two types.
            group->nType = type == 1 ? 1 : 0;
            VisitChildElements(reader, [&](const std::wstring& typeGroups) {
                if (typeGroups != L"ProcTypeGroups")
                    return;
                VisitChildElements(reader, [&](const std::wstring& typeGroupName) {
                    if (typeGroupName != L"ProcTypeGroup")
                        return;
                    CKzoProcGroupItemInfo::SProcTypeGroup typeGroup;
                    typeGroup.strName = AttributeOrEmpty(reader, L"Name");
                    VisitChildElements(reader, [&](const std::wstring& procType) {
                        if (procType == L"ProcType")
                            typeGroup.lstProcTypes.push_back(AttributeOrEmpty(reader, L"Name"));
                    });
                    group->lstProcTypeGroups.push_back(std::move(typeGroup));
                });
            });
            groups.push_back(std::move(group));
        });
    });
}

void WriteProcGroups(CTXmlWriter& writer, const ProcGroupList& groups)
{
    // Without groups no ProcGroups element is written; the reader then finds none and adds
    // nothing.
    if (groups.empty())
        return;
    writer.Tag(L"ProcGroups");
    for (const auto& group : groups) {
        writer.StartTag(L"ProcGroup");
        writer.Attribute(L"Name", group->strName.c_str());
        writer.INTAttribute(L"Type", group->nType);
        writer.CloseStartTag(0);
        writer.Tag(L"ProcTypeGroups");
        for (const auto& typeGroup : group->lstProcTypeGroups) {
            writer.StartTag(L"ProcTypeGroup");
            writer.Attribute(L"Name", typeGroup.strName.c_str());
            writer.CloseStartTag(0);
            for (const std::wstring& procType : typeGroup.lstProcTypes) {
                writer.StartTag(L"ProcType");
                writer.Attribute(L"Name", procType.c_str());
                writer.CloseStartTag(1);
            }
            writer.EndTag();
        }
        // The first EndTag closes ProcTypeGroups, the second ProcGroup; the one after the loop
        // closes ProcGroups.
        writer.EndTag();
        writer.EndTag();
    }
    writer.EndTag();
}

}  // namespace

int CKzoProcGroupItemInfo::Read(CItemProfileFile& file)
{
    ReadProcGroups(*file.GetReader(), m_lstProcGroups);
    return CKzoItemInfo::Read(file);
}

int CKzoProcGroupItemInfo::WriteSubItems(CItemProfileFile& file)
{
    WriteProcGroups(*file.GetWriter(), m_lstProcGroups);
    return 1;
}

int CKzoProcedureItemInfo::Read(CItemProfileFile& file)
{
    // This class derives from CKzoItemInfo directly, so it repeats the calls on its own list; a
    // change to the reading order in one class belongs in the other too.
    ReadProcGroups(*file.GetReader(), m_lstProcGroups);
    return CKzoItemInfo::Read(file);
}

int CKzoProcedureItemInfo::WriteSubItems(CItemProfileFile& file)
{
    WriteProcGroups(*file.GetWriter(), m_lstProcGroups);
    return 1;
}
