#include "kzohistory/HistoryManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "kzo/items/Signal.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/HistoryUtil.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KzoHistory.h"
#include "kzohistory/RTHistory.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/KyvPage.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_historyManagerMutex;
std::unique_ptr<CHistoryManager> g_pHistoryManager;

fs::path ManagerPath(const std::wstring& strPath)
{
    return fs::path(platform::ToUtf8(strPath));
}

std::wstring ManagerWide(const fs::path& path)
{
    return platform::FromUtf8(path.string());
}

bool ManagerFolderExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The text of whatever a recording step threw.
std::wstring ManagerErrorText(const std::exception& e)
{
    if (const auto* kyv = dynamic_cast<const CKyvException*>(&e))
        return kyv->GetErrorString();
    return platform::FromUtf8(e.what());
}

// The 32-bit samples of a block; fewer when its buffer is shorter than its count says.
uint32_t ManagerSampleCount(const tagSSignal& block)
{
    uint32_t nSize = 0;
    const uint8_t* pData = nullptr;
    block.GetByteData(nSize, pData);
    if (pData == nullptr)
        return 0;
    return std::min(block.m_Data.m_nCount, nSize / 4);
}

// Four status words: one SSE register, which every x86-64 processor has. Written as vectors
// because the compiler leaves a plain loop scalar at the project's -O2.
using ManagerWords [[gnu::vector_size(16)]] = uint32_t;
constexpr uint32_t kManagerWordLanes = sizeof(ManagerWords) / sizeof(uint32_t);

// The first status word from index i on whose history bit differs from bSet; nCount when there
// is none. Runs of 32 words are tested at once: the bit stays for thousands of samples.
uint32_t ManagerNextHistoryBitChange(const uint8_t* pData, uint32_t i, uint32_t nCount, bool bSet)
{
    constexpr uint32_t kRun = 8 * kManagerWordLanes;
    const uint32_t want = bSet ? CHistoryManager::kHistoryBit : 0;
    const ManagerWords wanted = ManagerWords{} + want;
    while (nCount - i >= kRun) {
        ManagerWords differ{};
#pragma GCC unroll 8
        for (uint32_t k = 0; k < kRun; k += kManagerWordLanes) {
            ManagerWords words;
            std::memcpy(&words, pData + 4ull * (i + k), sizeof words);
            differ |= words ^ wanted;
        }
        differ &= CHistoryManager::kHistoryBit;
        if ((differ[0] | differ[1] | differ[2] | differ[3]) != 0)
            break;
        i += kRun;
    }
    for (; i < nCount; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, pData + 4ull * i, sizeof word);
        if ((word & CHistoryManager::kHistoryBit) != want)
            return i;
    }
    return nCount;
}

}  // namespace

// --- The singleton

CHistoryManager* CHistoryManager::GetInstance()
{
    std::lock_guard lock(g_historyManagerMutex);
    if (!g_pHistoryManager) {
        g_pHistoryManager = std::make_unique<CHistoryManager>();
        KzoInterface::GetInstance()->RegisterHMInterface(g_pHistoryManager.get());
    }
    return g_pHistoryManager.get();
}

void CHistoryManager::Destroy()
{
    std::unique_ptr<CHistoryManager> pManager;
    {
        std::lock_guard lock(g_historyManagerMutex);
        pManager = std::move(g_pHistoryManager);
    }
    // The hub must not hand out a manager that is gone.
    if (pManager && KzoInterface::GetHMInterface() == pManager.get())
        KzoInterface::GetInstance()->RegisterHMInterface(nullptr);
}

CHistoryManager::CHistoryManager()
{
    // Beside the program when that folder can be written and the program writes beside itself,
    // else in the user's data folder.
    const std::wstring strModule = CHistoryUtil::GetModuleFolder();
    if (platform::IsProgramFolderReadOnly() || CILUtility::IsWritePermissionInPath(strModule.c_str()) != 1)
        m_Requested.m_strHistoryFolder = ManagerWide(platform::UserDataFolder() / "HistoryData");
    ::mkdir(ManagerPath(m_Requested.m_strHistoryFolder).c_str(), 0777);
}

CHistoryManager::~CHistoryManager()
{
    ShutDown();
}

// --- Settings

