/*
 * Carries page, line and signal news from a page converter to the measure item holding it and to
 * the items wired to its outputs. Page changes run inside a CPageUpdate, under the page lock; what
 * they announce is only queued, under a separate send lock, and goes out in order once the update
 * has released the page lock. One thread at a time drains the queue, and GetPageSignal finds a
 * signal that still waits there. The rest copies hardware settings into page records, hands the
 * data source's label and unit to the output pins, and scales counter channels.
 */
#include "kzo/items/ConvertToPage.h"

#include <memory>

#include "kzo/blocks/CHDrive.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/blocks/PassThroughInputBlocks.h"
#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/YodInterface.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/Utility.h"

namespace {

// The unit of a piezo item's sensitivity parameter in its selected calibration set.
std::wstring ConvPiezoGainUnit(CKzoItem& piezo, int32_t nSensitivity)
{
    // The selected set shifts the index of the gain: set 0, also taken when the property cannot be
    // read, asks for 101, and set 2 asks for 103.
    const int32_t nSet = piezo.GetPropertyValue<int32_t>(KzoParams::LmqPiezoTube::kCalibration).value_or(0);
    CKzoParam gain;
    if (piezo.GetProperty(nSensitivity, gain, 101 + nSet))
        return gain.m_strUnit;
    // A gain that cannot be read gives an empty unit, which overwrites the one in the page's info.
    return {};
}

// Creates the record on first use and refills the same object on later updates, so a pointer to
// the record stays good while the page keeps it. Callers come here only once they have found the
// item, so a page without that item keeps whatever record it had, or none.
template <typename TRecord, typename TFill>
void ConvFillRecord(std::unique_ptr<TRecord>& pRecord, TFill fill)
{
    if (!pRecord)
        pRecord = std::make_unique<TRecord>();
    fill(*pRecord);
}

}  // namespace

// Atomics cannot be copied, so each is loaded from the other item. Queued sends, page signals, the
// line target and the history gate are not taken over: they belong to the other item's pins and
// callbacks.
CConvertToPage::CConvertToPage(const CConvertToPage& other)
    : CVirtualHWItem(other),
      m_bScanCompleted(other.m_bScanCompleted.load()),
      m_bRunning(other.m_bRunning.load()),
      m_bStopAtPageEnd(other.m_bStopAtPageEnd.load()),
      m_nSawMarker(other.m_nSawMarker.load()),
      m_bCounterChannel(other.m_bCounterChannel),
      m_nCounterMode(other.m_nCounterMode),
      m_nUnitsPerInputCount(other.m_nUnitsPerInputCount)
{
}

// Each flag is copied atomically by itself, not the group as a whole. This item's own queue and
// history gate stay as they are.
CConvertToPage& CConvertToPage::operator=(const CConvertToPage& other)
{
    if (this != &other) {
        CVirtualHWItem::operator=(other);
        m_bScanCompleted = other.m_bScanCompleted.load();
        m_bRunning = other.m_bRunning.load();
        m_bStopAtPageEnd = other.m_bStopAtPageEnd.load();
        m_nSawMarker = other.m_nSawMarker.load();
        m_bCounterChannel = other.m_bCounterChannel;
        m_nCounterMode = other.m_nCounterMode;
        m_nUnitsPerInputCount = other.m_nUnitsPerInputCount;
    }
    return *this;
}

// History callbacks hold a bare pointer to this item, so the gate is closed before the members
// they would use are destroyed.
CConvertToPage::~CConvertToPage()
{
    CloseHistoryCallbacks();
}

// The gate pointer is captured by value, so a late callback reads nothing from the item to find
// the gate; the item is touched only inside the call that the gate makes.
std::function<void()> CConvertToPage::MakeHistoryInfoCallBack(CKzoPin* pOutPin)
{
    return [this, pOutPin, pGate = m_pHistoryGate] { pGate->Call([&] { OnHistoryInfoUpdate(pOutPin); }); };
}

void CConvertToPage::CloseHistoryCallbacks()
{
    m_pHistoryGate->Close();
}

void CConvertToPage::CPageUpdate::Enter()
{
    m_converter.m_pageLock.lock();
    // Only this thread sets its own id, and only while it holds the lock.
    m_converter.m_updateThread = std::this_thread::get_id();
}

// Ends the outermost update. The order matters: its lines join the queue while the page lock is
// still held, so no later update can queue ahead of them, and sending starts only after the
// unlock, so receivers never run under this update's page lock.
void CConvertToPage::CPageUpdate::Leave()
{
    {
        std::lock_guard lock(m_converter.m_sendLock);
        m_converter.TakeUpdateSends();
    }
    // Cleared before the unlock: afterwards another thread may already have entered and stored its
    // own id here.
    m_converter.m_updateThread = std::thread::id();
    // The next update looks its line target up again; the signal is let go outside the lock.
    const std::shared_ptr<tagSSignal> pTarget = std::move(m_converter.m_lineTarget.pSignal);
    m_converter.m_lineTarget = SLineTarget();
    m_converter.m_pageLock.unlock();
    m_converter.SendPageEvents();
}

