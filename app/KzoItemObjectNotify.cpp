// The item object's display notifications: what the model item tells on its threads reaches the
// open pages and the main form on the user-interface thread, queued with copies of what it
// carries, and is mirrored to the reference object.
#include "app/KzoItemObject.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/MainFormCallbacks.h"
#include "app/UiHandOff.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoPin.h"

namespace App {

namespace {

// Display notification codes the object handles beside kzo's named ones.
constexpr int kActivateSelectionChanged = 1013;
constexpr int kOpenGraphDisplay = 1051;
// The value comes from the item class that defines it, so the switch below cannot drift from it.
constexpr int kExternalCommand = CExternalCmdReceiverItem::kProcedureNotify;

// What changed on a pin (argument of 1039).
constexpr int kMirrorPinLabel = 1;
constexpr int kMirrorPinUnit = 2;
constexpr int kMirrorPinGain = 4;
constexpr int kMirrorPinRange = 5;

// A mirror that leads back to itself stops after this many steps on one thread.
constexpr int kMaxMirrorDepth = 16;
// Counted per thread, so a long chain on one thread does not cut short a chain on another. With
// the limit at 16, calls entering at depths 0 to 15 do their work and a seventeenth nested call
// returns at once.
thread_local int t_nMirrorDepth = 0;

// For many codes the data pointer is not an address but a parameter id stored in its bits, so it
// is converted and not followed. Other codes do pass a real pointer, and then this number is
// meaningless.
intptr_t IdentifierOf(void* pData)
{
    return reinterpret_cast<intptr_t>(pData);
}

// Copies the sender so that queued work does not depend on the caller's memory; a null sender
// becomes a default one.
SSenderInfo SenderOf(const SSenderInfo* pSender)
{
    return pSender != nullptr ? *pSender : SSenderInfo{};
}

// The main form, on the user-interface thread, for the object if it is still there.
template <class F>
void QueueToForm(const CKzoItemObject& object, F function)
{
    // The anchor is captured instead of the object, because the object may be gone when the queued
    // call runs. Both the form and the anchor's object are checked at that moment, not when the
    // call is queued.
    RunOnUiThread([pAnchor = object.GetAnchor(), f = std::move(function)]() mutable {
        IMainFormCallbacks* pForm = GetMainFormCallbacks();
        if (pForm != nullptr && pAnchor->pObject != nullptr)
            f(*pForm, *pAnchor->pObject);
    });
}

// The parameter a change is about, fetched as the notification comes; an empty one when the item
// has none of that id.
CKzoParam ParameterOf(CKzoItem& item, intptr_t nIdentifier)
{
    CKzoParam param;
    item.GetProperty(static_cast<int32_t>(nIdentifier), param);
    return param;
}

// A composite's sub-parameter named by the sender, else the parameter itself; nSubID is -1 then.
CKzoParam CopiedParameter(CKzoItem& item, intptr_t nIdentifier, const SSenderInfo& sender, int32_t& nSubID)
{
    // For composite parameter 40 and a sender index of 3, this returns sub-parameter 3 and sets
    // nSubID to 3. If the index is -1, the value is not composite or the sub-parameter is not
    // found, it returns the whole of parameter 40 and leaves nSubID at -1.
    CKzoParam param = ParameterOf(item, nIdentifier);
    nSubID = -1;
    if (param.m_vtValue.IsComposite() && sender.nIndex != -1) {
        CKzoParam sub;
        if (param.GetParameter(sender.nIndex, sub)) {
            nSubID = sender.nIndex;
            return sub;
        }
    }
    return param;
}

}  // namespace

// A null holder or one already in the list is ignored, so a page gets each notification once
// however often it is added.
void CKzoItemObject::AddPropertyPage(std::shared_ptr<CPropertyPageHolder> pHolder)
{
    if (!pHolder)
        return;
    std::lock_guard lock(m_pagesMutex);
    if (std::find(m_pages.begin(), m_pages.end(), pHolder) == m_pages.end())
        m_pages.push_back(std::move(pHolder));
}

// Matches by address. A loop that copied the list before this call can still reach the holder
// afterwards, so removal does not mean that no further call will arrive.
void CKzoItemObject::RemovePropertyPage(const CPropertyPageHolder* pHolder)
{
    std::lock_guard lock(m_pagesMutex);
    std::erase_if(m_pages, [pHolder](const auto& p) { return p.get() == pHolder; });
}

// Returns a copy so that the mutex is held only while copying; the shared pointers in it keep the
// holders alive for the caller.
std::vector<std::shared_ptr<CPropertyPageHolder>> CKzoItemObject::GetPropertyPages() const
{
    std::lock_guard lock(m_pagesMutex);
    return m_pages;
}

// The function runs without the mutex held, so it may add or remove pages without deadlock. Such
// changes take effect from the next pass, since this one walks its own copy.
void CKzoItemObject::ForEachPage(const std::function<void(CPropertyPageHolder&)>& function) const
{
    for (const std::shared_ptr<CPropertyPageHolder>& pHolder : GetPropertyPages())
        function(*pHolder);
}

void CKzoItemObject::QueueToObject(std::function<void(CKzoItemObject&)> function) const
{
    // Uses the same anchor check as QueueToForm, for work that needs the object but no main form.
    // If the object has gone by then, the work is dropped silently.
    RunOnUiThread([pAnchor = m_pAnchor, f = std::move(function)] {
        if (pAnchor->pObject != nullptr)
            f(*pAnchor->pObject);
    });
}

void CKzoItemObject::QueueProceduresUncompiled() const
{
    // Notifications may arrive on a model thread, so the diagram's flag is updated later on the
    // user-interface thread.
    QueueToObject([](CKzoItemObject& object) { object.UpdateProcedureCompiledFlag(); });
}

int CKzoItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    // NotifyPagesAndForm uses m_pItem without testing it, so this check has to stay in front of
    // it.
    if (!m_pItem)
        return 0;
    return NotifyPagesAndForm(nCode, nValue, pData, pSender);
}