void CHistoryManager::SetHistoryPath(const std::wstring& strPath)
{
    std::lock_guard lock(m_mutex);
    // An experiment without a history folder names none: the recording then falls back to the
    // default data folder, never to a "HistoryData" in whatever folder the program was started from.
    if (strPath.empty()) {
        m_Requested.m_strHistoryFolder.clear();
        return;
    }
    m_Requested.m_strHistoryFolder = ManagerWide(platform::FromStoredPath(strPath) / "HistoryData");
}

void CHistoryManager::SetHistoryFile(const std::wstring& strName)
{
    std::lock_guard lock(m_mutex);
    m_Requested.m_strHistoryFileName = strName;
}

void CHistoryManager::SetIHLFile(const std::wstring& strFile)
{
    std::lock_guard lock(m_mutex);
    m_Requested.m_strIHLFileName = strFile;
}

void CHistoryManager::SetHistorySaveOption(int nOption)
{
    m_nSaveOption = nOption;
}

void CHistoryManager::GetCurHistoryPath(std::wstring& strPath)
{
    std::lock_guard lock(m_mutex);
    strPath = m_strCurHistoryPath;
}

std::wstring CHistoryManager::GetLastError()
{
    std::lock_guard lock(m_mutex);
    return m_strLastError;
}

bool CHistoryManager::IsRecording()
{
    std::lock_guard lock(m_mutex);
    return m_pRecorder != nullptr;
}

// --- Feeding

bool CHistoryManager::AddSignal(CKzoPin* pPin, const SSignalPtr& pSignal, bool bFlag)
{
    if (pPin == nullptr || !pSignal)
        return false;
    const EKzoPinType ePinType = pPin->GetType();
    if (ePinType == kNeverRecordedPinType)
        return false;
    switch (m_nSaveOption.load()) {
    case 0:
        // The type first: asking for the measured channel walks the pin's connections.
        if (pPin->IsStatusADCPin() && !pPin->IsMeasuredChannel())
            return false;
        break;
    case 1:
        if (ePinType != kStatusPinType && !pPin->IsMeasuredChannel())
            return false;
        break;
    case 2:
        if (ePinType != kStatusPinType)
            return false;
        break;
    default:
        return false;
    }
    bool bTaken = true;
    std::vector<CKyvPage*> pages;
    {
        std::lock_guard lock(m_mutex);
        try {
            AddSignal(ePinType, ChannelLabel(*pPin), pSignal, bFlag);
        } catch (const std::exception& e) {
            UpdateLastError(ManagerErrorText(e));
            LogLastError(L"History recording error");
            ResetHistory();
            bTaken = false;
        }
        pages = TakePagesToTell();
    }
    TellPages(pages);
    return bTaken;
}

const SHistoryLabelPtr& CHistoryManager::ChannelLabel(const CKzoPin& pin)
{
    const CKzoItem* pOwner = pin.GetOwner();
    const int32_t nOwnerID = pOwner != nullptr ? pOwner->GetId() : -1;
    const int32_t nPinID = pin.GetId();
    const std::wstring& strPinLabel = pin.GetLabel();
    const auto it = std::find_if(m_ChannelLabels.begin(), m_ChannelLabels.end(),
                                 [&](const SChannelLabel& entry) { return entry.pPin == &pin; });
    if (it != m_ChannelLabels.end() && it->nOwnerID == nOwnerID && it->nPinID == nPinID &&
        it->strPinLabel == strPinLabel)
        return it->pLabel;
    SChannelLabel made{&pin, nOwnerID, nPinID, strPinLabel,
                       std::make_shared<const std::wstring>(pin.GetUniqueChannelLabel())};
    if (it != m_ChannelLabels.end()) {
        *it = std::move(made);
        return it->pLabel;
    }
    // Pins of models long closed would pile up otherwise.
    if (m_ChannelLabels.size() >= kMaxChannelLabels)
        m_ChannelLabels.clear();
    return m_ChannelLabels.emplace_back(std::move(made)).pLabel;
}

bool CHistoryManager::AddSignal(EKzoPinType ePinType, const SHistoryLabelPtr& pLabel, const SSignalPtr& pSignal,
                                bool bFlag)
{
    if (ePinType != kStatusPinType) {
        if (m_Windows.empty())
            return false;
        m_PendingSignals.push_back({ePinType, pLabel, pSignal, bFlag});
        return true;
    }
    if (!m_PendingSignals.empty()) {
        AddHistoryData();
        m_PendingSignals.clear();
    }
    if (!m_PendingPixelTimes.empty())
        AddPixel2TimeInfo(ULLONG_MAX);
    if (!m_Windows.empty())
        m_Carried = m_Windows.back();
    CreateHistoryBitPosList(*pSignal, m_Carried, m_Windows);
    if (!m_Windows.empty())
        m_PendingSignals.push_back({ePinType, pLabel, pSignal, bFlag});
    return true;
}