// Turns the lines gathered by the running update into one queued send. The caller holds the send
// lock and is the updating thread, as the update's own vectors are filled without that lock.
void CConvertToPage::TakeUpdateSends()
{
    if (m_vecUpdateLines.empty())
        return;
    SPageSend& send = m_vecToSend.emplace_back();
    send.eKind = ESend::Lines;
    // A send names its lines by position, so the start is read before they are appended. With 10
    // lines already queued and 3 new ones it holds first 10 and count 3, meaning entries 10 to 12.
    send.nFirstLine = m_vecToSendLines.size();
    send.nLines = m_vecUpdateLines.size();
    if (m_vecToSendLines.empty()) {
        // Each keeps its room.
        m_vecToSendLines.swap(m_vecUpdateLines);
    } else {
        m_vecToSendLines.insert(m_vecToSendLines.end(), m_vecUpdateLines.begin(), m_vecUpdateLines.end());
    }
    // Nothing reads these signals when the lines are sent; the references just keep the signals
    // alive until then.
    if (m_vecToSendSignals.empty()) {
        m_vecToSendSignals.swap(m_vecUpdateSignals);
    } else {
        m_vecToSendSignals.insert(m_vecToSendSignals.end(), std::make_move_iterator(m_vecUpdateSignals.begin()),
                                  std::make_move_iterator(m_vecUpdateSignals.end()));
    }
    // After a swap these are empty already; after an insert they still hold copied lines and
    // moved-from pointers, which would otherwise be queued a second time.
    m_vecUpdateLines.clear();
    m_vecUpdateSignals.clear();
}

// Queues one send behind everything posted before it. Outside an update it is sent at once, unless
// another thread is already sending and takes it along.
void CConvertToPage::Post(SPageSend send)
{
    const bool bInUpdate = IsUpdateThread();
    {
        std::lock_guard lock(m_sendLock);
        // What this update queued without the lock goes first.
        if (bInUpdate)
            TakeUpdateSends();
        // The map makes the signal visible to GetPageSignal before it reaches its pin. The counter
        // tells a stored line target that a newer signal may have replaced the one it found.
        if (send.eKind == ESend::Signal) {
            m_mapPageSignals[send.pPin] = send.pSignal;
            ++m_nSignalsQueued;
        }
        m_vecToSend.push_back(std::move(send));
    }
    // Inside an update the outermost one sends.
    if (!bInUpdate)
        SendPageEvents();
}

// Queues both sends under one hold of the lock, so no other thread's send can come between them
// and both land in the same batch.
void CConvertToPage::Post(SPageSend first, SPageSend second)
{
    const bool bInUpdate = IsUpdateThread();
    {
        std::lock_guard lock(m_sendLock);
        if (bInUpdate)
            TakeUpdateSends();
        for (SPageSend* pSend : {&first, &second}) {
            if (pSend->eKind == ESend::Signal) {
                m_mapPageSignals[pSend->pPin] = pSend->pSignal;
                ++m_nSignalsQueued;
            }
            m_vecToSend.push_back(std::move(*pSend));
        }
    }
    if (!bInUpdate)
        SendPageEvents();
}

// A null pin is allowed: SendEvent then tells the holding measure item and stops there.
void CConvertToPage::PostPageEvent(CKzoPin* pOutPin, int nValue)
{
    SPageSend send;
    send.pPin = pOutPin;
    send.nValue = nValue;
    Post(std::move(send));
}

void CConvertToPage::PostPageSignal(CKzoPin* pOutPin, std::shared_ptr<tagSSignal> pSignal)
{
    // Dropped here because SendOne calls the pin without a check of its own.
    if (pOutPin == nullptr || !pSignal)
        return;
    SPageSend send;
    send.eKind = ESend::Signal;
    send.pPin = pOutPin;
    send.pSignal = std::move(pSignal);
    Post(std::move(send));
}

// The call takes its turn among the other sends and runs on whichever thread is sending, without
// the send lock. It may post more itself; that is queued and picked up by the same sending loop.
void CConvertToPage::PostPageCall(std::function<void()> call)
{
    SPageSend send;
    send.eKind = ESend::Call;
    send.call = std::move(call);
    Post(std::move(send));
}

// The stamp is written when its turn comes, not now, so receivers of events queued earlier do not
// yet see it.
void CConvertToPage::PostPageTimeStamp(std::shared_ptr<tagSSignal> pSignal, uint64_t ullStamp)
{
    if (!pSignal)
        return;
    SPageSend send;
    send.eKind = ESend::TimeStamp;
    send.pSignal = std::move(pSignal);
    send.ullStamp = ullStamp;
    Post(std::move(send));
}

