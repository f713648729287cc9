/*
 * Keeps the value range, completed-line count, colour list and thumbnail copies of image pages
 * that one thread may fill while others read. The filler raises the count as lines are done;
 * before rewriting lines it lowers the count, which waits for readers holding the shared lock from
 * ReadPublishedLines. Copies are built in steps: a new page, the header and records through
 * CopyToPage, then the raw pages, and for image data the colour list, taken under its own lock. A
 * copy belongs to the caller, and null or 0 reports failure.
 */
#include "qmvfileformat/ImagePage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/Format.h"
#include "platform/Time.h"
#include "qmvfileformat/ValueRange.h"

namespace {

// Toward zero, held within the range of int.
int TruncateToInt(double value)
{
    // NaN has to go first: clamp would hand it back unchanged, and converting it to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    // A double holds both int limits exactly, so a clamped value converts without overflow.
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, kLowest, kHighest));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CImagePage

CImagePage::CImagePage(tagOutputDataTypes nDataType) : CKyvPage(nDataType)
{
    m_sPage.nSource = 1;
    m_sPage.nLineType = 0;
    StmPageInitalize();
}

// Takes the point relative to the page centre, turns it by the page angle, scales it and adds the
// offset. With angle 0, width 512 and fXScale 0.5, x = 0 gives dx = -256, u = -128 and the result
// fXOffset - 128; x = 256 gives fXOffset itself. Axis 0 is x, any other value y.
float CImagePage::PixelToPhys(float x, float y, int nAxis) const
{
    // The angle is in degrees; every step is rounded to float, as the stored scales expect.
    const float a = static_cast<float>(m_sPage.fAngle * 0.0174532952);
    const float c = static_cast<float>(std::cos(a));
    const float s = static_cast<float>(std::sin(a));
    const float dx = static_cast<float>(x - 0.5 * m_sPage.rcPage.width);
    const float dy = static_cast<float>(y - 0.5 * m_sPage.rcPage.height);
    if (nAxis == 0) {
        const float cdx = c * dx;
        const float sdy = s * dy;
        float u = cdx - sdy;
        // A scale of 0 counts as not set: the result stays in pixels instead of collapsing onto
        // the offset.
        if (m_sPage.fXScale != 0.0f)
            u = u * m_sPage.fXScale;
        return m_sPage.fXOffset + u;
    }
    const float cdy = c * dy;
    const float sdx = s * dx;
    float v = cdy + sdx;
    if (m_sPage.fYScale != 0.0f)
        v = v * m_sPage.fYScale;
    return m_sPage.fYOffset + v;
}

void CImagePage::MaxMin()
{
    const int32_t* values = GetPageData();
    if (values == nullptr || m_sPage.nPageDataSize == 0)
        return;
    // Values are 4 bytes each. The smaller of the header's size and the values held is used, so
    // the walk cannot run past the buffer.
    const std::size_t count = std::min<std::size_t>(GetPageDataSize() / 4, GetPageDataHeld());
    if (count == 0)
        return;
    // The first value of row 0 lies in the first completed line for either scan direction, so it
    // is a valid start for both limits.
    int32_t lowest = values[0];
    int32_t highest = values[0];
    const int lines = GetScanLineCount();
    // A count of 0 is taken as "no line information", and the values held are all searched.
    if (lines == 0) {
        qmv::WidenValueRange({values, count}, lowest, highest);
    } else {
        // Only the lines acquired so far hold values. The walk is bounded by the values held
        // and the lines completed, never by the size the header claims.
        const uint64_t width = static_cast<uint64_t>(std::max(m_sPage.rcPage.width, 0));
        const uint64_t height = static_cast<uint64_t>(std::max(m_sPage.rcPage.height, 0));
        const uint64_t completed = static_cast<uint64_t>(std::max(lines, 0));
        const bool alongRows = GetScanDirection() == 0;
        // Rounded up, so that a last row held in part still counts: 1000 values at width 300 give
        // (1000 + 299) / 300 = 4 rows.
        const uint64_t rowsHeld = width == 0 ? 0 : std::min<uint64_t>(height, (count + width - 1) / width);
        const uint64_t rows = alongRows ? std::min(rowsHeld, completed) : rowsHeld;
        // When the lines run along y, a completed line is a column, so each row contributes just
        // its first `completed` values.
        const uint64_t columns = alongRows ? width : std::min(width, completed);
        for (uint64_t row = 0; row < rows && row * width < count; ++row) {
            const uint64_t start = row * width;
            // Cuts the last row to what is held: with 1000 values at width 300, row 3 starts at
            // 900 and gives 100 values, not 300.
            const auto length = static_cast<std::size_t>(std::min<uint64_t>(columns, count - start));
            qmv::WidenValueRange({values + start, length}, lowest, highest);
        }
    }
    StoreValueRange(lowest, highest);
}

