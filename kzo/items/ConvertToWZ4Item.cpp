/*
 * Collects the pages that arrive on the input pins and saves the pages of a frame together under
 * one .wz4 name. Each pin maps to a bit: m_connected holds the pins a frame waits for, m_arrived
 * those whose page has come, so RuntimeInit has to fill m_connected before Execute lets any event
 * through. With the ring buffer on, events stream into a file that is closed and moved to its
 * final name once the procedure's results are in; otherwise pages gather in m_lstPages and go to
 * the page saver together. Held pages carry one reference per entry in m_lstPages or m_mapRBPages,
 * and the ring-buffer steps share the item's lock with the thread that reports results.
 */
#include "kzo/items/ConvertToWZ4Item.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <memory>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/KyvPageSaver.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Notify.h"
#include "kzo/model/YodInterface.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

namespace fs = std::filesystem;

namespace {

// Connected pin types whose outputs never deliver a page to save.
constexpr EKzoPinType kWz4NonPagePinTypes[] = {
    kPinConvertToImageForwardOut,
    kPinConvertToImageReverseOut,
    kPinConvertToImagePageForwardOut,
    kPinConvertToImagePageReverseOut,
    kPinConvertTo2DPagePageOut,
    kPinConvertToSpecPagePageOut,
    kPinConvertToMultiImagePagePass1ForwardOut,
    kPinConvertToMultiImagePagePass1ReverseOut,
    kPinConvertToMultiImagePagePass2ForwardOut,
    kPinConvertToMultiImagePagePass2ReverseOut,
    kPinConvertToMultiImagePagePass3ForwardOut,
    kPinConvertToMultiImagePagePass3ReverseOut,
    kPinConvertToMultiImagePagePass4ForwardOut,
    kPinConvertToMultiImagePagePass4ReverseOut,
};

SSenderInfo Wz4SelfSender()
{
    return SSenderInfo{KZO_SENDER_SELF, -1};
}

void Wz4PostText(SKzoNotifyCode<KzoNotifyText> code, const std::wstring& strText)
{
    kzo_notify::PostText(KzoInterface::GetNotify(), code, strText);
}

void Wz4PostPropertyId(int32_t nID)
{
    kzo_notify::PostValue(KzoInterface::GetNotify(), KZO_NOTIFY_SAVE_PROPERTY_ID, nID);
}

// "\" separates folders in stored settings as "/" does.
std::wstring Wz4Slashes(std::wstring strPath)
{
    std::replace(strPath.begin(), strPath.end(), L'\\', L'/');
    return strPath;
}

// Every component of the path passes the file-name check.
bool Wz4IsValidPathComponents(const std::wstring& strPath)
{
    if (strPath.empty())
        return false;
    size_t nStart = 0;
    // The bound includes size() so that a trailing slash still yields its last, empty part: "a/"
    // is checked as "a" and then as "".
    while (nStart <= strPath.size()) {
        const size_t nEnd = strPath.find(L'/', nStart);
        const std::wstring strPart = strPath.substr(nStart, nEnd == std::wstring::npos ? std::wstring::npos : nEnd - nStart);
        if (!CILUtility::IsValidPath(strPart))
            return false;
        if (nEnd == std::wstring::npos)
            break;
        nStart = nEnd + 1;
    }
    return true;
}

std::wstring Wz4Join(const std::wstring& strFolder, const std::wstring& strName)
{
    return platform::ToStoredPath(platform::FromStoredPath(strFolder) / platform::FromStoredPath(strName));
}

bool Wz4Exists(const std::wstring& strPath)
{
    // The error_code form does not throw; a path that cannot be queried counts as not existing.
    std::error_code ec;
    return fs::exists(platform::FromStoredPath(strPath), ec);
}

bool Wz4Writable(const std::wstring& strFolder)
{
    return !strFolder.empty() && CILUtility::IsWritePermissionInPath(strFolder.c_str()) == 1;
}

}  // namespace

// The held pages are not copied, because their references belong to the original; the arrival bits
// and recently given names are left out too.
CConvertToWZ4Item::CConvertToWZ4Item(const CConvertToWZ4Item& other)
    : CExternalVirtualHW(other), m_rbSettings(other.m_rbSettings), m_connected(other.m_connected)
{
}

CConvertToWZ4Item& CConvertToWZ4Item::operator=(const CConvertToWZ4Item& other)
{
    // Without this test a self-assignment would release the item's own pages. Assigning drops the
    // frame in progress: its pages, arrival bits, scan count and pending finish.
    if (this != &other) {
        CExternalVirtualHW::operator=(other);
        ReleaseAllPages();
        m_rbSettings = other.m_rbSettings;
        m_connected = other.m_connected;
        m_arrived.reset();
        m_nScanCount = 0;
        m_bPendingFinish = false;
    }
    return *this;
}