// Queues the counts of a page for the views. They are stored in the page only when sent, so they
// keep their place between the events around them.
void CConvertToPage::PostPageProgress(std::shared_ptr<tagSSignal> pSignal, int32_t nCompleted, int32_t nProgress,
                                      bool bProgress)
{
    if (!pSignal)
        return;
    const bool bInUpdate = IsUpdateThread();
    {
        std::lock_guard lock(m_sendLock);
        if (bInUpdate)
            TakeUpdateSends();
        // The custom data is set before a page signal is first queued and lives as long as the
        // signal, so one look per page signal serves every line of its page. The weak reference
        // keeps the signal's control block, so another signal never passes for it.
        const bool bSame = !m_wpProgressSignal.owner_before(pSignal) && !pSignal.owner_before(m_wpProgressSignal)
                           && !m_wpProgressSignal.expired();
        // A signal without a page as its custom data is remembered as well, with a null result, so
        // it too is looked up just once.
        if (!bSame) {
            m_pProgressShown = dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData());
            m_wpProgressSignal = pSignal;
        }
        // Nothing to show the counts on, and nothing of this call has been queued yet. Lines taken
        // over from an update above go out when that update ends.
        if (m_pProgressShown == nullptr)
            return;
        SPageSend& send = m_vecToSend.emplace_back();
        send.eKind = ESend::Progress;
        // A bare pointer into the signal's custom data; the signal stored next to it keeps it
        // valid until the send is done.
        send.pShown = m_pProgressShown;
        send.pSignal = std::move(pSignal);
        send.nCompleted = nCompleted;
        send.nProgress = nProgress;
        send.bProgress = bProgress;
    }
    if (!bInUpdate)
        SendPageEvents();
}

// Announces a finished line, preceded by the input's time stamp. If either pin, the page signal or
// the input data is missing, the event goes out alone and the old stamp stays.
void CConvertToPage::PostLineComplete(CKzoPin* pOutPin, const std::shared_ptr<tagSSignal>& pOut)
{
    SPageSend event;
    event.pPin = pOutPin;
    event.nValue = KZO_PAGE_LINE_COMPLETE;
    CKzoPin* pData = GetDataInputPin();
    SSignalPtr pIn = pOutPin != nullptr && pData != nullptr && pOut ? pData->GetData() : nullptr;
    if (!pIn) {
        Post(std::move(event));
        return;
    }
    // The stamp of now, set when the event that follows is sent.
    SPageSend stamp;
    stamp.eKind = ESend::TimeStamp;
    stamp.pSignal = pOut;
    stamp.ullStamp = pIn->m_ullTimeStamp;
    // Posted as a pair, so whoever receives the event finds the stamp of this line and not that of
    // another thread's.
    Post(std::move(stamp), std::move(event));
}

void CConvertToPage::PostLineProgress(CKzoPin* pOutPin, int32_t nCompleted, int32_t nProgress, bool bProgress)
{
    // Inside an update the overload that takes the CPageUpdate does the work; the temporary nests
    // in the running update and lives until that call returns.
    if (IsUpdateThread()) {
        PostLineProgress(CPageUpdate(*this), pOutPin, nCompleted, nProgress, bProgress);
        return;
    }
    const SSignalPtr pSignal = GetPageSignal(pOutPin);
    // The counts are posted ahead of the event, so they are already in the page when listeners
    // hear of the line.
    PostPageProgress(pSignal, nCompleted, nProgress, bProgress);
    PostLineComplete(pOutPin, pSignal);
}

// Looks up once what the lines of an update share: the page signal, the page that shows the counts
// and the input stamp. Leave discards the result, so no target outlives its update.
void CConvertToPage::FindLineTarget(CKzoPin* pOutPin)
{
    // Under the page lock, on the update's thread.
    SLineTarget& target = m_lineTarget;
    target = SLineTarget();
    target.pPin = pOutPin;
    // Read before the signal is looked up. Should the order be reversed, a signal queued in
    // between would leave the old signal paired with the new count, and the target would pass for
    // current.
    target.nSignalCount = m_nSignalsQueued.load(std::memory_order_acquire);
    target.pSignal = GetPageSignal(pOutPin);
    // The pin and the count stay set, so the target still records that this pin had no signal.
    if (!target.pSignal)
        return;
    // Set before the signal is first queued, and lives as long as the signal.
    target.pShown = dynamic_cast<CSignalKyvPage*>(target.pSignal->m_Data.GetCustomData());
    CKzoPin* pData = GetDataInputPin();
    const SSignalPtr pIn = pOutPin != nullptr && pData != nullptr ? pData->GetData() : nullptr;
    // Kept apart from the stamp because 0 alone could not tell a missing input from an input
    // stamped 0.
    target.bStamp = pIn != nullptr;
    target.ullStamp = pIn ? pIn->m_ullTimeStamp : 0;
}

// The newest signal of a pin, whether already delivered or still queued. Reading the pin alone
// would give the previous page between the posting of a new signal and its sending.
std::shared_ptr<tagSSignal> CConvertToPage::GetPageSignal(CKzoPin* pOutPin)
{
    if (pOutPin == nullptr)
        return nullptr;
    {
        std::lock_guard lock(m_sendLock);
        const auto it = m_mapPageSignals.find(pOutPin);
        if (it != m_mapPageSignals.end())
            return it->second;
    }
    // Every signal queued for the pin is on it; only an update (under the page lock) queues more.
    return pOutPin->GetData();
}

// What stays the same over a batch of events: the holding measure item and the connections of the
// pin last used. Events of one pin in a row thus share one snapshot.
struct CConvertToPage::SSendTarget {
    CMeasureItem* pMeasure = nullptr;
    CKzoPin* pPin = nullptr;
    CKzoPin::ConnectionsPtr pConnections;
};

