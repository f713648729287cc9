/*
 * Records a history through a worker thread, so that callers only queue their items and do not
 * wait for the file. Each kind of item has a queue under one shared mutex and a semaphore that
 * counts its entries; Run waits on these and on the events, and passes the items to the
 * CKzoHistory it opened. Start returns once the worker has tried to open the history, and Stop
 * ends the worker, discards what is left and rethrows a stored failure. Items refused by a full
 * queue or lost in writing are counted and logged when the recording closes.
 */
#include "kzohistory/RTHistory.h"

#include <algorithm>
#include <system_error>

#include "kzo/model/KzoInterface.h"
#include "kzohistory/HistoryCompressor.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KzoHistory.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

constexpr DWORD kRecorderThreadCreationFailed = 1;
constexpr DWORD kRecorderNotStarted = 2;

std::wstring RecorderErrorText(const std::exception_ptr& error)
{
    // The stored exception is thrown again so that the catch clauses can choose the text by its
    // type.
    try {
        std::rethrow_exception(error);
    } catch (const CKyvException& e) {
        return e.GetErrorString();
    } catch (const std::exception& e) {
        return platform::FromUtf8(e.what());
    } catch (...) {
        return L"Unknown error";
    }
}

// Appends under the lock and raises the semaphore; false when the queue is full.
template <typename TQueue, typename TItem>
bool RecorderEnqueue(std::mutex& mutex, TQueue& queue, platform::Semaphore& semaphore, TItem&& item)
{
    std::lock_guard lock(mutex);
    // The worker takes a count before it removes the item, so the count never exceeds the queue's
    // size, and this check keeps Release within the semaphore's maximum.
    if (static_cast<long>(queue.size()) >= semaphore.Maximum())
        return false;
    queue.push_back(std::forward<TItem>(item));
    semaphore.Release();
    return true;
}

// Removes what is still queued with the counts it holds; returns how many.
template <typename TQueue>
size_t RecorderDiscard(TQueue& queue, platform::Semaphore& semaphore)
{
    const size_t count = queue.size();
    // Counts left behind would wake the next recording's worker for items that are gone, and it
    // would take the front of an empty queue.
    for (size_t i = 0; i < count; ++i)
        semaphore.Wait(0);
    queue.clear();
    return count;
}

}  // namespace

CRTHistory::CRTHistory() = default;

CRTHistory::~CRTHistory()
{
    try {
        Stop();
    } catch (...) {
        // A stored failure has no one to go to any more.
    }
}

void CRTHistory::Start()
{
    // A recording that still runs is ended first; if it failed, its exception leaves from here and
    // no new one is started.
    if (m_thread.joinable())
        Stop();
    // Stop sets this event even if SignalStop has already ended the worker, so it can still be set
    // and would end the new worker at once.
    m_evStop.Reset();
    m_bStopSignalled = false;
    m_bEnded = false;
    m_pError = nullptr;
    try {
        m_thread = std::jthread([this] { Run(); });
    } catch (const std::system_error&) {
        throw CHistoryException(kRecorderThreadCreationFailed);
    }
    // A worker also sets this event when it ends. Left set from the last recording, it would let
    // Start go on before the history is open.
    m_evAcknowledge.Reset();
    m_evOpen.Set();
    m_evAcknowledge.Wait();
    // The exchange clears the error, so that Stop does not throw it again. The worker keeps
    // running without a writer until Stop is called.
    if (m_pError)
        std::rethrow_exception(std::exchange(m_pError, nullptr));
}

void CRTHistory::SignalStop()
{
    if (m_thread.joinable()) {
        // Tells ShutDown to keep the stop time. The thread is not joined here, so items are still
        // accepted afterwards; Stop discards those the worker did not take.
        m_bStopSignalled = true;
        m_evStop.Set();
    }
}

void CRTHistory::Stop()
{
    if (!m_thread.joinable())
        return;
    m_evStop.Set();
    m_thread.join();
    size_t discarded = 0;
    {
        // The worker is gone by now, but other threads may still be adding items.
        std::lock_guard lock(m_mutexQueues);
        discarded += RecorderDiscard(m_Signals, m_semSignal);
        discarded += RecorderDiscard(m_PixelTimes, m_semPixelTime);
        discarded += RecorderDiscard(m_Notifications, m_semNotification);
        discarded += RecorderDiscard(m_ParamChanges, m_semParamChange);
        // Cleared after the signals, whose entries point to these strings.
        m_Labels.clear();
    }
    if (discarded > 0)
        KzoInterface::Log(platform::Format(L"History items queued after the recording ended: %d discarded",
                                           static_cast<int>(discarded))
                              .c_str());
    // Hands a failure of the closing writer to the caller, once.
    if (m_pError)
        std::rethrow_exception(std::exchange(m_pError, nullptr));
}

void CRTHistory::ShutDown()
{
    // Without an earlier SignalStop the recording is closed with stop time 0; otherwise the time
    // already set is used.
    if (!m_bStopSignalled)
        m_ullStopTime = 0;
    Stop();
}

