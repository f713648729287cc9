#pragma once
// The base of the items whose page groups procedures (the scan area, the alignment window): it
// keeps the groups (the palette's, and those the page made) and writes them with the item, only
// those that hold procedures, and reads them back into the groups of the same names. The pages
// and their group forms share one list of procedures per group, resolved from the stored GUIDs.
//
// Threads: the user-interface thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/KzoDisplayItemObject.h"
#include "app/KzoItemPageInterfaces.h"
#include "app/SAWItemProcGroupRecords.h"

namespace App {

class CKzoModelDiagram;

class CKzoProcedureGroupItemObject : public CKzoDisplayItemObject {
public:
    CKzoProcedureGroupItemObject() = default;

    // "ProcedureGroups": one "Group" ("Name"; "X", "Y", "Width", "Height" when the group has a
    // window) per group with procedures, each holding "Procedure" elements ("guid").
    int WriteSubItems(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;

    // The groups as stored: GUID records.
    std::vector<SKzoProcedureGroup>& GetProcedureGroups() { return m_groups; }
    // Replaces the records; the shared groups are made from them anew.
    void SetProcedureGroups(std::vector<SKzoProcedureGroup> groups);

    // The group of that name as every page and form of the item shares it, made on first use
    // from its record: each procedure resolved by its GUID among the procedure spaces (the name
    // following the diagram), the unresolved ones dropped.
    std::shared_ptr<SAWItemProcGroup> GetProcGroup(const std::wstring& strName,
                                                   const std::vector<CKzoModelDiagram*>& spaces);
    // The records again from the shared groups (their procedures in order and the forms'
    // rectangles); writing does it first.
    void StoreProcGroups();

    ZAM_CLASS_TYPE(CKzoProcedureGroupItemObject);

protected:
    void WriteProcedureGroups(CUIIHLFile& file) const;
    // The reader stands on "ProcedureGroups".
    void ReadProcedureGroups(CUIIHLFile& file);

private:
    // A record for each of the palette's groups of the item's kind that has none, so that a file
    // read before any page was made finds its groups.
    void AddPaletteGroups();

    std::vector<SKzoProcedureGroup> m_groups;
    std::map<std::wstring, std::shared_ptr<SAWItemProcGroup>> m_procGroups;   // by name
};

}  // namespace App
