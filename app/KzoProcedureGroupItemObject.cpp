/*
 * Keeps the item's procedure groups in two forms: records of GUIDs, which go to and from the file,
 * and shared groups with resolved diagrams, which the pages edit. GetProcGroup builds a shared
 * group from its record on first request and hands out the same one afterwards. StoreProcGroups
 * carries the edits back into the records, and WriteSubItems runs it before writing. Replacing or
 * reading the records empties the shared map, so a group fetched earlier no longer reaches the
 * file and has to be fetched again.
 */
#include "app/KzoProcedureGroupItemObject.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app/KzoModelDiagram.h"
#include "app/UIIHLFile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace App {

const CTType CKzoProcedureGroupItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                        L"CKzoProcedureGroupItemObject",
                                                        &CKzoProcedureGroupItemObject::CreateObject);

// The shared groups have to go with the old records: left in place, they would overwrite the new
// ones at the next StoreProcGroups.
void CKzoProcedureGroupItemObject::SetProcedureGroups(std::vector<SKzoProcedureGroup> groups)
{
    m_groups = std::move(groups);
    m_procGroups.clear();
}

std::shared_ptr<SAWItemProcGroup> CKzoProcedureGroupItemObject::GetProcGroup(
    const std::wstring& strName, const std::vector<CKzoModelDiagram*>& spaces)
{
    // Compares GUIDs as text, so an entry resolves only when its sszGuid has exactly the form
    // GuidToString gives.
    const auto spaceOf = [&spaces](const std::wstring& strGuid) -> CKzoModelDiagram* {
        for (CKzoModelDiagram* pSpace : spaces) {
            if (pSpace != nullptr && platform::GuidToString(pSpace->GetGUID()) == strGuid)
                return pSpace;
        }
        return nullptr;
    };
    // The map entry exists, still null, before the group is made. If the allocation throws, the
    // null stays: the next call tries again and StoreProcGroups skips it.
    std::shared_ptr<SAWItemProcGroup>& pGroup = m_procGroups[strName];
    if (!pGroup) {
        pGroup = std::make_shared<SAWItemProcGroup>();
        const auto record = std::find_if(m_groups.begin(), m_groups.end(),
                                         [&](const SKzoProcedureGroup& g) { return g.strName == strName; });
        if (record != m_groups.end()) {
            for (const GUID& guid : record->procedures)
                pGroup->pmlistSAWItemProc->push_back(SAWItemProc{nullptr, platform::GuidToString(guid), {}});
            if (record->HasWindow())
                pGroup->pmWnd = SWnd{record->nX, record->nY, record->nWidth, record->nHeight};
        }
    }
    // The procedure spaces may have changed since: resolved again every time.
    std::vector<SAWItemProc>& procedures = *pGroup->pmlistSAWItemProc;
    for (SAWItemProc& procedure : procedures) {
        procedure.pModelDiagram = spaceOf(procedure.sszGuid);
        if (procedure.pModelDiagram != nullptr)
            procedure.sszName = procedure.pModelDiagram->GetSpaceName();
    }
    // An entry dropped here also leaves the record at the next StoreProcGroups, so the caller has
    // to pass the full set of spaces. With two stored procedures and only one of them in spaces,
    // one is left for pages and file alike.
    std::erase_if(procedures, [](const SAWItemProc& procedure) { return procedure.pModelDiagram == nullptr; });
    return pGroup;
}

void CKzoProcedureGroupItemObject::StoreProcGroups()
{
    for (const auto& [strName, pGroup] : m_procGroups) {
        if (!pGroup)
            continue;
        auto record = std::find_if(m_groups.begin(), m_groups.end(),
                                   [&](const SKzoProcedureGroup& g) { return g.strName == strName; });
        // Adding to the vector may move its storage, so the iterator is taken afresh afterwards.
        if (record == m_groups.end()) {
            m_groups.push_back(SKzoProcedureGroup{strName, -1, -1, -1, -1, {}});
            record = std::prev(m_groups.end());
        }
        // Rebuilt rather than merged, so that reordering and removals in the shared list carry
        // over. An entry without a diagram survives through its GUID text, unless that text does
        // not parse.
        record->procedures.clear();
        for (const SAWItemProc& procedure : *pGroup->pmlistSAWItemProc) {
            if (procedure.pModelDiagram != nullptr)
                record->procedures.push_back(procedure.pModelDiagram->GetGUID());
            else if (const std::optional<GUID> guid = platform::GuidFromString(procedure.sszGuid))
                record->procedures.push_back(*guid);
        }
        // Without a rectangle in the shared group the record keeps the one it had.
        if (pGroup->pmWnd) {
            record->nX = pGroup->pmWnd->x;
            record->nY = pGroup->pmWnd->y;
            record->nWidth = pGroup->pmWnd->width;
            record->nHeight = pGroup->pmWnd->height;
        }
    }
}

void CKzoProcedureGroupItemObject::AddPaletteGroups()
{
    const CKzoItem* pItem = GetItem();
    const auto* pInfo = pItem != nullptr ? dynamic_cast<const CKzoProcGroupItemInfo*>(pItem->GetItemInfo()) : nullptr;
    if (pInfo == nullptr)
        return;
    for (const auto& pGroup : pInfo->GetProcedureGroups()) {
        if (pGroup == nullptr)
            continue;
        // A record of the same name is left untouched, so the call can be repeated. Only the name
        // comes from the palette; the procedures start empty.
        if (std::none_of(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.strName == pGroup->strName; }))
            m_groups.push_back(SKzoProcedureGroup{pGroup->strName, -1, -1, -1, -1, {}});
    }
}

int CKzoProcedureGroupItemObject::WriteSubItems(CUIIHLFile& file)
{
    StoreProcGroups();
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
    // With nothing to list, the element is closed at once as an empty one and the return below
    // skips EndTag, which has no open element left to close.
    pWriter->CloseStartTag(bAny ? 0 : 1);
    if (!bAny)
        return;
    for (const SKzoProcedureGroup& group : m_groups) {
        // A group skipped here leaves its rectangle out of the file too, since that is stored as
        // attributes of its element.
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
    // Has to come first: a Group element is taken only when a record of its name exists, so with
    // no records the whole section would be passed over.
    AddPaletteGroups();
    m_procGroups.clear();
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name != L"Group")
            return;
        const std::wstring strName = AttributeOrEmpty(reader, L"Name");
        auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g.strName == strName; });
        if (it == m_groups.end())
            return;
        // Collected apart and moved in whole: the file's procedures replace the stored ones, and
        // of two elements with the same name the later wins. Nothing here adds to m_groups, so the
        // iterator holds through the nested visit.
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
        // A rectangle is kept whole or not at all.
        if (!read.HasWindow())
            read.nX = read.nY = read.nWidth = read.nHeight = -1;
        *it = std::move(read);
    });
}

}  // namespace App