CConvertToWZ4Item::~CConvertToWZ4Item()
{
    ReleaseAllPages();
}

// --- Properties and reports ---

std::wstring CConvertToWZ4Item::GetTextProperty(int32_t nID)
{
    // A property without a value reads as empty text, which Execute takes as a reason to do
    // nothing for kBaseName and kSaveFolder.
    return GetPropertyValue<std::wstring>(nID).value_or(std::wstring());
}

bool CConvertToWZ4Item::GetBoolProperty(int32_t nID)
{
    return GetPropertyValue<bool>(nID).value_or(false);
}

int32_t CConvertToWZ4Item::GetIntProperty(int32_t nID)
{
    return GetPropertyValue<int32_t>(nID).value_or(0);
}

// Stores a value the item changed by itself and announces it. A scan-area window as holder passes
// the notice on with its own display notification; with another holder, or none, only the property
// id is posted.
void CConvertToWZ4Item::StoreChangedProperty(int32_t nID, const std::wstring& strValue)
{
    SSenderInfo sender = Wz4SelfSender();
    SetTextPropertyValue(nID, strValue, &sender);
    CVirtualHWItem* pHolder = GetHolderItem();
    if (pHolder != nullptr && pHolder->GetType() == kItemScanAreaWindow)
        pHolder->SendDisplayNotify(KZO_NOTIFY_SAVE_PROPERTY_CHANGED, nID, nullptr, &sender);
    else
        Wz4PostPropertyId(nID);
}

void CConvertToWZ4Item::ReportFolderReplaced(const std::wstring& strOld, const std::wstring& strNew)
{
    const std::wstring strText =
        platform::Format(L"File creation failed for\n %s file saved to %s", strOld.c_str(), strNew.c_str());
    // The text goes in as an argument, not as the format, so a percent sign in a path is not read
    // as a conversion.
    KzoInterface::ShowLog(L"%s", strText.c_str());
    Wz4PostText(KZO_NOTIFY_FOLDER_REPLACED, strText);
}

void CConvertToWZ4Item::ReportFileNameFailure(const std::wstring& strFileName)
{
    const std::wstring strText =
        platform::Format(L"Unable to save the file in %s Please check file name ", strFileName.c_str());
    KzoInterface::ShowLog(L"%s", strText.c_str());
    Wz4PostText(KZO_NOTIFY_FILE_NAME_FAILED, strText);
}

// --- Pins and bits ---

int32_t CConvertToWZ4Item::GetPinBit(CKzoPin* pPin)
{
    // The first page pin has a value of its own, while pages 2 to 8 lie two apart in the pin
    // enumeration. An offset of 4 from the page 2 pin gives bit 1 + 4 / 2 = 3; an offset of 3
    // belongs to no page pin and gives -1.
    if (pPin == nullptr)
        return -1;
    const EKzoPinType eType = pPin->GetType();
    if (eType == kPinSaveWZ4Page1In)
        return 0;
    if (eType >= kPinSaveWZ4Page2In && eType <= kPinSaveWZ4Page8In && (eType - kPinSaveWZ4Page2In) % 2 == 0)
        return 1 + (eType - kPinSaveWZ4Page2In) / 2;
    return -1;
}

bool CConvertToWZ4Item::IsBitSet(const PinBits& bits, int32_t nBit)
{
    // Takes the -1 of GetPinBit as "not set", so callers need no check of their own. The range is
    // tested first because bitset::test throws beyond its size.
    return nBit >= 0 && static_cast<size_t>(nBit) < kPinBits && bits.test(static_cast<size_t>(nBit));
}

void CConvertToWZ4Item::SetConPinBit(CKzoPin* pPin, bool bOn)
{
    const int32_t nBit = GetPinBit(pPin);
    if (nBit >= 0 && static_cast<size_t>(nBit) < kPinBits)
        m_connected.set(static_cast<size_t>(nBit), bOn);
}

bool CConvertToWZ4Item::IsThisInstanceValid(CKzoPin* pPin)
{
    return IsBitSet(m_connected, GetPinBit(pPin));
}

CKzoPin* CConvertToWZ4Item::GetUnWiredInputPin()
{
    for (const auto& pPin : GetInputPins()) {
        if (!pPin->IsConnected())
            return pPin.get();
    }
    return nullptr;
}

// Marks the pins behind which a page converter has a wired data input and reports a valid page. It
// only sets bits, so stale ones must be cleared before the call, as RuntimeInit does.
void CConvertToWZ4Item::UpdateConnectedPins()
{
    for (const auto& pPin : GetInputPins()) {
        auto* pConverter = dynamic_cast<CConvertToPage*>(pPin->GetConnectedItem());
        if (pConverter == nullptr || !pConverter->IsPageConvertorItem())
            continue;
        CKzoPin* pData = pConverter->GetDataInputPin();
        if (pData != nullptr && pData->IsConnected() && pConverter->IsValidPage())
            SetConPinBit(pPin.get(), true);
    }
}

