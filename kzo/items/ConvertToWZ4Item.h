#pragma once
// The WZ4 save item (kItemSaveWZ4): collects the pages of one acquisition frame, one per
// connected input, and has the page saver write them as one data file; with automatic saving on
// it streams the pages into a ring-buffer file while they fill and moves the finished file into
// place. It also counts frames and reports folder problems.

#include <bitset>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>

#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/items/RingBuffer.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/NotifyCodes.h"

class CKyvPage;
class CMeasureItem;
struct tagSFrequencySweepData;

// Display notifications of the WZ4 save items.
inline constexpr int KZO_NOTIFY_SCAN_COUNT = 1044;
inline constexpr int KZO_NOTIFY_SAVE_PROPERTY_CHANGED = 1055;

class CConvertToWZ4Item : public CExternalVirtualHW {
public:
    static constexpr size_t kPinBits = 288;
    using PinBits = std::bitset<kPinBits>;

    // Property ids.
    static constexpr int32_t kBaseName = KzoParams::MeasureSaveWZ4::kFileName;
    static constexpr int32_t kSaveFolder = KzoParams::MeasureSaveWZ4::kSaveFolder;
    static constexpr int32_t kComment = KzoParams::MeasureSaveWZ4::kComment;
    static constexpr int32_t kSaveFiles = KzoParams::MeasureSaveWZ4::kSaveFiles;
    static constexpr int32_t kOmbrixFolder = KzoParams::MeasureSaveWZ4::kOmbrixFolder;
    static constexpr int32_t kLineByLine = KzoParams::MeasureSaveWZ4::kLineByLine;
    static constexpr int32_t kMaxRBFiles = KzoParams::MeasureSaveWZ4::kMaximumRingBufferFiles;
    static constexpr int32_t kLineInterval = KzoParams::MeasureSaveWZ4::kLineInterval;
    static constexpr int32_t kGlobalFolder = KzoParams::MeasureSaveWZ4::kUseScanSaveFolder;
    static constexpr int32_t kNextIndex = KzoParams::MeasureSaveWZ4::kNextFileIndex;
    static constexpr int32_t kDateNaming = KzoParams::MeasureSaveWZ4::kNameByDateAndTime;

    CConvertToWZ4Item() = default;
    CConvertToWZ4Item(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}
    // A copy starts with no pages of its own.
    CConvertToWZ4Item(const CConvertToWZ4Item& other);
    CConvertToWZ4Item& operator=(const CConvertToWZ4Item& other);
    ~CConvertToWZ4Item() override;

    virtual void UpdateConnectedPins();
    // The pin's bit number, or -1 when its type has none.
    virtual int32_t GetPinBit(CKzoPin* pPin);
    virtual void SaveSignalPages();
    virtual void RBSaveWZ4File();

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void RuntimeFinalize() override;
    void OnProcedureStart() override;

    void SetConPinBit(CKzoPin* pPin, bool bOn);
    CKzoPin* GetUnWiredInputPin();
    void OnUpdateProcResults();
    void UpdateFreqSweepResults(const tagSFrequencySweepData& data);
    bool AllPagesArrived() const { return m_arrived == m_connected; }
    static void ResetBits(PinBits& bits) { bits.reset(); }
    static bool IsBitSet(const PinBits& bits, int32_t nBit);
    bool IsThisInstanceValid(CKzoPin* pPin);

    // The full path of the next file, or empty.
    std::wstring GetFileName();
    std::wstring GetFileNameWithNewIndex(const std::wstring& strFolder, const std::wstring& strBaseName);
    // Trims trailing separators (a lone root stays) and tells whether the folder can be written.
    static bool ValidatePath(std::wstring& strPath, bool& bChanged);
    bool GetGlobalSavePath(std::wstring& strPath);
    bool SetGlobalSavePath(const std::wstring& strPath);
    // False when the file name was refused and nothing went to the page saver.
    bool SavePageList(const std::list<CKyvPage*>& pages);

    void ProcessRingBuffer(CKzoPin* pPin, int nValue);
    void FinishWz4Save();
    void FinishLastWz4Save();
    void FinishRBSaveWz4();
    // Moves the ring-buffer file to the next data file name; false when that failed.
    bool MoveOmbrixWZ4File();
    static void ClearPageList(std::list<CKyvPage*>& pages);
    void UpdateScanCount(uint32_t nCount);

    const PinBits& GetConnectedBits() const { return m_connected; }
    const PinBits& GetArrivedBits() const { return m_arrived; }
    const std::list<CKyvPage*>& GetPageList() const { return m_lstPages; }
    const SRingBufferSettings& GetRingBufferSettings() const { return m_rbSettings; }
    uint32_t GetScanCount() const { return m_nScanCount; }
    bool IsPendingFinish() const { return m_bPendingFinish; }

    // Whether a completed-line count goes to the ring buffer with line by line on: every n-th
    // line (an interval of 0 counts as 1) and the frame's last.
    static bool IsLineToQueue(int nCompletedLines, uint32_t unInterval, int nLinesPerFrame);
    // One file-name component made from outside text: separators, "..", ":" and control
    // characters become "_".
    static std::wstring SanitizeBaseName(const std::wstring& strName);

protected:
    CMeasureItem* GetMeasureItem();
    std::wstring GetTextProperty(int32_t nID);
    bool GetBoolProperty(int32_t nID);
    int32_t GetIntProperty(int32_t nID);
    // Stores a folder or index property the item changed and reports the change.
    void StoreChangedProperty(int32_t nID, const std::wstring& strValue);
    void ReportFolderReplaced(const std::wstring& strOld, const std::wstring& strNew);
    static void ReportFileNameFailure(const std::wstring& strFileName);
    // The page carried by the pin's current signal, or null.
    static CKyvPage* GetPinPage(CKzoPin* pPin);
    // Releases the collected pages and the pages referenced for the ring buffer.
    void ReleaseAllPages();
    // A name not yet taken: "_0", "_1" ... go before ".wz4" when the name exists or was handed
    // out for a file the saver may not have written yet.
    std::wstring MakeUniqueFileName(const std::wstring& strFileName);

    std::list<CKyvPage*> m_lstPages;   // one reference each
    SRingBufferSettings m_rbSettings;

private:
    bool IsOmbrixEnabledForPin(CKzoPin* pPin);
    void AddPage(CKzoPin* pPin, int32_t nBit);
    std::wstring GetFallbackFolder();
    std::wstring ValidateSaveFolder(std::wstring strFolder, bool bGlobal);

    PinBits m_connected;
    PinBits m_arrived;
    // Pages referenced at page creation on the ring-buffer path, by pin bit, until they arrive.
    std::map<int32_t, CKyvPage*> m_mapRBPages;
    uint32_t m_nScanCount = 0;
    bool m_bPendingFinish = false;
    std::deque<std::wstring> m_recentNames;   // the last date names handed out
};
