#pragma once
// The base of items that hold a sub-model: a list of child items, not owned (the document owns
// every item; the composite forgets a child that is deleted and unlinks its children when it goes
// itself). The procedure hooks run over the children in list order.

#include <list>

#include "kzo/model/KzoItem.h"

class CSubKzoItem : public CKzoItem {
public:
    CSubKzoItem();
    CSubKzoItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CSubKzoItem() override;

    bool HaveParallelOutputSequence() override;
    // Own hook first, then the children's.
    void RuntimeInit() override;
    void OnProcedureStart() override;
    // The children's first, then the own hook.
    void RuntimeFinalize() override;
    void OnProcedureStop() override;
    void OnProcedurePause() override;
    void SetModified(int32_t bModified) override;
    bool ScriptGeneratable() override;

    std::list<CKzoItem*>& GetSubKzoItemList() { return m_lstChildItems; }

protected:
    std::list<CKzoItem*> m_lstChildItems;   // the sub-model in list order, not owned
};