// Returns the page carried by the pin's signal, or null if there is no signal or it carries
// something else. No reference is added here: a caller that keeps the page calls AddRef itself.
CKyvPage* CConvertToWZ4Item::GetPinPage(CKzoPin* pPin)
{
    if (pPin == nullptr)
        return nullptr;
    SSignalPtr pSignal = pPin->GetData();
    if (!pSignal)
        return nullptr;
    auto* pCustom = dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData());
    return pCustom != nullptr ? pCustom->GetPage() : nullptr;
}

// --- Run time ---

void CConvertToWZ4Item::RuntimeInit()
{
    CExternalVirtualHW::RuntimeInit();
    ReleaseAllPages();
    ResetBits(m_connected);
    ResetBits(m_arrived);
    UpdateConnectedPins();
    m_bPendingFinish = false;
}

void CConvertToWZ4Item::RuntimeFinalize()
{
    {
        // Held so that OnUpdateProcResults cannot finish the same file from another thread in the
        // meantime. It ends before SaveSignalPages, which deals with pages collected without the
        // ring buffer.
        platform::CriticalSection::Lock lock(GetLock());
        if (m_bPendingFinish || !m_mapRBPages.empty()) {
            CRingBuffer* pRing = CRingBuffer::GetInstance();
            pRing->PumpAllData();
            // A frame still waiting for its results is finished with what there is; its pages
            // would otherwise be written a second time below, and the next run would stream
            // into its file.
            FinishLastWz4Save();
            // A frame that never completed: its file is closed and stays in the ring-buffer folder.
            pRing->CloseRingBufferFile();
        }
    }
    // Writes the pages of a frame that was still incomplete when the run ended. If the ring buffer
    // finished its frame above, the list is already empty and nothing is written here.
    SaveSignalPages();
    // A frame that never completed leaves pages referenced for the ring buffer.
    ReleaseAllPages();
    CExternalVirtualHW::RuntimeFinalize();
}

void CConvertToWZ4Item::OnProcedureStart()
{
    // Bits are only cleared here, never set: Execute ignores a pin dropped in this loop until its
    // bit is set again through SetConPinBit.
    for (const auto& pPin : GetInputPins()) {
        CKzoPin* pFar = pPin->GetConnectedPin();
        bool bDrop = pFar == nullptr;
        if (pFar != nullptr) {
            const EKzoPinType eType = pFar->GetType();
            bDrop = std::find(std::begin(kWz4NonPagePinTypes), std::end(kWz4NonPagePinTypes), eType) !=
                    std::end(kWz4NonPagePinTypes);
        }
        if (bDrop)
            SetConPinBit(pPin.get(), false);
    }
    UpdateScanCount(0);
}

void CConvertToWZ4Item::Execute(CKzoPin* pPin, int nValue, void*)
{
    // This comes before the choice of path, so a missing base name or save folder stops
    // ring-buffer streaming as well as the plain save.
    if (GetTextProperty(kBaseName).empty() || GetTextProperty(kSaveFolder).empty())
        return;
    const int32_t nBit = GetPinBit(pPin);
    if (!IsBitSet(m_connected, nBit))
        return;
    if (nValue == KZO_PAGE_CREATED) {
        if (CKyvPage* pPage = GetPinPage(pPin))
            pPage->SetSessionText(GetTextProperty(kComment));
        // The user interface asks for held pages through these settings while the data path runs.
        platform::CriticalSection::Lock lock(GetLock());
        // Switched on again for every created page; IsOmbrixEnabledForPin and ProcessRingBuffer
        // may switch it off afterwards. A failure therefore lasts until the next page creation,
        // not for the whole run.
        m_rbSettings.bEnabled = true;
        m_rbSettings.strFolder = GetTextProperty(kOmbrixFolder);
        m_rbSettings.bLineByLine = GetBoolProperty(kLineByLine);
        // Negative settings are raised to 0 before the cast; -1 would otherwise become 4294967295
        // files.
        m_rbSettings.unMaxFiles = static_cast<uint32_t>(std::max(GetIntProperty(kMaxRBFiles), 0));
        m_rbSettings.unLineInterval = static_cast<uint32_t>(std::max(GetIntProperty(kLineInterval), 0));
        if (CVirtualHWItem* pHolder = GetHolderItem())
            m_rbSettings.strSubFolder = pHolder->IsSpecSettingsItem() ? L"Spectrum" : L"Image";
    }
    // The ring-buffer path handles KZO_PAGE_SAVE itself, so returning here keeps the page from
    // entering m_lstPages twice.
    if (IsOmbrixEnabledForPin(pPin)) {
        ProcessRingBuffer(pPin, nValue);
        return;
    }
    if (nValue == KZO_PAGE_SAVE) {
        AddPage(pPin, nBit);
        // The pages wait until the frame is complete. m_connected is kept on this path, so the
        // next frame waits for the same pins, whereas ProcessRingBuffer clears it after a frame.
        if (AllPagesArrived()) {
            SaveSignalPages();
            ResetBits(m_arrived);
        }
    }
}

