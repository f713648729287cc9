#pragma once
// The process-wide history manager: cuts recording windows out of the controller's status channel
// (the history bit), keeps what arrives before each decision in pending lists, hands every
// window's signals, notifications, parameter changes and page pixel times to a recorder of its
// own, and opens recorded histories for reading.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/model/KzoTypes.h"
#include "kzohistory/HistoryRecords.h"
#include "kzohistory/RTHistory.h"
#include "kzohistory/SignalDataBlock.h"

class CKyvPage;
class CKzoPin;

class CHistoryManager : public IHistoryManager {
public:
    static constexpr EKzoPinType kStatusPinType = 28;
    static constexpr EKzoPinType kNeverRecordedPinType = 528;
    static constexpr uint32_t kHistoryBit = 0x800000;
    static constexpr size_t kMaxChannelLabels = 1024;   // pins whose labels are kept

    // A window of the history bit in one status block: -1 none, -2 open (continues from the
    // previous block, or goes on past this one).
    struct SHistoryBitPos {
        int32_t nStart = -1;
        int32_t nEnd = -1;
        friend bool operator==(const SHistoryBitPos&, const SHistoryBitPos&) = default;
    };

    // Created on first use and registered with the model hub.
    static CHistoryManager* GetInstance();
    static void Destroy();

    CHistoryManager();
    ~CHistoryManager() override;
    CHistoryManager(const CHistoryManager&) = delete;
    CHistoryManager& operator=(const CHistoryManager&) = delete;

    // IHistoryManager.
    CKzoHistory* GetHistory(const std::wstring& strFolder) override;
    std::wstring GetLastError() override;
    bool IsRecording() override;
    void SetIHLFile(const std::wstring& strFile) override;
    void SetHistoryPath(const std::wstring& strPath) override;
    void SetHistoryFile(const std::wstring& strName) override;
    void GetCurHistoryPath(std::wstring& strPath) override;
    void SetHistorySaveOption(int nOption) override;
    // Keeps a reference to the page until its entry is handed on or dropped.
    bool AddPixelTime(CKyvPage* pPage, const SPixel2TimeInfo& info, bool bNewRun) override;

    // The threads that compress a recording's blocks, for recordings started from now on; 0 (the
    // default) takes the cores available.
    void SetCompressionThreads(unsigned nThreads) { m_nCompressionThreads = nThreads; }

    // One acquired block of a pin; false when the save option refuses it or recording failed.
    bool AddSignal(CKzoPin* pPin, const SSignalPtr& pSignal, bool bFlag);
    bool AddNotification(const SNotifData& data, bool bUnused);
    bool AddParamChange(const SParamData& data, bool bUnused);

    // Writes the running recording's pending blocks and what the recorder holds, with stop time 0
    // unless its window closed, and disables recording.
    bool ShutDown();
    bool IsHistoryFile(const std::wstring& strFolder);
    // Removes one trailing separator; whether the folder is there (or can be made) and writable.
    bool ValidatePath(std::wstring& strPath);

    // The windows of a status block, given the window carried from the previous one.
    static std::vector<SHistoryBitPos> CreateHistoryBitPosList(const tagSSignal& status, const SHistoryBitPos& carried);
    // The same into a list that is emptied first, keeping its memory.
    static void CreateHistoryBitPosList(const tagSSignal& status, const SHistoryBitPos& carried,
                                        std::vector<SHistoryBitPos>& windows);
    // Whether the window takes every sample of the block, which is then handed on as it is.
    static bool CoversWholeBlock(const SHistoryBitPos& window, const tagSSignal& block);
    // The part of a block inside a window, both ends included.
    static SSignalPtr GetSignal(const SHistoryBitPos& window, const tagSSignal& block);
    static ULONGLONG GetTimeStamp(const SHistoryBitPos& window, const tagSSignal& block);
    static void GetTimeStamps(const SHistoryBitPos& window, const tagSSignal& block, ULONGLONG& ullStart,
                              ULONGLONG& ullEnd);

private:
    struct SPendingSignal {
        EKzoPinType ePinType = 0;
        SHistoryLabelPtr pLabel;
        SSignalPtr pSignal;
        bool bFlag = false;
    };
    // A pin's unique channel label, made once and shared by every block queued for the pin. It
    // follows from the pin's label and ids, so it is reused while they stay as they were.
    struct SChannelLabel {
        const CKzoPin* pPin = nullptr;   // compared, never followed
        int32_t nOwnerID = 0;
        int32_t nPinID = 0;
        std::wstring strPinLabel;
        SHistoryLabelPtr pLabel;
    };
    // A pixel time waiting for its window, with a reference to its page.
    class CPendingPixelTime {
    public:
        CPendingPixelTime(CKyvPage* pPage, const SRTPixel2TimeInfo& info);
        ~CPendingPixelTime();
        CPendingPixelTime(const CPendingPixelTime&) = delete;
        CPendingPixelTime& operator=(const CPendingPixelTime&) = delete;

        SRTPixel2TimeInfo m_Info;
        CKyvPage* m_pPage;   // referenced, not owned
    };

    bool AddSignal(EKzoPinType ePinType, const SHistoryLabelPtr& pLabel, const SSignalPtr& pSignal, bool bFlag);
    const SHistoryLabelPtr& ChannelLabel(const CKzoPin& pin);
    void AddHistoryData();
    void AddChannelSignals(const SHistoryBitPos& window, ULONGLONG& ullTime);
    void AddNotifData(ULONGLONG ullEndTime);
    void AddParamData(ULONGLONG ullEndTime);
    void AddPixel2TimeInfo(ULONGLONG ullLimit);
    void _StartRecording(ULONGLONG ullStartTime);
    void _StopRecording();
    // Joins the recorders told to stop whose workers have ended (all of them at shut-down),
    // logging what they failed to write.
    void JoinRetiredRecorders(bool bAll);
    std::wstring GetFolderName() const;
    void ResetHistory();
    bool ShutDownLocked();
    // The pages named under the lock, whose callbacks reach into model items: told once the
    // lock is released. Referenced until then.
    std::vector<CKyvPage*> TakePagesToTell();
    static void TellPages(const std::vector<CKyvPage*>& pages);
    void UpdateLastError(const std::wstring& strText);
    void LogLastError(const wchar_t* pszTitle);

    std::wstring m_strLastError;
    std::unique_ptr<CRTHistory> m_pRecorder;
    // Recorders told to stop that still write what they hold: the data path never waits for them.
    std::vector<std::unique_ptr<CRTHistory>> m_RetiredRecorders;
    std::atomic<unsigned> m_nCompressionThreads{0};
    SHistorySettings m_Requested;
    SHistorySettings m_Running;
    std::wstring m_strCurHistoryPath;
    std::recursive_mutex m_mutex;
    std::atomic<int> m_nSaveOption{0};   // 0 all, 1 measured channels, 2 status only, 3 nothing
    std::vector<SHistoryBitPos> m_Windows;
    SHistoryBitPos m_Carried;
    std::vector<SPendingSignal> m_PendingSignals;
    std::vector<SChannelLabel> m_ChannelLabels;
    std::vector<SHistorySignalEntry> m_Handover;   // a window's blocks on their way to the recorder
    std::list<SNotifData> m_PendingNotifications;
    std::list<SParamData> m_PendingParamChanges;
    std::list<std::unique_ptr<CPendingPixelTime>> m_PendingPixelTimes;
    ULONGLONG m_ullRecordingStart = 0;   // start time of the running recording
    std::vector<CKyvPage*> m_PagesToTell;   // referenced; named, their callbacks held
};
