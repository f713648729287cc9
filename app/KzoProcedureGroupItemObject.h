#pragma once
// The base of the items whose page groups procedures (the scan area, the alignment window): it
// keeps the page's groups and writes them with the item, only those that hold procedures, and
// reads them back into the groups of the same names.
//
// Threads: the user-interface thread.

#include <vector>

#include "app/KzoDisplayItemObject.h"
#include "app/KzoItemPageInterfaces.h"

namespace App {

class CKzoProcedureGroupItemObject : public CKzoDisplayItemObject {
public:
    CKzoProcedureGroupItemObject() = default;

    // "ProcedureGroups": one "Group" ("Name"; "X", "Y", "Width", "Height" when the group has a
    // window) per group with procedures, each holding "Procedure" elements ("guid").
    int WriteSubItems(CUIIHLFile& file) override;
    int ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent) override;
    int ReadSubItems(CUIIHLFile& file) override;

    // The page's groups, as the page made them.
    std::vector<SKzoProcedureGroup>& GetProcedureGroups() { return m_groups; }
    void SetProcedureGroups(std::vector<SKzoProcedureGroup> groups) { m_groups = std::move(groups); }

    ZAM_CLASS_TYPE(CKzoProcedureGroupItemObject);

protected:
    void WriteProcedureGroups(CUIIHLFile& file) const;
    // The reader stands on "ProcedureGroups".
    void ReadProcedureGroups(CUIIHLFile& file);

private:
    std::vector<SKzoProcedureGroup> m_groups;
};

}  // namespace App