// A source of either of these two types turns the ring buffer off for the whole item, not just for
// this pin, until the next KZO_PAGE_CREATED turns it on again.
bool CConvertToWZ4Item::IsOmbrixEnabledForPin(CKzoPin* pPin)
{
    CKzoItem* pSource = pPin != nullptr ? pPin->GetConnectedItem() : nullptr;
    if (pSource != nullptr &&
        (pSource->GetType() == kItemConvertToOscPage || pSource->GetType() == kItemConvertToFFTPage)) {
        m_rbSettings.bEnabled = false;
        return false;
    }
    return m_rbSettings.bEnabled;
}

// Adds the pin's page to the frame with one reference, which ClearPageList gives back. The arrival
// bit is set only after the page is in the list, so a pin without a page leaves the frame waiting.
void CConvertToWZ4Item::AddPage(CKzoPin* pPin, int32_t nBit)
{
    // A page referenced for the ring buffer before the feature went off is now collected here.
    if (auto it = m_mapRBPages.find(nBit); it != m_mapRBPages.end()) {
        it->second->Release();
        m_mapRBPages.erase(it);
    }
    CKyvPage* pPage = GetPinPage(pPin);
    if (pPage == nullptr || !IsBitSet(m_connected, nBit))
        return;
    pPage->AddRef();
    m_lstPages.push_back(pPage);
    m_arrived.set(static_cast<size_t>(nBit));
}

// Ends with an empty list either way: with kSaveFiles off the pages are released without being
// written.
void CConvertToWZ4Item::SaveSignalPages()
{
    if (m_lstPages.empty())
        return;
    if (GetBoolProperty(kSaveFiles))
        SavePageList(m_lstPages);
    ClearPageList(m_lstPages);
}

// GetFileName returns an empty name when the base name or folder is missing; that fails the
// component check and is reported like a bad name. The caller releases the pages whatever the
// result.
bool CConvertToWZ4Item::SavePageList(const std::list<CKyvPage*>& pages)
{
    const std::wstring strName = GetFileName();
    if (!Wz4IsValidPathComponents(strName)) {
        ReportFileNameFailure(strName);
        return false;
    }
    CKyvPageSaver::GetInstance()->SavePages(strName, pages);
    return true;
}

void CConvertToWZ4Item::ClearPageList(std::list<CKyvPage*>& pages)
{
    for (CKyvPage* pPage : pages)
        pPage->Release();
    pages.clear();
}

// The list and the map count their references separately. KZO_PAGE_SAVE moves a reference from map
// to list instead of sharing it, so releasing both does not give one back twice.
void CConvertToWZ4Item::ReleaseAllPages()
{
    ClearPageList(m_lstPages);
    for (auto& [nBit, pPage] : m_mapRBPages)
        pPage->Release();
    m_mapRBPages.clear();
}

// Completes a save that FinishWz4Save left pending because the results were not there yet. By then
// ProcessRingBuffer has cleared m_arrived, which is how a complete frame is told from one still
// missing pages.
void CConvertToWZ4Item::OnUpdateProcResults()
{
    platform::CriticalSection::Lock lock(GetLock());
    // Results that come while pages of the frame are still missing wait for them: the frame's
    // last page finishes the file, which would otherwise be moved without it.
    if (m_arrived.none())
        FinishLastWz4Save();
}

// Overwrites the sweep record inside pages still held in m_lstPages, so it has an effect only
// before a save empties the list. Pages without such a record stay as they are.
void CConvertToWZ4Item::UpdateFreqSweepResults(const tagSFrequencySweepData& data)
{
    for (CKyvPage* pPage : m_lstPages) {
        auto* pSpectra = dynamic_cast<CSpectraPage*>(pPage);
        if (pSpectra != nullptr && pSpectra->m_pFrequencySweepData)
            *pSpectra->m_pFrequencySweepData = data;
    }
}

// --- Names and folders ---

std::wstring CConvertToWZ4Item::SanitizeBaseName(const std::wstring& strName)
{
    // Replaces separators, colons and control characters so that the base name stays a single path
    // component. A pair of dots becomes one underscore and a single dot is kept: "a..b/c" gives
    // "a_b_c", and "a...b" gives "a_.b".
    std::wstring strSafe;
    strSafe.reserve(strName.size());
    for (size_t i = 0; i < strName.size(); ++i) {
        const wchar_t c = strName[i];
        if (c == L'.' && i + 1 < strName.size() && strName[i + 1] == L'.') {
            strSafe += L'_';
            ++i;
        } else if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F) {
            strSafe += L'_';
        } else {
            strSafe += c;
        }
    }
    return strSafe;
}

