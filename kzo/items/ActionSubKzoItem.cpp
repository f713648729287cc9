/*
 * Runs a group of child items as one step of the enclosing procedure. AddChildItem and
 * RemoveChildItem keep the child list, the deletion callback and the child's pointer to its
 * container in step; the children are not owned. RuntimeInit has to come before Execute, since it
 * fills the first-level list from which the pending paths are counted. Execute activates the
 * container as a whole or starts its first-level children. In the second case each child path that
 * ends reports to OnChildItemComplete, and the last one completes the container.
 */
#include "kzo/items/ActionSubKzoItem.h"

#include <algorithm>
#include <utility>

#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/YodInterface.h"

namespace {
constexpr int kContainerCurrentFileVersion = 2012;
constexpr int kContainerWiredOutputsVersion = 2006;

bool ContainerIsStateOrLoop(const CKzoItem* pItem)
{
    const EKzoItemType eType = pItem->GetType();
    return eType == kItemState || eType == kItemLoop;
}

// The container an item says holds it; only action items and action composites keep one.
CActionSubKzoItem* ContainerOfItem(CKzoItem* pItem)
{
    if (auto* pAction = dynamic_cast<CActionPrimitive*>(pItem))
        return pAction->GetActionContainer();
    if (auto* pComposite = dynamic_cast<CCompositeItem*>(pItem))
        return pComposite->GetActionContainer();
    return nullptr;
}
} // namespace

CActionSubKzoItem::CActionSubKzoItem(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

// The copy lists the same child items, not copies of them, and does not become their container:
// their pointers stay as they were. The pending count is read under the other container's lock,
// while this object gets a lock of its own.
CActionSubKzoItem::CActionSubKzoItem(const CActionSubKzoItem& other)
    : CActionPrimitive(other), m_lstChildItems(other.m_lstChildItems),
      m_lstFirstLevelItems(other.m_lstFirstLevelItems), m_nPendingPaths(other.GetPendingPaths())
{
    // Callbacks are registered per container, so the copy needs its own to learn that a shared
    // child was deleted.
    for (CKzoItem* pChild : m_lstChildItems)
        WatchChild(pChild);
}

CActionSubKzoItem::~CActionSubKzoItem()
{
    // The member list is emptied before any child is touched, so a call back into this container
    // finds nothing left to work on.
    const std::list<CKzoItem*> children = std::exchange(m_lstChildItems, {});
    m_lstFirstLevelItems.clear();
    for (CKzoItem* pChild : children) {
        if (pChild == nullptr)
            continue;
        // A callback left behind would later be called with a pointer to a destroyed container.
        pChild->RemoveNotifyCallBack(&CActionSubKzoItem::OnChildNotify, this);
        // A child may be listed here and yet belong to another container, as after a copy;
        // destroying the copy must not detach it from its real one.
        if (ContainerOfItem(pChild) == this)
            pChild->SetActionContainer(nullptr);
    }
}

void CActionSubKzoItem::WatchChild(CKzoItem* pChild)
{
    if (pChild != nullptr)
        pChild->AddNotifyCallBack(&CActionSubKzoItem::OnChildNotify, this);
}

void CActionSubKzoItem::UnwatchChild(CKzoItem* pChild)
{
    // Callers erase the child from the list first. A child that is still listed keeps its
    // callback, because its deletion must still reach ForgetChild.
    if (pChild != nullptr && std::find(m_lstChildItems.begin(), m_lstChildItems.end(), pChild) == m_lstChildItems.end())
        pChild->RemoveNotifyCallBack(&CActionSubKzoItem::OnChildNotify, this);
}

int CActionSubKzoItem::OnChildNotify(void* pContext, int nCode, int /*nValue*/, void* pData, SSenderInfo* /*pSender*/)
{
    // The context is the container that WatchChild registered, and the data is the item being
    // deleted.
    if (nCode == KZO_NOTIFY_ITEM_DELETED && pContext != nullptr && pData != nullptr)
        static_cast<CActionSubKzoItem*>(pContext)->ForgetChild(static_cast<CKzoItem*>(pData));
    return 0;
}

void CActionSubKzoItem::ForgetChild(CKzoItem* pChild)
{
    // Only pointer values are compared. The item is being deleted, so it is not dereferenced, nor
    // told that it has lost its container.
    std::erase(m_lstChildItems, pChild);
    std::erase(m_lstFirstLevelItems, pChild);
}

void CActionSubKzoItem::OnChildItemComplete()
{
    int32_t nLeft = 0;
    {
        platform::CriticalSection::Lock lock(m_lockPending);
        // The new value is kept in a local, so when two paths end together only the one that
        // brings the count to zero completes the container.
        nLeft = --m_nPendingPaths;
    }
    // Outside the lock: the completion passes control on and may reach other containers.
    if (nLeft == 0)
        OnExecutionComplete(0);
}

void CActionSubKzoItem::OnNewChildItemPath(int nCount)
{
    platform::CriticalSection::Lock lock(m_lockPending);
    // The count covers extra paths only: a child that continues on three connections adds 2, its
    // own path being counted already.
    m_nPendingPaths += nCount;
}

void CActionSubKzoItem::GetSweepContextlist(std::list<CKzoItem*>& out)
{
    CKzoUtility::GetSweepContextlist(m_lstChildItems, out);
}

CKzoItem* CActionSubKzoItem::GetFirstSubState()
{
    return CKzoUtility::GetFirstSubState(m_lstChildItems);
}

void CActionSubKzoItem::GetActivateItemList(std::list<CKzoItem*>& out)
{
    CKzoUtility::GetActivateItemList(m_lstChildItems, out);
}

bool CActionSubKzoItem::IsItemInsideThisContainer(CKzoItem* pItem)
{
    for (CKzoItem* pChild : m_lstChildItems) {
        if (pChild == nullptr)
            continue;
        // A nested state or loop is searched for the item rather than compared with it; other
        // children are compared directly.
        if (ContainerIsStateOrLoop(pChild)) {
            auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pChild);
            if (pContainer != nullptr && pContainer->IsItemInsideThisContainer(pItem))
                return true;
        } else if (pChild == pItem) {
            return true;
        }
    }
    return false;
}

