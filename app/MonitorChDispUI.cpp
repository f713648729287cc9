/*
 * Ties one monitor data item to one gauge window. Notifications may come on any thread: they take
 * a counted copy of the form's inbox under the lock and hand over plain values, while everything
 * that touches the form directly stays on the user-interface thread. The end can start on either
 * side. If the window goes first, its destructor calls OnFormClosed, which goes on to Close; if
 * Close starts it, the form is first told to forget the display, so neither calls the other twice.
 */
#include "app/MonitorChDispUI.h"

#include <vector>

#include <QGuiApplication>
#include <QScreen>

#include "app/ChDispDataItem.h"
#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/MonitorChDispForm.h"
#include "app/UiHandOff.h"
#include "kzo/items/MeasureMonitorItem.h"
#include "orvane/foundation/WindowPlacement.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

using App::MonitorChDispForm;

// The number the next display gets; it moves on only after a successful Create.
int CMonitorChDispUI::ms_nDisplayLastId = 1;

namespace {

// The channel list changed (data item notifications 0 and 1).
constexpr int kChannelsChanged0 = 0;
constexpr int kChannelsChanged1 = 1;

}  // namespace

CMonitorChDispUI::CMonitorChDispUI()
{
    m_nChannelType = CHANNEL_TYPE_MONITOR;
}

CMonitorChDispUI::~CMonitorChDispUI()
{
    if (MonitorChDispForm* pForm = m_pForm.data()) {
        // Without this the form's destructor would call OnFormClosed on a display that is already
        // being destroyed.
        pForm->ForgetUI();
        delete pForm;
    }
}

MonitorChDispForm* CMonitorChDispUI::GetForm() const
{
    return m_pForm.data();
}

std::shared_ptr<App::CMonitorFormInbox> CMonitorChDispUI::Inbox() const
{
    // The lock covers only the copying of the pointer. The caller's copy keeps the inbox alive
    // even if the window closes meanwhile, and the inbox then drops the value.
    std::lock_guard lock(m_inboxLock);
    return m_pInbox;
}

int CMonitorChDispUI::Create(CChDispDataItem* pItem, int nArg)
{
    if (m_pForm)
        return 0;
    auto* pForm = new MonitorChDispForm(this);
    m_pForm = pForm;
    {
        std::lock_guard lock(m_inboxLock);
        m_pInbox = pForm->GetInbox();
    }
    // Set before SetDataChannel below, whose call to ConnectDataItem then finds the same item and
    // leaves the connection alone.
    m_pDataItem = pItem;
    m_nDisplayNumber = ms_nDisplayLastId;
    if (pItem != nullptr)
        SetName(pItem->GetName());
    if (CChDispUI::Create(pItem, nArg) == 0)
        return 0;
    if (pItem != nullptr) {
        pForm->SetUnit(pItem->GetChannelUnit());
        // Full-scale mode is on in a new form, so this also sets its first range.
        pForm->SetFullScale(static_cast<float>(pItem->GetChannelFullScale()));
        pForm->SetDataChannel(pItem);
    }
    RefreshChannels();
    // Centres the frame on the free desktop area: 320 by 266 on an area of 1920 by 1040 at (0, 0)
    // puts the corner at (800, 387).
    if (QScreen* pScreen = QGuiApplication::primaryScreen()) {
        QRect rect = pForm->frameGeometry();
        rect.moveCenter(pScreen->availableGeometry().center());
        pForm->move(rect.topLeft());
    }
    pForm->show();
    ++ms_nDisplayLastId;
    return 1;
}

int CMonitorChDispUI::Show()
{
    MonitorChDispForm* pForm = m_pForm.data();
    if (pForm == nullptr)
        return 0;
    // Also brings a minimized window back, which raise alone would not.
    pForm->showNormal();
    pForm->raise();
    return 1;
}

int CMonitorChDispUI::IsShown()
{
    // Qt counts a minimized window as visible, so this is 1 for it too.
    return m_pForm && m_pForm->isVisible() ? 1 : 0;
}

void CMonitorChDispUI::RefreshChannels()
{
    MonitorChDispForm* pForm = m_pForm.data();
    CChannelDisplay* pManager = CChannelDisplay::Peek();
    if (pForm == nullptr || pManager == nullptr)
        return;
    std::vector<CChDispDataItem*> items;
    for (const auto& pDispItem : pManager->GetDispItems()) {
        // Display items without a monitor data item are left out of the menu.
        if (CMonitorChDispDataItem* pMonitor = pDispItem->GetMonitorDataItem())
            items.push_back(pMonitor);
    }
    pForm->UpdateChannels(items, m_pDataItem);
}