// Sorts each code to the pages, the form or both. Parameter values are read here, on the notifying
// thread, so pages get the value as it was at the change and not at the time they handle it. The
// result is 0 except for an external command that failed, which gives -1.
int CKzoItemObject::NotifyPagesAndForm(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const intptr_t nIdentifier = IdentifierOf(pData);
    const SSenderInfo sender = SenderOf(pSender);
    switch (nCode) {
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED:
    case KZO_NOTIFY_OUTPUT_CONNECTED:
    case KZO_NOTIFY_OUTPUT_REMOVED:
        // The four connection codes tell only the form, and through the same callback as a pin
        // property change; the pages are not involved.
        QueueToForm(*this, [](IMainFormCallbacks& form, CKzoItemObject& o) { form.OnItemPinPropertyChangeCallBack(&o); });
        break;
    case KZO_NOTIFY_PROPERTY_CHANGED: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        // The item decides from the new value, and from the index of the sub-parameter, whether
        // this change makes compiled procedures stale.
        if (m_pItem->IsCompilingRequired(static_cast<int32_t>(nIdentifier), param, sender.nIndex))
            QueueProceduresUncompiled();
        ForEachPage([&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyChanged({param, sender, nIdentifier, -1}); });
        // The form gets only the id and not the copied value, unlike the pages.
        QueueToForm(*this, [nIdentifier](IMainFormCallbacks& form, CKzoItemObject& o) {
            form.InvokeOnItemPropertyChangeCallBack(&o, nIdentifier);
        });
        break;
    }
    case KZO_NOTIFY_PROPERTY_MINMAX: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        ForEachPage(
            [&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyMinMaxChanged({param, sender, nIdentifier, -1}); });
        QueueToForm(*this, [nIdentifier](IMainFormCallbacks& form, CKzoItemObject& o) {
            form.OnItemPropertyMinMaxChangeCallBack(&o, nIdentifier);
        });
        break;
    }
    case KZO_NOTIFY_PIN_MINMAX: {
        CKzoParam param;
        // Here nValue selects the pin and the identifier the property on it. The pin number goes
        // along as the last field of the change, where item parameters pass -1.
        m_pItem->GetPinProperty(nValue, static_cast<int32_t>(nIdentifier), param);
        ForEachPage(
            [&](CPropertyPageHolder& page) { page.InvokeOnPinPropertyMinMaxChanged({param, sender, nIdentifier, nValue}); });
        break;
    }
    case KZO_NOTIFY_PARAM_CONTROL:
    case KZO_NOTIFY_PARAM_CONTROL_NAME: {
        // For these codes pData is a real pointer to a structure. It is copied before the pages
        // are told, and null gives a default change.
        const SParamControlChange change = pData ? *static_cast<const SParamControlChange*>(pData) : SParamControlChange{};
        ForEachPage([&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyControlStateChange(nValue, change); });
        break;
    }
    case KZO_NOTIFY_STORAGE_KIND:
        QueueProceduresUncompiled();
        break;
    case KZO_NOTIFY_PIN_PROPERTY: {
        auto* pPin = static_cast<CKzoPin*>(pData);
        ForEachPage([&](CPropertyPageHolder& page) { page.InvokeOnPinPropertyChanged({pPin, nValue, sender}); });
        QueueToForm(*this, [](IMainFormCallbacks& form, CKzoItemObject& o) { form.OnItemPinPropertyChangeCallBack(&o); });
        break;
    }
    case KZO_NOTIFY_PARAM_OPTIONS: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        ForEachPage(
            [&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyComboStringChanged({param, sender, nIdentifier, -1}); });
        break;
    }
    case kOpenGraphDisplay:
        // Other kinds of item may send this code too, but nothing opens for them.
        if (m_pItem->IsSpecSettingsItem() || m_pItem->GetType() == kItemPllMemoryScope)
            QueueToForm(*this, [](IMainFormCallbacks& form, CKzoItemObject& o) {
                // The item is fetched again on the user-interface thread, because the object may
                // have lost it since the call was queued.
                if (CKzoItem* pItem = o.GetItem())
                    form.OpenGraphDisplayUI(pItem);
            });
        break;
    case kExternalCommand: {
        // The outside program waits for the answer; the tokens travel as a copy.
        const CExtCmdTokens tokens = pData ? *static_cast<const CExtCmdTokens*>(pData) : CExtCmdTokens{};
        using SAnswer = std::pair<bool, std::wstring>;
        // This call waits, unlike the queued ones, because the result and the error text are
        // needed before returning. Both come back by value, so nothing is shared between the
        // threads. With no main form the answer is a failure with an empty text.
        const SAnswer answer = SendToUiThread(
            [nValue, tokens]() -> SAnswer {
                IMainFormCallbacks* pForm = GetMainFormCallbacks();
                if (pForm == nullptr)
                    return {false, std::wstring()};
                std::wstring strError;
                const bool bDone = pForm->InvokeOnProcedureManipulationExternalCmdCallBack(nValue, tokens, strError);
                return {bDone, strError};
            },
            SAnswer{false, std::wstring()});
        if (answer.first)
            return 0;
        // The error text is stored on the receiver item before -1 is returned, so it is already
        // there when the caller sees the failure.
        if (auto* pReceiver = dynamic_cast<CExternalCmdReceiverItem*>(m_pItem.get()))
            pReceiver->SetErrorString(answer.second);
        return -1;
    }
    case KZO_NOTIFY_HWITEM_LIST: {
        // Here pData is an output: the address of the caller's list pointer. The call has to wait,
        // since the caller reads that pointer as soon as this returns. Without a main form it is
        // set to null.
        auto** ppList = static_cast<std::list<CKzoItem*>**>(pData);
        if (ppList == nullptr)
            break;
        *ppList = SendToUiThread(
            []() -> std::list<CKzoItem*>* {
                IMainFormCallbacks* pForm = GetMainFormCallbacks();
                return pForm != nullptr ? pForm->GetWBItemList() : nullptr;
            },
            static_cast<std::list<CKzoItem*>*>(nullptr));
        break;
    }
    case KZO_NOTIFY_INCLUDE_LIMITS: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        ForEachPage([&](CPropertyPageHolder& page) {
            page.InvokeOnItemPropertyIncludeMinMaxChanged({param, sender, nIdentifier, -1});
        });
        break;
    }
    case KZO_NOTIFY_EXCLUDE_LIMITS: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        ForEachPage([&](CPropertyPageHolder& page) {
            page.InvokeOnItemPropertyExcludeMinMaxChanged({param, sender, nIdentifier, -1});
        });
        break;
    }
    case KZO_NOTIFY_INCLUDE_RANGE:
    case KZO_NOTIFY_EXCLUDE_RANGE: {
        const CKzoParam param = ParameterOf(*m_pItem, nIdentifier);
        ForEachPage([&](CPropertyPageHolder& page) {
            // Both range codes end in one page callback, which is not told which of them came; the
            // parameter copy is what carries the two flags.
            page.InvokeOnItemPropertyExcludeIncludeChanged({param, sender, nIdentifier, -1});
        });
        break;
    }
    case kActivateSelectionChanged:
        // The state the object sits in (its grandparent: the state's item layer between).
        QueueToObject([](CKzoItemObject& object) {
            // The tree is walked only on the user-interface thread. A missing parent gives a null
            // cast, so an object outside a state does nothing here.
            CTTreeNode* pGroup = object.GetParentNode();
            if (auto* pState = dynamic_cast<CKzoStateItemObject*>(pGroup != nullptr ? pGroup->GetParentNode() : nullptr))
                pState->OnActivateItemSelectionChange(&object);
        });
        break;
    default:
        break;
    }
    return 0;
}