bool CActionSubKzoItem::IsItemHolder()
{
    return true;
}

bool CActionSubKzoItem::HaveParallelOutputSequence()
{
    return CActionPrimitive::HaveParallelOutputSequence() || CKzoUtility::ContainsParallelSequence(m_lstChildItems);
}

void CActionSubKzoItem::Execute(CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    // Without children nothing would ever report back, so an empty container completes at once.
    if (m_lstChildItems.empty()) {
        OnExecutionComplete(0);
        return;
    }
    {
        platform::CriticalSection::Lock lock(m_lockPending);
        // The number comes from the list made by RuntimeInit, and is set before any child can
        // finish and lower it.
        m_nPendingPaths = static_cast<int32_t>(m_lstFirstLevelItems.size());
    }
    if (ScriptGeneratable() && !CKzoUtility::ContainsParallelSequence(m_lstChildItems)) {
        // One sequence that the controller can run: the whole container is one step.
        ActivateAction();
        return;
    }
    std::list<CKzoItem*> firstLevel;
    CKzoUtility::GetFirstLevelItems(m_lstChildItems, firstLevel);
    // These paths come on top of the container's own, which stays open until the last child has
    // ended. Two first-level items that are not composites add two. They are added before the
    // loop, because a child may finish inside BeginExecute.
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->AddProcedureSequence(CKzoUtility::GetNonCompositeItems(firstLevel));
    for (CKzoItem* pChild : firstLevel)
        pChild->BeginExecute(nullptr, 0, nullptr);
}

// Starts children as the end of Execute does, but takes both counts from the list passed in and so
// does not depend on the list kept by RuntimeInit.
void CActionSubKzoItem::StartFirstLevelChildren(const std::list<CKzoItem*>& firstLevel)
{
    {
        platform::CriticalSection::Lock lock(m_lockPending);
        m_nPendingPaths = static_cast<int32_t>(firstLevel.size());
    }
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->AddProcedureSequence(CKzoUtility::GetNonCompositeItems(firstLevel));
    for (CKzoItem* pChild : firstLevel)
        pChild->BeginExecute(nullptr, 0, nullptr);
}

void CActionSubKzoItem::RuntimeInit()
{
    CActionPrimitive::RuntimeInit();
    for (CKzoItem* pChild : m_lstChildItems) {
        if (pChild != nullptr)
            pChild->RuntimeInit();
    }
    CKzoUtility::GetFirstLevelItems(m_lstChildItems, m_lstFirstLevelItems);
}

void CActionSubKzoItem::RuntimeFinalize()
{
    // Children are finalized before the container itself, the reverse of the order in RuntimeInit.
    for (CKzoItem* pChild : m_lstChildItems) {
        if (pChild != nullptr)
            pChild->RuntimeFinalize();
    }
    CActionPrimitive::RuntimeFinalize();
}

