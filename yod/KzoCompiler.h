#pragma once
// The procedure compiler: keeps the procedure compiled last and asks the communication layer to
// generate and load it from its start item. The numbering of the action items is the execution
// manager's (CompileProcedure).
//
// Threads: the application's compile thread, while no procedure runs; no lock.

#include <list>

#include "kzo/model/ModelRecords.h"

class CKzoItem;

class CKzoCompiler {
public:
    CKzoCompiler() = default;
    virtual ~CKzoCompiler() = default;

    // Copies of the procedure and its item list (the items are not owned).
    void SetProcedure(const SProcedureInfo& procedure);
    // The communication layer's result for the start item of the first level (null passed on).
    int Compile();

    const std::list<CKzoItem*>& GetItems() const { return m_lstItems; }
    const SProcedureInfo& GetProcedure() const { return m_procedure; }

private:
    std::list<CKzoItem*> m_lstItems;
    SProcedureInfo m_procedure;
};
