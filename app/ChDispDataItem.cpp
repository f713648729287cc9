/*
 * Links one measured signal to the displays that show it. CreateReceiverItem makes a receiver and
 * attaches it to the owner's measure item; the receiver's callback then enters at ItemNotifyCB,
 * goes to the virtual OnItemNotify and from there to a snapshot of the connected displays and to
 * the listeners. Connect and Disconnect keep the display map and its references in step. The owner
 * must be set before a receiver is made, because the measure item is reached through it.
 */
#include "app/ChDispDataItem.h"

#include <atomic>

#include "app/ChDispItem.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"

const CTType CChDispDataItem::ms_ClassType(&CChDispDataItemNode::GetClassType(), L"CChDispDataItem",
                                           &CChDispDataItem::CreateObject);
const wchar_t* const CChDispDataItem::ms_pctszDefaultSubType = L"Default";

namespace {
std::atomic<uint32_t> g_nNextId{1};

std::mutex g_creatorLock;
// Built on first use, so a registration during another file's static initialisation finds a
// constructed map. Callers hold g_creatorLock.
std::map<int, CChDispDataItem::DisplayUICreator>& Creators()
{
    static std::map<int, CChDispDataItem::DisplayUICreator> creators;
    return creators;
}
}  // namespace

void CChDispDataItem::SetDisplayUICreator(int nChannelType, DisplayUICreator creator)
{
    std::lock_guard lock(g_creatorLock);
    if (creator)
        Creators()[nChannelType] = std::move(creator);
    else
        Creators().erase(nChannelType);
}

CTRefPtr<CChDispUI> CChDispDataItem::CreateDisplayUI()
{
    // The creator is copied out and run after the lock is released: std::mutex is not recursive,
    // so a creator that called SetDisplayUICreator under the lock would deadlock.
    DisplayUICreator creator;
    {
        std::lock_guard lock(g_creatorLock);
        const auto found = Creators().find(m_nChannelType);
        if (found == Creators().end())
            return {};
        creator = found->second;
    }
    return creator(*this);
}

CChDispDataItem::CChDispDataItem() : m_nId(g_nNextId.fetch_add(1)) {}

CChDispDataItem::~CChDispDataItem()
{
    // The receiver goes first, ending its callback before the displays leave. Virtual calls in a
    // destructor stop at this class, so OnReceiverDeleting is the empty one here; a kind that
    // needs its own must have the receiver deleted earlier.
    DeleteReceiverItem();
    for (CChDispUI* pDisplay : GetDisplays())
        Disconnect(pDisplay);
}

CMeasureItem* CChDispDataItem::GetMeasureItem() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMeasureItem() : nullptr;
}

int CChDispDataItem::CreateReceiverItem(EKzoItemType eType)
{
    CMeasureItem* pMeasure = GetMeasureItem();
    CItemProfile* pPalette = KzoInterface::GetDefItemProfile();   // "defaultpalette", handed to the hub
    if (m_pReceiver || pMeasure == nullptr || pPalette == nullptr)
        return 0;
    CKzoItemInfo* pInfo = pPalette->GetItemInfoFromType(eType);
    if (pInfo == nullptr)
        return 0;
    std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
    auto* pReceiver = dynamic_cast<CMeasureRecieveItem*>(pItem.get());
    if (pReceiver == nullptr)
        return 0;
    pReceiver->SetId(0);
    m_pReceiver = std::move(pItem);
    ConnectItemNotifyCB();
    // The pin and both selectors must be final before AddMeasureReceiveItem takes them; a kind
    // sets m_nArg1 and m_nArg2 in UpdateConnectSubType.
    m_pReceiverPin = m_pReceiver->GetInputPinFromType(m_nPinType);
    UpdateConnectType();
    UpdateConnectSubType();
    pMeasure->AddMeasureReceiveItem(pReceiver, m_pReceiverPin, m_nArg1, m_nArg2);
    if (OnReceiverCreated() == 0) {
        DeleteReceiverItem();
        return 0;
    }
    return 1;
}

// Undoes CreateReceiverItem: the hook still sees a whole receiver, then the callback is cleared,
// the receiver is detached from the measure item, and last it is destroyed. Without a receiver it
// returns 0, so a repeated call does nothing.
int CChDispDataItem::DeleteReceiverItem()
{
    if (!m_pReceiver)
        return 0;
    OnReceiverDeleting();
    DisconnectItemNotifyCB();
    if (CMeasureItem* pMeasure = GetMeasureItem())
        pMeasure->RemoveMeasureReceiveItem(static_cast<CMeasureRecieveItem*>(m_pReceiver.get()), m_pReceiverPin);
    m_pReceiverPin = nullptr;
    m_pReceiver.reset();
    return 1;
}

int CChDispDataItem::ConnectItemNotifyCB()
{
    if (!m_pReceiver)
        return 0;
    m_pReceiver->SetDisplayNotifyCallback(&CChDispDataItem::ItemNotifyCB, this);
    return 1;
}

