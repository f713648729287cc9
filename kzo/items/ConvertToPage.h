#pragma once
// The base of every page converter: turns the signals on its inputs into data pages, tells the
// items on its outputs about each page's life with page events, stamps the instrument's state
// into pages and converts counter channels.
//
// Threads: Execute and PropagateData run on the data path's consumer thread that feeds the
// converter; RuntimeInit, OnProcedureStart, OnProcedureStop and RuntimeFinalize on the procedure
// (execution) thread; the connection and pin-property hooks on the user-interface thread; a page's
// history callback on the thread that records the page's history. The page lock serialises the
// data path and the procedure hooks over the page state; the run flags are atomic. Page events
// and the page signals put on the outputs are queued under the lock and sent, in order, once the
// update that made them has let it go (CPageUpdate).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/CallbackGate.h"

class CKyvPage;
class CMeasureItem;
class CSignalKyvPage;
struct tagSPage;
struct tagSSignal;

// Page events a converter propagates (no data) through the output pin that carries the page.
inline constexpr int KZO_PAGE_CREATED = 1001;
inline constexpr int KZO_PAGE_LINE_COMPLETE = 1003;
inline constexpr int KZO_PAGE_COMPLETE = 1012;
inline constexpr int KZO_PAGE_SAVE = 1017;
inline constexpr int KZO_PAGE_SPECTRUM_COMPLETE = 1032;
inline constexpr int KZO_PAGE_HISTORY_INFO = 1037;