inline void CConvertToPage::SendEvent(SSendTarget& target, CKzoPin* pPin, int nValue)
{
    // As PropagateData does, with the connections of the pin taken again only after an edit.
    if (target.pMeasure != nullptr)
        target.pMeasure->TransferData(pPin, nValue, nullptr);
    if (pPin == nullptr)
        return;
    // A fresh target has a null pin, so the first event takes a snapshot before IsPublished would
    // be asked about a null one.
    if (target.pPin != pPin || !pPin->IsPublished(target.pConnections)) {
        target.pConnections = pPin->ConnectionSnapshot();
        target.pPin = pPin;
    }
    // The target is this send's own (a send from an item executed here only queues), so the
    // list it holds stays whole however the diagram is rewired meanwhile.
    for (const CKzoPin::SConnectionInfo& info : *target.pConnections)
        PropagateToConnection(info.pItem, info.pPin, nValue, nullptr);
}

// Counts and stamp are written before the event, since its receivers may read them at once.
// Without bProgress the earlier progress count stays.
inline void CConvertToPage::SendLine(const SLineSend& line, SSendTarget& target)
{
    if (line.pShown != nullptr) {
        line.pShown->m_nCompletedCount.store(line.nCompleted, std::memory_order_relaxed);
        if (line.bProgress)
            line.pShown->m_nProgressCount.store(line.nProgress, std::memory_order_relaxed);
    }
    if (line.pStamped != nullptr)
        line.pStamped->m_ullTimeStamp = line.ullStamp;
    SendEvent(target, line.pPin, KZO_PAGE_LINE_COMPLETE);
}

// Carries out one queued send on the sending thread, with no send lock held, so receivers can post
// again without blocking themselves.
inline void CConvertToPage::SendOne(SPageSend& send, SSendTarget& target)
{
    switch (send.eKind) {
    case ESend::Event:
        SendEvent(target, send.pPin, send.nValue);
        break;
    case ESend::Lines:
        // The positions were counted in the queue's line vector; they fit here because the line
        // vector was swapped over together with its batch.
        for (size_t i = 0; i < send.nLines; ++i)
            SendLine(m_vecSendingLines[send.nFirstLine + i], target);
        break;
    case ESend::Signal:
        send.pPin->FillData(std::move(send.pSignal));
        break;
    case ESend::TimeStamp:
        send.pSignal->m_ullTimeStamp = send.ullStamp;
        break;
    case ESend::Progress:
        // Progress for the views; they read it without a lock and need no ordering.
        send.pShown->m_nCompletedCount.store(send.nCompleted, std::memory_order_relaxed);
        if (send.bProgress)
            send.pShown->m_nProgressCount.store(send.nProgress, std::memory_order_relaxed);
        break;
    case ESend::Call:
        send.call();
        break;
    }
}

// Drains the queue. One thread sends at a time, which keeps the order; a thread that finds another
// sending returns at once and leaves its sends to that one. The same test ends a call made by a
// receiver during a send, so sends do not nest.
void CConvertToPage::SendPageEvents()
{
    {
        std::lock_guard lock(m_sendLock);
        if (m_bSending || m_vecToSend.empty())
            return;
        m_bSending = true;
    }
    // Only the sending thread touches the batch; its room is kept from one send to the next.
    std::vector<SPageSend>& batch = m_vecSending;
    std::vector<std::shared_ptr<tagSSignal>>& signals = m_vecSendingSignals;
    try {
        for (;;) {
            // What was sent is let go outside the lock: the last reference to a page may go with it.
            batch.clear();
            m_vecSendingLines.clear();
            signals.clear();
            // Declared outside the locked block, so the signals it takes over are released after
            // the lock.
            std::map<CKzoPin*, std::shared_ptr<tagSSignal>> sent;
            {
                std::lock_guard lock(m_sendLock);
                if (m_vecToSend.empty()) {
                    // Every signal queued is on its pin now.
                    sent.swap(m_mapPageSignals);
                    // Cleared under the same lock that found the queue empty. A send posted later
                    // therefore finds no one sending and starts its own loop, and none is left
                    // lying.
                    m_bSending = false;
                    return;
                }
                // All three move together: the batch refers to lines by position, and the lines
                // rely on the signals being kept alive.
                batch.swap(m_vecToSend);
                m_vecSendingLines.swap(m_vecToSendLines);
                signals.swap(m_vecToSendSignals);
            }
            // The holder is looked up once a batch, not once an event.
            SSendTarget target;
            target.pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem());
            for (SPageSend& send : batch)
                SendOne(send, target);
        }
    } catch (...) {
        // Emptied while m_bSending is still set, since that is what reserves these vectors for
        // this thread. The rest of the batch is dropped; sends queued meanwhile wait for the next
        // call.
        batch.clear();
        m_vecSendingLines.clear();
        signals.clear();
        std::lock_guard lock(m_sendLock);
        // Left set, this would make every later call return early, and nothing more would be sent.
        m_bSending = false;
        throw;
    }
}

bool CConvertToPage::IsValidPageDataPin(CKzoPin*)
{
    return true;
}

// The base makes no page of its own, so it has no valid one; converters that build pages override
// this.
bool CConvertToPage::IsValidPage()
{
    return false;
}