// The auto-correlation record goes along only when the target is an image page too; other targets
// get just what the base copies. CHistogramPage copies through here, while CImageDataPage
// overrides it.
int CImagePage::CopyToPage(CKyvPage* pTarget, int nFlags) const
{
    const int result = CKyvPage::CopyToPage(pTarget, nFlags);
    if (result != 0) {
        if (auto* image = dynamic_cast<CImagePage*>(pTarget))
            image->m_sAutoCorreleate = m_sAutoCorreleate;
    }
    return result;
}

void CImagePage::UpdateHistoryInfo(const std::wstring& strHistoryPath)
{
    // An odd nScan is a forward line: 1 and 3 record "_Forward", 0 and 2 "_Reverse".
    RecordHistory(strHistoryPath, m_sPage.nScan % 2 == 1 ? L"_Forward" : L"_Reverse");
}

void CImagePage::SetScanLineCount(int nCount)
{
    // Lines taken back are about to be written again: a reader that asked the old count must be
    // through with them first.
    if (std::max(nCount, 0) < GetScanLineCount()) {
        // The lock lasts until the lower count is stored. A reader that gets the shared lock
        // afterwards therefore sees the new count and the new take-back number together.
        std::unique_lock lock(m_publishedLines);
        m_nTakeBacks.fetch_add(1, std::memory_order_release);
        StoreCompletedLineCount(nCount);
        return;
    }
    // Raising takes no lock, so slow readers cannot hold up the thread that fills the page.
    StoreCompletedLineCount(nCount);
}

std::unique_ptr<CKyvPage> CImagePage::CopyPublishedLines() const
{
    // Must come before the count is asked: otherwise the filler could lower the count and rewrite
    // lines between the question and the copying.
    const auto reading = ReadPublishedLines();
    // Held to the lines of one frame: a count of 300 on a page of 256 lines copies 256, and the
    // copy reports 256.
    const int lines = std::clamp(GetScanLineCount(), 0, std::max(GetLinesPerFrame(), 0));
    std::unique_ptr<CKyvPage> copy(GetCopy(kCopySameIdentity | kCopyHeaderOnly));
    const std::size_t held = GetPageDataHeld();
    if (copy == nullptr || !copy->AllocPageData(held))
        return nullptr;
    // The copy keeps the full size in its header, although only the published lines carry values.
    copy->SetPageDataSize(GetPageDataSize());
    if (auto* copied = dynamic_cast<CImagePage*>(copy.get()))
        copied->SetScanLineCount(lines);
    const int32_t* from = GetPageData();
    int32_t* to = copy->GetPageData();
    // With no line published yet the copy is still valid: it has a count of 0 and no acquired
    // values.
    if (from == nullptr || to == nullptr || lines == 0)
        return copy;
    const auto width = static_cast<std::size_t>(std::max(m_sPage.rcPage.width, 0));
    const auto height = static_cast<std::size_t>(std::max(m_sPage.rcPage.height, 0));
    const auto count = static_cast<std::size_t>(lines);
    // Lines along x are rows, one after the other; lines along y are the first values of each row.
    if (GetScanDirection() == 0) {
        // Three lines of width 512 are the first 1536 values, or fewer if the page holds fewer.
        std::copy_n(from, std::min(held, count * width), to);
    } else {
        // With 10 lines along y and width 512, each row gives its first 10 values, and the rest of
        // the row stays as allocated. The third bound cuts a last row that is held in part.
        for (std::size_t row = 0; row < height && row * width < held; ++row)
            std::copy_n(from + row * width, std::min({count, width, held - row * width}), to + row * width);
    }
    return copy;
}

void CImagePage::SetAutoCorreleate(const tagSAutoCorreleate* pRecord)
{
    if (pRecord != nullptr)
        m_sAutoCorreleate = *pRecord;
}

// ---------------------------------------------------------------------------------------------
// CImageDataPage

SColorInfo CImageDataPage::PseudoThermalColorInfo()
{
    SColorInfo info;
    info.sHSVStart = {2.0f, 0.96769f, 0.32778f};
    info.sHSVEnd = {59.0f, 0.90137f, 1.0f};
    return info;
}

CImageDataPage::CImageDataPage() : CImagePage(OUTPUT_IMAGE_DATA)
{
    // nColorInfoCount must match the size of this vector; the methods that change one change the
    // other.
    m_vecColorInfo.push_back(PseudoThermalColorInfo());
    m_sPage.nColorInfoCount = 1;
}

CImageDataPage::~CImageDataPage()
{
    ClearColorInfoList();
}

