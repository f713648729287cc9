/*
 * Picks the start item among the first-level items of the stored procedure and hands it to the
 * communication layer; without a layer, Compile answers kNoHWInterface and nothing is generated.
 */
#include "yod/KzoCompiler.h"

#include "hix/link/CommunicationLayer.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoUtility.h"
#include "yod/YodServices.h"

void CKzoCompiler::SetProcedure(const SProcedureInfo& procedure)
{
    m_procedure = procedure;
    m_lstItems = procedure.m_lstItems;
}

int CKzoCompiler::Compile()
{
    std::list<CKzoItem*> firstLevel;
    CKzoUtility::GetFirstLevelItems(m_lstItems, firstLevel);
    CKzoItem* pStart = CKzoUtility::GetActionStartItem(firstLevel);
    IHixInterface* pLayer = YodCommLayer().Hix();
    return pLayer != nullptr ? pLayer->CompileProcedure(pStart) : ICommunicationLayer::kNoHWInterface;
}