void CConvertToPage::StopAtPageEnd(bool bStop)
{
    m_bStopAtPageEnd = bStop;
}

// The null check also covers the helpers called after the piezo part, which write to the page
// without one. bFlag is handed unchanged to each item's own query.
void CConvertToPage::UpdateHWItemInfoToPage(CKyvPage* pPage, bool bFlag)
{
    if (pPage == nullptr)
        return;
    UpdatePiezoSensitivities(pPage);
    UpdateScanProcessorInfo(pPage, bFlag);
    UpdatePLLInfo(pPage, bFlag);
    UpdateLockInfo(pPage, bFlag);
    UpdateDriveInfo(pPage, bFlag);
    UpdatePIControlsInfo(pPage, bFlag);
    UpdateLowPassFilterInfo(pPage, bFlag);
}

// An item that is absent leaves its part of the info as it was. The gains are those of the
// calibration in use, and ConvPiezoGainUnit takes the units from the selected set.
void CConvertToPage::UpdatePiezoSensitivities(CKyvPage* pPage)
{
    if (pPage == nullptr)
        return;
    tagSPiezoSensitivityInfo& info = pPage->m_sPiezoSensitivityInfo;
    if (auto* pTube = dynamic_cast<CLmqPiezoTube*>(GetHWItem(kItemLmqPiezoTube))) {
        pTube->GetCurrentPiezoTubeSensitivityGains(info.dTubeXSensitivity, info.dTubeYSensitivity,
                                                   info.dTubeZSensitivity, info.dTubeZOffsetSensitivity);
        // 300 to 303 stand for the X, Y, Z and Z offset sensitivities. The scanner uses 300 to 302
        // in the same way, the actuator just 300.
        info.strTubeXUnit = ConvPiezoGainUnit(*pTube, 300);
        info.strTubeYUnit = ConvPiezoGainUnit(*pTube, 301);
        info.strTubeZUnit = ConvPiezoGainUnit(*pTube, 302);
        info.strTubeZOffsetUnit = ConvPiezoGainUnit(*pTube, 303);
        info.strTubeName = pTube->GetSelCalibrationName();
    }
    if (auto* pScanner = dynamic_cast<CLmqPiezoScanner*>(GetHWItem(kItemLmqPiezoScanner))) {
        pScanner->GetCurrentPiezoScannerSensitivityGains(info.dScannerXSensitivity, info.dScannerYSensitivity,
                                                         info.dScannerZSensitivity);
        info.strScannerXUnit = ConvPiezoGainUnit(*pScanner, 300);
        info.strScannerYUnit = ConvPiezoGainUnit(*pScanner, 301);
        info.strScannerZUnit = ConvPiezoGainUnit(*pScanner, 302);
        info.strScannerName = pScanner->GetSelCalibrationName();
    }
    if (auto* pActuator = dynamic_cast<CLmqPiezoActuator*>(GetHWItem(kItemLmqPiezoActuator))) {
        pActuator->GetCurrentPiezoActuatorSensitivityGains(info.dActuatorSensitivity);
        info.strActuatorUnit = ConvPiezoGainUnit(*pActuator, 300);
        info.strActuatorName = pActuator->GetSelCalibrationName();
    }
}

void CConvertToPage::OnPageCreate(CKzoPin* pOutPin)
{
    PostPageEvent(pOutPin, KZO_PAGE_CREATED);
}

// Posts three steps in a fixed order: the final stamp, the completion event, then the save event.
// Whoever saves on the last one finds the page stamped and already announced.
void CConvertToPage::OnPageComplete(CKzoPin* pOutPin)
{
    UpdatePageSignalTimeStamp(pOutPin);
    PostPageEvent(pOutPin, KZO_PAGE_COMPLETE);
    SavePage(pOutPin);
}

void CConvertToPage::OnLineComplete(CKzoPin* pOutPin)
{
    PostLineComplete(pOutPin, pOutPin != nullptr ? GetPageSignal(pOutPin) : nullptr);
}

// A hook for derived converters. OnProcedureStart calls it inside an update, under the page lock,
// so what it posts goes out when that update ends.
void CConvertToPage::OnScanComplete() {}

void CConvertToPage::OnHistoryInfoUpdate(CKzoPin* pOutPin)
{
    PostPageEvent(pOutPin, KZO_PAGE_HISTORY_INFO);
}

// Saves nothing itself; it asks the receivers of the event to do so.
void CConvertToPage::SavePage(CKzoPin* pOutPin)
{
    PostPageEvent(pOutPin, KZO_PAGE_SAVE);
}

// Decides which inputs pass label and unit on to the outputs. A converter with a new type of data
// pin needs an entry here, or its outputs will not follow their source.
bool CConvertToPage::IsDataInputPin(CKzoPin* pPin)
{
    if (pPin == nullptr)
        return false;
    switch (pPin->GetType()) {
    case kPinConvertToImageDataIn:
    case kPinConvertToOscPageDataIn:
    case kPinConvertToImagePageDataIn:
    case kPinConvertTo2DPageDataIn:
    case kPinConvertToFFTPageSpectrumIn:
    case kPinConvertToSpecPageDataIn:
        return true;
    default:
        return false;
    }
}

