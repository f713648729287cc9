/*
 * Passes each procedure hook on to the child items, so that a composite and its sub-model go
 * through a run together. On the way up the composite's own hook runs before the children's, and
 * on stop, pause and finalize it runs after them, so children work while their parent is set up.
 */
#include "kzo/model/SubKzoItem.h"

#include <algorithm>

#include "kzo/model/KzoUtility.h"

CSubKzoItem::CSubKzoItem() = default;

CSubKzoItem::CSubKzoItem(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}

CSubKzoItem::~CSubKzoItem() = default;

bool CSubKzoItem::HaveParallelOutputSequence()
{
    return CKzoUtility::ContainsParallelSequence(m_lstChildItems);
}

void CSubKzoItem::RuntimeInit()
{
    CKzoItem::RuntimeInit();
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->RuntimeInit();
}

void CSubKzoItem::OnProcedureStart()
{
    CKzoItem::OnProcedureStart();
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->OnProcedureStart();
}

void CSubKzoItem::RuntimeFinalize()
{
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->RuntimeFinalize();
    CKzoItem::RuntimeFinalize();
}

void CSubKzoItem::OnProcedureStop()
{
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->OnProcedureStop();
    CKzoItem::OnProcedureStop();
}

void CSubKzoItem::OnProcedurePause()
{
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->OnProcedurePause();
    CKzoItem::OnProcedurePause();
}

void CSubKzoItem::SetModified(int32_t bModified)
{
    // Goes to the children alone; the composite's own base version is not called here.
    for (CKzoItem* pChild : m_lstChildItems)
        pChild->SetModified(bModified);
}

bool CSubKzoItem::ScriptGeneratable()
{
    // An empty sub-model counts as generatable, and the first child that refuses ends the search.
    return std::all_of(m_lstChildItems.begin(), m_lstChildItems.end(),
                       [](CKzoItem* pChild) { return pChild->ScriptGeneratable(); });
}