bool CImageDataPage::SetClrInfoList(const std::vector<SColorInfo>* pList)
{
    if (pList == nullptr)
        return false;
    platform::CriticalSection::Lock lock(m_csColorInfo);
    std::vector<SColorInfo> entries = *pList;   // the list given may be this page's own
    // The list was copied before this point, so running out of memory leaves the old colours and
    // their count in place.
    ClearColorInfoList();
    m_vecColorInfo = std::move(entries);
    m_sPage.nColorInfoCount = static_cast<int32_t>(m_vecColorInfo.size());
    return true;
}

bool CImageDataPage::GetClrInfoListTS(std::vector<SColorInfo>& list)
{
    // Copies, so that the caller never holds entries that another thread may replace.
    platform::CriticalSection::Lock lock(m_csColorInfo);
    list = m_vecColorInfo;
    return true;
}

int CImageDataPage::GetClrInfoListCntTS()
{
    platform::CriticalSection::Lock lock(m_csColorInfo);
    return m_sPage.nColorInfoCount;
}

void CImageDataPage::AddToClrInfoList(const SColorInfo& info)
{
    platform::CriticalSection::Lock lock(m_csColorInfo);
    // Added before the count goes up: if the allocation throws, the two still agree.
    m_vecColorInfo.push_back(info);
    ++m_sPage.nColorInfoCount;
}

void CImageDataPage::ClearColorInfoList()
{
    m_sPage.nColorInfoCount = 0;
    m_vecColorInfo.clear();
}

void CImageDataPage::ClearColorInfoListTS()
{
    platform::CriticalSection::Lock lock(m_csColorInfo);
    ClearColorInfoList();
}

