/*
 * Holds one experiment's items in four lists and answers queries over them. Getters and setters
 * exchange whole lists by copy under m_lock, so a caller works on its own list while the items
 * pointed to stay shared. The static queries flatten a source list through VectorCollect and keep
 * the items that pass one test. For the hardware list, RearrangeScanProcItem also settles the
 * order, going down into composites, so that the scan processor comes after the amplifiers.
 */
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"

#include <iterator>

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/SubKzoItem.h"

namespace {


// Names each kind instead of testing a range, so the enum's values need not be adjacent.
// RearrangeScanProcItem gives a kind missing here the code 0 and does not keep the scan processor
// behind it.
bool VectorIsAmplifier(EKzoItemType eType)
{
    switch (eType) {
    case kItemDACHVAmp1:
    case kItemDACHVAmp2:
    case kItemDACHVAmp3:
    case kItemDACHVAmp4:
    case kItemDACHVAmp5:
    case kItemDACHVAmp6:
    case kItemDACHVAmp7:
    case kItemDACHVAmp8:
        return true;
    default:
        return false;
    }
}

bool VectorIsHWComposite(EKzoItemType eType)
{
    return eType == kItemHWComposite || eType == kItemMicroscopeConfigurator;
}

// Flattens pSource into a temporary list and copies the pointers that keep accepts, in the same
// order. A null pSource gives an empty result; with a null pOut nothing is done. pOut is emptied
// before pSource is read, so the two must be different lists.
template <typename Keep>
void VectorCollect(const CConfigVector::ItemList* pSource, CConfigVector::ItemList* pOut, Keep&& keep)
{
    if (pOut == nullptr)
        return;
    pOut->clear();
    if (pSource == nullptr)
        return;
    CConfigVector::ItemList all;
    CKzoUtility::GetAllItems(*pSource, all);
    for (CKzoItem* pItem : all) {
        if (keep(*pItem))
            pOut->push_back(pItem);
    }
}

}  // namespace

// The members are filled in the body, not in an initializer list, because other's lock must be
// held before its lists are read. Only pointers are copied, so both objects then refer to the same
// items.
CConfigVector::CConfigVector(const CConfigVector& other)
{
    platform::CriticalSection::Lock lock(other.m_lock);
    m_lstActionItems = other.m_lstActionItems;
    m_lstHWItems = other.m_lstHWItems;
    m_lstInitItems = other.m_lstInitItems;
    m_lstShutdownItems = other.m_lstShutdownItems;
    m_strFileName = other.m_strFileName;
}

CConfigVector& CConfigVector::operator=(const CConfigVector& other)
{
    if (this == &other)
        return *this;
    // The copy constructor takes and releases other's lock before this object's own lock is taken.
    // The two are not held together, so a = b in one thread and b = a in another cannot deadlock
    // here.
    CConfigVector copy(other);
    platform::CriticalSection::Lock lock(m_lock);
    m_lstActionItems = std::move(copy.m_lstActionItems);
    m_lstHWItems = std::move(copy.m_lstHWItems);
    m_lstInitItems = std::move(copy.m_lstInitItems);
    m_lstShutdownItems = std::move(copy.m_lstShutdownItems);
    m_strFileName = std::move(copy.m_strFileName);
    return *this;
}

CConfigVector::~CConfigVector() = default;

void CConfigVector::GetActionItemList(ItemList& items) const
{
    platform::CriticalSection::Lock lock(m_lock);
    items = m_lstActionItems;
}

void CConfigVector::SetActionItemList(const ItemList& items)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_lstActionItems = items;
}

void CConfigVector::GetHWItemList(ItemList& items) const
{
    platform::CriticalSection::Lock lock(m_lock);
    items = m_lstHWItems;
}

void CConfigVector::SetHWItemList(const ItemList& items, bool bRearrange)
{
    {
        platform::CriticalSection::Lock lock(m_lock);
        m_lstHWItems = items;
    }
    // Runs after the block above has given up the lock, because RearrangeHWItemList takes it
    // itself.
    if (bRearrange)
        RearrangeHWItemList();
}

void CConfigVector::GetInitItemList(ItemList& items) const
{
    platform::CriticalSection::Lock lock(m_lock);
    items = m_lstInitItems;
}

void CConfigVector::SetInitItemList(const ItemList& items)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_lstInitItems = items;
}

void CConfigVector::GetShutdownItemList(ItemList& items) const
{
    platform::CriticalSection::Lock lock(m_lock);
    items = m_lstShutdownItems;
}