int CMonitorChDispUI::UpdateChannels(int /*a*/, int /*b*/)
{
    RefreshChannels();
    return 1;
}

int CMonitorChDispUI::OnItemNotify(CChDispDataItem* pItem, int nCode, int /*a*/, void* b, void* /*c*/)
{
    // Notices from an item the display has moved away from are ignored.
    if (pItem != m_pDataItem)
        return 0;
    switch (nCode) {
    case kChannelsChanged0:
    case kChannelsChanged1: {
        // The reference keeps the display alive until the queued call has run; RefreshChannels
        // then checks for itself whether the form still exists.
        const CTRefPtr<CChDispUI> pSelf(this);
        App::RunOnUiThread([pSelf] { static_cast<CMonitorChDispUI*>(pSelf.Get())->RefreshChannels(); });
        return 1;
    }
    case KZO_NOTIFY_MEASURE_MONITOR_VALUE:
        if (b == nullptr)
            return 0;
        // The float is read before returning, so the sender's memory need not outlast the call.
        // After the window went there is no inbox and the value is dropped.
        if (const auto pInbox = Inbox())
            pInbox->SetMonitorData(*static_cast<const float*>(b));
        return 1;
    default:
        return 0;
    }
}

int CMonitorChDispUI::UpdateChannelFullScale(CChDispDataItem* pItem)
{
    const auto pInbox = Inbox();
    if (pItem == nullptr || !pInbox)
        return 0;
    // The item is read on the calling thread; only the number crosses to the form.
    pInbox->SetFullScale(static_cast<float>(pItem->GetChannelFullScale()));
    return 1;
}

int CMonitorChDispUI::UpdateChannelUnit(CChDispDataItem* pItem)
{
    const auto pInbox = Inbox();
    if (pItem == nullptr || !pInbox)
        return 0;
    pInbox->SetUnit(pItem->GetChannelUnit());
    return 1;
}

int CMonitorChDispUI::UpdateChannelLabel(CChDispDataItem* pItem)
{
    const auto pInbox = Inbox();
    if (pItem == nullptr || !pInbox)
        return 0;
    // Replaces the item's name on the channel label; the window title keeps the name.
    pInbox->SetLabel(pItem->GetChannelLabel());
    return 1;
}

int CMonitorChDispUI::ConnectDataItem(CChDispDataItem* pItem)
{
    // Returning for the same item also ends the round trip when the form names the item Create
    // gave it.
    if (pItem == nullptr || pItem == m_pDataItem)
        return 0;
    // Disconnect may release the last reference to this display, so one is held until the end.
    const CTRefPtr<CChDispUI> keep(this);
    if (m_pDataItem != nullptr)
        m_pDataItem->Disconnect(this);
    // Changed before Connect, so that a notice sent while connecting passes the test in
    // OnItemNotify.
    m_pDataItem = pItem;
    SetName(pItem->GetName());
    pItem->Connect(this);
    if (MonitorChDispForm* pForm = m_pForm.data()) {
        pForm->SetUnit(pItem->GetChannelUnit());
        pForm->SetFullScale(static_cast<float>(pItem->GetChannelFullScale()));
    }
    return 1;
}

void CMonitorChDispUI::OnFormClosed()
{
    // The form is inside its destructor, so Close must find no window and skip its own closing
    // part.
    m_pForm = nullptr;
    {
        std::lock_guard lock(m_inboxLock);
        m_pInbox.reset();
    }
    Close();
}

int CMonitorChDispUI::CloseWindow()
{
    if (MonitorChDispForm* pForm = m_pForm.data())
        pForm->close();
    return 1;
}

int CMonitorChDispUI::Close()
{
    const CTRefPtr<CChDispUI> keep(this);
    if (MonitorChDispForm* pForm = m_pForm.data()) {
        // Closing from here: the form need not tell us again.
        pForm->ForgetUI();
        // Window and inbox are let go before the window closes, so other threads stop handing
        // values to it.
        m_pForm = nullptr;
        {
            std::lock_guard lock(m_inboxLock);
            m_pInbox.reset();
        }
        pForm->close();
    }
    CChDispUI::Close();
    m_pDataItem = nullptr;
    std::vector<CTRefPtr<CChDispUI>> others;
    if (CChannelDisplay* pManager = CChannelDisplay::Peek()) {
        // Asked after the base class has closed this display. With monitors 1 to 3 made, the next
        // number is 4 and stays so until no monitor is left.
        if (pManager->GetDisplayArray(others, CHANNEL_TYPE_MONITOR) == 0)
            ResetLastDisplayId();
    }
    return 1;
}