void CRTHistory::AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal, bool bFlag)
{
    SHistoryLabelPtr pLabel;
    {
        std::lock_guard lock(m_mutexQueues);
        // Compares the text and reuses the kept string, because KeepLabel compares pointers only:
        // a new string for each call would add a label for each signal. The lock ends with this
        // block, since AddSignals takes the same mutex again.
        const auto it = std::find_if(m_Labels.rbegin(), m_Labels.rend(),
                                     [&](const SHistoryLabelPtr& pKept) { return *pKept == strLabel; });
        if (it != m_Labels.rend())
            pLabel = *it;
    }
    if (!pLabel)
        pLabel = std::make_shared<const std::wstring>(strLabel);
    SHistorySignalEntry entry{nPinType, std::move(pLabel), pSignal, bFlag};
    AddSignals(std::span(&entry, 1));
}

void CRTHistory::AddSignals(std::span<SHistorySignalEntry> entries)
{
    if (!m_thread.joinable())
        throw CHistoryException(kRecorderNotStarted);
    size_t nQueued = 0;
    {
        std::lock_guard lock(m_mutexQueues);
        const size_t nLimit = static_cast<size_t>(m_semSignal.Maximum());
        // With a limit of 100, 98 signals queued and 5 entries, 2 are queued and 3 dropped. The
        // inner min keeps the unsigned subtraction from wrapping.
        nQueued = std::min(nLimit - std::min(m_Signals.size(), nLimit), entries.size());
        // The queued entries give up their signal pointers; those beyond nQueued are left as they
        // were.
        for (SHistorySignalEntry& entry : entries.first(nQueued))
            m_Signals.push_back({entry.m_nPinType, KeepLabel(entry.m_pLabel), std::move(entry.m_pSignal), entry.m_bFlag});
        // One release for the lot wakes the worker once; each entry still holds one count.
        if (nQueued > 0)
            m_semSignal.Release(static_cast<long>(nQueued));
    }
    for (size_t i = nQueued; i < entries.size(); ++i) {
        ++m_nDropped;
        KzoInterface::Log(L"History signal queue full");
    }
}

// The caller holds m_mutexQueues. The returned pointer stays valid until Stop clears the labels,
// as the kept shared pointer owns the string.
const std::wstring* CRTHistory::KeepLabel(const SHistoryLabelPtr& pLabel)
{
    // A recording has a few channels, and their blocks come in turn.
    const auto it = std::find(m_Labels.rbegin(), m_Labels.rend(), pLabel);
    if (it != m_Labels.rend())
        return it->get();
    return m_Labels.emplace_back(pLabel).get();
}

void CRTHistory::AddPixelTime(const std::wstring& strPixelIndexFile, const SRTPixel2TimeInfo& info)
{
    if (!m_thread.joinable())
        throw CHistoryException(kRecorderNotStarted);
    // A full queue costs the item, not the caller's time: it is counted and logged, and no
    // exception is thrown.
    if (!RecorderEnqueue(m_mutexQueues, m_PixelTimes, m_semPixelTime,
                         SHistoryPixelTimeEntry{info, strPixelIndexFile})) {
        ++m_nDropped;
        KzoInterface::Log(L"History pixel time queue full");
    }
}

void CRTHistory::AddNotification(const SNotifData& data)
{
    if (!m_thread.joinable())
        throw CHistoryException(kRecorderNotStarted);
    if (!RecorderEnqueue(m_mutexQueues, m_Notifications, m_semNotification, data)) {
        ++m_nDropped;
        KzoInterface::Log(L"History notification data queue full");
    }
}

void CRTHistory::AddParamChange(const SParamData& data)
{
    if (!m_thread.joinable())
        throw CHistoryException(kRecorderNotStarted);
    if (!RecorderEnqueue(m_mutexQueues, m_ParamChanges, m_semParamChange, data)) {
        ++m_nDropped;
        KzoInterface::Log(L"History paramchange data queue full");
    }
}

// --- The worker

template <typename TQueue>
typename TQueue::value_type CRTHistory::TakeFront(std::mutex& mutex, TQueue& queue)
{
    // The caller must have taken one semaphore count, which guarantees an item. It is moved out so
    // that the slow writing happens without the lock.
    std::lock_guard lock(mutex);
    auto item = std::move(queue.front());
    queue.pop_front();
    return item;
}

template <typename F>
void CRTHistory::WriteItem(F&& write)
{
    // After a failed opening, items are taken and dropped without being counted as lost.
    if (!m_pWriter)
        return;
    try {
        write();
    } catch (...) {
        // One lost item must not end the recording, but it must not go unnoticed either.
        if (m_nLostItems++ == 0)
            KzoInterface::Log(platform::Format(L"History item not written: %s",
                                               RecorderErrorText(std::current_exception()).c_str())
                                  .c_str());
    }
}

