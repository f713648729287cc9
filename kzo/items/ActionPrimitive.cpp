#include "kzo/items/ActionPrimitive.h"

#include "kzo/items/StateItem.h"

namespace {
constexpr EKzoItemType kActionStateItemType = 3583;
}

CActionPrimitive::CActionPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CKzoItem(nID, pInfo) {}

CActionPrimitive::~CActionPrimitive() = default;

void CActionPrimitive::SetActionContainer(CActionSubKzoItem* pContainer)
{
    m_pActionContainer = pContainer;
}

CStateItem* CActionPrimitive::GetParentState() const
{
    // A container is an action item too, so the chain continues through its own container.
    for (CActionSubKzoItem* pContainer = m_pActionContainer; pContainer;
         pContainer = pContainer->GetActionContainer()) {
        if (pContainer->GetType() == kActionStateItemType)
            return dynamic_cast<CStateItem*>(pContainer);
    }
    return nullptr;
}