// Normalises strPath in place and then tests it: "data\spm\" becomes "data/spm" with bChanged set.
// The caller sees the rewritten path even when the result is false, so one that needs the original
// text must copy it first.
bool CConvertToWZ4Item::ValidatePath(std::wstring& strPath, bool& bChanged)
{
    bChanged = false;
    std::wstring strTrimmed = Wz4Slashes(strPath);
    // Stops at one character so that the root "/" is not trimmed to an empty path.
    while (strTrimmed.size() > 1 && strTrimmed.back() == L'/')
        strTrimmed.pop_back();
    if (strTrimmed != strPath) {
        strPath = strTrimmed;
        bChanged = true;
    }
    if (strPath.empty())
        return false;
    // One leading slash is taken off so that the empty part in front of it is not put to the name
    // check. For "/" nothing is left to check and only the write test decides.
    const std::wstring strCheck = strPath.front() == L'/' ? strPath.substr(1) : strPath;
    if (!strCheck.empty() && !Wz4IsValidPathComponents(strCheck))
        return false;
    return Wz4Writable(strPath);
}

// Prefers the default folder if it can be written to. The second choice, "spmdata" under the
// working folder, is returned without a write test.
std::wstring CConvertToWZ4Item::GetFallbackFolder()
{
    const std::wstring strDefault = KzoInterface::GetDefaultSpmFolderPath();
    if (Wz4Writable(strDefault))
        return Wz4Slashes(strDefault);
    return Wz4Join(KzoInterface::GetWorkingFolderPath(), L"spmdata");
}

// Returns the folder to use and writes any correction back to where it came from: the window's
// save item if bGlobal is set, this item otherwise. A path that was merely normalised is stored
// without a report; a replaced one is also reported.
std::wstring CConvertToWZ4Item::ValidateSaveFolder(std::wstring strFolder, bool bGlobal)
{
    const std::wstring strOriginal = strFolder;
    bool bChanged = false;
    auto store = [&](const std::wstring& strValue) {
        if (bGlobal)
            SetGlobalSavePath(strValue);
        else
            StoreChangedProperty(kSaveFolder, strValue);
    };
    if (ValidatePath(strFolder, bChanged)) {
        if (bChanged)
            store(strFolder);
        return strFolder;
    }
    const std::wstring strFallback = GetFallbackFolder();
    store(strFallback);
    ReportFolderReplaced(strOriginal, strFallback);
    return strFallback;
}

// Expects a name ending in ".wz4", since four characters are cut off unseen. If "x.wz4" is taken
// it tries "x_0.wz4", then "x_1.wz4", and so on until a name is neither on disk nor among those
// recently given.
std::wstring CConvertToWZ4Item::MakeUniqueFileName(const std::wstring& strFileName)
{
    auto taken = [&](const std::wstring& strName) {
        return Wz4Exists(strName) || std::find(m_recentNames.begin(), m_recentNames.end(), strName) != m_recentNames.end();
    };
    std::wstring strUnique = strFileName;
    if (taken(strUnique)) {
        const std::wstring strStem = strFileName.substr(0, strFileName.size() - 4);   // without ".wz4"
        for (int n = 0; taken(strUnique); ++n)
            strUnique = platform::Format(L"%s_%d.wz4", strStem.c_str(), n);
    }
    // The page saver writes on its own thread: a name stays taken for a while after it was given.
    m_recentNames.push_back(strUnique);
    // Keeps the last 16 names; the seventeenth pushes out the oldest, after which only the file on
    // disk marks that name as taken.
    if (m_recentNames.size() > 16)
        m_recentNames.pop_front();
    return strUnique;
}

// Call this once per file: besides building the name it may store a corrected folder and, without
// date naming, it advances the stored index. An empty result means that there is no base name or
// folder.
std::wstring CConvertToWZ4Item::GetFileName()
{
    const std::wstring strBase = GetTextProperty(kBaseName);
    std::wstring strFolder = GetTextProperty(kSaveFolder);
    const bool bDateNaming = GetBoolProperty(kDateNaming);
    if (GetBoolProperty(kGlobalFolder)) {
        std::wstring strGlobal;
        // If no window save item is found, strFolder keeps this item's own folder.
        if (GetGlobalSavePath(strGlobal))
            strFolder = strGlobal;
        strFolder = ValidateSaveFolder(strFolder, true);
    } else {
        strFolder = ValidateSaveFolder(strFolder, false);
    }
    if (strBase.empty() || strFolder.empty())
        return {};
    // A missing folder is only logged; the name is still returned.
    if (CILUtility::IsDirExist(strFolder.c_str()) == 0)
        KzoInterface::ShowLog(L"%s Path not found.", strFolder.c_str());
    const std::wstring strSafeBase = SanitizeBaseName(strBase);
    if (bDateNaming) {
        // Zero-padded parts from year down to milliseconds make names with the same base sort by
        // local time. Two saves can still meet on one name, for instance after the clock is set
        // back, hence MakeUniqueFileName.
        const SYSTEMTIME t = platform::LocalTime();
        const std::wstring strName = platform::Format(
            L"%s_%2d_%02d_%02d_%02d_%02d_%02d_%03d.wz4", strSafeBase.c_str(), static_cast<int>(t.wYear),
            static_cast<int>(t.wMonth), static_cast<int>(t.wDay), static_cast<int>(t.wHour),
            static_cast<int>(t.wMinute), static_cast<int>(t.wSecond), static_cast<int>(t.wMilliseconds));
        return MakeUniqueFileName(Wz4Join(strFolder, strName));
    }
    return GetFileNameWithNewIndex(strFolder, strSafeBase);
}

