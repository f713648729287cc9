#pragma once
// The base of procedure (action) items: the state or loop that holds the item and the notify id
// by which the controller's notifications name it.

#include <cstdint>

#include "kzo/model/KzoItem.h"

class CActionSubKzoItem;
class CStateItem;

class CActionPrimitive : public CKzoItem {
public:
    CActionPrimitive(int32_t nID, CKzoItemInfo* pInfo);
    ~CActionPrimitive() override;

    void SetActionContainer(CActionSubKzoItem* pContainer) override;
    CActionSubKzoItem* GetActionContainer() const { return m_pActionContainer; }

    // The first state up the chain of containers; null for an item outside every state.
    CStateItem* GetParentState() const;

    int32_t GetNotifyID() const { return m_nNotifyID; }
    void SetNotifyID(int32_t nID) { m_nNotifyID = nID; }

protected:
    CActionSubKzoItem* m_pActionContainer = nullptr;   // not owned
    int32_t m_nNotifyID = 0;
};