// Mode 0 is the one in which CalculateZScale turns counts into a rate.
int32_t CConvertToPage::GetCounterMode()
{
    return 0;
}

// One sample period in seconds: 20000 Hz gives 0.00005. Without an interface or a frequency it is
// 0, which CalculateZScale takes as unknown.
float CConvertToPage::GetTimePerPoint()
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    const float fFrequency = pYod != nullptr ? pYod->GetHWFrequency() : 0.0f;
    return fFrequency != 0.0f ? 1.0f / fFrequency : 0.0f;
}

bool CConvertToPage::IsPageConvertorItem()
{
    return true;
}

// Sends at once and past the queue, so it keeps no order with events that were posted. The measure
// item hears of it before the connected items, as in SendEvent.
void CConvertToPage::PropagateData(CKzoPin* pPin, int nValue, void* pData)
{
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(GetHolderItem()))
        pMeasure->TransferData(pPin, nValue, pData);
    CVirtualHWItem::PropagateData(pPin, nValue, pData);
}

void CConvertToPage::RuntimeInit()
{
    CVirtualHWItem::RuntimeInit();
    CPageUpdate update(*this);
    m_bRunning = false;
    // No scan is open yet; left false, the first OnProcedureStart would complete a scan that never
    // ran.
    m_bScanCompleted = true;
}

void CConvertToPage::OnProcedureStart()
{
    // The data path may be completing the same scan: one of the two does it.
    CPageUpdate update(*this);
    // A scan the last run left open is completed before the new one starts. The exchange reads and
    // sets the flag in one step, so just one caller sees it false.
    if (!m_bScanCompleted.exchange(true))
        OnScanComplete();
    m_bRunning = true;
    m_bScanCompleted = false;
}

// Leaves m_bScanCompleted alone, so a scan cut short stays open until the data path or the next
// start completes it.
void CConvertToPage::OnProcedureStop()
{
    CPageUpdate update(*this);
    m_bRunning = false;
}

// A null pointer leaves that property as it is, while an empty string is set like any other.
void CConvertToPage::SetOutputLabels(const std::wstring* pLabel, const std::wstring* pUnit)
{
    for (const auto& pOut : GetOutputPins()) {
        if (pLabel != nullptr)
            pOut->SetLabel(*pLabel);
        if (pUnit != nullptr)
            pOut->SetUnit(*pUnit);
    }
}

// Takes over label and unit as they are on connecting; later changes at the source arrive through
// OnPinPropertyChange.
void CConvertToPage::OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    if (!IsDataInputPin(pOwnPin))
        return;
    if (pPin != nullptr) {
        const std::wstring strLabel = pPin->GetLabel();
        const std::wstring strUnit = pPin->GetUnit();
        SetOutputLabels(&strLabel, &strUnit);
    }
    CVirtualHWItem::OnInputConect(pOwnPin, pItem, pPin);
}

// Called with this item's own pin and the source pin whose property changed.
void CConvertToPage::OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT&, CKzoItem*, CKzoPin* pPin,
                                         CKzoPin* pFromPin)
{
    if (!IsDataInputPin(pPin) || pFromPin == nullptr)
        return;
    if (strName == L"Label") {
        const std::wstring strLabel = pFromPin->GetLabel();
        SetOutputLabels(&strLabel, nullptr);
    } else if (strName == L"Unit") {
        const std::wstring strUnit = pFromPin->GetUnit();
        SetOutputLabels(nullptr, &strUnit);
    }
}

// Undoes what OnInputConect set: the outputs get back the name from their pin info, or "Page"
// without one, and lose their unit. Otherwise they would go on naming a source that is no longer
// wired.
void CConvertToPage::OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin)
{
    CVirtualHWItem::OnInputRemoval(pOwnPin, pItem, pPin);
    if (!IsDataInputPin(pOwnPin))
        return;
    for (const auto& pOut : GetOutputPins()) {
        CKzoPinInfo* pInfo = pOut->GetPinInfo();
        pOut->SetLabel(pInfo != nullptr ? pInfo->m_strName : std::wstring(L"Page"));
        pOut->SetUnit(std::wstring());
    }
}

bool CConvertToPage::IsMeasureEmbeddedItem()
{
    CVirtualHWItem* pHolder = GetHolderItem();
    return dynamic_cast<CMeasureItem*>(pHolder) != nullptr || dynamic_cast<CMeasureRecieveItem*>(pHolder) != nullptr;
}

// An item may sit in the measure item itself or in a receive item that belongs to one; held by
// neither, it gets null.
CMeasureItem* CConvertToPage::GetMeasureItem()
{
    CVirtualHWItem* pHolder = GetHolderItem();
    if (auto* pMeasure = dynamic_cast<CMeasureItem*>(pHolder))
        return pMeasure;
    if (auto* pReceive = dynamic_cast<CMeasureRecieveItem*>(pHolder))
        return pReceive->GetMeasureItem();
    return nullptr;
}

// Empty when there is no measure item to ask.
std::wstring CConvertToPage::GetChannelLabel()
{
    std::wstring strName;
    if (CMeasureItem* pMeasure = GetMeasureItem())
        pMeasure->GetChannelName(strName);
    return strName;
}

