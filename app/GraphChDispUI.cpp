/*
 * Runs a chart window over the channels of one type. Create builds the frame, and UpdateChannels
 * then collects the active data items of that type, turns them into channel records and passes
 * them to the frame. Later notifications from the data items bring pages, progress counts, names
 * and settings; list and name changes and setting changes are moved to the user-interface thread
 * first. The frame pointer is shared between threads under m_frameLock. Chart settings travel as a
 * session object, whose channel ids are translated when it is written to or read from a
 * configuration.
 */
#include "app/GraphChDispUI.h"

#include <algorithm>
#include <tuple>

#include <QGuiApplication>
#include <QScreen>

#include "app/ChDispDataItem.h"
#include "app/ChDispFileData.h"
#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/GraphChDispFrameWnd.h"
#include "app/UiHandOff.h"
#include "kzo/items/MeasureGraphItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace {

// The page signal on the data item's receiver pin, or null; the signal keeps the page alive.
CSignalKyvPage* PageSignalOf(const tagSSignal* pSignal)
{
    // The kind is the only evidence of the class behind the custom data, so it is tested before
    // the static cast; both page kinds are read through the same class.
    CSignalCustomData* pCustom = pSignal != nullptr ? pSignal->m_Data.GetCustomData() : nullptr;
    if (pCustom == nullptr)
        return nullptr;
    if (pCustom->m_nKind != SIGNAL_CUSTOM_KYV_PAGE && pCustom->m_nKind != SIGNAL_CUSTOM_KYV_GRAPH_PAGE)
        return nullptr;
    return static_cast<CSignalKyvPage*>(pCustom);
}

// The pointers are borrowed: they hold only as long as the vector of records is alive and keeps
// its elements.
std::vector<const SRealTimeChannelInfo*> Pointers(const std::vector<std::unique_ptr<SRealTimeChannelInfo>>& records)
{
    std::vector<const SRealTimeChannelInfo*> pointers;
    pointers.reserve(records.size());
    for (const auto& pRecord : records)
        pointers.push_back(pRecord.get());
    return pointers;
}

// For these types UpdateChannels lists just the first active data item of a connected input pin
// and passes over later ones on the same pin.
bool OneChannelPerSignal(int nChannelType)
{
    switch (nChannelType) {
    case CHANNEL_TYPE_OSCILLOSCOPE:
    case CHANNEL_TYPE_SPECTRUM_ANALYZER:
    case CHANNEL_TYPE_MONITOR:
    case CHANNEL_TYPE_MEMSCOPE:
    case CHANNEL_TYPE_MEMSCOPE_FFT:
        return true;
    default:
        return false;
    }
}

// The file's channel id to this session's data item id; -1 when it names none.
int MapChannelId(int nFileId, const CChDispFileData& fileData)
{
    // Without this test, -1 would be looked up as the unsigned id 4294967295 instead of meaning no
    // channel.
    if (nFileId == -1)
        return -1;
    CChDispDataItem* pItem = fileData.GetDataItem(static_cast<uint32_t>(nFileId));
    return pItem != nullptr ? static_cast<int>(pItem->GetId()) : -1;
}

}  // namespace

// The counter belongs to the caller and is read and raised in Create, so it has to be valid until
// then.
CGraphChDispUI::CGraphChDispUI(int nChannelType, std::wstring strBaseName, int* pnLastDisplayId)
    : m_strBaseName(std::move(strBaseName)), m_pnLastDisplayId(pnLastDisplayId)
{
    m_nChannelType = nChannelType;
}

CGraphChDispUI::~CGraphChDispUI()
{
    // Done here rather than left to the member's own destruction: DestroyFrame clears the frame's
    // way back first, so the frame cannot call Close on a display that is already being destroyed.
    DestroyFrame();
}