void CConfigVector::SetShutdownItemList(const ItemList& items)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_lstShutdownItems = items;
}

void CConfigVector::SetFileName(const std::wstring& strFileName)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_strFileName = strFileName;
}

std::wstring CConfigVector::GetFileName() const
{
    platform::CriticalSection::Lock lock(m_lock);
    // The returned string is built before the lock's destructor runs, so the copy is still made
    // under the lock.
    return m_strFileName;
}

int CConfigVector::Validate()
{
    return 0;
}

void CConfigVector::GetSAWItems(const ItemList* pSource, ItemList* pOut)
{
    VectorCollect(pSource, pOut, [](CKzoItem& item) { return item.GetType() == kItemScanAreaWindow; });
}

void CConfigVector::GetExternalAppItems(const ItemList* pSource, ItemList* pOut)
{
    VectorCollect(pSource, pOut, [](CKzoItem& item) { return item.GetType() == kItemExternalCmdReceiver; });
}

void CConfigVector::GetActivatableItems(const ItemList* pSource, ItemList* pOut)
{
    VectorCollect(pSource, pOut, [](CKzoItem& item) { return item.IsActivatableHWItem(); });
}

void CConfigVector::GetMeasureItems(const ItemList* pSource, ItemList* pOut)
{
    VectorCollect(pSource, pOut, [](CKzoItem& item) { return item.GetType() == kItemMeasure; });
}

void CConfigVector::GetMonitorablePins(const ItemList* pSource, std::list<CKzoPin*>* pOut)
{
    if (pOut == nullptr)
        return;
    pOut->clear();
    ItemList blocks;
    // The blocks are collected first, then asked in turn; pOut is emptied once above, since the
    // loop gathers all their pins in it.
    VectorCollect(pSource, &blocks, [](CKzoItem& item) { return item.HaveMonitorablePins(); });
    for (CKzoItem* pItem : blocks)
        pItem->GetMonitorablePins(pOut);
}

void CConfigVector::GetStatusItems(ItemList* pOut) const
{
    if (pOut == nullptr)
        return;
    pOut->clear();
    for (CKzoItem* pItem : m_lstHWItems) {
        // Null entries are skipped. Composites are not opened, so an excitation item nested in one
        // is not reported.
        if (pItem != nullptr && pItem->GetType() == kItemDigitalExcitation)
            pOut->push_back(pItem);
    }
}

void CConfigVector::RearrangeHWItemList()
{
    platform::CriticalSection::Lock lock(m_lock);
    RearrangeScanProcItem(m_lstHWItems);
}

int CConfigVector::RearrangeScanProcItem(ItemList& items)
{
    auto scanProc = items.end();
    auto lastAmplifier = items.end();
    for (auto it = items.begin(); it != items.end(); ++it) {
        CKzoItem* pItem = *it;
        if (pItem == nullptr)
            continue;
        const EKzoItemType eType = pItem->GetType();
        int nKind = 0;
        if (eType == kItemScanProcessor) {
            nKind = 1;
        } else if (VectorIsAmplifier(eType)) {
            nKind = 2;
        } else if (VectorIsHWComposite(eType)) {
            // A composite takes the code of its contents, after they have been put in order. If it
            // holds both a scan processor and amplifiers it counts as 1, and its amplifiers play
            // no part at this level. A failed cast leaves the code at 0.
            if (auto* pComposite = dynamic_cast<CSubKzoItem*>(pItem))
                nKind = RearrangeScanProcItem(pComposite->GetSubKzoItemList());
        }
        if (nKind == 1)
            scanProc = it;
        else if (nKind == 2)
            lastAmplifier = it;
    }
    if (scanProc == items.end())
        return lastAmplifier == items.end() ? 0 : 2;
    // List iterators cannot be compared for order, so the distances from the start are. In [scan,
    // amp, other, amp] the scan processor is at 0 and the last amplifier at 3, so the splice below
    // gives [amp, other, amp, scan]. With the scan processor already at 3 and the amplifier at 1,
    // nothing moves.
    if (lastAmplifier == items.end() || std::distance(items.begin(), scanProc) > std::distance(items.begin(), lastAmplifier))
        return 1;
    // Relinks the existing node without copying it. When the scan processor sits in a composite,
    // the whole composite moves.
    items.splice(std::next(lastAmplifier), items, scanProc);
    return 1;
}