// Starts at the stored index and skips numbers whose files exist: with "7" stored and
// base_0007.wz4 on disk it returns base_0008.wz4 and stores "9". Four digits are a minimum width,
// so 12345 is written in full.
std::wstring CConvertToWZ4Item::GetFileNameWithNewIndex(const std::wstring& strFolder, const std::wstring& strBaseName)
{
    const std::wstring strIndex = GetTextProperty(kNextIndex);
    wchar_t* pEnd = nullptr;
    long long nIndex = std::wcstoll(strIndex.c_str(), &pEnd, 10);
    // Text without a leading number, a negative value or one above 0x7FFFFFFF starts again at 0. A
    // number too long for long long is caught as well, because wcstoll then returns the largest
    // value. "12abc" counts as 12.
    if (pEnd == strIndex.c_str() || nIndex < 0 || nIndex > 0x7FFFFFFF)
        nIndex = 0;
    std::wstring strName;
    for (;; ++nIndex) {
        strName = Wz4Join(strFolder, platform::Format(L"%s_%04d.wz4", strBaseName.c_str(), static_cast<int>(nIndex)));
        if (!Wz4Exists(strName))
            break;
    }
    // Stored as soon as the name is chosen, before its file exists, so the next call moves on even
    // if this file has not been written yet.
    StoreChangedProperty(kNextIndex, platform::Format(L"%d", static_cast<int>(nIndex + 1)));
    return strName;
}

// Takes the first converter whose measure item is connected to a scan-area window; measure items
// without one are passed over.
CMeasureItem* CConvertToWZ4Item::GetMeasureItem()
{
    for (const auto& pPin : GetInputPins()) {
        auto* pConverter = dynamic_cast<CConvertToPage*>(pPin->GetConnectedItem());
        if (pConverter == nullptr)
            continue;
        CMeasureItem* pMeasure = pConverter->GetMeasureItem();
        if (pMeasure != nullptr && pMeasure->GetConnectedSAW() != nullptr)
            return pMeasure;
    }
    return nullptr;
}

// On false strPath is left untouched. An empty stored folder still returns true, and
// ValidateSaveFolder then replaces it with the fallback.
bool CConvertToWZ4Item::GetGlobalSavePath(std::wstring& strPath)
{
    CMeasureItem* pMeasure = GetMeasureItem();
    CScanAreaWindowItem* pWindow = pMeasure != nullptr ? pMeasure->GetConnectedSAW() : nullptr;
    CMeasureSaveWZ4* pSave = pWindow != nullptr ? pWindow->GetScanSaveItem() : nullptr;
    if (pSave == nullptr)
        return false;
    strPath = pSave->GetTextProperty(kSaveFolder);
    return true;
}

// Writes to the window's save item, not to this one, and therefore lets that item's holder
// announce the change.
bool CConvertToWZ4Item::SetGlobalSavePath(const std::wstring& strPath)
{
    CMeasureItem* pMeasure = GetMeasureItem();
    CScanAreaWindowItem* pWindow = pMeasure != nullptr ? pMeasure->GetConnectedSAW() : nullptr;
    CMeasureSaveWZ4* pSave = pWindow != nullptr ? pWindow->GetScanSaveItem() : nullptr;
    if (pSave == nullptr)
        return false;
    SSenderInfo sender = Wz4SelfSender();
    pSave->SetTextPropertyValue(kSaveFolder, strPath, &sender);
    if (CVirtualHWItem* pHolder = pSave->GetHolderItem())
        pHolder->SendDisplayNotify(KZO_NOTIFY_SAVE_PROPERTY_CHANGED, kSaveFolder, nullptr, &sender);
    else
        Wz4PostPropertyId(kSaveFolder);
    return true;
}

// --- Ring buffer ---