bool CHistoryManager::AddNotification(const SNotifData& data, bool)
{
    std::lock_guard lock(m_mutex);
    if (m_nSaveOption.load() == 3 || m_Windows.empty())
        return false;
    m_PendingNotifications.push_back(data);
    return true;
}

bool CHistoryManager::AddParamChange(const SParamData& data, bool)
{
    std::lock_guard lock(m_mutex);
    if (m_nSaveOption.load() == 3 || m_Windows.empty())
        return false;
    m_PendingParamChanges.push_back(data);
    return true;
}

CHistoryManager::CPendingPixelTime::CPendingPixelTime(CKyvPage* pPage, const SRTPixel2TimeInfo& info)
    : m_Info(info), m_pPage(pPage)
{
    m_pPage->AddRef();
}

CHistoryManager::CPendingPixelTime::~CPendingPixelTime()
{
    m_pPage->Release();
}

bool CHistoryManager::AddPixelTime(CKyvPage* pPage, const SPixel2TimeInfo& info, bool bNewRun)
{
    std::lock_guard lock(m_mutex);
    if (m_nSaveOption.load() == 3 || pPage == nullptr)
        return false;
    if (!m_Windows.empty())
        m_PendingPixelTimes.push_back(std::make_unique<CPendingPixelTime>(pPage, SRTPixel2TimeInfo{info, bNewRun}));
    return true;
}

// --- Windows

std::vector<CHistoryManager::SHistoryBitPos> CHistoryManager::CreateHistoryBitPosList(const tagSSignal& status,
                                                                                    const SHistoryBitPos& carried)
{
    std::vector<SHistoryBitPos> windows;
    CreateHistoryBitPosList(status, carried, windows);
    return windows;
}

void CHistoryManager::CreateHistoryBitPosList(const tagSSignal& status, const SHistoryBitPos& carried,
                                              std::vector<SHistoryBitPos>& windows)
{
    windows.clear();
    uint32_t nSize = 0;
    const uint8_t* pData = nullptr;
    status.GetByteData(nSize, pData);
    const uint32_t nCount = ManagerSampleCount(status);
    int32_t nStart = carried.nEnd == -2 ? -2 : -1;
    // The bit changes only where the controller opens or closes a window: from one change the
    // next is looked for, inside a window the first clear bit, outside it the first set one.
    for (uint32_t i = 0; i < nCount;) {
        const bool bInside = nStart != -1;
        const uint32_t nChange = ManagerNextHistoryBitChange(pData, i, nCount, bInside);
        if (nChange == nCount)
            break;
        if (bInside) {
            windows.push_back({nStart, static_cast<int32_t>(nChange)});
            nStart = -1;
        } else {
            nStart = static_cast<int32_t>(nChange);
        }
        i = nChange + 1;
    }
    if (nStart != -1)
        windows.push_back({nStart, -2});
}

bool CHistoryManager::CoversWholeBlock(const SHistoryBitPos& window, const tagSSignal& block)
{
    const uint32_t n = ManagerSampleCount(block);
    if (n == 0 || n != block.m_Data.m_nCount)
        return false;
    const bool bFromStart = window.nStart == -2 || window.nStart == 0;
    const bool bToEnd = window.nEnd == -2 || (window.nEnd >= 0 && static_cast<uint32_t>(window.nEnd) >= n - 1);
    return bFromStart && bToEnd;
}

SSignalPtr CHistoryManager::GetSignal(const SHistoryBitPos& window, const tagSSignal& block)
{
    const int64_t n = ManagerSampleCount(block);
    if (n == 0)
        return nullptr;
    int64_t s = window.nStart == -2 ? 0 : window.nStart;
    int64_t e = window.nEnd == -2 ? n - 1 : window.nEnd;
    s = std::clamp<int64_t>(s, 0, n - 1);
    e = std::clamp<int64_t>(e, 0, n - 1);
    if (s > e) {
        s = 0;
        e = n - 1;
    }
    uint32_t nSize = 0;
    const uint8_t* pData = nullptr;
    block.GetByteData(nSize, pData);
    auto cut = std::make_shared<tagSSignal>(
        block.m_ullTimeStamp + CHistoryUtil::TicksToSample(static_cast<ULONGLONG>(s), block.m_fSampleRate),
        static_cast<uint32_t>(e - s + 1), block.m_Data.m_eType, pData + 4 * s, block.m_Data.m_fGain,
        block.m_Data.m_strUnit, block.m_Data.m_strLabel);
    cut->m_fSampleRate = block.m_fSampleRate;
    return cut;
}