// The pin at the far end of the data input's wire, not the input itself; null if there is no input
// pin.
CKzoPin* CConvertToPage::GetChannelPin()
{
    CKzoPin* pData = GetDataInputPin();
    return pData != nullptr ? pData->GetConnectedPin() : nullptr;
}

// Null without the interface. Callers pass the result straight to dynamic_cast, which keeps null
// as null, so a single check there covers a missing interface, a missing item and an item of
// another class.
CKzoItem* CConvertToPage::GetHWItem(EKzoItemType eType)
{
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    return pYod != nullptr ? pYod->GetRTItem(eType) : nullptr;
}

void CConvertToPage::UpdateScanProcessorInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CScanProcessor*>(GetHWItem(kItemScanProcessor)))
        ConvFillRecord(pPage->m_pScanProcessorInfo,
                       [&](tagSScanProcessorInfo& info) { pItem->GetScanProcessorInfo(info, bFlag); });
}

void CConvertToPage::UpdatePLLInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CLmqPLLItem*>(GetHWItem(kItemLmqPLL)))
        ConvFillRecord(pPage->m_pPLLInfo, [&](tagPLLInfo& info) { pItem->GetPLLInfo(info, bFlag); });
}

// The page counts from 0 and the items from 1: lock-in 1 fills m_pLockin0Info and lock-in 2
// m_pLockin1Info. The low pass filters are shifted alike, the drives are not.
void CConvertToPage::UpdateLockInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CLmqLockin*>(GetHWItem(kItemLmqLockin1)))
        ConvFillRecord(pPage->m_pLockin0Info, [&](tagLockinInfo& info) { pItem->GetLockinInfo(info, bFlag); });
    if (auto* pItem = dynamic_cast<CLmqLockin*>(GetHWItem(kItemLmqLockin2)))
        ConvFillRecord(pPage->m_pLockin1Info, [&](tagLockinInfo& info) { pItem->GetLockinInfo(info, bFlag); });
}

void CConvertToPage::UpdateDriveInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CCHDrive*>(GetHWItem(kItemCHDrive1)))
        ConvFillRecord(pPage->m_pDrive1Info, [&](tagDriveInfo& info) { pItem->GetChDriveInfo(info, bFlag); });
    if (auto* pItem = dynamic_cast<CCHDrive*>(GetHWItem(kItemCHDrive2)))
        ConvFillRecord(pPage->m_pDrive2Info, [&](tagDriveInfo& info) { pItem->GetChDriveInfo(info, bFlag); });
}

void CConvertToPage::UpdatePIControlsInfo(CKyvPage* pPage, bool bFlag)
{
    UpdateZPIControlInfo(pPage, bFlag);
    UpdateKPIControlInfo(pPage, bFlag);
    UpdateAuxPIControlInfo(pPage, bFlag);
}

void CConvertToPage::UpdateZPIControlInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CPIControllerBase*>(GetHWItem(kItemZPIController)))
        ConvFillRecord(pPage->m_pZPIInfo, [&](tagPIControllerInfo& info) { pItem->GetPIControlerInfo(info, bFlag); });
}

void CConvertToPage::UpdateKPIControlInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CPIControllerBase*>(GetHWItem(kItemKelvinPIController)))
        ConvFillRecord(pPage->m_pKPIInfo, [&](tagPIControllerInfo& info) { pItem->GetPIControlerInfo(info, bFlag); });
}

void CConvertToPage::UpdateAuxPIControlInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CPIControllerBase*>(GetHWItem(kItemAuxPIController)))
        ConvFillRecord(pPage->m_pAuxPIInfo,
                       [&](tagPIControllerInfo& info) { pItem->GetPIControlerInfo(info, bFlag); });
}

void CConvertToPage::UpdateLowPassFilterInfo(CKyvPage* pPage, bool bFlag)
{
    if (auto* pItem = dynamic_cast<CLmqFilter*>(GetHWItem(kItemLowPassFilter1)))
        ConvFillRecord(pPage->m_pLowPassFilter0Info,
                       [&](tagLowPassFilterInfo& info) { pItem->GetLowPassFilterInfo(info, bFlag); });
    if (auto* pItem = dynamic_cast<CLmqFilter*>(GetHWItem(kItemLowPassFilter2)))
        ConvFillRecord(pPage->m_pLowPassFilter1Info,
                       [&](tagLowPassFilterInfo& info) { pItem->GetLowPassFilterInfo(info, bFlag); });
}

// A missing item or property reads as 0.0, which the caller cannot tell from a real bias of zero.
double CConvertToPage::GetCurBias()
{
    CKzoItem* pBias = GetHWItem(kItemBias);
    return pBias != nullptr ? pBias->GetPropertyValue<double>(KzoParams::Bias::kBias).value_or(0.0) : 0.0;
}

// On failure strUnit is left untouched, so the caller's own unit survives.
double CConvertToPage::GetCurSetPoint(std::wstring& strUnit)
{
    CKzoItem* pZ = GetHWItem(kItemZPIController);
    CKzoParam param;
    if (pZ == nullptr || !pZ->GetProperty(KzoParams::Control::kValue, param, KzoParams::ZPIController::kSetPoint))
        return 0.0;
    strUnit = param.m_strUnit;
    return param.m_vtValue.GetValue<double>();
}