CGraphChDispFrameWnd* CGraphChDispUI::GetFrame() const
{
    // The lock covers only the reading of the pointer, not the use of the frame afterwards.
    // UpdateChannels, UpdateChannelPage and PostToChildFrame therefore keep the lock while they
    // work with the frame.
    std::lock_guard lock(m_frameLock);
    return m_pFrame.get();
}

CRealTimeGraphMDIChildFrm* CGraphChDispUI::GetChildFrame() const
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    return pFrame != nullptr ? pFrame->GetChildFrame() : nullptr;
}

CWnd* CGraphChDispUI::GetWnd()
{
    return GetFrame();
}

std::unique_ptr<CGraphChDispFrameWnd> CGraphChDispUI::CreateGraphChDispWnd()
{
    return std::make_unique<CGraphChDispFrameWnd>();
}

int CGraphChDispUI::Create(CChDispDataItem* pItem, int nArg)
{
    if (nArg != 0)
        m_nShowOnCreate = 2;
    if (GetFrame() != nullptr)
        return 0;
    std::unique_ptr<CGraphChDispFrameWnd> pFrame = CreateGraphChDispWnd();
    if (!pFrame)
        return 0;
    pFrame->SetDisplay(this);
    if (pFrame->OnCreate() == -1) {
        // The frame is deleted on return, and with no display set its destructor makes no call
        // back.
        pFrame->SetDisplay(nullptr);
        return 0;
    }
    {
        std::lock_guard lock(m_frameLock);
        m_pFrame = std::move(pFrame);
    }
    // The number is taken before the base creation but the counter is raised only after it
    // succeeds, so a failure uses up no number. With the counter at 3, this display becomes number
    // 3 and the next one finds 4.
    m_nDisplayNumber = *m_pnLastDisplayId;
    // These types are named after the type alone. Others take the name of the first data item, and
    // a null item leaves the name unset here.
    switch (m_nChannelType) {
    case CHANNEL_TYPE_IMAGE_LINE:
    case CHANNEL_TYPE_SPECTRUM:
    case CHANNEL_TYPE_OSCILLOSCOPE:
    case CHANNEL_TYPE_SPECTRUM_ANALYZER:
    case CHANNEL_TYPE_MEMSCOPE:
    case CHANNEL_TYPE_MEMSCOPE_FFT:
        SetName(CChannelDisplay::TextFromChannelType(m_nChannelType));
        break;
    default:
        if (pItem != nullptr)
            SetName(pItem->GetName());
        break;
    }
    if (CChDispUI::Create(pItem, nArg) == 0)
        return 0;
    ++*m_pnLastDisplayId;
    return 1;
}

std::wstring CGraphChDispUI::GetName() const
{
    return platform::Format(L"%s  %d", m_strBaseName.c_str(), m_nDisplayNumber);
}

int CGraphChDispUI::InitialShow()
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    const std::wstring strTitle = GetName();
    pFrame->setWindowTitle(QString::fromStdWString(strTitle));
    // The frame is centred in the area the desktop leaves free. An area of 1920 by 1040 at the
    // origin and a frame of 800 by 600 give a top left corner of (560, 220).
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        QRect rect = pFrame->frameGeometry();
        rect.moveCenter(pScreen->availableGeometry().center());
        pFrame->move(rect.topLeft());
    }
    // The value 2 is a request that works once: it falls to 1 after showing, so a further
    // InitialShow sets title and position but does not show the window again.
    if (m_nShowOnCreate == 2) {
        pFrame->show();
        m_nShowOnCreate = 1;
    }
    return 1;
}

int CGraphChDispUI::Show()
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    // showNormal also brings back a minimized window, but it would shrink a maximized one, so that
    // case uses show.
    if (pFrame->isMaximized())
        pFrame->show();
    else
        pFrame->showNormal();
    pFrame->raise();
    pFrame->activateWindow();
    return 1;
}

int CGraphChDispUI::IsShown()
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    return pFrame != nullptr && pFrame->isVisible() ? 1 : 0;
}