ULONGLONG CHistoryManager::GetTimeStamp(const SHistoryBitPos& window, const tagSSignal& block)
{
    const int32_t nStart = window.nStart == -2 ? 0 : window.nStart;
    return block.m_ullTimeStamp + CHistoryUtil::TicksToSample(static_cast<ULONGLONG>(std::max(nStart, 0)),
                                                              block.m_fSampleRate);
}

void CHistoryManager::GetTimeStamps(const SHistoryBitPos& window, const tagSSignal& block, ULONGLONG& ullStart,
                                    ULONGLONG& ullEnd)
{
    const int64_t n = ManagerSampleCount(block);
    const int64_t e = window.nEnd == -2 ? n - 1 : window.nEnd;
    ullStart = block.m_ullTimeStamp;
    ullEnd = block.m_ullTimeStamp + CHistoryUtil::TicksToSample(static_cast<ULONGLONG>(std::max<int64_t>(e, 0)),
                                                                block.m_fSampleRate);
}

void CHistoryManager::AddHistoryData()
{
    const tagSSignal& status = *m_PendingSignals.front().pSignal;
    SHistoryBitPos previous = m_Carried;
    for (const SHistoryBitPos& window : m_Windows) {
        ULONGLONG ullStart = 0;
        ULONGLONG ullEnd = 0;
        GetTimeStamps(window, status, ullStart, ullEnd);
        // A window carried over continues the recording it belongs to.
        if (previous.nEnd != -2 || !m_pRecorder)
            _StartRecording(ullStart);
        ULONGLONG ullTime = ullStart;
        if (window.nEnd != 0) {
            AddNotifData(ullEnd);
            AddParamData(ullEnd);
            AddChannelSignals(window, ullTime);
        }
        if (window.nEnd != -2) {
            // Every pixel time up to the window's end belongs to this recording: left pending,
            // a line that began after the block's first sample would reach the recorder only
            // after it was told to stop, and be lost.
            AddPixel2TimeInfo(std::max(ullTime, ullEnd));
            m_pRecorder->SetStopTime(ullTime);
            _StopRecording();
        }
        previous = window;
    }
}

void CHistoryManager::AddChannelSignals(const SHistoryBitPos& window, ULONGLONG& ullTime)
{
    if (m_nSaveOption.load() == 2)
        return;
    m_Handover.clear();
    for (const SPendingSignal& entry : m_PendingSignals) {
        // Blocks are not changed once delivered: one inside the window is shared, not copied.
        SSignalPtr cut = CoversWholeBlock(window, *entry.pSignal) ? entry.pSignal : GetSignal(window, *entry.pSignal);
        if (!cut)
            continue;
        ullTime = cut->m_ullTimeStamp;
        m_Handover.push_back({static_cast<DWORD>(entry.ePinType), entry.pLabel, std::move(cut), entry.bFlag});
    }
    // One hand-over for the window's blocks: the recorder's lock and wake-up once, not per block.
    m_pRecorder->AddSignals(m_Handover);
    m_Handover.clear();
}