bool CActionSubKzoItem::ScriptGeneratable()
{
    // An empty container and a null entry both count as generatable; a single child that is not
    // makes the answer false for the whole container.
    return std::all_of(m_lstChildItems.begin(), m_lstChildItems.end(),
                       [](CKzoItem* p) { return p == nullptr || p->ScriptGeneratable(); });
}

void CActionSubKzoItem::SetParentCompositeItem(CKzoItem* pItem)
{
    for (CKzoItem* pChild : m_lstChildItems) {
        if (pChild != nullptr)
            pChild->SetParentCompositeItem(pItem);
    }
    CActionPrimitive::SetParentCompositeItem(pItem);
}

void CActionSubKzoItem::AddChildItem(CKzoItem* pItem)
{
    if (!pItem)
        return;
    m_lstChildItems.push_back(pItem);
    WatchChild(pItem);
    pItem->SetActionContainer(this);
}

void CActionSubKzoItem::RemoveChildItem(CKzoItem* pItem)
{
    if (!pItem)
        return;
    // The item has to leave the list before UnwatchChild, which keeps the callback of an item it
    // still finds there. Every occurrence is erased, so an item added twice is gone after one
    // call.
    std::erase(m_lstChildItems, pItem);
    std::erase(m_lstFirstLevelItems, pItem);
    UnwatchChild(pItem);
    pItem->SetActionContainer(nullptr);
}

void CActionSubKzoItem::GetChildItemList(std::list<CKzoItem*>& out, EKzoItemType eType)
{
    CKzoUtility::GetSubItemList(m_lstChildItems, out, eType);
}

bool CActionSubKzoItem::ContainsItemType(EKzoItemType eType)
{
    return CKzoUtility::IsItemTypeInList(m_lstChildItems, eType);
}

void CActionSubKzoItem::GetWatchItemList(std::list<CKzoItem*>& out)
{
    // A nested state watches for itself.
    CKzoUtility::GetWatchItemList(m_lstChildItems, out, true);
}

void CActionSubKzoItem::GetConditionItemList(std::list<CKzoItem*>& out)
{
    CKzoUtility::GetConditionItemList(m_lstChildItems, out);
}

void CActionSubKzoItem::GetScriptConditionItemList(std::list<CKzoItem*>& out)
{
    CKzoUtility::GetScriptConditionItemList(m_lstChildItems, out);
}

void CActionSubKzoItem::GetYesNoMessageItemList(std::list<CKzoItem*>& out)
{
    CKzoUtility::GetYesNoMessageItemList(m_lstChildItems, out);
}

void CActionSubKzoItem::AddItemsToNotifyReceiver(std::list<CKzoItem*>& items)
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    if (pYod == nullptr)
        return;
    for (CKzoItem* pItem : items)
        pYod->AddToNotifyReceiver(pItem);
}

void CActionSubKzoItem::GetOutputPinList(std::list<CKzoPin*>& pins, std::list<CKzoItem*>& items, int nFileVersion,
                                         int bAll)
{
    const int nVersion = nFileVersion < 0 ? kContainerCurrentFileVersion : nFileVersion;
    // Wired outputs need both the request and a recent enough version: with bAll set, version 2005
    // still lists unwired pins only, while 2006, or -1 taken as 2012, lists both.
    const bool bWiredToo = bAll != 0 && nVersion >= kContainerWiredOutputsVersion;
    for (CKzoItem* pChild : m_lstChildItems) {
        if (pChild == nullptr)
            continue;
        if (ContainerIsStateOrLoop(pChild)) {
            if (auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pChild))
                pContainer->GetOutputPinList(pins, items, nFileVersion, bAll);
            continue;
        }
        for (const auto& pPin : pChild->GetOutputPins()) {
            if (!CKzoUtility::IsPinExposibleToParentCompsoite(pPin.get(), nVersion))
                continue;
            if (!bWiredToo && pPin->IsWired())
                continue;
            // The two lists run in parallel: the item at a position owns the pin at the same
            // position. Nested containers append to the same lists, so both must be extended
            // together.
            pins.push_back(pPin.get());
            items.push_back(pChild);
        }
    }
}

int CActionSubKzoItem::GetPendingPaths() const
{
    platform::CriticalSection::Lock lock(m_lockPending);
    // The value is a snapshot; running children may change the count as soon as the lock is
    // released.
    return m_nPendingPaths;
}