// The pointer is moved out under the lock, so other threads find no frame from then on, and the
// frame is deleted at the end of the method with the lock already released. Clearing its display
// first keeps its destructor from calling OnFrameDestroyed. A second call finds nothing and does
// nothing.
void CGraphChDispUI::DestroyFrame()
{
    std::unique_ptr<CGraphChDispFrameWnd> pFrame;
    {
        std::lock_guard lock(m_frameLock);
        pFrame = std::move(m_pFrame);
    }
    if (pFrame)
        pFrame->SetDisplay(nullptr);
}

int CGraphChDispUI::CloseWindow()
{
    DestroyFrame();
    return 1;
}

int CGraphChDispUI::Close()
{
    // This reference keeps the display alive until the method returns, even if the base closing
    // lets go of the others.
    const CTRefPtr<CChDispUI> keep(this);
    DestroyFrame();
    return CChDispUI::Close();
}

void CGraphChDispUI::OnFrameDestroyed(CGraphChDispFrameWnd* pFrame)
{
    {
        std::lock_guard lock(m_frameLock);
        // A frame that was never stored, or was already taken out by DestroyFrame, must not close
        // the display.
        if (m_pFrame.get() != pFrame)
            return;
        // Destroyed by someone else: it is no longer ours to delete.
        (void)m_pFrame.release();
    }
    // The lock is free again here, which matters because Close takes it in DestroyFrame. That step
    // finds the pointer empty, so only the base closing is left to do.
    Close();
}

int CGraphChDispUI::InitialConnectDataItem(CChDispDataItem* pItem)
{
    // The order counts: the frame first gets its full channel list and the pages already on the
    // pins, so the saved chart settings are loaded into a frame that has its channels.
    pItem->Connect(this);
    UpdateChannels(0, 1);
    LoadGraphPersistance();
    return 1;
}

// Gathers the data items from all display items of the manager, not just those already connected
// to this display, so UpdateChannels can pick up new ones. The sort key is measure item id, then
// subtype, then page type: (1, 1, 0), (2, 0, 0), (1, 0, 5) come out as (1, 0, 5), (1, 1, 0), (2,
// 0, 0). Equal keys keep the manager's order.
std::vector<CChDispDataItem*> CGraphChDispUI::GetDataItemList()
{
    std::vector<CChDispDataItem*> items;
    CChannelDisplay* pManager = CChannelDisplay::Peek();
    if (pManager == nullptr)
        return items;
    for (const std::unique_ptr<CChDispItem>& pDispItem : pManager->GetDispItems()) {
        for (CChDispDataItem* pItem : pDispItem->GetDataItems()) {
            if (pItem->GetChannelType() == m_nChannelType)
                items.push_back(pItem);
        }
    }
    auto key = [](const CChDispDataItem* pItem) {
        const CMeasureItem* pMeasure = pItem->GetMeasureItem();
        return std::make_tuple(pMeasure != nullptr ? pMeasure->GetId() : -1, pItem->GetSubType(), pItem->GetPageType());
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const CChDispDataItem* a, const CChDispDataItem* b) { return key(a) < key(b); });
    return items;
}

std::wstring CGraphChDispUI::GetChannelName(CChDispDataItem* pItem) const
{
    std::wstring strName;
    if (CMeasureItem* pMeasure = pItem->GetMeasureItem())
        pMeasure->GetChannelName(strName);
    return strName;
}