void CRTHistory::Run()
{
    // The case numbers below are positions in this array, so both must be changed together.
    platform::Waitable* const objects[] = {&m_evOpen,         &m_semSignal,      &m_semPixelTime,
                                           &m_semNotification, &m_semParamChange, &m_evStop,
                                           &m_evPoke};
    for (;;) {
        ParkIfHeld();
        switch (platform::WaitAny(objects, platform::kInfinite)) {
        case 0:
            OpenWriter();
            // Set after OpenWriter has stored its result, because Start reads m_pError as soon as
            // it wakes.
            m_evAcknowledge.Set();
            // The caller of Start waits only for the history to be open, not for these threads.
            StartCompressor();
            break;
        case 1:
            // Signals come first whatever else is queued: while more are there they are taken
            // without waiting again, so a busy recording does not wake the worker for each one.
            do {
                auto entry = TakeFront(m_mutexQueues, m_Signals);
                if (m_observer)
                    m_observer(EItemKind::Signal);
                WriteItem(
                    [&] { m_pWriter->AddSignal(entry.m_nPinType, *entry.m_pLabel, entry.m_pSignal, entry.m_bFlag); });
                ParkIfHeld();
            } while (m_semSignal.Wait(0));
            break;
        case 2: {
            auto entry = TakeFront(m_mutexQueues, m_PixelTimes);
            if (m_observer)
                m_observer(EItemKind::PixelTime);
            WriteItem([&] { m_pWriter->AddPixelTimeInfo(entry.m_strPixelIndexFile, entry.m_Info); });
            break;
        }
        case 3: {
            auto record = TakeFront(m_mutexQueues, m_Notifications);
            if (m_observer)
                m_observer(EItemKind::Notification);
            WriteItem([&] { m_pWriter->AddNotificationData(record, false); });
            break;
        }
        case 4: {
            auto record = TakeFront(m_mutexQueues, m_ParamChanges);
            if (m_observer)
                m_observer(EItemKind::ParamChange);
            WriteItem([&] { m_pWriter->AddParamData(record, false); });
            break;
        }
        case 5:
            CloseWriter();
            m_bEnded = true;
            m_evAcknowledge.Set();
            return;
        default:
            break;   // a test poke: look at the hold again
        }
    }
}

void CRTHistory::OpenWriter()
{
    m_nLostItems = 0;
    m_nDropped = 0;
    try {
        m_pWriter = std::make_unique<CKzoHistory>(m_strFolder, m_strIHLFile, m_ullStartTime, FILE_ACCESS_WRITE);
        m_pError = nullptr;
    } catch (...) {
        m_pWriter.reset();
        // Kept for Start, since an exception that left the thread's function would terminate the
        // process.
        m_pError = std::current_exception();
    }
}

void CRTHistory::StartCompressor()
{
    if (!m_pWriter)
        return;
    try {
        m_pCompressor = std::make_unique<CHistoryCompressor>(m_nCompressionThreads);
        m_pWriter->SetCompressor(m_pCompressor.get());
    } catch (const std::system_error& e) {
        // Without threads the writer compresses each block itself.
        KzoInterface::Log(platform::Format(L"History compression threads not started: %s",
                                           platform::FromUtf8(e.what()).c_str())
                              .c_str());
    }
}

void CRTHistory::CloseWriter()
{
    if (m_pWriter) {
        try {
            // If this throws, the explicit Close is skipped and the writer's destructor does the
            // closing.
            m_pWriter->StopRecording(m_ullStopTime);
            m_pWriter->Close();
        } catch (...) {
            m_pError = std::current_exception();
        }
        m_pWriter.reset();
    }
    // Released after the writer, which holds a plain pointer to it.
    m_pCompressor.reset();
    if (m_nDropped > 0)
        KzoInterface::Log(platform::Format(L"History recording of %s: %d items dropped because a queue was full",
                                           m_strFolder.c_str(), static_cast<int>(m_nDropped.load()))
                              .c_str());
    if (m_nLostItems > 0)
        KzoInterface::Log(platform::Format(L"History recording of %s: %d items could not be written",
                                           m_strFolder.c_str(), static_cast<int>(m_nLostItems))
                              .c_str());
}

// --- Test hooks

void CRTHistory::ParkIfHeld()
{
    std::unique_lock lock(m_mutexHold);
    if (!m_bHold)
        return;
    m_bParked = true;
    m_cvHold.notify_all();
    // Waits for the flag itself, so a hold renewed before the worker wakes keeps it parked.
    m_cvHold.wait(lock, [this] { return !m_bHold; });
    m_bParked = false;
}

void CRTHistory::HoldForTesting()
{
    {
        std::lock_guard lock(m_mutexHold);
        m_bHold = true;
    }
    // Wakes a worker that is waiting for items, so that it reaches ParkIfHeld. The worker must be
    // running, or the wait below does not end.
    m_evPoke.Set();
    std::unique_lock lock(m_mutexHold);
    m_cvHold.wait(lock, [this] { return m_bParked; });
}

void CRTHistory::ReleaseForTesting()
{
    {
        std::lock_guard lock(m_mutexHold);
        m_bHold = false;
    }
    m_cvHold.notify_all();
}