class CConvertToPage : public CVirtualHWItem {
public:
    CConvertToPage() = default;
    CConvertToPage(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    // A copy has a lock of its own.
    CConvertToPage(const CConvertToPage& other);
    CConvertToPage& operator=(const CConvertToPage& other);
    ~CConvertToPage() override;

    virtual CKzoPin* GetDataInputPin() = 0;
    virtual bool IsValidPageDataPin(CKzoPin* pPin);
    // Whether the converter makes a page a saver can wait for.
    virtual bool IsValidPage();
    virtual void StopAtPageEnd(bool bStop);
    // Fills the page's instrument records from the hardware items that exist; bFlag goes to
    // their fill operations unchanged.
    virtual void UpdateHWItemInfoToPage(CKyvPage* pPage, bool bFlag);
    virtual void UpdatePiezoSensitivities(CKyvPage* pPage);
    virtual void OnPageCreate(CKzoPin* pOutPin);
    virtual void OnPageComplete(CKzoPin* pOutPin);
    virtual void OnLineComplete(CKzoPin* pOutPin);
    virtual void OnScanComplete();
    virtual void OnHistoryInfoUpdate(CKzoPin* pOutPin);
    virtual void SavePage(CKzoPin* pOutPin);
    virtual bool IsDataInputPin(CKzoPin* pPin);
    virtual int32_t GetCounterMode();
    // Seconds per point: 1 / the controller's frequency.
    virtual float GetTimePerPoint();

    bool IsPageConvertorItem() override;
    // Final: the queued page events go the same way (SendEvent) without calling it.
    void PropagateData(CKzoPin* pPin, int nValue, void* pData) final;
    void RuntimeInit() override;
    void OnProcedureStart() override;
    void OnProcedureStop() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;

    bool IsMeasureEmbeddedItem();
    CMeasureItem* GetMeasureItem();
    std::wstring GetChannelLabel();
    // The source pin wired to the data input, or null.
    CKzoPin* GetChannelPin();

    bool IsRunning() const { return m_bRunning; }
    bool IsScanCompleted() const { return m_bScanCompleted; }
    bool IsStopAtPageEnd() const { return m_bStopAtPageEnd; }
    bool IsCounterChannel() const { return m_bCounterChannel; }
    void SetSawMarker(int32_t nMarker) { m_nSawMarker = nMarker; }
    int32_t GetSawMarker() const { return m_nSawMarker; }

protected:
    double GetCurBias();
    double GetCurSetPoint(std::wstring& strUnit);
    double GetCurCurrent();
    void GetCurDriveValues(std::wstring& strText);
    void UpdateCurIHLValues(tagSPage& header);
    void UpdateCounterChannelMode();
    float CalculateZScale(float fZ);
    void UpdatePageSignalTimeStamp(CKzoPin* pOutPin);

    // The history callback a page of this converter gets: it tells the items on the output pin,
    // for as long as the converter lives (see CloseHistoryCallbacks).
    std::function<void()> MakeHistoryInfoCallBack(CKzoPin* pOutPin);
    // No page's history callback reaches this converter once this returns. The most derived
    // converter calls it first in its destructor, while the object is still whole.
    void CloseHistoryCallbacks();

    // One update of the page state: holds the page lock, and once the outermost update on this
    // thread lets it go, sends what the updates queued. Events are never sent under the lock, so
    // a receiver that reads the output pin finds the page of its event, not the next one.
    class CPageUpdate {
    public:
        // Within an update of this thread (a converter's hooks called from its block) the lock
        // is held already and nothing is done.
        explicit CPageUpdate(CConvertToPage& converter)
            : m_converter(converter), m_bOutermost(!converter.IsUpdateThread())
        {
            if (m_bOutermost)
                Enter();
        }
        ~CPageUpdate()
        {
            if (m_bOutermost)
                Leave();
        }
        CPageUpdate(const CPageUpdate&) = delete;
        CPageUpdate& operator=(const CPageUpdate&) = delete;

    private:
        void Enter();
        void Leave();

        CConvertToPage& m_converter;
        bool m_bOutermost;
    };

    // Queue a page event, a new page signal for an output pin (FillData) or any other call into
    // the items behind the outputs; each is sent after the lock, in the order queued. Outside an
    // update (a page's history callback) the queue is sent at once.
    void PostPageEvent(CKzoPin* pOutPin, int nValue);
    void PostPageSignal(CKzoPin* pOutPin, std::shared_ptr<tagSSignal> pSignal);
    void PostPageCall(std::function<void()> call);
    // Queue the signal's time stamp, set when what follows is sent (no call object per line).
    void PostPageTimeStamp(std::shared_ptr<tagSSignal> pSignal, uint64_t ullStamp);
    // Queue the progress a page signal shows: nCompleted, and nProgress when bProgress.
    void PostPageProgress(std::shared_ptr<tagSSignal> pSignal, int32_t nCompleted, int32_t nProgress, bool bProgress);
    // The stamp of now for pOut (the page signal of pOutPin) and the line event, queued together.
    void PostLineComplete(CKzoPin* pOutPin, const std::shared_ptr<tagSSignal>& pOut);
    // What PostPageProgress(GetPageSignal(pOutPin), ...) and then PostLineComplete(pOutPin, that
    // signal) queue, as one record. Inside an update the page signal, its page data and the data
    // input's stamp are looked up once, and the record is queued without the queue's lock: a
    // converter that finishes many lines a block pays for the lookups once a block.
    void PostLineProgress(CKzoPin* pOutPin, int32_t nCompleted, int32_t nProgress, bool bProgress);
    // The same, from within the update that is held; inline, as a converter posts it for every
    // line or point of a block.
    void PostLineProgress(const CPageUpdate&, CKzoPin* pOutPin, int32_t nCompleted, int32_t nProgress, bool bProgress)
    {
        if (!m_lineTarget.pSignal || m_lineTarget.pPin != pOutPin
            || m_lineTarget.nSignalCount != m_nSignalsQueued.load(std::memory_order_acquire))
            FindLineTarget(pOutPin);
        tagSSignal* pSignal = m_lineTarget.pSignal.get();
        if (pSignal != nullptr && (m_vecUpdateSignals.empty() || m_vecUpdateSignals.back().get() != pSignal))
            m_vecUpdateSignals.push_back(m_lineTarget.pSignal);
        m_vecUpdateLines.push_back({pOutPin, m_lineTarget.bStamp ? pSignal : nullptr, m_lineTarget.pShown,
                                    m_lineTarget.ullStamp, nCompleted, nProgress, bProgress});
    }
    // The signal the output pin holds once everything queued so far is sent (under the lock).
    std::shared_ptr<tagSSignal> GetPageSignal(CKzoPin* pOutPin);

    // Taken around every block update, every change of the page set and every read of the page
    // pointers, by the data path and the procedure hooks alike.
    mutable std::recursive_mutex m_pageLock;
    std::atomic<bool> m_bScanCompleted{true};

private:
    // Lines: nLines records of the batch's lines from nFirstLine on.
    enum class ESend { Event, Signal, TimeStamp, Progress, Call, Lines };
    struct SPageSend {
        ESend eKind = ESend::Event;
        CKzoPin* pPin = nullptr;
        int nValue = 0;                         // the event
        std::shared_ptr<tagSSignal> pSignal;    // the page signal to put on the pin, stamp or mark
        CSignalKyvPage* pShown = nullptr;       // pSignal's page data, for a progress
        uint64_t ullStamp = 0;
        int32_t nCompleted = 0;
        int32_t nProgress = 0;
        bool bProgress = false;                 // whether nProgress is shown too
        size_t nFirstLine = 0;
        size_t nLines = 0;
        std::function<void()> call;
    };
    // A line event with the progress (when pShown) and the stamp (when pStamped) set before it.
    struct SLineSend {
        CKzoPin* pPin = nullptr;
        tagSSignal* pStamped = nullptr;         // kept by the batch's signals
        CSignalKyvPage* pShown = nullptr;
        uint64_t ullStamp = 0;
        int32_t nCompleted = 0;
        int32_t nProgress = 0;
        bool bProgress = false;
    };
    // The page signal the lines of this update go to, as PostLineProgress found it.
    struct SLineTarget {
        CKzoPin* pPin = nullptr;
        uint32_t nSignalCount = 0;              // m_nSignalsQueued when it was found
        std::shared_ptr<tagSSignal> pSignal;
        CSignalKyvPage* pShown = nullptr;
        bool bStamp = false;
        uint64_t ullStamp = 0;
    };
    // Sends the queue unless another thread is sending it already: that one sends ours after its
    // own, so the items behind the outputs see the converter's events in the order they were made.
    void SendPageEvents();
    // Where the events of a batch go: the holder and the last pin's connections.
    struct SSendTarget;
    // Inline, in this class's source only: every event of a batch passes them.
    inline void SendOne(SPageSend& send, SSendTarget& target);
    inline void SendLine(const SLineSend& line, SSendTarget& target);
    // What PropagateData does with the event.
    inline void SendEvent(SSendTarget& target, CKzoPin* pPin, int nValue);
    void Post(SPageSend send);
    void Post(SPageSend first, SPageSend second);
    // Looks up the page signal of pOutPin, its page data and the data input's stamp for the lines
    // of this update.
    void FindLineTarget(CKzoPin* pOutPin);
    // Moves what this update queued without the lock to the queue, under m_sendLock, on the
    // update's thread.
    void TakeUpdateSends();
    bool IsUpdateThread() const { return m_updateThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    CKzoItem* GetHWItem(EKzoItemType eType);
    void UpdateScanProcessorInfo(CKyvPage* pPage, bool bFlag);
    void UpdatePLLInfo(CKyvPage* pPage, bool bFlag);
    void UpdateLockInfo(CKyvPage* pPage, bool bFlag);
    void UpdateDriveInfo(CKyvPage* pPage, bool bFlag);
    void UpdatePIControlsInfo(CKyvPage* pPage, bool bFlag);
    void UpdateZPIControlInfo(CKyvPage* pPage, bool bFlag);
    void UpdateKPIControlInfo(CKyvPage* pPage, bool bFlag);
    void UpdateAuxPIControlInfo(CKyvPage* pPage, bool bFlag);
    void UpdateLowPassFilterInfo(CKyvPage* pPage, bool bFlag);
    void SetOutputLabels(const std::wstring* pLabel, const std::wstring* pUnit);

    // Set by the procedure hooks, read by the data path.
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStopAtPageEnd{false};
    std::atomic<int32_t> m_nSawMarker{-1};
    bool m_bCounterChannel = false;
    int32_t m_nCounterMode = 0;
    int32_t m_nUnitsPerInputCount = 0;
    // This object's own, never copied: pages outlive the converter in the savers and the history.
    std::shared_ptr<CCallbackGate> m_pHistoryGate = std::make_shared<CCallbackGate>();
    // Never copied.
    std::atomic<std::thread::id> m_updateThread{};    // the thread in an update, if any
    // The update thread's own, under the page lock: lines queued without the queue's lock, the
    // signals they name (each once in a row) and where they go.
    std::vector<SLineSend> m_vecUpdateLines;
    std::vector<std::shared_ptr<tagSSignal>> m_vecUpdateSignals;
    SLineTarget m_lineTarget;
    // Page signals queued so far; a line target found before the last one is looked up again.
    std::atomic<uint32_t> m_nSignalsQueued{0};
    // The queue's own lock, taken last: nothing is called while it is held, so a page's history
    // callback can queue its event without the page lock.
    std::mutex m_sendLock;
    bool m_bSending = false;                          // a thread is sending the queue
    std::vector<SPageSend> m_vecToSend;
    std::vector<SLineSend> m_vecToSendLines;
    std::vector<std::shared_ptr<tagSSignal>> m_vecToSendSignals;   // the signals its lines name
    // The batch being sent; only by the sending thread.
    std::vector<SPageSend> m_vecSending;
    std::vector<SLineSend> m_vecSendingLines;
    std::vector<std::shared_ptr<tagSSignal>> m_vecSendingSignals;
    // The page data of the signal whose progress was queued last (under the queue's lock).
    std::weak_ptr<tagSSignal> m_wpProgressSignal;
    CSignalKyvPage* m_pProgressShown = nullptr;
    // The page signals queued and not yet known to be sent, by pin.
    std::map<CKzoPin*, std::shared_ptr<tagSSignal>> m_mapPageSignals;
};