// The data item's id is what names the channel in later updates; nIndex is only its place in the
// list, and UpdateChannelPage passes 0 whatever that place is. The unit stays empty unless the
// measure item has a connected channel.
std::unique_ptr<SRealTimeChannelInfo> CGraphChDispUI::MakeChannelInfo(CChDispDataItem* pItem, int nIndex) const
{
    auto pRecord = std::make_unique<SRealTimeChannelInfo>();
    pRecord->nDisplayIndex = nIndex;
    pRecord->nChannelId = static_cast<int>(pItem->GetId());
    pRecord->strLabel = GetChannelName(pItem);
    pRecord->strText1 = pRecord->strLabel;
    if (CMeasureItem* pMeasure = pItem->GetMeasureItem()) {
        if (CKzoPin* pPin = pMeasure->GetConnectedChannel())
            pRecord->strText2 = pPin->GetUnit();
    }
    pRecord->nSignalKind = pItem->GetChannelTypeID();
    pRecord->dFactor = pItem->GetChannelFullScale();
    return pRecord;
}

// Builds the records afresh on each call, whatever the mode; the mode only selects which frame
// method receives them. Returns the number of channels listed, which may be less than the number
// of data items and may be 0.
int CGraphChDispUI::UpdateChannels(int nMode, int bWithPages)
{
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    std::vector<CChDispDataItem*> channels;
    std::vector<CKzoPin*> takenSignals;
    const bool bOnePerSignal = OneChannelPerSignal(m_nChannelType);
    for (CChDispDataItem* pItem : GetDataItemList()) {
        if (!pItem->IsActive())
            continue;
        if (bOnePerSignal) {
            CMeasureItem* pMeasure = pItem->GetMeasureItem();
            CKzoPin* pSignal = pMeasure != nullptr ? pMeasure->GetConnectedChannel() : nullptr;
            // Items without a connected pin are all kept, as there is no signal to compare. With A
            // and B on one pin and C on another, A and C are listed and B is skipped.
            if (pSignal != nullptr) {
                if (std::find(takenSignals.begin(), takenSignals.end(), pSignal) != takenSignals.end())
                    continue;
                takenSignals.push_back(pSignal);
            }
        }
        // The size is read before the record is added, so the indexes run 0, 1, 2 without gaps
        // even when items were skipped.
        records.push_back(MakeChannelInfo(pItem, static_cast<int>(records.size())));
        channels.push_back(pItem);
        pItem->Connect(this);
    }
    {
        // The lock keeps the frame from being taken away during the call. The records are freed
        // when this method returns, so the pointers serve only for the call itself.
        std::lock_guard lock(m_frameLock);
        if (m_pFrame) {
            const std::vector<const SRealTimeChannelInfo*> pointers = Pointers(records);
            switch (nMode) {
            case 0:
                m_pFrame->UpdateChannelInfo(pointers);
                break;
            case 1:
                m_pFrame->ChangeChannelName(pointers);
                break;
            case 2:
                m_pFrame->UpdateChannelFullScale(pointers);
                break;
            default:
                break;
            }
        }
    }
    // Pages follow once the list has been delivered and the lock released, since UpdateChannelPage
    // takes the same lock itself.
    if (bWithPages != 0) {
        for (CChDispDataItem* pItem : channels)
            UpdateChannelPage(pItem);
    }
    ValidateDispUI(static_cast<int>(channels.size()));
    return static_cast<int>(channels.size());
}

int CGraphChDispUI::UpdateChannelPage(CChDispDataItem* pItem)
{
    CKzoItem* pReceiver = pItem->GetReceiverItem();
    CKzoPin* pPin = pReceiver != nullptr ? pReceiver->GetInputPinFromType(static_cast<EKzoPinType>(pItem->GetReceiverPinType())) : nullptr;
    // The shared pointer holds the signal, and through it the page, while the record is built,
    // even if the pin receives new data meanwhile.
    const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    CSignalKyvPage* pPageSignal = PageSignalOf(pSignal.get());
    if (pPageSignal == nullptr || pPageSignal->GetPage() == nullptr)
        return 0;
    std::unique_ptr<SRealTimeChannelInfo> pRecord = MakeChannelInfo(pItem, 0);
    // The record gets a reference of its own because it goes on to the frame, while this method's
    // hold on the signal ends on return.
    pPageSignal->GetPage()->AddRef();
    pRecord->SetPage(pPageSignal->GetPage());
    std::lock_guard lock(m_frameLock);
    if (!m_pFrame)
        return 0;
    m_pFrame->UpdatePageChange(std::move(pRecord));
    return 1;
}

