/*
 * Walks items and their output connections and collects a code for each connection that does not
 * pass. A CCheckScope on the stack stands for one running check: it links its context into a chain
 * kept per thread, and RecordFinding adds codes to the nearest context of the same object and
 * tells its callback. RunDiagramCheck opens a new scope, while the ValidateItems and ValidateItem
 * calls inside it join that one, so a whole diagram shares one list. When the owning scope ends,
 * its codes become the result of GetLastCodes.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemValidation.h"

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/SubKzoItem.h"

namespace {
// The innermost check running on this thread; each context links to the one it interrupted.
thread_local void* g_pInnermostValidationCheck = nullptr;
}   // namespace

CKzoItemValidation::~CKzoItemValidation() = default;

CKzoItemValidation::CCheckScope::CCheckScope(CKzoItemValidation& owner, KzoValidationCallback callback,
                                             bool bAlwaysNew)
    : m_owner(owner)
{
    // Joins the check already running; the callback passed in is then not used.
    if (!bAlwaysNew && owner.CurrentContext() != nullptr)
        return;
    m_bOwn = true;
    m_context.pOwner = &owner;
    m_context.callback = std::move(callback);
    m_context.pOuter = static_cast<SCheckContext*>(g_pInnermostValidationCheck);
    g_pInnermostValidationCheck = &m_context;
}

// Scopes must end in reverse order on the thread that opened them, which stack objects do. The
// mutex guards m_lastCodes, as another thread may be reading it through GetLastCodes.
CKzoItemValidation::CCheckScope::~CCheckScope()
{
    if (!m_bOwn)
        return;
    g_pInnermostValidationCheck = m_context.pOuter;
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_lastCodes = std::move(m_context.codes);
}

// A joined scope sees the codes of the whole check, so an earlier item's finding also makes a
// later ValidateItem return false.
bool CKzoItemValidation::CCheckScope::Found() const
{
    const SCheckContext* pContext = m_bOwn ? &m_context : m_owner.CurrentContext();
    return pContext != nullptr && !pContext->codes.empty();
}

// Walks outwards, as a callback may have started a check of another object in between.
CKzoItemValidation::SCheckContext* CKzoItemValidation::CurrentContext() const
{
    for (auto* p = static_cast<SCheckContext*>(g_pInnermostValidationCheck); p != nullptr; p = p->pOuter) {
        if (p->pOwner == this)
            return p;
    }
    return nullptr;
}

size_t CKzoItemValidation::CurrentCodeCount() const
{
    const SCheckContext* pContext = CurrentContext();
    return pContext != nullptr ? pContext->codes.size() : 0;
}

// An empty list passes, and the end of the scope then leaves the last codes empty.
bool CKzoItemValidation::RunDiagramCheck(const std::list<CKzoItem*>& items, KzoValidationCallback callback)
{
    CCheckScope scope(*this, std::move(callback), true);
    if (items.empty())
        return true;
    ValidateItems(items);
    return !scope.Found();
}

std::vector<EKzoValidationError> CKzoItemValidation::GetLastCodes() const
{
    std::lock_guard lock(m_mutex);
    return m_lastCodes;
}

void CKzoItemValidation::RecordFinding(EKzoValidationError eCode, std::vector<std::wstring> args)
{
    SCheckContext* pContext = CurrentContext();
    if (pContext == nullptr)
        return;
    // The code is stored first, so the callback already finds it counted.
    pContext->codes.push_back(eCode);
    if (pContext->callback) {
        // A copy: the callback may start another check on this thread.
        KzoValidationCallback callback = pContext->callback;
        const std::wstring strMessage = FillValidationText(GetValidationErrorText(eCode), args);
        callback(KZO_VALN_MESSAGE_FINDING, strMessage.c_str());
    }
}

bool CKzoItemValidation::ValidateItems(const std::list<CKzoItem*>& items)
{
    return ValidateItems(items, nullptr);
}

bool CKzoItemValidation::ValidateItems(const std::list<CKzoItem*>& items, CKzoItem* pContainer)
{
    CCheckScope scope(*this, {}, false);
    for (CKzoItem* pItem : items) {
        if (pItem != nullptr)
            ValidateItem(pItem, pContainer);
    }
    return !scope.Found();
}

bool CKzoItemValidation::ValidateItem(CKzoItem* pItem, CKzoItem* pContainer)
{
    CCheckScope scope(*this, {}, false);
    ValidateItemConnections(pItem, pContainer);
    return !scope.Found();
}

// The children of a composite are checked first, with the composite as their container. pItem must
// not be null; ValidateItems filters null entries out.
void CKzoItemValidation::ValidateItemConnections(CKzoItem* pItem, CKzoItem* pContainer)
{
    if (IsValidationComposite(pItem))
        ValidateItems(CompositeChildren(pItem), pItem);
    for (const auto& pPin : pItem->GetOutputPins()) {
        // A copy: a check must not be disturbed by the list it walks.
        const std::list<CKzoPin::SConnectionInfo> connections = pPin->GetConnections();
        for (const auto& connection : connections) {
            if (connection.pItem == nullptr || connection.pPin == nullptr)
                continue;
            // A child's connection to its own container marks the border of the composite, so it
            // is not checked as a link between two items.
            if (connection.pItem == pContainer && IsValidationComposite(connection.pItem))
                continue;
            const EKzoValidationError eCode = ValidateConnection(pPin.get(), connection.pPin, KZO_CONVALN_NO_COUNT);
            if (eCode != KZO_VALN_SUCCESS)
                RecordFinding(eCode);
        }
    }
}

std::list<CKzoItem*> CKzoItemValidation::CompositeChildren(CKzoItem* pItem)
{
    if (auto* pSub = dynamic_cast<CSubKzoItem*>(pItem); pSub != nullptr)
        return pSub->GetSubKzoItemList();
    return pItem->EmbeddedItems();
}

bool CKzoItemValidation::IsValidationComposite(CKzoItem* pItem)
{
    return pItem != nullptr && (pItem->IsHWCompositeItem() || pItem->GetType() == kItemActionComposite);
}

// Replaces both arguments: the item becomes the pin's owner, and a composite's container pin gives
// way to the child pin behind it, in a single step. Without a complete child connection the pin
// and its owner stay.
void CKzoItemValidation::ResolvePin(CKzoPin*& pPin, CKzoItem*& pItem)
{
    if (pPin == nullptr)
        return;
    pItem = pPin->GetOwner();
    if (IsValidationComposite(pItem) && pPin->IsContainerPin()) {
        CKzoItem* pChildItem = nullptr;
        CKzoPin* pChildPin = nullptr;
        static_cast<CKzoContPin*>(pPin)->GetChildConnection(pChildItem, pChildPin);
        if (pChildItem != nullptr && pChildPin != nullptr) {
            pItem = pChildItem;
            pPin = pChildPin;
        }
    }
}