void CConvertToWZ4Item::ProcessRingBuffer(CKzoPin* pPin, int nValue)
{
    // The procedure's results may finish the file from another thread meanwhile.
    platform::CriticalSection::Lock lock(GetLock());
    // Execute tested this bit before the lock was taken; a frame completed in between may have
    // cleared m_connected.
    const int32_t nBit = GetPinBit(pPin);
    if (!IsBitSet(m_connected, nBit))
        return;
    if (GetTextProperty(kOmbrixFolder).empty()) {
        KzoInterface::ShowLog(L"%s", L"Not a valid path configured for Ombrix");
        // Turns streaming off, so the KZO_PAGE_SAVE that follows for this page goes through
        // AddPage instead.
        m_rbSettings.bEnabled = false;
        return;
    }
    CKyvPage* pPage = GetPinPage(pPin);
    switch (nValue) {
    case KZO_PAGE_CREATED: {
        // Closes the previous frame's file if it still waits for results, before a new one is
        // started. Further pages created for the same frame do not trigger this, because
        // m_bPendingFinish is set only by the first KZO_PAGE_SAVE.
        FinishLastWz4Save();
        // The number of pins the frame waits for: with a forward and a reverse page marked,
        // StartPage is told 2.
        const auto unPageCount = static_cast<uint32_t>(m_connected.count());
        if (pPage != nullptr) {
            // A page of an aborted frame on this pin is let go now.
            if (auto it = m_mapRBPages.find(nBit); it != m_mapRBPages.end())
                it->second->Release();
            pPage->AddRef();
            m_mapRBPages[nBit] = pPage;
        }
        std::wstring strFolder = GetTextProperty(kOmbrixFolder);
        const std::wstring strOriginal = strFolder;
        bool bChanged = false;
        if (!ValidatePath(strFolder, bChanged)) {
            const std::wstring strDefault = KzoInterface::GetDefaultSpmFolderPath();
            const std::wstring strBase = Wz4Writable(strDefault) ? strDefault : KzoInterface::GetWorkingFolderPath();
            strFolder = Wz4Join(strBase, L"ombrix");
            StoreChangedProperty(kOmbrixFolder, strFolder);
            ReportFolderReplaced(strOriginal, strFolder);
        } else if (bChanged) {
            StoreChangedProperty(kOmbrixFolder, strFolder);
        }
        // Replaces the unchecked folder that Execute put here with the validated one.
        m_rbSettings.strFolder = strFolder;
        if (pPage != nullptr &&
            !CRingBuffer::GetInstance()->StartPage(strFolder, m_rbSettings.strSubFolder, unPageCount, pPage,
                                                   static_cast<int32_t>(m_rbSettings.unMaxFiles))) {
            // The page stays in m_mapRBPages with its reference; AddPage releases that entry when
            // the page is saved the plain way.
            m_rbSettings.bEnabled = false;
            KzoInterface::ShowLog(L"%s", L"Unable to Create Ombrix folder ");
        }
        break;
    }
    case KZO_PAGE_LINE_COMPLETE: {
        auto* pImage = dynamic_cast<CImagePage*>(pPage);
        if (pImage == nullptr || !m_rbSettings.bLineByLine)
            break;
        const int nLines = pImage->GetScanLineCount();
        if (IsLineToQueue(nLines, m_rbSettings.unLineInterval, pImage->GetLinesPerFrame()))
            CRingBuffer::GetInstance()->AddPageInfo(pPage, SKyvPageSaveInfo::kPageData, static_cast<uint32_t>(nLines));
        break;
    }
    case KZO_PAGE_SPECTRUM_COMPLETE:
        if (pPage != nullptr)
            CRingBuffer::GetInstance()->AddPageInfo(pPage, SKyvPageSaveInfo::kPageData, SKyvPageSaveInfo::kWholeSpectrum);
        break;
    case KZO_PAGE_HISTORY_INFO:
        if (pPage != nullptr)
            CRingBuffer::GetInstance()->AddPageInfo(pPage, SKyvPageSaveInfo::kHistoryInfo, 0);
        break;
    case KZO_PAGE_SAVE: {
        if (pPage == nullptr)
            break;
        CRingBuffer* pRing = CRingBuffer::GetInstance();
        pRing->AddPageInfo(pPage, SKyvPageSaveInfo::kPageData, static_cast<uint32_t>(std::max(pPage->GetCompletedLineCount(), 0)));
        // The reference taken at page creation goes with the page into the list.
        if (auto it = m_mapRBPages.find(nBit); it != m_mapRBPages.end() && it->second == pPage) {
            m_mapRBPages.erase(it);
        } else {
            // The saved page is not the one noted at creation: any old entry gives its reference
            // back, and the list needs a new one for this page.
            if (it != m_mapRBPages.end()) {
                it->second->Release();
                m_mapRBPages.erase(it);
            }
            pPage->AddRef();
        }
        m_lstPages.push_back(pPage);
        m_arrived.set(static_cast<size_t>(nBit));
        // Set from the first saved page on, so that a frame cut short is still finished by the
        // next page creation or by RuntimeFinalize.
        m_bPendingFinish = true;
        if (!AllPagesArrived())
            break;
        // The queue is pumped before the file can be finished, so the pages' last entries are
        // handled before the results are written and the file is closed.
        pRing->PumpAllData();
        FinishWz4Save();
        // Cleared even if FinishWz4Save left the file open for later results; OnUpdateProcResults
        // finishes it only while no arrival bit is set. The pins in m_connected have to be marked
        // again before the next frame.
        ResetBits(m_arrived);
        ResetBits(m_connected);
        UpdateScanCount(m_nScanCount + 1);
        IHixInterface* pHix = KzoInterface::GetHixInterface();
        // The handshake flag is put back to 0 last, after both interfaces have flushed their
        // buffers.
        if (pHix != nullptr && pHix->CheckHandshakeFlag() == 1) {
            if (IYodInterface* pYod = KzoInterface::GetYodInterface())
                pYod->FlushDataBufferOnHandshake();
            pHix->FlushDataBufferOnHandshake();
            pHix->SetLmqSHandshake(0);
        }
        break;
    }
    default:
        break;
    }
}