// Returns 1 for a code it handled and 0 for an unknown one, or when there is no frame or no page
// to show.
int CGraphChDispUI::OnItemNotify(CChDispDataItem* pItem, int nCode, int /*a*/, void* b, void* /*c*/)
{
    if (GetFrame() == nullptr)
        return 0;
    switch (nCode) {
    case 1001:
        return UpdateChannelPage(pItem);
    case 1003: {
        CKzoItem* pReceiver = pItem->GetReceiverItem();
        CKzoPin* pPin = pReceiver != nullptr ? pReceiver->GetInputPinFromType(static_cast<EKzoPinType>(pItem->GetReceiverPinType())) : nullptr;
        const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        CSignalKyvPage* pPageSignal = PageSignalOf(pSignal.get());
        if (pPageSignal == nullptr || pPageSignal->GetPage() == nullptr)
            return 0;
        // Only the counters and the current page are passed on, without a new channel record, so
        // progress costs less than the page change of 1001.
        std::lock_guard lock(m_frameLock);
        if (m_pFrame)
            m_pFrame->UpdateChannelData(static_cast<int>(pItem->GetId()), pPageSignal->m_nCompletedCount.load(),
                                        pPageSignal->m_nProgressCount.load(), pPageSignal->m_nFlag.load(),
                                        pPageSignal->GetPage());
        return 1;
    }
    case 1004:
    case 1005:
        UpdateChannelsOnUiThread(0);
        return 1;
    case 1011:
        UpdateChannelsOnUiThread(1);
        return 1;
    case 1012:
        // The exchange reads and clears the request in one step, so the first 1012 after
        // StopMeasureItemsAtEnd stops all receivers and those from the other channels do nothing.
        if (m_bStopAtEnd.exchange(0) != 0)
            StopMeasureItems();
        return 1;
    case KZO_NOTIFY_PROPERTY_CHANGED:
        // The property id is carried in the pointer itself, as a number; it is not an address and
        // must not be dereferenced.
        SettingChangedOnUiThread(pItem, static_cast<int>(reinterpret_cast<intptr_t>(b)));
        return 1;
    default:
        return 0;
    }
}

// Handled at once on the user-interface thread, otherwise queued. The queued call holds counted
// references to the display and the data item, so both still exist when it runs.
void CGraphChDispUI::SettingChangedOnUiThread(CChDispDataItem* pItem, int nPropertyId)
{
    if (App::IsOnUiThread()) {
        OnSettingItemPropertyChanged(pItem, nPropertyId);
        return;
    }
    // Nothing for a window that went meanwhile.
    App::RunOnUiThread([pSelf = CTRefPtr<CChDispUI>(this), pKeep = CTRefPtr<CChDispDataItem>(pItem), nPropertyId] {
        auto* pDisplay = static_cast<CGraphChDispUI*>(pSelf.Get());
        if (pDisplay->GetFrame() != nullptr)
            pDisplay->OnSettingItemPropertyChanged(pKeep.Get(), nPropertyId);
    });
}

// The pending modes are a bit mask. If mode 0 is asked for and then mode 1 before delivery, the
// mask goes from 0 to 1 to 3; only the first request, which found 0, queues a call, and that call
// does both.
void CGraphChDispUI::UpdateChannelsOnUiThread(int nMode)
{
    if (App::IsOnUiThread()) {
        UpdateChannels(nMode, 0);
        return;
    }
    // One delivery at a time; a mode asked for meanwhile rides along with it.
    if (m_nPendingChannelModes.fetch_or(1 << nMode) != 0)
        return;
    App::RunOnUiThread(
        [pSelf = CTRefPtr<CChDispUI>(this)] { static_cast<CGraphChDispUI*>(pSelf.Get())->RunPendingChannelUpdates(); });
}