int CMonitorChDispUI::ResetLastDisplayId()
{
    ms_nDisplayLastId = 1;
    return 1;
}

int CMonitorChDispUI::WritePersistence(CTXmlWriter& writer)
{
    MonitorChDispForm* pForm = m_pForm.data();
    if (pForm == nullptr)
        return 0;
    // The place includes the window frame; ReadPersistence takes the frame off again.
    const QRect place = pForm->frameGeometry();
    writer.StartTag(L"Persistence");
    writer.INTAttribute(L"X", place.x());
    writer.INTAttribute(L"Y", place.y());
    writer.INTAttribute(L"Width", place.width());
    writer.INTAttribute(L"Height", place.height());
    writer.BOOLAttribute(L"Visible", pForm->isVisible() ? 1 : 0);
    writer.DoubleAttribute(L"RangeMin", pForm->GetRangeMin());
    writer.DoubleAttribute(L"RangeMax", pForm->GetRangeMax());
    writer.BOOLAttribute(L"FullScale", pForm->IsFullScale() ? 1 : 0);
    writer.BOOLAttribute(L"Border", pForm->IsBorder() ? 1 : 0);
    writer.BOOLAttribute(L"TopMost", pForm->IsTopMost() ? 1 : 0);
    // ChangeGaugeType keeps the type between 0 and 5, so the index is in range. The text is what
    // GaugeTypeFromText looks up on reading.
    writer.Attribute(L"GaugeType", MonitorChDispForm::ms_arpctszGaugeType[pForm->GetGaugeType()]);
    writer.CloseStartTag(1);
    return 1;
}

int CMonitorChDispUI::ReadPersistence(CTXmlReader& reader, const CChDispFileData& /*fileData*/)
{
    // The settings go onto an existing window, so Create has to come first.
    MonitorChDispForm* pForm = m_pForm.data();
    if (pForm == nullptr)
        return 0;
    const int nX = reader.GetINTAttribute(L"X", 0);
    const int nY = reader.GetINTAttribute(L"Y", 0);
    const int nWidth = reader.GetINTAttribute(L"Width", 0);
    const int nHeight = reader.GetINTAttribute(L"Height", 0);
    const bool bVisible = reader.GetBOOLAttribute(L"Visible", 1) != 0;
    const double dMin = reader.GetDoubleAttribute(L"RangeMin", 0.0);
    const double dMax = reader.GetDoubleAttribute(L"RangeMax", 0.0);
    const bool bFullScale = reader.GetBOOLAttribute(L"FullScale", 1) != 0;
    const bool bBorder = reader.GetBOOLAttribute(L"Border", 0) != 0;
    const bool bTopMost = reader.GetBOOLAttribute(L"TopMost", 0) != 0;
    const std::wstring strType = reader.GetAttribute(L"GaugeType", L"");

    pForm->ChangeGaugeType(MonitorChDispForm::GaugeTypeFromText(strType));
    // Only sets the mode; the range changes with the next full scale that arrives or with the
    // stored ends below.
    pForm->SetFullScaleEnabled(bFullScale);
    // Before the placement, because the border decides how much the frame adds to the size.
    pForm->SetBorder(bBorder);
    pForm->SetTopMost(bTopMost);
    // Both ends 0: the range the channel's full scale gave stays.
    if (dMin != 0.0 || dMax != 0.0)
        pForm->SetRange(static_cast<float>(dMin), static_cast<float>(dMax));
    // A place that fails the test leaves the window where it was.
    if (IsSanePlacement(nX, nY, nWidth, nHeight)) {
        pForm->move(nX, nY);
        // resize takes the size without the frame: a stored width of 336 with a frame of 16 in all
        // gives 320.
        pForm->resize(nWidth - (pForm->frameGeometry().width() - pForm->width()),
                      nHeight - (pForm->frameGeometry().height() - pForm->height()));
    }
    // Comes last, so the stored state decides whatever the steps above did; without the attribute
    // the window is shown.
    pForm->setVisible(bVisible);
    return 1;
}