namespace {

// Moves the records from start to end (inclusive) out of the list in order; older ones are
// dropped, later ones stay.
template <typename TRecord>
std::vector<TRecord> ManagerTakeRecords(std::list<TRecord>& pending, ULONGLONG ullStart, ULONGLONG ullEnd)
{
    std::vector<TRecord> taken;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->m_ullTimeStamp < ullStart) {
            it = pending.erase(it);
        } else if (it->m_ullTimeStamp <= ullEnd) {
            taken.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

}  // namespace

void CHistoryManager::AddNotifData(ULONGLONG ullEndTime)
{
    for (const SNotifData& record : ManagerTakeRecords(m_PendingNotifications, m_ullRecordingStart, ullEndTime))
        m_pRecorder->AddNotification(record);
}

void CHistoryManager::AddParamData(ULONGLONG ullEndTime)
{
    for (const SParamData& record : ManagerTakeRecords(m_PendingParamChanges, m_ullRecordingStart, ullEndTime))
        m_pRecorder->AddParamChange(record);
}

void CHistoryManager::AddPixel2TimeInfo(ULONGLONG ullLimit)
{
    // A recorder told to stop may end before it takes them, and they lie past its window: they
    // wait for the next recording, so that their page links to the one that holds its pixels.
    if (!m_pRecorder || m_pRecorder->IsStopSignalled())
        return;
    while (!m_PendingPixelTimes.empty()) {
        CPendingPixelTime& entry = *m_PendingPixelTimes.front();
        if (entry.m_Info.m_Info.ullTimeStamp > ullLimit)
            break;
        if (!entry.m_pPage->HasHistory()) {
            entry.m_pPage->HoldHistoryInfoCallBack();
            entry.m_pPage->AddRef();
            m_PagesToTell.push_back(entry.m_pPage);
            entry.m_pPage->UpdateHistoryInfo(m_strCurHistoryPath);
        }
        std::wstring strFile;
        entry.m_pPage->GetPixel2TimeFile(strFile);
        m_pRecorder->AddPixelTime(strFile, entry.m_Info);
        m_PendingPixelTimes.pop_front();
    }
}

// --- Recordings

void CHistoryManager::_StartRecording(ULONGLONG ullStartTime)
{
    if (m_pRecorder) {
        // The data path never waits for a recording to reach the disk: the old recorder writes
        // what it holds on its own and is joined once it has ended, or at shut-down.
        m_pRecorder->SignalStop();
        m_RetiredRecorders.push_back(std::move(m_pRecorder));
    }
    JoinRetiredRecorders(false);
    std::wstring strFolder = m_Requested.m_strHistoryFolder;
    if (!ValidatePath(strFolder)) {
        strFolder = KzoInterface::GetDefaultSpmFolderPath();
        if (!strFolder.empty())
            strFolder = ManagerWide(platform::FromStoredPath(strFolder) / "HistoryData");
        if (!ValidatePath(strFolder)) {
            const std::wstring strWorking = KzoInterface::GetWorkingFolderPath();
            // Without a working folder the fallback would be a folder at the root.
            if (strWorking.empty())
                throw CKyvFileException(L"spmdata/HistoryData", ENOENT);
            strFolder = ManagerWide(platform::FromStoredPath(strWorking) / "spmdata" / "HistoryData");
        }
    }
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(ManagerPath(strFolder), ec);
    if (!ec)
        strFolder = ManagerWide(canonical);
    m_Requested.m_strHistoryFolder = strFolder;
    if (!ManagerFolderExists(ManagerPath(strFolder)) && ::mkdir(ManagerPath(strFolder).c_str(), 0777) != 0)
        throw CKyvFileException(strFolder, static_cast<DWORD>(errno));

    m_pRecorder = std::make_unique<CRTHistory>();
    m_pRecorder->SetCompressionThreads(m_nCompressionThreads);
    m_strCurHistoryPath = GetFolderName();
    m_Running = m_Requested;
    m_ullRecordingStart = ullStartTime;
    m_pRecorder->SetHistoryFolder(m_strCurHistoryPath);
    m_pRecorder->SetIHLFileName(m_Running.m_strIHLFileName);
    m_pRecorder->SetStartTime(ullStartTime);
    m_pRecorder->Start();
}

void CHistoryManager::JoinRetiredRecorders(bool bAll)
{
    for (auto it = m_RetiredRecorders.begin(); it != m_RetiredRecorders.end();) {
        if (!bAll && !(*it)->HasEnded()) {
            ++it;
            continue;
        }
        try {
            (*it)->Stop();
        } catch (const std::exception& e) {
            UpdateLastError(ManagerErrorText(e));
            LogLastError(L"History recording error");
        }
        it = m_RetiredRecorders.erase(it);
    }
}

void CHistoryManager::_StopRecording()
{
    if (m_pRecorder)
        m_pRecorder->SignalStop();
}

std::wstring CHistoryManager::GetFolderName() const
{
    const SYSTEMTIME now = platform::LocalTime();
    // The name comes from the history item, experiment files or outside commands: one
    // component, never a way out of the folder.
    const std::wstring strPrefix = CHistoryRootFile::FileStemFromLabel(m_Requested.m_strHistoryFileName);
    const std::wstring strBase =
        strPrefix + platform::Format(L"%2d_%02d_%02d_%02d_%02d_%02d_%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                     now.wMinute, now.wSecond, now.wMilliseconds);
    const fs::path folder = ManagerPath(m_Requested.m_strHistoryFolder);
    fs::path candidate = folder / ManagerPath(strBase);
    std::error_code ec;
    for (int i = 0; fs::exists(candidate, ec); ++i)
        candidate = folder / ManagerPath(strBase + platform::Format(L"_%d", i));
    return ManagerWide(candidate);
}

void CHistoryManager::ResetHistory()
{
    if (m_nSaveOption.exchange(3) != 3)
        KzoInterface::ShowLog(L"%s", L"History recording has been disabled.");
    m_PendingSignals.clear();
    m_Handover.clear();
    m_PendingNotifications.clear();
    m_PendingParamChanges.clear();
    m_PendingPixelTimes.clear();
    m_Windows.clear();
    m_Carried = {};
    JoinRetiredRecorders(true);
    if (m_pRecorder) {
        std::unique_ptr<CRTHistory> pOld = std::move(m_pRecorder);
        try {
            pOld->Stop();
        } catch (const std::exception& e) {
            UpdateLastError(ManagerErrorText(e));
            LogLastError(L"History shutdown error");
        }
    }
}

bool CHistoryManager::ShutDown()
{
    bool bOk = true;
    std::vector<CKyvPage*> pages;
    {
        std::lock_guard lock(m_mutex);
        bOk = ShutDownLocked();
        pages = TakePagesToTell();
    }
    TellPages(pages);
    return bOk;
}

std::vector<CKyvPage*> CHistoryManager::TakePagesToTell()
{
    return std::exchange(m_PagesToTell, {});
}

void CHistoryManager::TellPages(const std::vector<CKyvPage*>& pages)
{
    for (CKyvPage* pPage : pages) {
        pPage->ReleaseHistoryInfoCallBack();
        pPage->Release();
    }
}

bool CHistoryManager::ShutDownLocked()
{
    // Blocks of a window seen in the last status block wait for the next one to be recorded:
    // without them a recording that ends after its first block would leave nothing on disk.
    if (!m_pRecorder && m_PendingSignals.empty()) {
        JoinRetiredRecorders(true);
        return true;
    }
    bool bOk = true;
    try {
        // The blocks since the last status block belong to the running recording: write them
        // rather than drop them with the lists.
        if (!m_PendingSignals.empty())
            AddHistoryData();
        // So do the pixel times, notifications and parameter changes taken inside a window still
        // open, which often come in last with times past the last block's end: without them the
        // last lines of a page would read back with the times of earlier ones.
        if (m_pRecorder && !m_Windows.empty() && m_Windows.back().nEnd == -2) {
            AddPixel2TimeInfo(ULLONG_MAX);
            AddNotifData(ULLONG_MAX);
            AddParamData(ULLONG_MAX);
        }
        if (m_pRecorder)
            m_pRecorder->ShutDown();
    } catch (const std::exception& e) {
        UpdateLastError(ManagerErrorText(e));
        LogLastError(L"History shutdown error");
        bOk = false;
    }
    ResetHistory();
    return bOk;
}

// --- Reading

CKzoHistory* CHistoryManager::GetHistory(const std::wstring& strFolder)
{
    std::lock_guard lock(m_mutex);
    try {
        return std::make_unique<CKzoHistory>(strFolder, L"", 0, FILE_ACCESS_READ).release();
    } catch (const std::exception& e) {
        UpdateLastError(ManagerErrorText(e));
        LogLastError(L"File open error");
        return nullptr;
    }
}

bool CHistoryManager::IsHistoryFile(const std::wstring& strFolder)
{
    std::lock_guard lock(m_mutex);
    try {
        return CKzoHistory::IsHistoryFile(strFolder);
    } catch (const std::exception& e) {
        UpdateLastError(ManagerErrorText(e));
        LogLastError(L"File open error");
        return false;
    }
}

bool CHistoryManager::ValidatePath(std::wstring& strPath)
{
    if (!strPath.empty() && (strPath.back() == L'\\' || strPath.back() == L'/'))
        strPath.pop_back();
    if (strPath.empty())
        return false;
    return CILUtility::IsWritePermissionInPath(strPath.c_str()) == 1 && ManagerFolderExists(ManagerPath(strPath));
}

void CHistoryManager::UpdateLastError(const std::wstring& strText)
{
    m_strLastError = strText;
}

void CHistoryManager::LogLastError(const wchar_t* pszTitle)
{
    KzoInterface::ShowLog(L"%s: %s", pszTitle, m_strLastError.c_str());
}