bool CImageDataPage::MakeUndoPage(tagSourceType nSourceType)
{
    try {
        if (!MakeUndoPageWith(std::make_unique<CImageDataPage>(), nSourceType))
            return false;
        // The colours travel through a local list, so the locks of this page and of the undo page
        // are never held together.
        std::vector<SColorInfo> colors;
        GetClrInfoListTS(colors);
        static_cast<CImageDataPage*>(GetUndoPage())->SetClrInfoList(&colors);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int CImageDataPage::CopyToPage(CKyvPage* pTarget, int nFlags) const
{
    // The auto-correlation record belongs to correlation images, not to acquired images.
    const int result = CKyvPage::CopyToPage(pTarget, nFlags);
    auto* image = dynamic_cast<CImageDataPage*>(pTarget);
    // Stops when the base copy failed, when the target is no image data page, or when it is this
    // page itself. The colour list is not copied here; GetCopy and MakeUndoPage pass it on.
    if (result == 0 || image == nullptr || image == this)
        return result;
    try {
        image->m_sImageDriftHeader = m_sImageDriftHeader;
        image->m_sImageDrift = m_sImageDrift;
        image->m_sTipTrackInfoHeader = m_sTipTrackInfoHeader;
        image->m_lstTipTrackInfo = m_lstTipTrackInfo;
        image->m_nAPIImage = m_nAPIImage;
        if (m_pAPIInfo)
            image->m_pAPIInfo = std::make_unique<tagSAPIInfo>(*m_pAPIInfo);
        image->m_bSpectralGrid = m_bSpectralGrid;
        return result;
    } catch (...) {
        // A half-copied target is emptied and reported as 0, so that no caller takes it for a
        // finished copy.
        pTarget->DestroyPageData();
        return 0;
    }
}

CImageDataPage* CImageDataPage::GetCopy(int nFlags) const
{
    try {
        auto copy = std::make_unique<CImageDataPage>();
        if (CopyToPage(copy.get(), nFlags) == 0)
            return nullptr;
        // Each raw page is copied through its own virtual GetCopy, with the same flags.
        const auto rawCopy = [nFlags](const CKyvPage& raw) { return raw.GetCopy(nFlags); };
        if (!LinkCopyRawPage(*copy, rawCopy, false))
            return nullptr;
        std::vector<SColorInfo> colors;
        {
            // The source's lock ends with this block, before SetClrInfoList takes the copy's lock.
            platform::CriticalSection::Lock lock(m_csColorInfo);
            colors = m_vecColorInfo;
        }
        copy->SetClrInfoList(&colors);
        copy->m_bSpectralGrid = m_bSpectralGrid;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CImageDataPage::SetAPIInfo(const tagSImageOut& imageOut)
{
    const DWORD* block = imageOut.dwFields9;
    // Only a record with a non-zero first and a zero second entry describes an API image; for
    // others the page stays as it was.
    if (block[0] == 0 || block[1] != 0)
        return;
    m_nAPIImage = 1;
    if (!m_pAPIInfo)
        m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    tagSAPIInfo& info = *m_pAPIInfo;
    info.fSweepA = imageOut.fFields1[1];
    info.fSweepB = imageOut.fFields1[2];
    info.fGain = imageOut.fFields1[4];
    info.fOffset = imageOut.fFields1[5];
    info.nNoVoltageScale = static_cast<int32_t>(block[2]);
    info.nSweepMode = static_cast<int32_t>(block[4]);
    info.nLineAverage = static_cast<int32_t>(block[5]);
    info.nDacSelect1 = static_cast<int32_t>(block[7]);
    // The block's order differs from the record's: entry 3 is the second DAC selection, entry 7
    // the first.
    info.nDacSelect2 = static_cast<int32_t>(block[3]);
    info.nValue36 = static_cast<int32_t>(imageOut.dwField63);
    info.nValue40 = static_cast<int32_t>(imageOut.dwField64);
    info.nStringCount = 1;
    info.strUnit = imageOut.strField7;
}

void CImageDataPage::InitDriftHeader()
{
    m_sImageDriftHeader.ftStartTime = platform::FileTimeNow();
    m_sImageDriftHeader.nCount = 0;
}

CImageDataPage* CImageDataPage::GetDownSizedPage() const
{
    if (m_pThumbnail.empty())
        return nullptr;
    // A header-only copy brings identity, colours and records; DownSizeWith then supplies the
    // values and the geometry.
    std::unique_ptr<CImageDataPage> page(GetCopy(kCopySameIdentity | kCopyHeaderOnly));
    if (!page || !page->DownSizeWith(*this))
        return nullptr;
    return page.release();
}

bool CImageDataPage::DownSizeWith(const CImageDataPage& source)
{
    const tagSThumbnailHeader& thumbnail = source.m_sThumbnailHeader;
    // The thumbnail's width runs along the fast scan. For lines along y the sides change places:
    // 128 by 64 becomes a page 64 wide and 128 high.
    const bool alongRows = source.GetScanDirection() == 0;
    const int32_t width = alongRows ? thumbnail.nWidth : thumbnail.nHeight;
    const int32_t height = alongRows ? thumbnail.nHeight : thumbnail.nWidth;
    if (width <= 0 || height <= 0)
        return false;
    // The stored size must fit the header and the thumbnail must hold every value.
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // 32768 by 16384 values would take 2147483648 bytes, one more than int32_t holds, and is
    // refused.
    if (count * 4 > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || count > source.m_pThumbnail.size())
        return false;
    if (!AllocPageData(count))
        return false;
    std::copy_n(source.m_pThumbnail.data(), static_cast<std::size_t>(count), GetPageData());

    const tagRECT_SIZE& sourceRect = source.m_sPage.rcPage;
    m_sPage.rcPage.width = width;
    m_sPage.rcPage.height = height;
    m_sPage.nPageDataSize = static_cast<int32_t>(count * 4);
    // The scale grows as the pixels get fewer, so the physical size stays: 512 pixels at 0.5
    // become 128 pixels at 2.0, both 256 units wide.
    m_sPage.fXScale = source.m_sPage.fXScale * static_cast<float>(sourceRect.width) / static_cast<float>(width);
    m_sPage.fYScale = source.m_sPage.fYScale * static_cast<float>(sourceRect.height) / static_cast<float>(height);
    const int sourceLines = source.GetScanLineCount();
    const int sourceExtent = alongRows ? sourceRect.height : sourceRect.width;
    const int newExtent = alongRows ? height : width;
    // The completed lines shrink with the frame: 100 of 512 lines become 25 of 128. Fractions are
    // dropped, so 101 lines (25.25) also give 25 and no unfinished line counts as done.
    const double lines =
        sourceExtent == 0 ? 0.0 : static_cast<double>(newExtent) / sourceExtent * sourceLines;
    SetScanLineCount(TruncateToInt(lines));
    return true;
}

// ---------------------------------------------------------------------------------------------
// CHistogramPage

CHistogramPage::CHistogramPage() : CImagePage(OUTPUT_HISTOGRAM_DATA) {}

bool CHistogramPage::MakeUndoPage(tagSourceType nSourceType)
{
    try {
        return MakeUndoPageWith(std::make_unique<CHistogramPage>(), nSourceType);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

CHistogramPage* CHistogramPage::GetCopy(int nFlags) const
{
    try {
        auto copy = std::make_unique<CHistogramPage>();
        if (CopyToPage(copy.get(), nFlags) == 0)
            return nullptr;
        // The raw pages must be copied and linked too; if that fails, the unfinished copy is
        // destroyed and null returned.
        if (!LinkCopyRawPage(*copy, RawCopyOf<CHistogramPage>(nFlags), true))
            return nullptr;
        return copy.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
