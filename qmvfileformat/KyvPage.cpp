/*
 * Implements the state common to data pages: header record, pixel values, links to undo and raw
 * pages, history record and reference-counted parameter data. Values live either in a heap buffer
 * or in a mapped temporary file, and m_pData points at whichever is in use. Copying, undo and raw
 * restore are built on CopyToPage, after which the pointer links decide who deletes which page.
 * Locked header access goes through m_mutexHeader, while the completed-line count also has an
 * atomic form that overrides its text while it is not negative. History changes are announced
 * through a callback that can be held back and then told once.
 */
#include "qmvfileformat/KyvPage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "qmvfileformat/Utility.h"

// Shared by all pages of the process, so two pages with the same label still get different
// pixel-index file names.
std::atomic<uint32_t> CKyvPage::m_unPxl2TimeFileIndex{1};

namespace {

// 17 units long, which leaves one of the 18 units of szVersion for the terminator. GetVersion
// reports 5 for it.
constexpr std::u16string_view kNewPageVersion = u"QUiVexa 004.002 1";

// Compares a stored version text with a literal over at most n units, as wcsncmp does.
bool VersionEquals(const char16_t (&version)[18], std::u16string_view text, std::size_t n)
{
    for (std::size_t i = 0; i < n && i < 18; ++i) {
        const char16_t expected = i < text.size() ? text[i] : u'\0';
        if (version[i] != expected)
            return false;
        // Both texts ended here, so whatever lies behind the terminator in the stored field does
        // not matter.
        if (expected == u'\0')
            return true;
    }
    return true;
}

// Pages of a live scan are made and dropped frame after frame. Memory that goes back to the
// system returns one page fault per 4 KiB, which costs far more than clearing it, so a few
// dropped value buffers are kept for the next page of their size.
class CPageValueCache {
public:
    ~CPageValueCache()
    {
        std::lock_guard lock(m_mutex);
        // Closed under the same lock that Give takes, so no buffer is added once the list has been
        // cleared.
        s_bClosed = true;
        m_free.clear();
    }

    // A kept buffer of exactly nCount values, zeroed; null when none is kept.
    std::unique_ptr<int32_t[]> Take(std::size_t nCount)
    {
        if (nCount < kMinCount)
            return nullptr;
        // Declared outside the locked block so that the clearing below runs without the lock;
        // other threads need not wait for a large memset.
        std::unique_ptr<int32_t[]> values;
        {
            std::lock_guard lock(m_mutex);
            const auto it = std::find_if(m_free.begin(), m_free.end(),
                                         [nCount](const SKept& kept) { return kept.nCount == nCount; });
            if (it == m_free.end())
                return nullptr;
            values = std::move(it->pValues);
            m_nKeptBytes -= nCount * sizeof(int32_t);
            m_free.erase(it);
        }
        // A kept buffer still holds the old page's values, while AllocPageData promises zeros.
        std::memset(values.get(), 0, nCount * sizeof(int32_t));
        return values;
    }

    // Keeps the buffer while there is room; frees it otherwise.
    void Give(std::unique_ptr<int32_t[]> pValues, std::size_t nCount)
    {
        // Only buffers from 64 KiB (16384 values) up to 32 MiB are kept; others are freed when
        // pValues goes out of scope.
        const std::size_t nBytes = nCount * sizeof(int32_t);
        if (!pValues || nCount < kMinCount || nBytes > kMaxBufferBytes)
            return;
        std::lock_guard lock(m_mutex);
        if (s_bClosed)
            return;
        // The oldest go first: sizes of earlier scans are the least likely to come again.
        while (!m_free.empty() && (m_free.size() >= kMaxBuffers || m_nKeptBytes + nBytes > kMaxKeptBytes)) {
            // Subtracted before the erase, because the count is gone with the entry. Example: with
            // two 32 MiB buffers kept, a third of that size exceeds the 64 MiB limit, so the
            // oldest is dropped first.
            m_nKeptBytes -= m_free.front().nCount * sizeof(int32_t);
            m_free.erase(m_free.begin());
        }
        m_free.push_back({nCount, std::move(pValues)});
        m_nKeptBytes += nBytes;
    }

    // Pages may outlive the cache at exit; they free their values themselves then.
    static bool IsClosed() { return s_bClosed; }

private:
    // Smaller buffers stay in the allocator's own heap anyway.
    static constexpr std::size_t kMinCount = 64 * 1024 / sizeof(int32_t);
    static constexpr std::size_t kMaxBufferBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxBuffers = 16;

    // nCount must be the true length of the buffer, since Take hands it out for exactly that many
    // values.
    struct SKept {
        std::size_t nCount;
        std::unique_ptr<int32_t[]> pValues;
    };