void CGraphChDispUI::RunPendingChannelUpdates()
{
    // The mask is cleared before the work and before the frame test. A mode asked for during the
    // updates then finds 0 and queues a new call, and a missing frame leaves no bits behind that
    // would block later ones.
    const int nModes = m_nPendingChannelModes.exchange(0);
    // Nothing for a window that went meanwhile.
    if (GetFrame() == nullptr)
        return;
    // The list goes before the names. Only modes 0 and 1 are delivered this way; a further mode
    // sent through UpdateChannelsOnUiThread would need a higher bound here.
    for (int nMode = 0; nMode <= 1; ++nMode) {
        if ((nModes & (1 << nMode)) != 0)
            UpdateChannels(nMode, 0);
    }
}

int CGraphChDispUI::OnChangeChannelName(CChDispDataItem* /*pItem*/, const std::wstring& /*strName*/)
{
    // The arguments are not needed, as UpdateChannels asks the measure items for the current names
    // of all listed channels.
    UpdateChannelsOnUiThread(1);
    return 1;
}

int CGraphChDispUI::UpdateChannelFullScale(CChDispDataItem* /*pItem*/)
{
    // Resends the full scale of the whole list, not just of the item that changed.
    return UpdateChannels(2, 0);
}

int CGraphChDispUI::ClearDisplay()
{
    if (CGraphChDispFrameWnd* pFrame = GetFrame())
        pFrame->ClearDisplay();
    return 1;
}

CMeasureGraphItem* CGraphChDispUI::ReceiverOf(CChDispDataItem* pItem)
{
    // Gives null for a missing receiver as well as for one of another class, so callers need a
    // single test.
    return dynamic_cast<CMeasureGraphItem*>(pItem->GetReceiverItem());
}

int CGraphChDispUI::StartMeasureItems()
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (CMeasureGraphItem* pReceiver = ReceiverOf(pItem))
            pReceiver->StartMeasure();
    }
    return 1;
}

int CGraphChDispUI::StopMeasureItems()
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (CMeasureGraphItem* pReceiver = ReceiverOf(pItem))
            pReceiver->StopMeasure();
    }
    return 1;
}

int CGraphChDispUI::StopMeasureItemsAtEnd(int bAtEnd)
{
    // The flag is set before the receivers are told, so an end notification that arrives right
    // away already finds it. Passing 0 withdraws the request in both places.
    m_bStopAtEnd = bAtEnd != 0 ? 1 : 0;
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (CMeasureGraphItem* pReceiver = ReceiverOf(pItem))
            pReceiver->StopMeasureAtEnd(bAtEnd != 0);
    }
    return 1;
}

// The first data item with a graph receiver answers for the whole display; later ones are not
// asked.
int CGraphChDispUI::IsRunning()
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        if (CMeasureGraphItem* pReceiver = ReceiverOf(pItem))
            return pReceiver->IsRunning() ? 1 : 0;
    }
    return 0;
}

int CGraphChDispUI::OnClose()
{
    SaveGraphPersistance();
    return 1;
}

// The type held in the variant selects the setter. The comparison is exact, so a bool is not
// written as an integer nor a float as a double; whatever matches none of the listed types goes to
// the text setter.
bool CGraphChDispUI::WriteSettingValue(CKzoItem& item, int nPropertyId, const SettingValue& value)
{
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return item.SetBoolPropertyValue(nPropertyId, v, nullptr);
            else if constexpr (std::is_same_v<T, uint8_t>)
                return item.SetBytePropertyValue(nPropertyId, v, nullptr);
            else if constexpr (std::is_same_v<T, int16_t>)
                return item.SetShortPropertyValue(nPropertyId, v, nullptr);
            else if constexpr (std::is_same_v<T, int32_t>)
                return item.SetIntPropertyValue(nPropertyId, v, nullptr);
            else if constexpr (std::is_same_v<T, float>)
                return item.SetFloatPropertyValue(nPropertyId, v, nullptr);
            else if constexpr (std::is_same_v<T, double>)
                return item.SetDoublePropertyValue(nPropertyId, v, nullptr);
            else
                return item.SetTextPropertyValue(nPropertyId, v, nullptr);
        },
        value);
}