// Reads the live value of the channel wired to the Z controller's feedback input, not a property
// of the controller. Any missing link in that chain gives 0.0.
double CConvertToPage::GetCurCurrent()
{
    auto* pZ = dynamic_cast<CZPIController*>(GetHWItem(kItemZPIController));
    if (pZ == nullptr)
        return 0.0;
    CKzoPin* pFBInput = pZ->GetFBInputPin();
    CKzoPin* pSource = pFBInput != nullptr ? pFBInput->GetConnectedPin() : nullptr;
    IHixInterface* pHix = KzoInterface::GetHixInterface();
    if (pSource == nullptr || pHix == nullptr)
        return 0.0;
    double dValue = 0.0;
    pHix->ReadChannelValue(pSource, dValue);
    return dValue;
}

// Builds one line of text per drive, replacing the old text. The PLL's value stands in only when
// there is no second drive item, so at most two lines result.
void CConvertToPage::GetCurDriveValues(std::wstring& strText)
{
    strText.clear();
    CUtility utility;
    auto append = [&](CKzoItem* pItem, const wchar_t* pszName, int32_t nIndex) {
        CKzoParam param;
        if (!pItem->GetProperty(KzoParams::Control::kValue, param, nIndex))
            return;
        // Tests the text and not the position, so a first drive that could not be read leaves no
        // empty line at the top.
        if (!strText.empty())
            strText += L"\n";
        strText += pszName;
        strText += utility.PhysUnit(param.m_vtValue.GetValue<double>(), param.m_strUnit, -1, 3);
    };
    if (CKzoItem* pDrive1 = GetHWItem(kItemCHDrive1))
        append(pDrive1, L"Ch1 Drive Value: ", 101);
    if (CKzoItem* pDrive2 = GetHWItem(kItemCHDrive2))
        append(pDrive2, L"Ch2 Drive Value: ", 101);
    else if (CKzoItem* pPLL = GetHWItem(kItemLmqPLL))
        append(pPLL, L"PLL Drive Value: ", 501);
}

void CConvertToPage::UpdateCurIHLValues(tagSPage& header)
{
    header.fBias = static_cast<float>(GetCurBias());
    // Starts from the header's own unit: if the set point cannot be read, the unit stays while
    // fCurrent, which takes the set point, becomes 0.
    std::wstring strUnit = header.strSetpointUnits;
    header.fCurrent = static_cast<float>(GetCurSetPoint(strUnit));
    header.strSetpointUnits = strUnit;
    GetCurDriveValues(header.strCHDriveValues);
}

// Has to run again after the data input is rewired, since CalculateZScale uses only what is stored
// here. For other sources just the flag is cleared; the old mode and units stay but are not looked
// at.
void CConvertToPage::UpdateCounterChannelMode()
{
    m_bCounterChannel = false;
    CKzoPin* pSource = GetChannelPin();
    if (pSource == nullptr ||
        (pSource->GetType() != kPinPulseCounter1CountRateOut && pSource->GetType() != kPinPulseCounter2CountRateOut))
        return;
    m_bCounterChannel = true;
    m_nCounterMode = GetCounterMode();
    auto* pCounter = dynamic_cast<CPulseCounter*>(pSource->GetOwner());
    // An owner of another class gives 0 units, and CalculateZScale then returns 0 for the channel.
    m_nUnitsPerInputCount = pCounter != nullptr ? pCounter->GetUnitsPerInputCount() : 0;
}

// Values of other channels pass unchanged. For a counter in mode 0, fZ 400 with 2 units per count,
// 20000 Hz and 0.01 s per point gives 800 / 20000 / 0.01 = 4. When the point time is 1 / frequency
// the two divisions cancel and 800 remains.
float CConvertToPage::CalculateZScale(float fZ)
{
    if (!m_bCounterChannel)
        return fZ;
    float fScale = fZ * static_cast<float>(m_nUnitsPerInputCount);
    if (m_nCounterMode != 0)
        return fScale;
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    const float fFrequency = pYod != nullptr ? pYod->GetHWFrequency() : 0.0f;
    const float fTimePerPoint = GetTimePerPoint();
    // Without a frequency or a point time there is no rate to turn the counts into.
    if (fFrequency == 0.0f || fTimePerPoint == 0.0f)
        return fScale;
    return fScale / fFrequency / fTimePerPoint;
}

void CConvertToPage::UpdatePageSignalTimeStamp(CKzoPin* pOutPin)
{
    CKzoPin* pData = GetDataInputPin();
    if (pOutPin == nullptr || pData == nullptr)
        return;
    // Asks for the queued signal first, so a page completed before its signal reached the pin is
    // still the one that gets the stamp.
    SSignalPtr pOut = GetPageSignal(pOutPin);
    SSignalPtr pIn = pData->GetData();
    // The stamp of now, set when the event that follows is sent.
    if (pOut && pIn)
        PostPageTimeStamp(std::move(pOut), pIn->m_ullTimeStamp);
}