bool CConvertToWZ4Item::IsLineToQueue(int nCompletedLines, uint32_t unInterval, int nLinesPerFrame)
{
    // An interval of 0 would divide by zero: it writes every line.
    const auto nInterval = static_cast<int64_t>(std::max<uint32_t>(unInterval, 1));
    return nCompletedLines % nInterval == 0 || nCompletedLines == nLinesPerFrame;
}

// Finishes the file unless the holder still waits for results; in that case m_bPendingFinish stays
// set for OnUpdateProcResults. ProcessRingBuffer already holds this lock when it calls in, so the
// lock must let the same thread enter again.
void CConvertToWZ4Item::FinishWz4Save()
{
    platform::CriticalSection::Lock lock(GetLock());
    CVirtualHWItem* pHolder = GetHolderItem();
    // Without a holder nobody brings results later: the file is finished now.
    if (pHolder != nullptr && !pHolder->IsProcResultsUpdated())
        return;
    if (m_rbSettings.bEnabled)
        FinishRBSaveWz4();
    m_bPendingFinish = false;
}

// Unlike FinishWz4Save it does not ask whether the results are in: a pending frame is finished
// with what there is. With the ring buffer off only the flag is cleared and the pages stay in
// m_lstPages.
void CConvertToWZ4Item::FinishLastWz4Save()
{
    platform::CriticalSection::Lock lock(GetLock());
    if (!m_bPendingFinish)
        return;
    if (m_rbSettings.bEnabled)
        FinishRBSaveWz4();
    m_bPendingFinish = false;
}

// The order matters: the results go into the file while it is open, it is closed before it is
// moved, and the pages are released last because writing the results needs them.
void CConvertToWZ4Item::FinishRBSaveWz4()
{
    platform::CriticalSection::Lock lock(GetLock());
    CRingBuffer* pRing = CRingBuffer::GetInstance();
    pRing->WriteProcedureResults(m_lstPages);
    pRing->CloseRingBufferFile();
    RBSaveWZ4File();
}

// With kSaveFiles off the finished file stays in the ring-buffer folder; the pages are released in
// both cases.
void CConvertToWZ4Item::RBSaveWZ4File()
{
    if (GetBoolProperty(kSaveFiles))
        MoveOmbrixWZ4File();
    ClearPageList(m_lstPages);
}

bool CConvertToWZ4Item::MoveOmbrixWZ4File()
{
    CRingBuffer* pRing = CRingBuffer::GetInstance();
    // Tested before GetFileName, so that no index is used up when nothing was streamed. This case
    // returns false without a failure report.
    if (pRing->GetCurrentRBFileName().empty())
        return false;
    const std::wstring strName = GetFileName();
    const bool bMoved = Wz4IsValidPathComponents(strName) &&
                        pRing->MoveFile(platform::ToStoredPath(platform::FromStoredPath(strName).parent_path()), strName);
    if (!bMoved)
        ReportFileNameFailure(strName);
    return bMoved;
}

// Sets the count and shows it through the holder; only a scan-area window also keeps it as its
// image count. The reset to 0 at procedure start is not logged.
void CConvertToWZ4Item::UpdateScanCount(uint32_t nCount)
{
    m_nScanCount = nCount;
    CVirtualHWItem* pHolder = GetHolderItem();
    if (pHolder != nullptr) {
        SSenderInfo sender = Wz4SelfSender();
        pHolder->SendDisplayNotify(KZO_NOTIFY_SCAN_COUNT, static_cast<int>(nCount), nullptr, &sender);
        if (pHolder->GetType() == kItemScanAreaWindow)
            pHolder->SetIntPropertyValue(KzoParams::ScanAreaWindow::kImageCount, static_cast<int32_t>(nCount), &sender);
    }
    if (nCount > 0)
        KzoInterface::WriteToLog(1, L"Scan Count: %d", static_cast<int>(nCount));
}