// Writes to the settings item of each graph receiver in turn; data items without one are skipped.
void CGraphChDispUI::SetSettingItemPropertyValue(int nPropertyId, const SettingValue& value)
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        CMeasureGraphItem* pReceiver = ReceiverOf(pItem);
        if (CKzoItem* pSettings = pReceiver != nullptr ? pReceiver->GetSettingsItem() : nullptr)
            WriteSettingValue(*pSettings, nPropertyId, value);
    }
}

int CGraphChDispUI::OnSettingItemNotify(CChDispDataItem* pItem, int nCode, int /*a*/, void* b, void* /*c*/)
{
    if (nCode != KZO_NOTIFY_PROPERTY_CHANGED)
        return 0;
    return OnSettingItemPropertyChanged(pItem, static_cast<int>(reinterpret_cast<intptr_t>(b)));
}

// Returns the first settings item found in the order of the data items, or null if there is none.
CKzoItem* CGraphChDispUI::GetFirstSettingsItem() const
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        CMeasureGraphItem* pReceiver = ReceiverOf(pItem);
        if (CKzoItem* pSettings = pReceiver != nullptr ? pReceiver->GetSettingsItem() : nullptr)
            return pSettings;
    }
    return nullptr;
}

CScanAreaWindowItem* CGraphChDispUI::GetConnectedSAW() const
{
    for (CChDispDataItem* pItem : GetDataItems()) {
        CMeasureItem* pMeasure = pItem->GetMeasureItem();
        if (CScanAreaWindowItem* pWindow = pMeasure != nullptr ? pMeasure->GetConnectedSAW() : nullptr)
            return pWindow;
    }
    return nullptr;
}

int CGraphChDispUI::WritePersistence(CTXmlWriter& writer)
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    const CTRefPtr<CQuonTracelWndSession> pSession(pFrame->GetSession());
    if (!pSession)
        return 0;
    // Only visibility is recorded, as 1 or 0; ReadPersistence shows the window for any value other
    // than 0.
    pSession->m_wp.showCmd = pFrame->isVisible() ? 1 : 0;
    // The channels by the ids the configuration gives them.
    if (const CChannelDisplay* pManager = CChannelDisplay::Peek()) {
        const auto fileId = [pManager](int nId) {
            return nId == -1 ? -1 : static_cast<int>(pManager->FileChannelId(static_cast<uint32_t>(nId)));
        };
        // The channel list and both axes of the charts go through the same translation, so they
        // still refer to each other in the file. The value -1 stays as it is, meaning no channel.
        // All this must happen before WriteXml.
        for (CQUONTracelChannelInfoSession* pChannel : pSession->GetChannels())
            pChannel->m_nID = fileId(pChannel->m_nID);
        for (CQUONTracelChartSession* pChart : pSession->GetCharts()) {
            pChart->m_priAxis.m_nChannelID = fileId(pChart->m_priAxis.m_nChannelID);
            pChart->m_secAxis.m_nChannelID = fileId(pChart->m_secAxis.m_nChannelID);
        }
    }
    pSession->SetNodeName(L"Persistence");
    pSession->WriteXml(writer);
    return 1;
}

