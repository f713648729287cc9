/*
 * Implements the life cycle, parameter store and listener handling that model items inherit.
 * Create takes the descriptor, then builds pins and after them parameters from it. Both
 * SetProperty forms end in OnSetProperty, which compares, stores under m_lock and notifies once
 * the lock is released, while GetProperty hands out copies and follows references into other
 * items. Notifications run over a snapshot of the callback records, and a count of running calls
 * in each record lets a removal wait for other threads. The hooks further down are mostly neutral
 * defaults for derived kinds to override.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/OwnedList.h"

#include <algorithm>
#include <thread>

#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

namespace {

// References are followed from item to item; a cycle read from a file must not recurse forever.
constexpr int kKzoItemMaxReferenceDepth = 16;
// Counts the reference hops of the GetProperty calls nested on this thread, across all the items
// they pass through, so it cannot be a member of one item.
thread_local int t_nKzoItemReferenceDepth = 0;

// The callback records this thread is calling right now, so that a removal from inside a call
// does not wait for itself.
thread_local std::vector<const void*> t_vecKzoItemCallingRecords;

}  // namespace

// One registered listener. It is held by shared_ptr because a notification pass works on a copied
// list: a record taken out of the item meanwhile must stay readable until that pass has seen
// bRemoved.
struct CKzoItem::SCallbackRecord {
    KzoNotifyCallback pfn = nullptr;
    void* pContext = nullptr;
    bool bRemoved = false;   // guarded by m_mutexCallbacks
    int nInFlight = 0;       // calls running now, on any thread; guarded by m_mutexCallbacks
};

CKzoItem::CKzoItem() = default;

CKzoItem::CKzoItem(int32_t nID, CKzoItemInfo* pInfo) : CKzoBase(nID), m_pItemInfo(pInfo) {}

CKzoItem::CKzoItem(const CKzoItem& other) : CKzoBase(other), CTUserDataHolder(other)
{
    CopyFrom(other);
}

// The target keeps its own callback records, so its listeners stay registered across an
// assignment.
CKzoItem& CKzoItem::operator=(const CKzoItem& other)
{
    // Needed for more than speed: CopyFrom clears the target's pins before it reads the source's,
    // so a self-assignment would lose them.
    if (this == &other)
        return *this;
    CKzoBase::operator=(other);
    CTUserDataHolder::operator=(other);
    CopyFrom(other);
    return *this;
}

// Shared by the copy constructor and the assignment, so it must also cope with a target that
// already has parameters, pins and embedded items.
void CKzoItem::CopyFrom(const CKzoItem& other)
{
    m_pItemInfo = other.m_pItemInfo;
    // One item's lock at a time: two copies running the other way round cannot deadlock.
    KzoParamMap params;
    {
        platform::CriticalSection::Lock lock(other.m_lock);
        params = other.m_mapParams;
    }
    {
        platform::CriticalSection::Lock ownLock(m_lock);
        m_mapParams = std::move(params);
    }
    m_strName = other.m_strName;
    m_strDescription = other.m_strDescription;
    m_vtReserved = other.m_vtReserved;
    std::copy(std::begin(other.m_nReserved), std::end(other.m_nReserved), std::begin(m_nReserved));
    m_pParentCompositeItem = other.m_pParentCompositeItem;
    m_bCreationFlag = other.m_bCreationFlag;
    // Matters for assignment only: the items embedded in the target so far are deleted, and the
    // source's are not taken over.
    DeleteEmbeddedItems();
    // Opens OnRemove's once-only guard again, since the item now holds the source's descriptor.
    m_bRemoved = false;

    // New pins with the source's presentation and properties, but no connections or data.
    auto copyPins = [this](const PinList& source, PinList& target) {
        target.clear();
        for (const auto& pPin : source) {
            // The container kind is copied through its own class; copying it as a plain CKzoPin
            // would slice off the container part.
            auto pCopy = pPin->IsContainerPin() ? std::unique_ptr<CKzoPin>(new CKzoContPin(
                                                      static_cast<const CKzoContPin&>(*pPin)))
                                                : std::make_unique<CKzoPin>(*pPin);
            pCopy->DropConnectionsAndData();
            // The copied pin must name this item as its owner, not the source.
            pCopy->SetOwner(this);
            target.push_back(std::move(pCopy));
        }
    };
    copyPins(other.m_vecInPins, m_vecInPins);
    copyPins(other.m_vecOutPins, m_vecOutPins);
}

CKzoItem::~CKzoItem()
{
    // Listeners (the hardware watcher among them) keep pointers to the item and its pins: tell
    // them before anything goes.
    std::vector<CallbackPtr> listeners;
    CallbackPtr pDisplay;
    {
        std::lock_guard lock(m_mutexCallbacks);
        listeners = m_vecCallbacks;
        pDisplay = m_pDisplayCallback;
    }
    // Called from copies with the mutex free, because CallRecord locks it itself and a listener
    // may remove its own record from inside the call.
    for (const auto& pRecord : listeners)
        CallRecord(pRecord, KZO_NOTIFY_ITEM_DELETED, 0, this, nullptr);
    if (pDisplay)
        CallRecord(pDisplay, KZO_NOTIFY_ITEM_DELETED, 0, this, nullptr);

    // Must run before m_pItemInfo is released, as it counts down through that pointer. It does
    // nothing when OnRemove already ran. In a destructor a virtual call would not reach a derived
    // override anyway, and the qualified name makes that plain.
    CKzoItem::OnRemove();
    DeleteEmbeddedItems();
    m_vecInPins.clear();
    m_vecOutPins.clear();
    m_pItemInfo.reset();
    m_pAuxObject.reset();
    std::lock_guard lock(m_mutexCallbacks);
    m_vecCallbacks.clear();
    m_pDisplayCallback.reset();
}

CAcqItem::~CAcqItem() = default;

// --- Creation ---

bool CKzoItem::Create(int32_t nID, CKzoItemInfo* pInfo)
{
    // -1 means "keep the id the item has".
    if (nID != -1)
        m_nID = nID;
    if (pInfo != nullptr && pInfo != m_pItemInfo.get())
        m_pItemInfo.reset(pInfo);
    // The order matters: InitializePinProperties walks the pins that UpdatePins makes. All three
    // are virtual, so a derived kind's versions run here, which they would not if a base
    // constructor made the calls.
    UpdatePins();
    InitializePinProperties();
    InitializeProperties();
    return true;
}

// Calls itself for composites, so sub-parameters may be composites too. On false the caller's
// param is left untouched.
bool CKzoItem::BuildParamFromInfo(const CKzoParamInfo& info, CKzoParam& param)
{
    if (info.m_nDataType == KYV_COMPOSITE) {
        if (!info.m_pSubParamInfos || info.m_pSubParamInfos->empty())
            return false;
        // The sub-parameters are built in place in the composite value, not copied into it.
        KYVVARIANT composite(KzoParamMap{});
        // A sub-parameter that is null or cannot be built is skipped without failing the whole;
        // the composite is still returned, with fewer entries.
        for (const auto& [nSubID, pSubInfo] : *info.m_pSubParamInfos) {
            CKzoParam sub;
            if (pSubInfo && BuildParamFromInfo(*pSubInfo, sub))
                composite.pCompParam->emplace(nSubID, std::move(sub));
        }
        // Constructed with an empty value first; the finished map is moved in afterwards, which
        // spares a deep copy of all sub-parameters.
        param = CKzoParam(info.m_nID, info.m_strName, KYVVARIANT(), info.m_vtMinValue, info.m_vtMaxValue,
                          info.m_strUnit, 0, 0, info.m_nParameterType, 1, 0);
        param.m_vtValue = std::move(composite);
    } else {
        param = CKzoParam(info.m_nID, info.m_strName, info.m_vtDefaultValue, info.m_vtMinValue, info.m_vtMaxValue,
                          info.m_strUnit, 0, 0, info.m_nParameterType, 1, 0);
    }
    param.SetVisible(info.m_bVisible);
    param.m_bReferable = info.m_bReferenceAble;
    param.m_bMayReference = info.m_bCanReference;
    // The parameter points back at the descriptor it was built from; for a sub-parameter that is
    // its own sub-descriptor, not the composite's.
    param.m_pParamInfo = const_cast<CKzoParamInfo*>(&info);
    if (info.m_nParameterType == 0)
        param.m_mapOptions = info.m_mapOptions;
    return true;
}

void CKzoItem::InitializeProperties()
{
    if (!m_pItemInfo)
        return;
    SSenderInfo sender{KZO_SENDER_BUILD, -1};
    for (const auto& [nID, pInfo] : m_pItemInfo->GetParamInfoMap()) {
        CKzoParam param;
        // Not marked modified, notification wanted, not forced. The build sender is not one of the
        // two that OnSetProperty keeps silent, so listeners registered by now get 1009 for each
        // parameter stored.
        SKzoParamArgs args{false, true, false};
        if (pInfo && BuildParamFromInfo(*pInfo, param))
            SetProperty(nID, -1, param, args, &sender);
    }
}

void CKzoItem::InitializePinProperties()
{
    for (const auto& pPin : m_vecInPins)
        pPin->InitializeProperties();
    for (const auto& pPin : m_vecOutPins)
        pPin->InitializeProperties();
    // Labels and units come last so that an override finds the pins' properties already built.
    SetPinsLabel();
    SetPinsUnit();
}

// --- Identity ---

EKzoItemType CKzoItem::GetType() const
{
    // An item without a descriptor has type 0, which GetPaletteType also answers with 0.
    return m_pItemInfo ? m_pItemInfo->m_eItemType : 0;
}

std::wstring CKzoItem::GetName() const
{
    // The lock is needed because OnSetProperty rewrites the name when parameter 1 is stored,
    // possibly on another thread. For the same reason a copy is returned, not a reference.
    platform::CriticalSection::Lock lock(m_lock);
    return m_strName;
}

void CKzoItem::SetName(const std::wstring& strName)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_strName = strName;
}

std::wstring CKzoItem::GetDescription() const
{
    platform::CriticalSection::Lock lock(m_lock);
    return m_strDescription;
}

// The ranges leave gaps that belong to no palette: 3581, 7927 and everything below 3 give 0. For
// example 3580 gives 3, 3582 gives 1, 7926 gives 1 and 7928 gives 2.
int CKzoItem::GetPaletteType(EKzoItemType t)
{
    if (t >= 3582 && t <= 7926)
        return 1;
    if (t > 7927)
        return 2;
    if (t >= 3 && t <= 3580)
        return 3;
    return 0;
}

int CKzoItem::GetPaletteType() const
{
    return GetPaletteType(GetType());
}

bool CKzoItem::IsCompositeItem()
{
    return IsHWCompositeItem() || GetType() == kItemActionComposite;
}

bool CKzoItem::IsSweepContextItem() const
{
    return KzoKindIs(GetType(), kKindSweepContext);
}

void CKzoItem::GetEmbeddedItems(std::list<CKzoItem*>& items) const
{
    items = EmbeddedItems();
}

// The list is a snapshot: adding or removing embedded items later does not change it, but its
// pointers dangle once an item is deleted.
std::list<CKzoItem*> CKzoItem::EmbeddedItems() const
{
    std::list<CKzoItem*> items;
    for (const auto& pItem : m_lstEmbeddedItems)
        items.push_back(pItem.get());
    return items;
}

// --- Notifications ---

int CKzoItem::CallRecord(const CallbackPtr& pRecord, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    {
        // The removed check and the count go up in one locked step. Otherwise a removal could slip
        // in between, see no running call and return just before the callback starts.
        std::lock_guard lock(m_mutexCallbacks);
        if (pRecord->bRemoved || pRecord->pfn == nullptr)
            return -1;
        ++pRecord->nInFlight;
    }
    t_vecKzoItemCallingRecords.push_back(pRecord.get());
    // Undoes the bookkeeping in a destructor, so it also happens when the callback throws. Calls
    // on one thread nest, so the last entry is this call's own. It locks the item's mutex after
    // the callback returns, so a callback must not delete the item that is calling it.
    struct SCallEnd {
        CKzoItem* pItem;
        SCallbackRecord* pRecord;
        ~SCallEnd()
        {
            t_vecKzoItemCallingRecords.pop_back();
            std::lock_guard lock(pItem->m_mutexCallbacks);
            --pRecord->nInFlight;
            pItem->m_cvCallbacks.notify_all();
        }
    } end{this, pRecord.get()};
    return pRecord->pfn(pRecord->pContext, nCode, nValue, pData, pSender);
}

void CKzoItem::RetireRecord(const CallbackPtr& pRecord, std::unique_lock<std::mutex>& lock)
{
    // Set before the wait, which releases the mutex: passes that copied the list earlier then skip
    // the record, and the count can only fall.
    pRecord->bRemoved = true;
    // Calls of this record further up this thread's own stack cannot end before we return.
    const auto nOwn = std::count(t_vecKzoItemCallingRecords.begin(), t_vecKzoItemCallingRecords.end(), pRecord.get());
    // A listener that removes itself has nInFlight 1 and nOwn 1, so there is no wait. With a
    // second thread inside the same record the count is 2, and the wait lasts until that thread's
    // call ends.
    m_cvCallbacks.wait(lock, [&] { return pRecord->nInFlight <= nOwn; });
}

void CKzoItem::SetDisplayNotifyCallback(KzoNotifyCallback pfn, void* pContext)
{
    auto pRecord = pfn ? std::make_shared<SCallbackRecord>() : nullptr;
    if (pRecord) {
        pRecord->pfn = pfn;
        pRecord->pContext = pContext;
    }
    std::unique_lock lock(m_mutexCallbacks);
    // The new callback is in place before the wait for the old one, so notifications sent
    // meanwhile already reach the new one. A null pfn leaves no display callback.
    CallbackPtr pOld = std::exchange(m_pDisplayCallback, pRecord);
    if (pOld)
        RetireRecord(pOld, lock);
}

bool CKzoItem::AddNotifyCallBack(KzoNotifyCallback pfn, void* pContext)
{
    std::lock_guard lock(m_mutexCallbacks);
    for (const auto& pRecord : m_vecCallbacks) {
        // Registering the same pair again succeeds but adds nothing, so one removal is enough
        // however often it was added.
        if (pRecord->pfn == pfn && pRecord->pContext == pContext)
            return true;
    }
    auto pRecord = std::make_shared<SCallbackRecord>();
    pRecord->pfn = pfn;
    pRecord->pContext = pContext;
    m_vecCallbacks.push_back(std::move(pRecord));
    return true;
}

bool CKzoItem::RemoveNotifyCallBack(KzoNotifyCallback pfn, void* pContext)
{
    std::unique_lock lock(m_mutexCallbacks);
    const auto it = std::find_if(m_vecCallbacks.begin(), m_vecCallbacks.end(), [&](const CallbackPtr& p) {
        return p->pfn == pfn && p->pContext == pContext;
    });
    if (it == m_vecCallbacks.end())
        return false;
    // Keeps the record alive after the erase, since RetireRecord still reads its count.
    CallbackPtr pRecord = *it;
    m_vecCallbacks.erase(it);
    RetireRecord(pRecord, lock);
    return true;
}

int CKzoItem::SendDisplayNotify(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // A listener added during the pass is first called by the next one; a listener removed during
    // the pass is skipped by CallRecord if its turn has not come.
    std::vector<CallbackPtr> listeners;
    CallbackPtr pDisplay;
    {
        std::lock_guard lock(m_mutexCallbacks);
        listeners = m_vecCallbacks;
        pDisplay = m_pDisplayCallback;
    }
    for (const auto& pRecord : listeners)
        CallRecord(pRecord, nCode, nValue, pData, pSender);
    if (!pDisplay)
        return -1;
    return CallRecord(pDisplay, nCode, nValue, pData, pSender);
}

void CKzoItem::SendParamNotify(int nCode, int32_t nID, int32_t nCompositeID, SSenderInfo* pSender)
{
    if (nCompositeID == -1) {
        // The data pointer carries the id itself as an integer; listeners must cast it back and
        // never dereference it.
        SendDisplayNotify(nCode, 0, reinterpret_cast<void*>(static_cast<intptr_t>(nID)), pSender);
        return;
    }
    // Changes the caller's record. For sub-parameter 101 of composite 7, data is 7 and nIndex
    // becomes 101; without a sender, listeners learn only the composite.
    if (pSender != nullptr)
        pSender->nIndex = nID;
    SendDisplayNotify(nCode, 0, reinterpret_cast<void*>(static_cast<intptr_t>(nCompositeID)), pSender);
}

void CKzoItem::GetHWItemList(std::list<CKzoItem*>& items)
{
    std::list<CKzoItem*>* pList = nullptr;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_HWITEM_LIST, 0, &pList, &sender);
    // The list belongs to the listener that answered, so its content is copied at once. Without an
    // answer the caller's list stays as it was.
    if (pList != nullptr)
        items.assign(pList->begin(), pList->end());
}

// --- Parameter access ---

KzoParamMap* CKzoItem::TargetMapLocked(int32_t nCompositeID)
{
    if (nCompositeID == -1)
        return &m_mapParams;
    const auto it = m_mapParams.find(nCompositeID);
    if (it == m_mapParams.end() || !it->second.m_vtValue.IsComposite())
        return nullptr;
    KYVVARIANT& value = it->second.m_vtValue;
    // Only this non-const form creates a missing sub-map, so that a write has a target; the const
    // form answers null instead.
    if (value.pCompParam == nullptr)
        value.pCompParam = new KzoParamMap;
    return value.pCompParam;
}

const KzoParamMap* CKzoItem::TargetMapLocked(int32_t nCompositeID) const
{
    if (nCompositeID == -1)
        return &m_mapParams;
    const auto it = m_mapParams.find(nCompositeID);
    if (it == m_mapParams.end() || !it->second.m_vtValue.IsComposite())
        return nullptr;
    return it->second.m_vtValue.pCompParam;
}

bool CKzoItem::GetOriginalProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID) const
{
    platform::CriticalSection::Lock lock(m_lock);
    const KzoParamMap* pMap = TargetMapLocked(nCompositeID);
    if (pMap == nullptr)
        return false;
    const auto it = pMap->find(nID);
    if (it == pMap->end())
        return false;
    param = it->second;
    return true;
}

bool CKzoItem::GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID)
{
    CKzoParam copy;
    if (!GetOriginalProperty(nID, copy, nCompositeID))
        return false;
    // A reference without an item counts as a plain value and is answered as stored.
    if (copy.m_nStorageKind != KZO_PARAM_REFERENCE || copy.m_pRefItem == nullptr) {
        param = std::move(copy);
        return true;
    }
    // Asked outside the lock: the referred item may refer back to this one.
    bool bResolved = false;
    CKzoParam referred;
    // Sixteen hops are followed; a chain that needs a seventeenth fails. A cycle of two items
    // therefore ends with false all the way back instead of exhausting the stack.
    if (t_nKzoItemReferenceDepth < kKzoItemMaxReferenceDepth) {
        ++t_nKzoItemReferenceDepth;
        // A reference to the item itself goes to the backup hook, as asking GetProperty again
        // could lead straight back here.
        bResolved = copy.m_pRefItem == this ? GetPropertyFromBackup(copy.m_nRefParamID, referred)
                                            : copy.m_pRefItem->GetProperty(copy.m_nRefParamID, referred, -1);
        --t_nKzoItemReferenceDepth;
    }
    if (bResolved) {
        // Only value, unit and extended value come from the referred parameter; name, limits,
        // flags and the reference itself remain the item's own.
        copy.m_vtValue = referred.m_vtValue;
        copy.m_strUnit = referred.m_strUnit;
        copy.m_vtValueEx = referred.m_vtValueEx;
    }
    // Filled even when the reference failed: the caller then has the stored parameter together
    // with a false result.
    param = std::move(copy);
    return bResolved;
}

CKzoParam* CKzoItem::GetPropertyReference(int32_t nID, int32_t nCompositeID)
{
    KzoParamMap* pMap = TargetMapLocked(nCompositeID);
    if (pMap == nullptr)
        pMap = &m_mapParams;
    const auto it = pMap->find(nID);
    return it == pMap->end() ? nullptr : &it->second;
}

std::vector<int32_t> CKzoItem::GetPropertyIDs() const
{
    platform::CriticalSection::Lock lock(m_lock);
    std::vector<int32_t> ids;
    ids.reserve(m_mapParams.size());
    for (const auto& entry : m_mapParams)
        ids.push_back(entry.first);
    return ids;
}

bool CKzoItem::SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender, bool bMarkModified,
                           int32_t nCompositeID, bool bNoNotify)
{
    // A copy, because OnSetProperty may set the modified flag in the parameter it is given; the
    // overload below passes the caller's own object and lets that show.
    CKzoParam value = param;
    SKzoParamArgs args{bMarkModified, !bNoNotify, false};
    return OnSetProperty(nID, nCompositeID, value, args, pSender);
}

bool CKzoItem::SetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                           SSenderInfo* pSender)
{
    return OnSetProperty(nID, nCompositeID, param, args, pSender);
}

bool CKzoItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                             SSenderInfo* pSender)
{
    // Judged against what GetProperty answers: the stored parameter itself unless it refers to
    // another one or the kind answers otherwise, which a copy resolves as before.
    bool bEqual = false;
    bool bSameKind = false;
    bool bJudged = false;
    if (GetPropertyAnswersStored()) {
        platform::CriticalSection::Lock lock(m_lock);
        const KzoParamMap* pMap = TargetMapLocked(nCompositeID);
        const auto it = pMap != nullptr ? pMap->find(nID) : KzoParamMap::const_iterator();
        if (pMap == nullptr || it == pMap->end()) {
            // An id the item does not have is compared with a default-constructed parameter, the
            // same one the slower path below would end up with.
            static const CKzoParam kAbsent;
            bEqual = kAbsent.Equal(param);
            bSameKind = kAbsent.m_nStorageKind == param.m_nStorageKind;
            bJudged = true;
        } else if (it->second.m_nStorageKind != KZO_PARAM_REFERENCE || it->second.m_pRefItem == nullptr) {
            bEqual = it->second.Equal(param);
            bSameKind = it->second.m_nStorageKind == param.m_nStorageKind;
            bJudged = true;
        }
    }
    // Runs without the lock, since GetProperty may enter other items. Its result is not needed:
    // for a missing id, current simply stays at its defaults.
    if (!bJudged) {
        CKzoParam current;
        GetProperty(nID, current, nCompositeID);
        bEqual = current.Equal(param);
        bSameKind = current.m_nStorageKind == param.m_nStorageKind;
    }
    if (!args.bForce && bEqual)
        return true;
    // Sent before the store, so a listener that reads the parameter now still gets the old one.
    // bNotify does not suppress it.
    if (!bSameKind)
        SendDisplayNotify(KZO_NOTIFY_STORAGE_KIND, nID, nullptr, pSender);
    if (args.bMarkModified)
        param.m_bModified = 1;
    {
        platform::CriticalSection::Lock lock(m_lock);
        KzoParamMap* pTarget = TargetMapLocked(nCompositeID);
        // A sub-parameter of a composite the item does not have (or that holds no composite
        // value) has nowhere to go.
        if (pTarget == nullptr)
            return false;
        // A changed sub-parameter also marks its composite, so a look at the top-level flags is
        // enough to notice the change.
        if (nCompositeID != -1 && args.bMarkModified)
            m_mapParams[nCompositeID].m_bModified = 1;
        (*pTarget)[nID] = param;
        // Keeps the name and description mirrors in step with parameters 1 and 2. Sub-parameters
        // with these ids, and values that are not strings, leave them alone.
        if (nCompositeID == -1 && param.m_vtValue.vt == KYV_BSTR) {
            if (nID == 1)
                m_strName = param.m_vtValue.GetString();
            else if (nID == 2)
                m_strDescription = param.m_vtValue.GetString();
        }
    }
    // A null sender also means no 1009, whatever bNotify says. The lock is free by now, so
    // listeners may read or write this item.
    if (args.bNotify && pSender != nullptr && pSender->nSender != KZO_SENDER_EXCITE &&
        pSender->nSender != KZO_SENDER_CONTROLLER)
        SendParamNotify(KZO_NOTIFY_PROPERTY_CHANGED, nID, nCompositeID, pSender);
    return true;
}

void CKzoItem::SetModified(int32_t bModified)
{
    {
        platform::CriticalSection::Lock lock(m_lock);
        for (auto& entry : m_mapParams)
            entry.second.SetModified(bModified);
    }
    // Embedded items are not visited; a caller that wants them changed must go through them
    // itself.
    for (const auto& pPin : m_vecInPins)
        pPin->SetModified(bModified);
    for (const auto& pPin : m_vecOutPins)
        pPin->SetModified(bModified);
}

void CKzoItem::CopyProperyValuesFrom(CKzoItem* pSource)
{
    if (pSource == nullptr || pSource == this || pSource->GetType() != GetType())
        return;
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Walks a snapshot of this item's ids, as SetProperty changes the map and calls listeners. Ids
    // that only the source has are ignored, and ids the source cannot answer keep their own
    // parameter.
    for (const int32_t nID : GetPropertyIDs()) {
        CKzoParam answer;
        if (pSource->GetProperty(nID, answer, -1))
            SetProperty(nID, answer, &sender, true, -1, false);
    }
}

bool CKzoItem::IsParamValueOutofRange(const CKzoParam& param) const
{
    return param.IsValueOutofRange();
}

void CKzoItem::SetItemInfo(CKzoItemInfo* pInfo)
{
    // Changes the descriptor only: existing pins and parameters stay as the former one built them.
    m_pItemInfo.reset(pInfo);
}

void CKzoItem::OnRemove()
{
    if (m_bRemoved)
        return;
    m_bRemoved = true;
    if (m_pItemInfo)
        m_pItemInfo->DecrementUseCount();
}

// --- Embedded items ---

CKzoItem* CKzoItem::AddEmbeddedItem(std::unique_ptr<CKzoItem> pItem)
{
    return kzo_owned::Append(m_lstEmbeddedItems, std::move(pItem));
}

std::unique_ptr<CKzoItem> CKzoItem::RemoveEmbeddedItem(CKzoItem* pItem)
{
    return kzo_owned::Take(m_lstEmbeddedItems, pItem);
}

void CKzoItem::DeleteEmbeddedItems()
{
    // Taken out first: an embedded item's destructor may still ask its holder for the list.
    std::list<std::unique_ptr<CKzoItem>> items;
    items.swap(m_lstEmbeddedItems);
    // Deleted one by one from the front because the order in which a list's own destructor
    // destroys its elements is not something to rely on.
    while (!items.empty())
        items.pop_front();
}

void CKzoItem::SetParentCompositeItem(CKzoItem* pItem)
{
    m_pParentCompositeItem = pItem;
}

// --- Base behaviour of the hooks ---

int CKzoItem::ShowPropertyPage(void*)
{
    return 0;
}

void CKzoItem::UpdatePin(CKzoPin*) {}

int CKzoItem::IsExternalItem()
{
    return 0;
}

bool CKzoItem::IsDisplayItem()
{
    return false;
}

bool CKzoItem::IsRealHWItem()
{
    return false;
}

bool CKzoItem::IsActivatableHWItem()
{
    // Follows the real-hardware answer, so a kind that overrides only IsRealHWItem changes both.
    return IsRealHWItem();
}

bool CKzoItem::IsExtAppItem()
{
    return false;
}

bool CKzoItem::IsItemHolder()
{
    return false;
}

bool CKzoItem::IsHWCompositeItem()
{
    return false;
}

bool CKzoItem::IsPageConvertorItem()
{
    return false;
}

bool CKzoItem::IsSpecSettingsItem()
{
    return false;
}

bool CKzoItem::GetPropertyFromBackup(int32_t, CKzoParam&)
{
    // With this default a parameter that refers to its own item cannot be resolved, and
    // GetProperty returns false for it.
    return false;
}

bool CKzoItem::WaitForComplete(int)
{
    return false;
}

std::wstring CKzoItem::GetStatusText()
{
    return {};
}

void CKzoItem::Execute(CKzoPin*, int, void*)
{
    std::wstring line = platform::Format(L"KzoItem :%d Executed\n", m_nID);
    if (line.size() > 2047)
        line.resize(2047);
    platform::DebugOutput(line);
}

void CKzoItem::BeginExecute(CKzoPin*, int, void*) {}
void CKzoItem::PropagateControl(CKzoPin*, int, void*) {}
void CKzoItem::OnChangeSignal(CKzoPin*) {}

void CKzoItem::RuntimeInit()
{
    // An override that does not call this leaves the previous run's data in the pins.
    for (const auto& pPin : m_vecInPins)
        pPin->RuntimeInit();
    for (const auto& pPin : m_vecOutPins)
        pPin->RuntimeInit();
}

void CKzoItem::RuntimeFinalize() {}
void CKzoItem::OnProcedureStart() {}
void CKzoItem::OnProcedureStop() {}

bool CKzoItem::PostExecuteItem()
{
    return true;
}

void CKzoItem::Stop() {}

bool CKzoItem::PreSequenceItem()
{
    return true;
}

bool CKzoItem::PreExecuteItem()
{
    return true;
}

int CKzoItem::GetSequenceType()
{
    return 1;
}

void CKzoItem::NotifyInputsArrived() {}
void CKzoItem::NotifyDataArrived() {}

bool CKzoItem::IsExceedsMaxLineCount(int)
{
    return false;
}

bool CKzoItem::IsExceedsMaxCharCount(int)
{
    return false;
}

void CKzoItem::SetPinsLabel() {}
void CKzoItem::SetPinsUnit() {}
void CKzoItem::OnPinPropertyChange(const std::wstring&, const KYVVARIANT&, CKzoItem*, CKzoPin*, CKzoPin*) {}

bool CKzoItem::ScriptGeneratable()
{
    return true;
}

void CKzoItem::OnProcedurePause() {}
void CKzoItem::SetActionContainer(CActionSubKzoItem*) {}

bool CKzoItem::RecordHistoryOnParamChange(const CKzoParam&, bool b)
{
    // The base ignores the parameter and answers the opposite of the flag: false gives true, true
    // gives false.
    return !b;
}

bool CKzoItem::IsMicroscopeItem()
{
    return false;
}

bool CKzoItem::IsPIControlItem()
{
    return false;
}

void CKzoItem::OnSetLinkedProperty(int32_t nID, CKzoPin* pPin)
{
    SendDisplayNotify(KZO_NOTIFY_LINKED_PROPERTY, nID, pPin, nullptr);
}

// --- Questions of particular kinds ---

bool CKzoItem::IsActionItem()
{
    return false;
}

CKzoItem* CKzoItem::GetParentStateItem() const
{
    return nullptr;
}

void CKzoItem::SetNotifyID(int32_t) {}

const std::list<CKzoItem*>* CKzoItem::GetActionChildList()
{
    // Null, not an empty list, so callers must test the pointer before walking it.
    return nullptr;
}

// Leaves both lists as they are, so a caller can collect from several items into the same pair.
void CKzoItem::GetOutputPinList(std::list<CKzoPin*>&, std::list<CKzoItem*>&, int, int) {}

bool CKzoItem::IsYesNoMessage()
{
    return false;
}

bool CKzoItem::IsActivateItem()
{
    return false;
}

CKzoItem* CKzoItem::GetActivatedHWItem()
{
    return nullptr;
}

KzoParamMap* CKzoItem::GetActivatedHWParams()
{
    return nullptr;
}

void CKzoItem::OnPinHWPropertyChange(CKzoPin*, int32_t) {}

bool CKzoItem::HaveMonitorablePins()
{
    return false;
}

void CKzoItem::GetMonitorablePins(std::list<CKzoPin*>*) {}

bool CKzoItem::IsMasterOscillator()
{
    return false;
}

// Adds nothing and clears nothing; findings already gathered from other items are kept.
void CKzoItem::GetHWValidationFindings(std::vector<EKzoValidationError>&) {}

uint64_t CKzoItem::GetMemoryRequired(const std::wstring&, CKzoItem*, CKzoItem*)
{
    return 0;
}

void CKzoItem::PropagateMemscopeSampleCount(int32_t) {}

CScanAreaWindowItem* CKzoItem::AsScanAreaWindow()
{
    return nullptr;
}

void CKzoItem::SetConversions(CKzoPin*, double) {}
void CKzoItem::OnTotalDriftUpdate(int, double, double) {}
