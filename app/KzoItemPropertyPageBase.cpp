/*
 * Connects a property page to its item in both directions. Writes from the page go to m_pItem with
 * a sender record, and notices from the item object come back through a shared
 * CPropertyPageHolder, which runs them on the user-interface thread and drops them once the page
 * is disposed. Binding starts with SetPagePtr, which registers the holder with the object, and
 * ends with Dispose or the destructor. The handlers here cover name, visibility and the include
 * and exclude ranges; the others do nothing and return 0. Name changes are passed on to the
 * handlers kept by key.
 */
#include "app/KzoItemPropertyPageBase.h"

#include <utility>

#include <QString>

#include "app/KzoItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/MainFormCallbacks.h"
#include "app/UiHandOff.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/VtUtil.h"

namespace App {

namespace {

// The parameters every item has.
constexpr intptr_t kPageNameParam = 1;
constexpr intptr_t kPageVisibleParam = 3;

double NumberOf(const KYVVARIANT& value)
{
    return value.GetValue<double>();
}

}  // namespace

// --- CPropertyPageHolder ---

void CPropertyPageHolder::Queue(std::function<void(KzoItemPropertyPageBase&)> function)
{
    // The lambda holds the holder itself through pSelf, not the page, so the holder outlives the
    // wait even if the page is destroyed meanwhile. The page pointer is read when the lambda runs,
    // and a holder cleared by Dispose makes it do nothing.
    RunOnUiThread([pSelf = shared_from_this(), f = std::move(function)] {
        if (KzoItemPropertyPageBase* pPage = pSelf->m_pPage)
            f(*pPage);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyMinMaxChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyMinMaxChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnPinPropertyChanged(MSPinProperty record)
{
    Queue([r = record](KzoItemPropertyPageBase& page) { page.OnPinPropertyChanged(r.pPin, r.nIdentifier, r.sender); });
}

// The one record whose nPinID is read; the item notices carry -1 there.
void CPropertyPageHolder::InvokeOnPinPropertyMinMaxChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnPinPropertyMinMaxChanged(r.nPinID, r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyIncludeMinMaxChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyIncludeMinMaxChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyExcludeMinMaxChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyExcludeMinMaxChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyExcludeIncludeChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyExcludeIncludeChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyComboStringChanged(MSItemProperty record)
{
    Queue([r = std::move(record)](KzoItemPropertyPageBase& page) {
        page.OnItemPropertyComboStringChanged(r.nIdentifier, r.param, r.sender);
    });
}

void CPropertyPageHolder::InvokeOnItemPropertyControlStateChange(int nArgument, SParamControlChange change)
{
    Queue([nArgument, change](KzoItemPropertyPageBase& page) { page.OnItemParamCtrlStateChange(nArgument, change); });
}

// --- KzoItemPropertyPageBase ---

KzoItemPropertyPageBase::KzoItemPropertyPageBase(QWidget* pParent)
    : QWidget(pParent), CTWin(this), m_pHolder(std::make_shared<CPropertyPageHolder>(this))
{
}

KzoItemPropertyPageBase::~KzoItemPropertyPageBase()
{
    Dispose();
}

// Binds without registering; notices need SetPagePtr. Binding the same object again changes
// nothing and keeps its registration.
void KzoItemPropertyPageBase::SetItemObject(CKzoItemObject* pObject)
{
    if (pObject == m_pItemObject.Get())
        return;
    // The holder has to leave the old object while m_pItemObject still refers to it; after the
    // assignment below the page could no longer reach that object.
    if (m_bRegistered && m_pItemObject)
        m_pItemObject->RemovePropertyPage(m_pHolder.get());
    m_bRegistered = false;
    m_pItemObject = CTRefPtr<CKzoItemObject>(pObject);
    m_pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
}

void KzoItemPropertyPageBase::SetPagePtr(CKzoItemObject* pObject)
{
    SetItemObject(pObject);
    // By now m_bRegistered is true only if this same object was bound and registered before, so a
    // repeated call adds no second holder.
    if (pObject == nullptr || m_bRegistered)
        return;
    // A page disposed before starts a new place: what was queued for the old one stays dropped.
    if (m_pHolder->GetPage() == nullptr)
        m_pHolder = std::make_shared<CPropertyPageHolder>(this);
    pObject->AddPropertyPage(m_pHolder);
    m_bRegistered = true;
}

// May be called repeatedly: a second call finds no object and no registration. The holder is
// emptied but kept, and its null page is what SetPagePtr looks for when the page is bound again.
void KzoItemPropertyPageBase::Dispose()
{
    if (m_pHolder) {
        if (m_bRegistered && m_pItemObject)
            m_pItemObject->RemovePropertyPage(m_pHolder.get());
        m_pHolder->Clear();
    }
    m_bRegistered = false;
    m_pItemObject = CTRefPtr<CKzoItemObject>();
    m_pItem = nullptr;
}

// --- Writing ---

bool KzoItemPropertyPageBase::SetProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender, bool bNotify)
{
    // While m_bUpdatingControls is set the write is refused, so control signals raised in that
    // span do not reach the item.
    if (m_bUpdatingControls || m_pItem == nullptr)
        return false;
    CKzoParam current;
    if (!m_pItem->GetProperty(nID, current))
        return false;
    // The caller's limits are replaced by the item's current ones, so a value write cannot alter
    // the range. With a held range of 0 to 10, a param with value 5 and limits 0 to 1 is passed on
    // as 5 within 0 to 10. Limits go through SetMinMaxValue instead.
    CKzoParam applied = param;
    applied.m_vtMin = current.m_vtMin;
    applied.m_vtMax = current.m_vtMax;
    return m_pItem->SetProperty(nID, applied, pSender, true, -1, !bNotify);
}

bool KzoItemPropertyPageBase::SetProperty(int32_t nID, const CKzoParam& param)
{
    SSenderInfo sender = GetSender();
    return SetProperty(nID, param, &sender, true);
}

bool KzoItemPropertyPageBase::SetProperty(int32_t nID, const CKzoParam& param, int32_t nSubIndex)
{
    // Sends the sub-index along in the sender, next to the page's own pointer.
    SSenderInfo sender = SSenderInfo::FromPointer(this, nSubIndex);
    return SetProperty(nID, param, &sender, true);
}

bool KzoItemPropertyPageBase::SetDoubleProperty(int32_t nID, double dValue)
{
    if (m_bUpdatingControls || m_pItem == nullptr)
        return false;
    SSenderInfo sender = GetSender();
    return m_pItem->SetDoublePropertyValue(nID, dValue, &sender, true);
}

bool KzoItemPropertyPageBase::SetIntProperty(int32_t nID, int32_t nValue)
{
    if (m_bUpdatingControls || m_pItem == nullptr)
        return false;
    SSenderInfo sender = GetSender();
    return m_pItem->SetIntPropertyValue(nID, nValue, &sender, true);
}

bool KzoItemPropertyPageBase::SetMinMaxValue(int32_t nID, const KYVVARIANT& vtMin, const KYVVARIANT& vtMax)
{
    if (m_pItem == nullptr)
        return false;
    SSenderInfo sender = GetSender();
    return m_pItem->SetMinMaxValue(nID, vtMin, vtMax, &sender);
}

bool KzoItemPropertyPageBase::SetParamType(int32_t nID, const CKzoParam& param)
{
    if (m_pItem == nullptr)
        return false;
    // Starts from the parameter's own record and changes its storage kind, so the value, unit and
    // limits it held are kept. The reference target is taken over only for KZO_PARAM_REFERENCE;
    // for another kind the old target fields stay as they were.
    CKzoParam own;
    if (!m_pItem->GetOriginalProperty(nID, own))
        return false;
    own.m_nStorageKind = param.m_nStorageKind;
    if (param.m_nStorageKind == KZO_PARAM_REFERENCE) {
        own.m_pRefItem = param.m_pRefItem;
        own.m_nRefParamID = param.m_nRefParamID;
        own.m_nRefCompParamID = param.m_nRefCompParamID;
    }
    SSenderInfo sender = GetSender();
    return m_pItem->SetProperty(nID, own, &sender, true);
}

bool KzoItemPropertyPageBase::SetReferenceParam(int32_t nID, const CKzoParam& param)
{
    if (m_pItem == nullptr)
        return false;
    CKzoParam own;
    if (!m_pItem->GetOriginalProperty(nID, own))
        return false;
    // The kind is forced to reference whatever param says; from param come the target item and the
    // two target ids, nothing else.
    own.m_nStorageKind = KZO_PARAM_REFERENCE;
    own.m_pRefItem = param.m_pRefItem;
    own.m_nRefParamID = param.m_nRefParamID;
    own.m_nRefCompParamID = param.m_nRefCompParamID;
    SSenderInfo sender = GetSender();
    return m_pItem->SetProperty(nID, own, &sender, true);
}

bool KzoItemPropertyPageBase::GetProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID) const
{
    return m_pItem != nullptr && m_pItem->GetProperty(nID, param, nCompositeID);
}

bool KzoItemPropertyPageBase::GetOriginalProperty(int32_t nID, CKzoParam& param, int32_t nCompositeID) const
{
    return m_pItem != nullptr && m_pItem->GetOriginalProperty(nID, param, nCompositeID);
}

// A value text of 2.5 and the unit V give 2.5 V; without a unit no trailing space is added. An
// unreadable property and a page without an item give an empty string.
std::wstring KzoItemPropertyPageBase::GetValueWithUnit(int32_t nID) const
{
    CKzoParam param;
    if (!GetProperty(nID, param))
        return {};
    std::wstring strText = CVtUtil::ParseVariant(param.m_vtValue);
    if (!param.m_strUnit.empty())
        strText += L" " + param.m_strUnit;
    return strText;
}

// --- Notifications ---

QWidget* KzoItemPropertyPageBase::DashboardControl() const
{
    QWidget* pParent = parentWidget();
    // A state item's page sits one widget deeper, so the control is its grandparent; a page
    // without a parent gives null.
    const bool bState = m_pItemObject && dynamic_cast<CKzoStateItemObject*>(m_pItemObject.Get()) != nullptr;
    if (bState && pParent != nullptr)
        return pParent->parentWidget();
    return pParent;
}

int KzoItemPropertyPageBase::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                   const SSenderInfo& sender)
{
    // The page's own write ends here with 0: it changes neither title nor visibility and raises no
    // name event.
    if (IsOwnChange(sender))
        return 0;
    if (nIdentifier == kPageNameParam) {
        if (m_pItemObject)
            m_pItemObject->UpdatePinInfo();
        if (IsDashboardTile()) {
            // The item's present name is preferred to the one in the notice, which may be older by
            // the time this queued call runs.
            if (QWidget* pControl = DashboardControl())
                pControl->setWindowTitle(QString::fromStdWString(m_pItem ? m_pItem->GetName() : param.GetStringValue()));
        }
        RaiseNameChangedEvent();
    } else if (nIdentifier == kPageVisibleParam && IsDashboardTile() && m_pItemObject) {
        const bool bVisible = param.m_vtValue.GetValue<int32_t>() != 0;
        const CKzoItemInfo* pInfo = m_pItem ? m_pItem->GetItemInfo() : nullptr;
        // The order decides: a kItemHWComposite goes through its object even if its descriptor has
        // a dock status, and another item with a nonzero dock status goes to the main form. If
        // there is no main form, nothing is shown or hidden; the control is not used as a
        // fallback.
        if (m_pItemObject->GetItemType() == kItemHWComposite) {
            m_pItemObject->SetDockPanelVisibility(bVisible);
        } else if (pInfo != nullptr && pInfo->GetDockStatus() != 0) {
            if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
                pForm->SetDockPanelVisibility(m_pItemObject.Get(), bVisible);
        } else if (QWidget* pControl = DashboardControl()) {
            pControl->setVisible(bVisible);
        }
    }
    return 1;
}

int KzoItemPropertyPageBase::OnItemPropertyMinMaxChanged(intptr_t, const CKzoParam&, const SSenderInfo&)
{
    return 0;
}

int KzoItemPropertyPageBase::OnPinPropertyChanged(CKzoPin*, intptr_t, const SSenderInfo&)
{
    return 0;
}

int KzoItemPropertyPageBase::OnPinPropertyMinMaxChanged(int32_t, intptr_t, const CKzoParam&, const SSenderInfo&)
{
    return 0;
}

// Picks the part of a composite the sender names: with nIndex 2 the sub-parameter 2 is returned. A
// plain value, the index -1 or an index that GetParameter refuses gives the whole parameter back.
CKzoParam KzoItemPropertyPageBase::ResolveSubParameter(const CKzoParam& param, const SSenderInfo& sender)
{
    if (!param.m_vtValue.IsComposite() || sender.nIndex == -1)
        return param;
    CKzoParam copy = param;
    CKzoParam sub;
    if (!copy.GetParameter(sender.nIndex, sub))
        return param;
    return sub;
}

void KzoItemPropertyPageBase::ApplyLimitsToControl(const CKzoParam& param, const SSenderInfo& sender, bool bInclude)
{
    const CKzoParam target = ResolveSubParameter(param, sender);
    // The control is found by the name of the resolved parameter, so a part of a composite needs a
    // control under the part's own name. The cast gives null for a missing control and for one
    // without ranges alike, and both are skipped.
    auto* pControl = dynamic_cast<IKzoRangeControl*>(GetPropertyControl(target.m_strName));
    if (pControl == nullptr)
        return;
    if (bInclude)
        pControl->SetIncludeRange(NumberOf(target.m_vtIncludeLimit1), NumberOf(target.m_vtIncludeLimit2),
                                  target.m_bIncludeRange);
    else
        pControl->SetExcludeRange(NumberOf(target.m_vtExcludeLimit1), NumberOf(target.m_vtExcludeLimit2),
                                  target.m_bExcludeRange);
}

int KzoItemPropertyPageBase::OnItemPropertyIncludeMinMaxChanged(intptr_t, const CKzoParam& param,
                                                                const SSenderInfo& sender)
{
    ApplyLimitsToControl(param, sender, true);
    return 1;
}

int KzoItemPropertyPageBase::OnItemPropertyExcludeMinMaxChanged(intptr_t, const CKzoParam& param,
                                                                const SSenderInfo& sender)
{
    ApplyLimitsToControl(param, sender, false);
    return 1;
}

int KzoItemPropertyPageBase::OnItemPropertyExcludeIncludeChanged(intptr_t, const CKzoParam& param,
                                                                 const SSenderInfo& sender)
{
    ApplyLimitsToControl(param, sender, true);
    ApplyLimitsToControl(param, sender, false);
    return 1;
}

int KzoItemPropertyPageBase::OnItemPropertyComboStringChanged(intptr_t, const CKzoParam&, const SSenderInfo&)
{
    return 0;
}

int KzoItemPropertyPageBase::OnItemParamCtrlStateChange(int, const SParamControlChange&)
{
    return 0;
}

// --- Entry points ---

void KzoItemPropertyPageBase::InvokeOnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                          const SSenderInfo* pSender)
{
    // A null sender becomes a default SSenderInfo, and a given one is copied, so the pointer need
    // not outlive the call. The -1 fills nPinID, which item notices leave unused.
    m_pHolder->InvokeOnItemPropertyChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                                const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnItemPropertyMinMaxChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnPinPropertyChanged(CKzoPin* pPin, intptr_t nIdentifier, const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnPinPropertyChanged({pPin, nIdentifier, pSender ? *pSender : SSenderInfo{}});
}

void KzoItemPropertyPageBase::InvokeOnPinPropertyMinMaxChanged(int32_t nPinType, intptr_t nIdentifier,
                                                               const CKzoParam& param, const SSenderInfo* pSender)
{
    // The pin type goes in nPinID and comes out as the first argument of
    // OnPinPropertyMinMaxChanged.
    m_pHolder->InvokeOnPinPropertyMinMaxChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, nPinType});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyIncludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                                       const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnItemPropertyIncludeMinMaxChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyExcludeMinMaxChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                                       const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnItemPropertyExcludeMinMaxChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyExcludeIncludeChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                                        const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnItemPropertyExcludeIncludeChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyComboStringChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                                     const SSenderInfo* pSender)
{
    m_pHolder->InvokeOnItemPropertyComboStringChanged({param, pSender ? *pSender : SSenderInfo{}, nIdentifier, -1});
}

void KzoItemPropertyPageBase::InvokeOnItemPropertyControlStateChange(int nArgument, const SParamControlChange& change)
{
    m_pHolder->InvokeOnItemPropertyControlStateChange(nArgument, change);
}

// --- NameChangedEvent ---

int KzoItemPropertyPageBase::AddNameChangedHandler(NameChangedHandler handler)
{
    // Keys only count up and are not reused, so a stale key cannot remove a later handler.
    const int nKey = m_nNextHandlerKey++;
    m_nameChangedHandlers.emplace(nKey, std::move(handler));
    return nKey;
}

void KzoItemPropertyPageBase::RemoveNameChangedHandler(int nKey)
{
    m_nameChangedHandlers.erase(nKey);
}

void KzoItemPropertyPageBase::RaiseNameChangedEvent()
{
    // A copy: a handler may remove itself.
    const std::map<int, NameChangedHandler> handlers = m_nameChangedHandlers;
    // Because the copy is walked, a handler added during the round is first called at the next
    // one, and one removed during it may still be called. The page must last until the loop ends,
    // as the handlers receive *this.
    for (const auto& [nKey, handler] : handlers)
        handler(*this);
}

}  // namespace App