int CGraphChDispUI::ReadPersistence(CTXmlReader& reader, const CChDispFileData& fileData)
{
    const CTRefPtr<CQuonTracelWndSession> pSession(new CQuonTracelWndSession());
    // The node name has to match the one WritePersistence sets.
    pSession->SetNodeName(L"Persistence");
    pSession->ReadXml(reader);
    // Ids are translated before the session reaches the frame. If file id 5 belongs to the data
    // item with id 12 in this session, 5 becomes 12; an id the file data cannot resolve becomes
    // -1.
    for (CQUONTracelChannelInfoSession* pChannel : pSession->GetChannels())
        pChannel->m_nID = MapChannelId(pChannel->m_nID, fileData);
    for (CQUONTracelChartSession* pChart : pSession->GetCharts()) {
        pChart->m_priAxis.m_nChannelID = MapChannelId(pChart->m_priAxis.m_nChannelID, fileData);
        pChart->m_secAxis.m_nChannelID = MapChannelId(pChart->m_secAxis.m_nChannelID, fileData);
    }
    if (SetSession(pSession.Get()) == 0)
        return 0;
    // The window comes back as it was saved: a display written shown is shown again.
    if (pSession->m_wp.showCmd != 0)
        Show();
    return 1;
}

int CGraphChDispUI::SetSession(CQuonTracelWndSession* pSession)
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr || pSession == nullptr)
        return 0;
    pFrame->SetSession(*pSession);
    return 1;
}

// The slot is replaced only when a session was obtained; on failure it keeps what it held.
int CGraphChDispUI::KeepSessionIn(CTRefPtr<CQuonTracelWndSession>& slot)
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    if (pFrame == nullptr)
        return 0;
    CTRefPtr<CQuonTracelWndSession> pSession(pFrame->GetSession());
    if (!pSession)
        return 0;
    slot = std::move(pSession);
    return 1;
}

int CGraphChDispUI::ApplySessionOnceFrom(CTRefPtr<CQuonTracelWndSession>& slot)
{
    // The session is taken out of the slot before it is applied, so it is used up even if there is
    // no frame to receive it.
    CTRefPtr<CQuonTracelWndSession> pSession = std::move(slot);
    if (!pSession)
        return 0;
    return SetSession(pSession.Get());
}

// The shared session is kept by the manager per channel type, so displays of the same type start
// from the same chart settings. Returns 0 if none is stored.
int CGraphChDispUI::LoadSharedSession()
{
    CChannelDisplay* pManager = CChannelDisplay::Peek();
    CQuonTracelWndSession* pShared = pManager != nullptr ? pManager->GetSharedGraphPersistence(m_nChannelType) : nullptr;
    return pShared != nullptr ? SetSession(pShared) : 0;
}

// Replaces whatever session is stored for the type, unlike ShareSessionIfNone, which lets the
// first one stand.
int CGraphChDispUI::KeepSharedSession()
{
    CGraphChDispFrameWnd* pFrame = GetFrame();
    CChannelDisplay* pManager = CChannelDisplay::Peek();
    if (pFrame == nullptr || pManager == nullptr)
        return 0;
    const CTRefPtr<CQuonTracelWndSession> pSession(pFrame->GetSession());
    if (!pSession)
        return 0;
    pManager->SetSharedGraphPersistence(m_nChannelType, pSession.Get());
    return 1;
}

void CGraphChDispUI::ShareSessionIfNone(CQuonTracelWndSession* pSession)
{
    CChannelDisplay* pManager = CChannelDisplay::Peek();
    if (pSession != nullptr && pManager != nullptr && pManager->GetSharedGraphPersistence(m_nChannelType) == nullptr)
        pManager->SetSharedGraphPersistence(m_nChannelType, pSession);
}

void CGraphChDispUI::PostToChildFrame(UINT nMessage)
{
    // The lock is held through the posting, so DestroyFrame cannot take the frame away between the
    // test and the use of its child.
    std::lock_guard lock(m_frameLock);
    if (m_pFrame && m_pFrame->GetChildFrame() != nullptr)
        PostPrivateMessage(m_pFrame->GetChildFrame(), nMessage, 0, 0);
}

int CGraphChDispUI::CheckPersistance()
{
    return 0;
}