// Repeats a change of this object's item on the reference object of pSource. Where a setter on the
// target's item announces the change, that announcement carries it further; otherwise the target's
// callback is called directly and its result returned. In all other cases the result is 0.
int CKzoItemObject::NotifyRefItems(CKzoItemObject* pSource, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    CKzoItemObject* pTarget = pSource != nullptr ? pSource->m_pRefItemObject : nullptr;
    CKzoItem* pTargetItem = pTarget != nullptr ? pTarget->GetItem() : nullptr;
    // This return comes before the counter is raised, so it needs no matching decrement.
    if (pTargetItem == nullptr || !m_pItem || t_nMirrorDepth >= kMaxMirrorDepth)
        return 0;
    ++t_nMirrorDepth;
    const intptr_t nIdentifier = IdentifierOf(pData);
    // The setters get the address of this copy, so a null sender from the caller still gives them
    // a valid one.
    SSenderInfo sender = SenderOf(pSender);
    const auto nID = static_cast<int32_t>(nIdentifier);
    int32_t nSubID = -1;
    // A copy the target's item announces itself is handled there, as its own notification, and
    // passed on from there; everything else is handed to the target here.
    bool bAnnounced = true;
    switch (nCode) {
    case KZO_NOTIFY_PROPERTY_CHANGED: {
        // A sub-parameter is written under its own id with the composite's id beside it: for
        // parameter 40 and index 3 the call is SetProperty(3, ..., 40, ...). A plain parameter 40
        // is written as SetProperty(40, ..., -1, ...).
        const CKzoParam param = CopiedParameter(*m_pItem, nIdentifier, sender, nSubID);
        if (nSubID != -1)
            pTargetItem->SetProperty(nSubID, param, &sender, false, nID, false);
        else
            pTargetItem->SetProperty(nID, param, &sender, false, -1, false);
        // The copied loop reference names this diagram's loop, not the source's.
        if (pTargetItem->GetType() == kItemCondition && nID == KzoParams::Condition::kMonitorChannel)
            if (CKzoModelDiagram* const pDiagram = pTarget->GetParentModel())
                pDiagram->CopyReferencedLoopItem(pTargetItem);
        break;
    }
    case KZO_NOTIFY_PARAM_CONTROL:
    case KZO_NOTIFY_PARAM_CONTROL_NAME: {
        // For the control codes the parameter id comes in nValue, since pData holds the structure
        // describing the change.
        const CKzoParam param = ParameterOf(*m_pItem, nValue);
        pTargetItem->SetProperty(nValue, param, &sender, false, -1, true);
        // The value is copied above, but the control change itself still has to reach the target,
        // so its callback is called below.
        bAnnounced = false;
        break;
    }
    case KZO_NOTIFY_PROPERTY_MINMAX:
    case KZO_NOTIFY_INCLUDE_LIMITS:
    case KZO_NOTIFY_EXCLUDE_LIMITS:
    case KZO_NOTIFY_INCLUDE_RANGE:
    case KZO_NOTIFY_EXCLUDE_RANGE: {
        const CKzoParam param = CopiedParameter(*m_pItem, nIdentifier, sender, nSubID);
        // The five limit codes address the target alike: for sub-parameter 3 of composite 40 the
        // target id is 3 and the composite id 40; for a plain parameter 40 they are 40 and -1.
        const int32_t nTargetID = nSubID != -1 ? nSubID : nID;
        const int32_t nComposite = nSubID != -1 ? nID : -1;
        if (nCode == KZO_NOTIFY_PROPERTY_MINMAX)
            pTargetItem->SetMinMaxValue(nTargetID, param.m_vtMin, param.m_vtMax, &sender, nComposite);
        else if (nCode == KZO_NOTIFY_INCLUDE_LIMITS)
            pTargetItem->SetIncludeLimits(nTargetID, param.m_vtIncludeLimit1.GetValue<double>(),
                                          param.m_vtIncludeLimit2.GetValue<double>(), &sender, nComposite);
        else if (nCode == KZO_NOTIFY_EXCLUDE_LIMITS)
            pTargetItem->SetExcludeLimits(nTargetID, param.m_vtExcludeLimit1.GetValue<double>(),
                                          param.m_vtExcludeLimit2.GetValue<double>(), &sender, nComposite);
        else if (nCode == KZO_NOTIFY_INCLUDE_RANGE)
            pTargetItem->SetIncludeRange(nTargetID, param.m_bIncludeRange, &sender, nComposite);
        else
            pTargetItem->SetExcludeRange(nTargetID, param.m_bExcludeRange, &sender, nComposite);
        break;
    }
    case KZO_NOTIFY_PIN_MINMAX: {
        CKzoParam param;
        // When the property cannot be read the target keeps its limits, so an empty parameter is
        // never passed on.
        if (m_pItem->GetPinProperty(nValue, nID, param))
            pTargetItem->UpdatePinMinMax(nValue, nID, static_cast<float>(param.m_vtValue.GetValue<double>()), param, &sender);
        break;
    }
    case KZO_NOTIFY_PIN_PROPERTY: {
        const auto* pPin = static_cast<const CKzoPin*>(pData);
        // The source's pin belongs to another item, so its counterpart is found by pin type.
        // Without one the case ends with bAnnounced still true, and the target is told nothing.
        CKzoPin* pTargetPin = pPin != nullptr ? pTargetItem->GetPinFromType(pPin->GetType()) : nullptr;
        if (pTargetPin == nullptr)
            break;
        // Only the one attribute that changed is copied; 2, for instance, copies just the unit. A
        // value without a constant here, such as 3, copies nothing and is handed to the target's
        // callback.
        if (nValue == kMirrorPinLabel)
            pTargetPin->SetLabel(pPin->GetLabel(), true, false, &sender);
        else if (nValue == kMirrorPinUnit)
            pTargetPin->SetUnit(pPin->GetUnit(), true, false, &sender);
        else if (nValue == kMirrorPinGain)
            pTargetPin->SetGain(pPin->GetGain(), true, false, &sender);
        else if (nValue == kMirrorPinRange)
            pTargetPin->SetRange(pPin->GetRange(), true, false, &sender);
        else
            bAnnounced = false;
        break;
    }
    case KZO_NOTIFY_PARAM_OPTIONS:
        pTargetItem->SetParamOptionStrings(nID, ParameterOf(*m_pItem, nIdentifier));
        break;
    // Codes not mirrored by a setter, the connection codes among them, go to the target as they
    // came.
    default:
        bAnnounced = false;
        break;
    }
    int nResult = 0;
    if (!bAnnounced) {
        // The target gets the original arguments and not the local sender copy, so a null sender
        // stays null.
        nResult = pTarget->OnItemCallback(nCode, nValue, pData, pSender);
        // The chain goes on with the target as both receiver and source, so the next step reads
        // its values from the target's item.
        if (pTarget->m_pRefItemObject != nullptr)
            pTarget->NotifyRefItems(pTarget, nCode, nValue, pData, pSender);
    }
    // Each case leaves the switch by break, so this line balances the increment. A return added in
    // between would leave the counter raised, and after enough of them mirroring on this thread
    // would stop.
    --t_nMirrorDepth;
    return nResult;
}

}  // namespace App