int CChDispDataItem::DisconnectItemNotifyCB()
{
    if (!m_pReceiver)
        return 0;
    m_pReceiver->SetDisplayNotifyCallback(nullptr, nullptr);
    return 1;
}

int CChDispDataItem::ItemNotifyCB(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    return static_cast<CChDispDataItem*>(pContext)->OnItemNotify(nCode, nValue, pData, pSender);
}

std::vector<CTRefPtr<CChDispUI>> CChDispDataItem::SnapshotDisplays() const
{
    std::lock_guard lock(m_displayLock);
    std::vector<CTRefPtr<CChDispUI>> displays;
    displays.reserve(m_mapDisplays.size());
    for (const auto& entry : m_mapDisplays)
        displays.emplace_back(entry.first);
    return displays;
}

// The map value is a set of bits: Connect stores 1, the first call here makes it 3 and returns
// true, the next finds bit 2 set and returns false. Test and set share one lock, so two threads
// cannot both get true for one connection.
bool CChDispDataItem::MarkPageGiven(CChDispUI* pDisplay)
{
    constexpr int kPageGiven = 2;
    std::lock_guard lock(m_displayLock);
    const auto found = m_mapDisplays.find(pDisplay);
    if (found == m_mapDisplays.end() || (found->second & kPageGiven) != 0)
        return false;
    found->second |= kPageGiven;
    return true;
}

int CChDispDataItem::OnItemNotify(int nCode, int a, void* b, void* c)
{
    // A display disconnected after the snapshot may still get this one notification; the
    // snapshot's reference keeps it alive for that.
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->OnItemNotify(this, nCode, a, b, c);
    NotifyListeners(nCode, this, a, b, c);
    return 0;
}

int CChDispDataItem::Connect(CChDispUI* pDisplay)
{
    if (pDisplay == nullptr)
        return 0;
    {
        std::lock_guard lock(m_displayLock);
        // A display already connected is left as it is, without a second reference or a second
        // AddDataItem.
        if (!m_mapDisplays.emplace(pDisplay, 1).second)
            return 1;
        pDisplay->AddRef();
    }
    pDisplay->AddDataItem(this);
    return 1;
}

int CChDispDataItem::Disconnect(CChDispUI* pDisplay)
{
    {
        std::lock_guard lock(m_displayLock);
        // The erase decides who releases: a second call, a null or an unknown display finds no
        // entry and returns 0 before the pointer is used.
        if (m_mapDisplays.erase(pDisplay) == 0)
            return 0;
    }
    pDisplay->RemoveDataItem(this);
    pDisplay->Release();
    return 1;
}

int CChDispDataItem::DisconnectAll()
{
    // The snapshot's references keep each display alive after Disconnect drops the map's, so
    // CloseIfEmpty has an object to work on.
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays()) {
        Disconnect(pDisplay.Get());
        pDisplay->CloseIfEmpty();
    }
    return 1;
}

std::vector<CChDispUI*> CChDispDataItem::GetDisplays() const
{
    std::lock_guard lock(m_displayLock);
    std::vector<CChDispUI*> displays;
    for (const auto& entry : m_mapDisplays)
        displays.push_back(entry.first);
    return displays;
}

bool CChDispDataItem::IsConnected() const
{
    std::lock_guard lock(m_displayLock);
    return !m_mapDisplays.empty();
}

std::wstring CChDispDataItem::TextFromChannelSubType(int /*nSubType*/) const
{
    return ms_pctszDefaultSubType;
}

void CChDispDataItem::UpdateChannelFullScale()
{
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->UpdateChannelFullScale(this);
}

void CChDispDataItem::UpdateChannelUnit()
{
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->UpdateChannelUnit(this);
}

void CChDispDataItem::UpdateChannelLabel()
{
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->UpdateChannelLabel(this);
}

void CChDispDataItem::OnNameChangeChDispDataItem(const std::wstring& strName)
{
    for (const CTRefPtr<CChDispUI>& pDisplay : SnapshotDisplays())
        pDisplay->OnChangeChannelName(this, strName);
}

int CChDispDataItem::GetChannelTypeID() const
{
    CMeasureItem* pMeasure = GetMeasureItem();
    CKzoPin* pPin = pMeasure != nullptr ? pMeasure->GetConnectedChannel() : nullptr;
    return pPin != nullptr ? pPin->GetType() : -1;
}

CChDispUI* CChDispDataItem::CreateDisplay(CChDispUI* pDisplay, CChDispDataItem* pItem, int nArg)
{
    if (pDisplay == nullptr)
        return nullptr;
    const CTRefPtr<CChDispUI> keep(pDisplay);
    if (pDisplay->Create(pItem, nArg) == 0) {
        pDisplay->Close();
        return nullptr;
    }
    CChannelDisplay::Instance()->AddDisplay(pDisplay);
    return pDisplay;
}
