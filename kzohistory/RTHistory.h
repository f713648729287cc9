#pragma once
// The recorder of one recording: a worker thread with four bounded queues (signal blocks, pixel
// times, notifications, parameter changes) that writes them into a history opened for writing,
// so the threads that deliver acquisition data never wait for the disk.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "kzohistory/HistoryRecords.h"
#include "kzohistory/SignalDataBlock.h"
#include "platform/Sync.h"

class CHistoryCompressor;
class CKzoHistory;

struct SHistoryPixelTimeEntry {
    SRTPixel2TimeInfo m_Info;
    std::wstring m_strPixelIndexFile;
};

// A channel's unique label, shared by the blocks queued for it.
using SHistoryLabelPtr = std::shared_ptr<const std::wstring>;

struct SHistorySignalEntry {
    DWORD m_nPinType = 0;
    SHistoryLabelPtr m_pLabel;
    SSignalPtr m_pSignal;
    bool m_bFlag = false;
};

class CRTHistory {
public:
    static constexpr long kMaxSignals = 200000;
    static constexpr long kMaxPixelTimes = 50000;
    static constexpr long kMaxNotifications = 5000;
    static constexpr long kMaxParamChanges = 5000;

    // What the worker serves, in its order of priority.
    enum class EItemKind { Signal, PixelTime, Notification, ParamChange };

    CRTHistory();
    virtual ~CRTHistory();
    CRTHistory(const CRTHistory&) = delete;
    CRTHistory& operator=(const CRTHistory&) = delete;

    // Set before Start.
    void SetHistoryFolder(const std::wstring& strFolder) { m_strFolder = strFolder; }
    void SetIHLFileName(const std::wstring& strFile) { m_strIHLFile = strFile; }
    void SetStartTime(ULONGLONG ullTime) { m_ullStartTime = ullTime; }
    // Set before the stop event; written into the history when it is closed.
    void SetStopTime(ULONGLONG ullTime) { m_ullStopTime = ullTime; }
    // Set before Start: the threads that compress the blocks; 0 takes the cores available.
    void SetCompressionThreads(unsigned nThreads) { m_nCompressionThreads = nThreads; }

    // Starts the worker and returns once the history is open; throws what opening threw, or
    // CHistoryException code 1 when no thread can be made.
    void Start();
    // Asks the worker to write what is queued, close the history and end; does not wait.
    void SignalStop();
    // Signals the stop, joins the worker, discards what was queued after it ended, and throws
    // a failure the worker stored.
    void Stop();
    // Stop, with a stop time of 0 unless the stop was signalled already: a window that closed
    // keeps the stop time it closed with.
    void ShutDown();
    bool IsStarted() const { return m_thread.joinable(); }
    // Whether the worker has been told to stop: what is queued from then on may never be written.
    bool IsStopSignalled() const { return m_bStopSignalled; }
    // Whether the worker has ended, so that Stop no longer waits.
    bool HasEnded() const { return m_bEnded; }
    // Items dropped because their queue was full, in this recording.
    unsigned long GetDroppedCount() const { return m_nDropped; }

    // Queue one item; CHistoryException code 2 before Start. A full queue drops the item and logs.
    void AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal, bool bFlag);
    // Queues the entries in their order under one lock, as AddSignal would one by one; their
    // blocks are moved out.
    void AddSignals(std::span<SHistorySignalEntry> entries);
    void AddPixelTime(const std::wstring& strPixelIndexFile, const SRTPixel2TimeInfo& info);
    void AddNotification(const SNotifData& data);
    void AddParamChange(const SParamData& data);

    // Tests: Hold parks the worker before it takes its next item (and returns once it is
    // parked); Release lets it go on. The observer sees each item's kind before it is written.
    void HoldForTesting();
    void ReleaseForTesting();
    void SetItemObserverForTesting(std::function<void(EItemKind)> observer) { m_observer = std::move(observer); }

private:
    // A queued block. Its label is one of m_Labels, so the worker never touches the count of a
    // label that the data path shares.
    struct SQueuedSignal {
        DWORD m_nPinType = 0;
        const std::wstring* m_pLabel = nullptr;
        SSignalPtr m_pSignal;
        bool m_bFlag = false;
    };
    const std::wstring* KeepLabel(const SHistoryLabelPtr& pLabel);

    void Run();
    void OpenWriter();
    void StartCompressor();
    void CloseWriter();
    template <typename F>
    void WriteItem(F&& write);
    template <typename TQueue>
    static typename TQueue::value_type TakeFront(std::mutex& mutex, TQueue& queue);
    void ParkIfHeld();

    platform::Event m_evStop;
    platform::Event m_evOpen;
    platform::Event m_evAcknowledge;
    platform::Semaphore m_semPixelTime{0, kMaxPixelTimes};
    platform::Semaphore m_semSignal{0, kMaxSignals};
    std::jthread m_thread;   // joined by Stop and the destructor
    platform::Semaphore m_semNotification{0, kMaxNotifications};
    platform::Semaphore m_semParamChange{0, kMaxParamChanges};
    std::mutex m_mutexQueues;   // guards the four queues only; never held while writing
    std::deque<SHistoryPixelTimeEntry> m_PixelTimes;
    std::deque<SQueuedSignal> m_Signals;
    std::vector<SHistoryLabelPtr> m_Labels;   // every label queued in this recording (under m_mutexQueues)
    std::exception_ptr m_pError;   // from opening or closing, thrown by Start or Stop
    std::wstring m_strFolder;
    std::wstring m_strIHLFile;
    ULONGLONG m_ullStartTime = 0;
    std::atomic<ULONGLONG> m_ullStopTime{0};
    bool m_bStopSignalled = false;
    std::deque<SNotifData> m_Notifications;
    std::deque<SParamData> m_ParamChanges;
    unsigned m_nCompressionThreads = 0;
    std::unique_ptr<CHistoryCompressor> m_pCompressor;   // lives while the writer does
    std::unique_ptr<CKzoHistory> m_pWriter;
    std::atomic<unsigned long> m_nDropped{0};
    std::atomic<bool> m_bEnded{false};
    unsigned long m_nLostItems = 0;   // items whose write failed in this recording (worker only)

    // The test hooks.
    platform::Event m_evPoke;
    std::mutex m_mutexHold;
    std::condition_variable m_cvHold;
    bool m_bHold = false;
    bool m_bParked = false;
    std::function<void(EItemKind)> m_observer;
};