    // Set by the destructor at exit and read by pages on any thread, also after it.
    static constinit inline std::atomic<bool> s_bClosed{false};
    std::mutex m_mutex;
    std::vector<SKept> m_free;   // oldest first
    // Sum of the sizes of the buffers in m_free; changed only together with the list, under
    // m_mutex.
    std::size_t m_nKeptBytes = 0;
};

// The cache is built on first use. Null after its destructor has run, and callers then allocate
// and free directly.
CPageValueCache* PageValueCache()
{
    static CPageValueCache cache;
    return CPageValueCache::IsClosed() ? nullptr : &cache;
}

// Makes an independent copy of the record. An empty source leaves the target's record as it is
// rather than clearing it.
template <typename Record>
void CloneInto(const std::unique_ptr<Record>& source, std::unique_ptr<Record>& target)
{
    if (source)
        target = std::make_unique<Record>(*source);
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

}  // namespace

CKyvPage::CKyvPage(tagOutputDataTypes nDataType)
{
    m_sPage.nPageDataType = nDataType;
}

CKyvPage::~CKyvPage()
{
    Destroy();
}

// Resets the header to that of a new page with a fresh identity; only data type, source and line
// type survive. Values, links and history are not touched.
void CKyvPage::StmPageInitalize()
{
    const int32_t dataType = m_sPage.nPageDataType;
    const int32_t source = m_sPage.nSource;
    const int32_t lineType = m_sPage.nLineType;
    const std::lock_guard lock(m_mutexHeader);
    m_sPage = tagSPage{};
    m_sPage.nPageDataType = dataType;
    m_sPage.nSource = source;
    m_sPage.nLineType = lineType;
    std::copy(kNewPageVersion.begin(), kNewPageVersion.end(), m_sPage.szVersion);
    m_sPage.nStringCount = tagSPage::kStringCount;
    m_sPage.nPageHeaderSize = 170;
    m_sPage.nColorInfoCount = 1;
    m_sPage.PageId = platform::NewGuid();
    m_sPage.strXUnits = L"U";
    m_sPage.strYUnits = L"U";
    m_sPage.strZUnits = L"U";
    m_sPage.strCompletedLineCount = L"0000";
    // Minus one makes the text the valid form again; otherwise a count stored earlier would hide
    // the "0000" just set.
    m_nCompletedLines.store(-1, std::memory_order_release);
    m_sPage.strOverSamplingCount = L"0";
    m_sPage.strSetpointUnits = L"A";
}

// Deletes the pages this one owns through its links, then drops values and references. Every
// pointer is cleared, so a second call finds nothing left to delete.
void CKyvPage::Destroy()
{
    // The undo page may share the raw page; each is deleted once, and only after its link to the
    // shared page is cut.
    if (m_pUndoPage != nullptr && m_pUndoPage != m_pRawPage && m_pUndoPage != this) {
        m_pUndoPage->m_pRawPage = nullptr;
        delete m_pUndoPage;
    }
    m_pUndoPage = nullptr;
    // A page that is its own raw page links to itself and must not delete itself here.
    if (m_pRawPage != nullptr && m_pRawPage != this) {
        m_pRawPage->m_pRawPage = nullptr;
        delete m_pRawPage;
    }
    m_pRawPage = nullptr;
    DestroyPageData();
    m_pAuxData.clear();
    // The group is only forgotten: it owns its pages, not the other way round.
    m_pGroupData = nullptr;
    if (m_pPRMData != nullptr) {
        m_pPRMData->Release();
        m_pPRMData = nullptr;
    }
}

// The methods from here to GetCopy, except the data count, are empty defaults: setters store
// nothing, and the answers are false, 0 or null.
void CKyvPage::SetTitle(const std::wstring*) {}

bool CKyvPage::GetTitle(std::wstring&) const { return false; }

bool CKyvPage::GetColorInfo(SColorInfo&, int) const { return false; }

bool CKyvPage::SetColorInfo(const SColorInfo*, int) { return false; }

bool CKyvPage::SetClrInfoList(const std::vector<SColorInfo>*) { return false; }

bool CKyvPage::GetClrInfoListTS(std::vector<SColorInfo>&) { return false; }

float CKyvPage::PixelToPhys(float, float, int) const { return 0.0f; }

bool CKyvPage::MakeUndoPage(tagSourceType) { return false; }

CKyvPage* CKyvPage::GetCopy(int) const { return nullptr; }

int CKyvPage::GetPageDataCount() const
{
    // Four bytes per value, taken from the stated data size. The values really held are counted in
    // m_nDataHeld, which can differ, so code that reads them takes the smaller of the two.
    return static_cast<int>(GetPageDataSize() / 4);
}

void CKyvPage::UpdateHistoryInfo(const std::wstring&) {}

// The member pointer selects the header text, so one locked setter serves them all; GetText is its
// counterpart and returns a copy.
void CKyvPage::SetText(std::wstring tagSPage::*pText, std::wstring str)
{
    const std::lock_guard lock(m_mutexHeader);
    m_sPage.*pText = std::move(str);
}

void CKyvPage::GetText(std::wstring tagSPage::*pText, std::wstring& str) const
{
    const std::lock_guard lock(m_mutexHeader);
    str = m_sPage.*pText;
}

void CKyvPage::SetCompletedLineCount(std::wstring str)
{
    const std::lock_guard lock(m_mutexHeader);
    m_sPage.strCompletedLineCount = std::move(str);
    // The new text takes effect only once the number is withdrawn, because readers prefer any
    // number that is not negative.
    m_nCompletedLines.store(-1, std::memory_order_release);
}

void CKyvPage::StoreCompletedLineCount(int nCount)
{
    // Sets the number without the header lock and leaves the text stale; CompletedLineText makes
    // the text on demand. Negative counts become 0, since a negative number means that the text
    // counts.
    m_nCompletedLines.store(std::max(nCount, 0), std::memory_order_release);
}

// Both limits change under one lock, so a reader that copies the header under it gets a matching
// pair.
void CKyvPage::StoreValueRange(int32_t nMin, int32_t nMax)
{
    const std::lock_guard lock(m_mutexHeader);
    m_sPage.nMinZValue = nMin;
    m_sPage.nMaxZValue = nMax;
}

std::wstring CKyvPage::CompletedLineText() const
{
    const int32_t stored = m_nCompletedLines.load(std::memory_order_acquire);
    // Padded to at least four digits: 37 gives "0037", and 12345 stays "12345".
    if (stored >= 0)
        return platform::Format(L"%04d", stored);
    const std::lock_guard lock(m_mutexHeader);
    return m_sPage.strCompletedLineCount;
}

// The header lock is released before CompletedLineText is called, because that may take the same
// lock. The text in the copy is then replaced by the current count.
void CKyvPage::GetPage(tagSPage& page) const
{
    {
        const std::lock_guard lock(m_mutexHeader);
        page = m_sPage;
    }
    page.strCompletedLineCount = CompletedLineText();
}

int CKyvPage::GetCompletedLineCount() const
{
    if (const int32_t stored = m_nCompletedLines.load(std::memory_order_acquire); stored >= 0)
        return stored;
    std::wstring text;
    GetText(&tagSPage::strCompletedLineCount, text);
    // The text must start with a digit, so an empty text, "-5" or one with a leading blank counts
    // as 0, while "0037" gives 37.
    if (text.empty() || !std::iswdigit(static_cast<wint_t>(text.front())))
        return 0;
    int count = 0;
    return platform::Scan(text.c_str(), L"%d", &count) == 1 ? count : 0;
}

void CKyvPage::SetPage(const tagSPage* pPage)
{
    if (pPage != nullptr) {
        const std::lock_guard lock(m_mutexHeader);
        m_sPage = *pPage;
        m_nCompletedLines.store(-1, std::memory_order_release);
    }
}

bool CKyvPage::GuidEqual(const CKyvPage* pOther) const
{
    return pOther != nullptr && pOther->m_sPage.PageId == m_sPage.PageId;
}

// Tells whether two pages belong to the same recording: equal group id, date and time. The page
// identity plays no part; GuidEqual compares that.
int CKyvPage::PageMatch(const CKyvPage* pOther) const
{
    if (pOther == nullptr)
        return 0;
    if (pOther == this)
        return 1;
    // Each page's texts are copied under its own lock, never both held at once.
    std::wstring date;
    std::wstring time;
    std::wstring otherDate;
    std::wstring otherTime;
    GetDate(date);
    GetTime(time);
    pOther->GetDate(otherDate);
    pOther->GetTime(otherTime);
    return pOther->m_sPage.nGroupId == m_sPage.nGroupId && otherDate == date && otherTime == time ? 1 : 0;
}

int CKyvPage::GetVersion() const
{
    const auto& version = m_sPage.szVersion;
    // This version is stored as single-byte text, so twelve raw bytes are compared, which cover
    // the first six 16-bit units of the field.
    if (std::memcmp(version, "QUiVexa 3.1 ", 12) == 0)
        return 2;
    // With n = 18 the terminator is compared too, so a longer text that merely begins like this
    // one does not match.
    if (VersionEquals(version, u"QUiVexa 004.000 1", 18))
        return 4;
    if (VersionEquals(version, u"QUiVexa 004.001 1", 18) || VersionEquals(version, u"QUiVexa 004.002 1", 18))
        return 5;
    // The minor number is ignored: "QUiVexa 005.003 1" gives 6, as would any other digits between
    // the prefix and the final 1 at index 16.
    if (std::u16string_view(version, 11) == u"QUiVexa 005" && version[16] == u'1')
        return 6;
    return 1;
}

// Gives the page nCount zeroed values in memory. The old values are dropped first, so they are
// lost even when this returns false. A count of 0 succeeds and leaves the page without values.
bool CKyvPage::AllocPageData(uint64_t nCount)
{
    DestroyPageData();
    if (nCount == 0)
        return true;
    if (nCount > kMaxPageValues)
        return false;
    const auto nValues = static_cast<std::size_t>(nCount);
    CPageValueCache* pCache = PageValueCache();
    std::unique_ptr<int32_t[]> values = pCache != nullptr ? pCache->Take(nValues) : nullptr;
    // The trailing parentheses zero the array, matching what the cache delivers; nothrow turns a
    // lack of memory into false.
    if (!values)
        values.reset(new (std::nothrow) int32_t[nValues]());
    if (!values)
        return false;
    SetPageData(std::move(values), nValues);
    return true;
}

// Takes over the buffer. nCount must be its real length, because DestroyPageData later files it in
// the cache under that count. A null buffer or a zero count leaves the page empty.
void CKyvPage::SetPageData(std::unique_ptr<int32_t[]> pValues, std::size_t nCount)
{
    DestroyPageData();
    if (!pValues || nCount == 0)
        return;
    m_dataBuffer = std::move(pValues);
    m_pData = m_dataBuffer.get();
    m_nDataHeld = nCount;
}

// Returns the address of value nIndex, or null outside the values held. In memory nCount is not
// looked at; for a mapped page it must be positive and sets the length of the view.
int32_t* CKyvPage::GetImageDataBuffer(int nIndex, int nCount)
{
    if (m_pData == nullptr || nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_nDataHeld)
        return nullptr;
    if (!m_bMapped)
        return m_pData + nIndex;
    if (nCount <= 0)
        return nullptr;
    // The mapping works in bytes: index 256 with 100 values asks for 400 bytes at offset 1024.
    uint64_t bytes = static_cast<uint64_t>(nCount) * sizeof(int32_t);
    return static_cast<int32_t*>(m_MemMap.MapView(static_cast<uint64_t>(nIndex) * sizeof(int32_t), bytes));
}

// Moves values from memory into the page's temporary file. On failure the page keeps them in
// memory, unchanged.
void CKyvPage::MemMapPageData()
{
    if (m_bMapped || m_pData == nullptr)
        return;
    const uint64_t count = std::min<uint64_t>(GetPageDataSize() / 4, m_nDataHeld);
    if (count == 0)
        return;
    // Held locally because m_pData still points into it while MapCopyOf reads. On success it is
    // freed on return; on failure it goes back, and m_pData is still right.
    std::unique_ptr<int32_t[]> held = std::move(m_dataBuffer);
    if (!MapCopyOf(m_pData, static_cast<std::size_t>(count)))
        m_dataBuffer = std::move(held);
}

// Writes the values to the temporary file and switches the page to its mapping. The page's
// pointers change only after every step has succeeded, so a failure leaves the current values in
// use. m_dataBuffer is left to the caller.
bool CKyvPage::MapCopyOf(const int32_t* pValues, std::size_t nCount)
{
    // The file is reserved before it is written, so a full disk fails here and not in a store
    // through the mapping.
    // A file of the right size left from earlier values is written over in place.
    const bool reuse = m_MemMap.HasFile() && m_MemMap.GetMapSize() == nCount * sizeof(int32_t);
    if ((!reuse && !m_MemMap.Create(nCount))
        || !platform::WriteAllAt(m_MemMap.GetDescriptor(), pValues, nCount * sizeof(int32_t), 0)) {
        // Closed so that a partly written file is not taken for a reusable one next time.
        m_MemMap.Close();
        return false;
    }
    auto view = m_MemMap.MapWholeFile();
    if (!view) {
        m_MemMap.Close();
        return false;
    }
    m_dataView = std::move(view);
    m_pData = reinterpret_cast<int32_t*>(m_dataView->Data());
    m_nDataHeld = nCount;
    m_bMapped = true;
    return true;
}

// Like AllocPageData, but backed by a file. It asks for a new file each time, since nothing is
// written here and a reused one would still show earlier values.
bool CKyvPage::AllocMappedPageData(uint64_t nCount)
{
    DestroyPageData();
    if (nCount == 0)
        return true;
    if (nCount > kMaxPageValues || !m_MemMap.Create(nCount))
        return false;
    auto view = m_MemMap.MapWholeFile();
    if (!view) {
        m_MemMap.Close();
        return false;
    }
    m_dataView = std::move(view);
    m_pData = reinterpret_cast<int32_t*>(m_dataView->Data());
    m_nDataHeld = static_cast<std::size_t>(nCount);
    m_bMapped = true;
    return true;
}

// Drops the values but keeps the temporary file in m_MemMap, so that MapCopyOf can write over it
// or MakeUndoPageWith can pass it on. The size stated in the header is not changed.
void CKyvPage::DestroyPageData()
{
    m_dataView.reset();
    // m_nDataHeld is still needed here as the buffer's length, so it is reset only at the end.
    if (m_dataBuffer) {
        if (CPageValueCache* pCache = PageValueCache())
            pCache->Give(std::move(m_dataBuffer), m_nDataHeld);
        m_dataBuffer.reset();
    }
    m_bMapped = false;
    m_pData = nullptr;
    m_nDataHeld = 0;
}

void CKyvPage::UpdatePRMData()
{
    if (m_pPRMData == nullptr)
        m_pPRMData = CKyvPRMDataHolder::CreateInstance();
    // The holder may be shared with copies of this page through AttachPRMData, and they then see
    // the newly read data as well.
    if (m_pPRMData != nullptr)
        m_pPRMData->ReadPRMFile();
}

// Shares a holder by reference count; null detaches. The new holder is referenced before the old
// one is released, and attaching the same holder again leaves the count alone.
void CKyvPage::AttachPRMData(CKyvPRMDataHolder* pHolder)
{
    if (pHolder == m_pPRMData)
        return;
    if (pHolder != nullptr)
        pHolder->AddRef();
    if (m_pPRMData != nullptr)
        m_pPRMData->Release();
    m_pPRMData = pHolder;
}

bool CKyvPage::HasHistory() const
{
    const std::lock_guard lock(m_mutexHeader);
    return m_pHistoryInfo != nullptr;
}

// Returns a copy, so callers can go on using it without the lock while another thread changes the
// record.
std::optional<tagSHistoryInfo> CKyvPage::GetHistoryInfo() const
{
    const std::lock_guard lock(m_mutexHeader);
    if (!m_pHistoryInfo)
        return std::nullopt;
    return *m_pHistoryInfo;
}

// Prefers the stored folder if it exists; otherwise it looks beside the data file, which covers
// data moved together with its history. Without a history record str is left unchanged.
void CKyvPage::GetHistoryPath(std::wstring& str) const
{
    const std::optional<tagSHistoryInfo> history = GetHistoryInfo();
    if (!history)
        return;
    if (CUtility::DirectoryExists(history->strHistoryPath.c_str()))
        str = history->strHistoryPath;
    else
        GetRelativeHistoryPath(str);
}

// Builds the history folder's path from the data file's present folder and the last part of the
// stored path. For D:\scan\a.wz4 and the accepted name run1 the result is
// D:\scan\HistoryData\run1.
void CKyvPage::GetRelativeHistoryPath(std::wstring& str) const
{
    const std::optional<tagSHistoryInfo> history = GetHistoryInfo();
    if (!history)
        return;
    std::wstring dataFile;
    GetPath(dataFile);
    const std::size_t cut = dataFile.find_last_of(L"\\/");
    // Trailing separators go first, since otherwise the part after the last separator would be
    // empty.
    std::wstring name = platform::StoredFileName(WithoutTrailingSeparators(history->strHistoryPath));
    // The name comes from the file: it must stay one folder inside HistoryData.
    const std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : dataFile.substr(0, cut);
    if (!platform::ContainedPath(platform::FromStoredPath(folder) / "HistoryData", name))
        name = L"HistoryData";
    // The data file's path has no folder part, so the result is relative to the current directory.
    if (cut == std::wstring::npos) {
        str = L"HistoryData/" + name;
        return;
    }
    // Keep the separator the data file's path uses.
    const wchar_t separator = dataFile[cut];
    str = dataFile.substr(0, cut) + separator + L"HistoryData" + separator + name;
}

void CKyvPage::GetPixel2TimeFile(std::wstring& str) const
{
    if (const std::optional<tagSHistoryInfo> history = GetHistoryInfo())
        str = history->strPixelToTimeFile;
}

// Gives the history record a new pixel-index file name and announces it. Without a record nothing
// happens and no number is used up.
void CKyvPage::_UpdatePixelToTimeFileName(std::wstring_view strDirection)
{
    // A record once made stays: asked first, it still holds when the name is stored.
    if (!HasHistory())
        return;
    std::wstring label;
    GetLabel(label);
    CUtility::RemoveInvalidChars(label);
    // Reads and increments in one step, so threads naming pages at the same time get different
    // numbers. Label Topo, direction _fwd and number 3 give "Topo_fwd_3.pixelindex".
    const uint32_t index = m_unPxl2TimeFileIndex.fetch_add(1);
    // Built afresh each time, so renaming a page twice does not make its name grow.
    std::wstring name = label + std::wstring(strDirection) + platform::Format(L"_%d.pixelindex", static_cast<int>(index));
    {
        // This block ends before the callback runs, so the callback can read the header without
        // meeting this lock.
        const std::lock_guard header(m_mutexHeader);
        m_pHistoryInfo->strPixelToTimeFile = std::move(name);
    }
    // Held while the callback runs, so another thread that replaces the callback waits until the
    // call is over.
    std::lock_guard lock(m_mutexHistoryCallBack);
    if (m_nHistoryCallBackHolds > 0) {
        // Several changes during a hold set the same flag and so lead to a single call at the last
        // release.
        m_bHistoryInfoToTell = true;
        return;
    }
    // A copy: the callback may replace itself while it runs.
    if (const std::function<void()> callBack = m_HistoryInfoCallBack)
        callBack();
}

void CKyvPage::SetHistoryInfoCallBack(std::function<void()> callBack)
{
    std::lock_guard lock(m_mutexHistoryCallBack);
    m_HistoryInfoCallBack = std::move(callBack);
}

// Holds nest; each needs its own ReleaseHistoryInfoCallBack before changes are told again.
void CKyvPage::HoldHistoryInfoCallBack()
{
    std::lock_guard lock(m_mutexHistoryCallBack);
    ++m_nHistoryCallBackHolds;
}

void CKyvPage::ReleaseHistoryInfoCallBack()
{
    std::lock_guard lock(m_mutexHistoryCallBack);
    // The order of the tests matters: a release without a hold is ignored, and the flag is cleared
    // only by the last release. Two holds with three renames between them give one call, at the
    // second release.
    if (m_nHistoryCallBackHolds == 0 || --m_nHistoryCallBackHolds > 0 || !std::exchange(m_bHistoryInfoToTell, false))
        return;
    if (const std::function<void()> callBack = m_HistoryInfoCallBack)
        callBack();
}

// Creates the record if needed and sets its folder. The header lock must be released before the
// naming step, which takes it again.
void CKyvPage::RecordHistory(const std::wstring& strHistoryPath, std::wstring_view strDirection)
{
    {
        const std::lock_guard lock(m_mutexHeader);
        if (!m_pHistoryInfo)
            m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
        m_pHistoryInfo->strHistoryPath = strHistoryPath;
    }
    _UpdatePixelToTimeFileName(strDirection);
}

// Null makes the page its own raw page, the state in which MakeUndoPageWith starts a new raw copy.
// A raw page linked before is not deleted here.
void CKyvPage::SetRawPage(CKyvPage* pRawPage)
{
    m_pRawPage = pRawPage != nullptr ? pRawPage : this;
    m_pRawPage->m_sPage.nPageSourceType = SOURCE_RAW;
}

// Hands the undo page to the caller, who then owns it and uses it in place of this page. The raw
// page goes along through the undo page's own link, so both links here are cut and destroying this
// page deletes neither.
CKyvPage* CKyvPage::Undo()
{
    CKyvPage* undo = m_pUndoPage;
    if (undo == nullptr)
        return nullptr;
    // An undo page apart from the raw page was made as a backup copy and becomes an ordinary page
    // now.
    if (undo != m_pRawPage)
        undo->SetAsBackUp(false);
    m_pUndoPage = nullptr;
    m_pRawPage = nullptr;
    return undo;
}

// Hands the raw page to the caller; null when there is none or the page is its own raw page.
CKyvPage* CKyvPage::RestoreRawData()
{
    CKyvPage* raw = m_pRawPage;
    if (raw == nullptr || raw == this)
        return nullptr;
    if (raw == m_pUndoPage) {
        m_pUndoPage = nullptr;
        m_pRawPage = nullptr;
        return raw;
    }
    // The undo page stays with this page. Its link to the raw page is cut, or its destruction
    // would delete a page the caller now owns.
    if (m_pUndoPage != nullptr)
        m_pUndoPage->m_pRawPage = nullptr;
    m_pRawPage = nullptr;
    return raw;
}

void CKyvPage::CopyHWItemInfoToPage(CKyvPage& target) const
{
    CloneInto(m_pScanProcessorInfo, target.m_pScanProcessorInfo);
    CloneInto(m_pPLLInfo, target.m_pPLLInfo);
    CloneInto(m_pDrive1Info, target.m_pDrive1Info);
    CloneInto(m_pDrive2Info, target.m_pDrive2Info);
    CloneInto(m_pLockin0Info, target.m_pLockin0Info);
    CloneInto(m_pLockin1Info, target.m_pLockin1Info);
    CloneInto(m_pLowPassFilter0Info, target.m_pLowPassFilter0Info);
    CloneInto(m_pLowPassFilter1Info, target.m_pLowPassFilter1Info);
    CloneInto(m_pZPIInfo, target.m_pZPIInfo);
    CloneInto(m_pKPIInfo, target.m_pKPIInfo);
    CloneInto(m_pAuxPIInfo, target.m_pAuxPIInfo);
}

// Copies header, values and records; nFlags chooses how much and whose identity. Without flags the
// target keeps its own PageId and page number. Returns 1, or 0 for a null target, lack of memory
// or an exception; the target may then be partly changed.
int CKyvPage::CopyToPage(CKyvPage* pTarget, int nFlags) const
{
    if (pTarget == nullptr)
        return 0;
    // Copying a page onto itself would drop its values before they are read.
    if (pTarget == this)
        return 1;
    try {
        tagSPage& t = pTarget->m_sPage;
        const tagSPage& s = m_sPage;
        // Fetched before the locks below, because it may take the header lock itself.
        std::wstring lineCount = CompletedLineText();
        {
            // Takes both locks together without deadlock, even when another thread copies in the
            // opposite direction.
            const std::scoped_lock locks(m_mutexHeader, pTarget->m_mutexHeader);
            t.nSource = s.nSource;
            t.nSubSource = s.nSubSource;
            t.nLineType = s.nLineType;
            t.rcPage = s.rcPage;
            t.nPageDataType = s.nPageDataType;
            t.nPageSourceType = s.nPageSourceType;
            t.nImageType = s.nImageType;
            t.nMinZValue = s.nMinZValue;
            t.nMaxZValue = s.nMaxZValue;
            t.fXScale = s.fXScale;
            t.fYScale = s.fYScale;
            t.fZScale = s.fZScale;
            t.fXYScale = s.fXYScale;
            t.fXOffset = s.fXOffset;
            t.fYOffset = s.fYOffset;
            t.fZOffset = s.fZOffset;
            t.fPeriod = s.fPeriod;
            t.fBias = s.fBias;
            t.fCurrent = s.fCurrent;
            t.fAngle = s.fAngle;
            t.fMaskArea = s.fMaskArea;
            t.nScan = s.nScan;
            t.nFileId = s.nFileId;
            t.bModified = s.bModified;
            t.bNewPage = s.bNewPage;
            t.nGroupId = s.nGroupId;
            t.nColorInfoCount = s.nColorInfoCount;
            t.nGridXSize = s.nGridXSize;
            t.nGridYSize = s.nGridYSize;
            t.nMinorVersion = s.nMinorVersion;
            t.b32BitData = s.b32BitData;
            for (std::size_t i = 0; i < std::size(s.szVersion); ++i) {
                t.szVersion[i] = s.szVersion[i];
                if (s.szVersion[i] == u'\0')
                    break;
            }
            const auto sourceTexts = tagSPage::TextsOf(s);
            const auto targetTexts = tagSPage::TextsOf(t);
            for (std::size_t i = 0; i < sourceTexts.size(); ++i)
                *targetTexts[i] = *sourceTexts[i];
            // Replaces the text copied in the loop, which may lag behind the source's stored
            // number.
            t.strCompletedLineCount = std::move(lineCount);
        }
        pTarget->m_nCompletedLines.store(-1, std::memory_order_release);
        t.bBackUp = 0;
        pTarget->m_pUndoPage = nullptr;
        pTarget->DestroyPageData();
        // A header-only copy must not state values it does not have; the size is set again below
        // when values follow.
        t.nPageDataSize = 0;
        pTarget->m_pGroupData = m_pGroupData;

        if (m_pPRMData != nullptr)
            pTarget->AttachPRMData(m_pPRMData);

        if ((nFlags & kCopyHeaderOnly) == 0) {
            t.nPageDataSize = s.nPageDataSize;
            // Limited to the values really held, since the header may state more.
            const uint64_t count = std::min<uint64_t>(GetPageDataSize() / 4, m_nDataHeld);
            // Straight into the copy's temporary file; in memory when no file can be had.
            if (count > 0 && m_pData != nullptr && !pTarget->MapCopyOf(m_pData, static_cast<std::size_t>(count))) {
                // Not zeroed, as every element is written by the copy that follows.
                std::unique_ptr<int32_t[]> values(new (std::nothrow) int32_t[static_cast<std::size_t>(count)]);
                if (!values)
                    return 0;
                std::copy_n(m_pData, static_cast<std::size_t>(count), values.get());
                pTarget->SetPageData(std::move(values), static_cast<std::size_t>(count));
            }
            if (!m_pAuxData.empty())
                pTarget->m_pAuxData = m_pAuxData;
            if (m_nThumbnailCount > 0) {
                if (!m_pThumbnail.empty()) {
                    pTarget->m_sThumbnailHeader = m_sThumbnailHeader;
                    pTarget->m_nThumbnailCount = m_nThumbnailCount;
                    pTarget->m_pThumbnail = m_pThumbnail;
                }
                if (!m_pThumbnailAlt.empty()) {
                    pTarget->m_sThumbnailHeader = m_sThumbnailHeader;
                    pTarget->m_nThumbnailCount = m_nThumbnailCount;
                    pTarget->m_pThumbnailAlt = m_pThumbnailAlt;
                }
            }
        }

        {
            const std::scoped_lock locks(m_mutexHeader, pTarget->m_mutexHeader);
            CloneInto(m_pHistoryInfo, pTarget->m_pHistoryInfo);
        }
        pTarget->m_sPiezoSensitivityInfo = m_sPiezoSensitivityInfo;
        CopyHWItemInfoToPage(*pTarget);

        // Tested first, so a backup copy keeps its own PageId, and the group link stays, even if
        // other flags are set too.
        if ((nFlags & kCopyBackup) != 0) {
            t.nPageNum = s.nPageNum;
            t.bBackUp = 1;
            return 1;
        }
        if ((nFlags & kCopySameIdentity) != 0) {
            t.nPageNum = s.nPageNum;
            t.PageId = s.PageId;
            pTarget->m_pGroupData = nullptr;
            pTarget->m_pRawPage = nullptr;
        } else if ((nFlags & kCopyDetached) != 0) {
            pTarget->m_pRawPage = nullptr;
            pTarget->AttachPRMData(nullptr);
        } else {
            return 1;
        }
        // Reached only by same-identity and detached copies; backup and plain copies keep image
        // type 1.
        if (s.nImageType == 1)
            t.nImageType = 0;
        return 1;
    } catch (...) {
        pTarget->DestroyPageData();
        return 0;
    }
}

// Stores the page's present state in pMade before a change and links it as the undo page. On
// failure pMade is destroyed and false returned. Exactly one undo step is kept.
bool CKyvPage::MakeUndoPageWith(std::unique_ptr<CKyvPage> pMade, tagSourceType nSourceType)
{
    if (!pMade)
        return false;
    CKyvPage* made = pMade.get();
    // The page still holds its raw data, so one copy serves as both raw and undo page; Destroy and
    // Undo allow for the two links being equal.
    if (m_pRawPage == this) {
        if (CopyToPage(made, kCopySameIdentity) == 0)
            return false;
        // An earlier undo page that is not the raw page would otherwise be lost.
        if (m_pUndoPage != nullptr && m_pUndoPage != this) {
            // Linked to itself so that its destructor leaves every raw page alone.
            m_pUndoPage->m_pRawPage = m_pUndoPage;
            delete m_pUndoPage;
        }
        pMade.release();
        m_pRawPage = made;
        m_pUndoPage = made;
        made->m_pRawPage = made;
    } else {
        if (m_pUndoPage != nullptr && m_pUndoPage != m_pRawPage) {
            // The new undo page takes over the old one's temporary file rather than making
            // and reserving another while the old one is deleted.
            m_pUndoPage->DestroyPageData();
            // CopyToPage below then finds a file in made and, if the size fits, writes over it.
            made->m_MemMap.Swap(m_pUndoPage->m_MemMap);
            m_pUndoPage->m_pRawPage = m_pUndoPage;
            delete m_pUndoPage;
            m_pUndoPage = nullptr;
        }
        if (CopyToPage(made, kCopyBackup) == 0)
            return false;
        // Ownership passes to the link only after the copy succeeded; until then an early return
        // destroys the new page.
        pMade.release();
        m_pUndoPage = made;
        made->m_pRawPage = m_pRawPage != nullptr ? m_pRawPage : made;
    }
    made->m_pUndoPage = nullptr;
    // Set after the copy, so the undo page keeps the source type from before the change.
    m_sPage.nPageSourceType = nSourceType;
    return true;
}

// Gives a copy the same kind of raw link as this page: none, itself, or a separate raw page made
// by makeRawCopy, which the copy then owns. If that yields null, bNullFails decides between
// returning false with the link untouched and a copy without a raw page.
bool CKyvPage::LinkCopyRawPage(CKyvPage& copy, const std::function<CKyvPage*(const CKyvPage& raw)>& makeRawCopy,
                               bool bNullFails) const
{
    if (m_pRawPage == nullptr) {
        copy.m_pRawPage = nullptr;
        return true;
    }
    if (m_pRawPage == this) {
        copy.m_pRawPage = &copy;
        return true;
    }
    CKyvPage* rawCopy = makeRawCopy(*m_pRawPage);
    if (rawCopy == nullptr && bNullFails)
        return false;
    copy.m_pRawPage = rawCopy;
    return true;
}
