/*
 * Lays out and fills WZ4 data files piece by piece, with pages and their blocks written in
 * separate calls. SkipFileHeaders reserves the index area, then WriteRBPageHeader writes each
 * page's header and texts and fixes a plan of offsets and room for its other blocks. The block
 * writers look the page up by its id and write inside that plan, while the parameter block and
 * thumbnails go behind everything written or planned. WriteRBHeaders comes last, because it stores
 * the offsets the earlier calls left in memory; UpdateRBPageIndexArray instead extends the index
 * of a file that already has one. A separate secondary file takes drift or tip-track records, one
 * at a time.
 */
#include "qmvfileformat/Wz4IncrementalWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>

#include "platform/BinaryIO.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/QmvLog.h"
#include "qmvfileformat/RecordText.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Wz4Writer.h"

using namespace qmv::wz4;

namespace {

// Every stored offset is a signed 32-bit value.
constexpr int64_t kMaxOffset = std::numeric_limits<int32_t>::max();

// Positions in the page header's object list, not object types: colour info is type 9 but sits in
// slot 5. They must agree with PageHeaderSlot in Wz4Format.h, or blocks would be announced under
// the wrong entry.
constexpr int kSlotText = 0;
constexpr int kSlotImageDriftHeader = 1;
constexpr int kSlotImageDrift = 2;
constexpr int kSlotSpecDriftHeader = 3;
constexpr int kSlotSpecDrift = 4;
constexpr int kSlotColorInfo = 5;
constexpr int kSlotApiInfo = 8;
constexpr int kSlotHistory = 9;
constexpr int kSlotPiezo = 10;
constexpr int kSlotSweep = 11;
// Eleven hardware records follow from here, slots 12 to 22, in the same order as object types 21
// to 31. WriteRBHWItemInfoHeaders and the callers of WriteHWRecord both count on that order.
constexpr int kSlotFirstHWItem = 12;
// Counted from 0 in the order of tagSPage::TextsOf. If a text is added before it there, this index
// has to move too, or the in-place rewrite would hit another text.
constexpr int kCompletedLineText = 13;   // strCompletedLineCount among the page's texts

// Pages of these two types get the colour, image drift and API blocks in PlanPageBlocks.
bool IsImageDataType(int32_t type) { return type == 0 || type == 7; }

// A record's stored form with its string count matching the texts that follow.
template <typename Record>
std::vector<uint8_t> RecordBytes(const Record& record)
{
    // The count is set on a copy, so the record held by the page keeps whatever count it had.
    Record stored = record;
    stored.nStringCount = static_cast<int32_t>(Record::TextCount());
    return stored.GetData();
}

// Appends the memory image of the value as it stands, so the type's layout is the file's layout.
// The format is little-endian, which means this holds only on a little-endian machine.
template <typename T>
    requires std::is_trivially_copyable_v<T>
void Append(std::vector<uint8_t>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

void AppendBytes(std::vector<uint8_t>& bytes, std::span<const uint8_t> more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// Dereferences the page without a check; callers test for null first.
GUID PageIdOf(const CKyvPage* pPage)
{
    GUID id;
    pPage->GetPageId(id);
    return id;
}

}  // namespace

// ---- helpers ----

namespace qmv::rb {

// Stores a text in a field of constant size: a 16-bit width, then that many UTF-16 units padded
// with zeros. The text is cut to one unit less than the width, so a terminating zero remains.
// Width 16 keeps up to 15 units and takes 2 + 32 = 34 bytes whatever the text. That constant size
// is what lets a block be rewritten in place with a longer or shorter text.
std::vector<uint8_t> FixedText(std::wstring_view text, int nWidth)
{
    const std::u16string units = platform::ToUtf16Cut(text, nWidth > 0 ? static_cast<std::size_t>(nWidth) - 1 : 0);
    const std::size_t n = units.size();
    std::vector<uint8_t> bytes(2 + 2 * static_cast<std::size_t>(std::max(nWidth, 0)), 0);
    const auto width = static_cast<uint16_t>(std::max(nWidth, 0));
    std::memcpy(bytes.data(), &width, 2);
    std::memcpy(bytes.data() + 2, units.data(), 2 * n);
    return bytes;
}

// Creates a file that did not exist before and returns its descriptor, which the caller then owns.
// A name already taken moves the time on by one millisecond and asks makeName again, so the name
// has to depend on the milliseconds to make progress. After 100000 tries, a span of 100 seconds,
// it gives up with EEXIST. On failure it returns -1 with the reason in nError and leaves path
// untouched.
int CreateExclusive(const std::filesystem::path& folder, FILETIME ftTime,
                    const std::function<std::wstring(const SYSTEMTIME& local)>& makeName, std::filesystem::path& path,
                    int& nError)
{
    constexpr int kMaxAttempts = 100000;
    // One tick is 100 nanoseconds, so 10000 of them make a millisecond, the smallest step a
    // SYSTEMTIME can show.
    constexpr uint64_t kMillisecond = 10000;   // FILETIME ticks
    uint64_t ticks = platform::FileTimeTicks(ftTime);
    nError = 0;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt, ticks += kMillisecond) {
        const SYSTEMTIME local = platform::FileTimeToLocalSystemTime(platform::FileTimeFromTicks(ticks));
        const std::filesystem::path candidate = folder / std::filesystem::path(platform::ToUtf8(makeName(local)));
        int fd = -1;
        do {
            // O_EXCL makes the existence test and the creation one step, so two programs can't
            // both get the same name. An interrupted call is repeated with the same name and does
            // not use up an attempt.
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        // Only a name collision is worth another name; errors such as a missing folder or no
        // permission would come back each time.
        if (errno != EEXIST) {
            nError = errno;
            return -1;
        }
    }
    nError = EEXIST;
    return -1;
}

}  // namespace qmv::rb

// ---- CKyvIncrementalWriter ----

CKyvIncrementalWriter::CKyvIncrementalWriter() = default;

CKyvIncrementalWriter::~CKyvIncrementalWriter() { CloseSecFile(); }

// Returns the first laid-out page with this id, or null. The pointer leads into m_Pages, so don't
// keep it across WriteRBPageHeader, which adds to that container.
CKyvIncrementalWriter::SLaidOutPage* CKyvIncrementalWriter::FindPage(const GUID& id)
{
    for (auto& page : m_Pages) {
        if (page.sEntry.PageId == id)
            return &page;
    }
    return nullptr;
}

// A null page gives null, just like a page that was not laid out, so the block writers handle both
// with one test.
CKyvIncrementalWriter::SLaidOutPage* CKyvIncrementalWriter::FindPage(const CKyvPage* pPage)
{
    return pPage ? FindPage(PageIdOf(pPage)) : nullptr;
}

// Gives the index entry as it stands in memory. Its thumbnail offsets are filled in by
// WriteRBThumbnail and reach the file only with the headers.
const tagSKyvPageIndex* CKyvIncrementalWriter::GetPageIndex(const GUID& id) const
{
    for (const auto& page : m_Pages) {
        if (page.sEntry.PageId == id)
            return &page.sEntry;
    }
    return nullptr;
}

const SKyvRBPagePlan* CKyvIncrementalWriter::GetPagePlan(const GUID& id) const
{
    for (const auto& page : m_Pages) {
        if (page.sEntry.PageId == id)
            return &page.sPlan;
    }
    return nullptr;
}

// Has to run before the first page, since it sets the number of index entries that
// WriteRBPageHeader and WriteRBHeaders check against. One page reserves 64 entries and moves the
// stream to 122 + 64 * 80 = 5242; 65 pages reserve 128 and move it to 10362. Zero or a negative
// count reserves nothing, and then no page can be laid out.
bool CKyvIncrementalWriter::SkipFileHeaders(CKyvRBStream& stream, int nPageCount)
{
    const int64_t pages = std::max(nPageCount, 0);
    m_nReservedEntries = static_cast<int>(ReservedIndexEntries(pages));
    return stream.Seek(static_cast<uint64_t>(FirstPageOffset(pages)));
}

// Rebuilds the header from nothing, so its object list is empty afterwards. It must therefore run
// before the slots are planned.
void CKyvIncrementalWriter::UpdateRBPageHeader(const tagSPage& page, tagSKyvPageHeader& header)
{
    header = tagSKyvPageHeader{};
    qmv::wz4::FillHeaderFields(page, header);
    header.nPageHeaderSize = static_cast<uint16_t>(page.nPageHeaderSize & 0xFFFF);
    // exactly the colour records reserved for the page
    header.nColorInfoCount = page.nColorInfoCount;
}

// Lays out one page at the stream's current position: 456 bytes of header, then the texts, then
// the planned blocks. Returns 1 when header and texts are written, and leaves the stream at the
// end of the texts, where the page's values are to begin. On 0 the page is not added to m_Pages,
// so its block writers will fail as well.
int CKyvIncrementalWriter::WriteRBPageHeader(CKyvPage* pPage, CKyvRBStream& stream, const std::wstring& strPath)
{
    if (pPage == nullptr || !stream.IsOpen() || stream.Failed())
        return 0;
    // The index area in front of the pages holds only the entries reserved for it.
    if (static_cast<int>(m_Pages.size()) >= m_nReservedEntries)
        return 0;
    // A page starting before the end of the reserved area would be overwritten when the index is
    // written. The reserved count is already a multiple of 64, so FirstPageOffset rounds it to
    // itself.
    const uint64_t nHeaderPos = stream.Position();
    if (nHeaderPos < static_cast<uint64_t>(FirstPageOffset(m_nReservedEntries)))
        return 0;

    // The path is set before the fields are fetched from the page. A backup page is turned down
    // only after this, so its path has changed even though nothing is written.
    pPage->SetPath(strPath);
    tagSPage page;
    pPage->GetPage(page);
    if (page.bBackUp)
        return 0;
    page.nStringCount = static_cast<uint16_t>(tagSPage::kStringCount);
    // The completed-line count is rewritten in place as 4 characters: it must be exactly 4
    // characters long, or the rewrite would land in the text before it.
    if (qmv::Utf16Length(page.strCompletedLineCount) != 4)
        page.strCompletedLineCount = platform::Format(L"%04d", std::clamp(pPage->GetCompletedLineCount(), 0, 9999));

    SLaidOutPage laidOut;
    tagSKyvPageIndex& entry = laidOut.sEntry;
    SKyvRBPagePlan& plan = laidOut.sPlan;
    entry.nObjectCount = kPageIndexEntryObjectCount;
    entry.nMinorVersion = kMinorVersion;
    entry.nPageSourceType = page.nPageSourceType;
    entry.nPageDataType = page.nPageDataType;
    entry.PageId = page.PageId;
    plan.PageId = page.PageId;
    UpdateRBPageHeader(page, plan.sHeader);

    platform::BinaryWriter texts;
    int64_t nCompletedEnd = 0;
    const auto list = tagSPage::TextsOf(page);
    for (std::size_t i = 0; i < list.size(); ++i) {
        qmv::WriteStoredText(texts, *list[i]);
        if (i == kCompletedLineText)
            nCompletedEnd = static_cast<int64_t>(texts.Size());
    }
    // The texts are built in memory first because their total length decides where each later
    // block goes. With the header at 5242 they start at 5242 + 456 = 5698.
    const int64_t nTextPos = static_cast<int64_t>(nHeaderPos) + kPageHeaderSize;
    const int64_t nTextEnd = nTextPos + static_cast<int64_t>(texts.Size());
    if (nTextEnd > kMaxOffset) {
        stream.SetFailed(EFBIG);
        return 0;
    }
    plan.nHeaderOffset = static_cast<int32_t>(nHeaderPos);
    // nCompletedEnd is the distance from the first text to the end of the count, whose last 4
    // UTF-16 units take 8 bytes. With texts at 5698 and the count ending 200 bytes in, the rewrite
    // position is 5698 + 200 - 8 = 5890.
    plan.nCompletedLineCountPos = static_cast<int32_t>(nTextPos + nCompletedEnd - 8);
    entry.sObjects[0] = {kObjPageHeader, plan.nHeaderOffset, kPageHeaderFixedSize};
    plan.sHeader.sObjects[kSlotText] = {kObjPageText, static_cast<int32_t>(nTextPos),
                                        static_cast<int32_t>(texts.Size())};
    plan.nBlockRoom[kSlotText] = static_cast<int32_t>(texts.Size());
    int64_t nPlanEnd = 0;
    // Planning comes before any write, so a page that would pass the 32-bit offset limit leaves no
    // bytes behind; the stream is marked failed with EFBIG.
    if (!PlanPageBlocks(pPage, page, nTextEnd, laidOut, nPlanEnd)) {
        stream.SetFailed(EFBIG);
        return 0;
    }

    if (!stream.WriteAt(static_cast<uint64_t>(nTextPos), texts.Data().data(), texts.Size()) ||
        !stream.WriteAt(nHeaderPos, &plan.sHeader, sizeof(plan.sHeader)) ||
        !stream.Seek(static_cast<uint64_t>(nTextEnd)))
        return 0;

    // Blocks are planned but mostly not written yet, so the file can be shorter than this.
    // GetAppendPosition uses the value to keep appended blocks out of the gap.
    m_nPlannedEnd = std::max(m_nPlannedEnd, static_cast<uint64_t>(nPlanEnd));
    // The page is told where its completed-line count and history block lie, so that they can be
    // found again for a rewrite.
    pPage->m_nFilePos[1] = plan.nCompletedLineCountPos;
    pPage->m_nFilePos[4] = plan.nHistoryOffset;
    m_Pages.push_back(std::move(laidOut));
    return 1;
}

// Assigns an offset and room to each block of the page, starting at nPos, and writes nothing to
// the stream. Values come first, then the blocks the data type calls for, then history, piezo
// sensitivity and the hardware records. Blocks are packed without gaps, so their order here is
// their order in the file. Returns false when the end passes the largest 32-bit offset.
bool CKyvIncrementalWriter::PlanPageBlocks(CKyvPage* pPage, const tagSPage& page, int64_t nPos, SLaidOutPage& laidOut,
                                           int64_t& nEnd)
{
    SKyvRBPagePlan& plan = laidOut.sPlan;
    tagSKyvPageHeader& header = plan.sHeader;
    // Records a slot and moves on. The size argument is what the object entry announces, for
    // records with texts only the fixed part, while bytes is the room really taken. Clamping just
    // keeps the narrowing within range: nPos itself stays 64-bit, and the final test rejects a
    // plan that went too far.
    auto place = [&](int slot, int32_t type, int32_t size, int64_t bytes) {
        header.sObjects[slot] = {type, static_cast<int32_t>(std::min(nPos, kMaxOffset)), size};
        plan.nBlockRoom[slot] = static_cast<int32_t>(std::min(bytes, kMaxOffset));
        nPos += bytes;
    };

    // A negative size counts as no data, so the next block can't move back over the texts.
    const int64_t nDataSize = std::max(page.nPageDataSize, 0);
    laidOut.sEntry.sObjects[1] = {kObjPageData, static_cast<int32_t>(std::min(nPos, kMaxOffset)),
                                  static_cast<int32_t>(nDataSize)};
    nPos += nDataSize;

    if (IsSpectroscopyPage(page.nPageDataType, page.nSource)) {
        if (auto* spectra = dynamic_cast<CSpectraPage*>(pPage)) {
            place(kSlotSpecDriftHeader, kObjSpecDriftHeader, 16, spectra->m_sSpecDriftHeader.GetSize());
            // One drift record per row of the page: a height of 10 reserves 280 bytes.
            // WriteSpecFooter never writes more records than this.
            plan.nSpecDriftCount = std::max(page.rcPage.height, 0);
            place(kSlotSpecDrift, kObjSpecDrift, kDriftRecordSize, int64_t{kDriftRecordSize} * plan.nSpecDriftCount);
            // Room is kept only if the page already has sweep data. Data that turns up later is
            // appended by WriteRBFrequencySweepData.
            if (spectra->m_pFrequencySweepData)
                place(kSlotSweep, kObjFrequencySweep, 52, kSweepBlockSize);
        }
    }
    if (IsImageDataType(page.nPageDataType)) {
        auto* image = dynamic_cast<CImageDataPage*>(pPage);
        plan.nColorCount = image ? std::max(image->GetClrInfoListCntTS(), 0) : 0;
        // The header announces exactly the records that have room.
        header.nColorInfoCount = plan.nColorCount;
        place(kSlotColorInfo, kObjColorInfo, kColorInfoSize, int64_t{kColorInfoSize} * plan.nColorCount);
        place(kSlotImageDriftHeader, kObjImageDriftHeader, kImageDriftHeaderSize, kImageDriftHeaderSize);
        place(kSlotImageDrift, kObjImageDrift, kDriftRecordSize, kDriftRecordSize);
        // The type is set even when no block is placed; the offset then stays 0, which WriteBlock
        // takes as no room.
        header.sObjects[kSlotApiInfo].nObjectType = kObjApiInfo;
        if (image && image->GetAPIImage() && image->m_pAPIInfo)
            place(kSlotApiInfo, kObjApiInfo, 48, image->m_pAPIInfo->GetSize());
    }
    // The history record's offset is filled in when the record is written.
    header.sObjects[kSlotHistory] = {kObjHistoryInfo, 0, 4};
    // The place is kept in the plan rather than in the header slot, whose offset stays 0 until
    // there is a record. A reader thus finds no history instead of an unwritten block.
    plan.nHistoryOffset = static_cast<int32_t>(std::min(nPos, kMaxOffset));
    plan.nBlockRoom[kSlotHistory] = kHistoryBlockSize;
    nPos += kHistoryBlockSize;
    place(kSlotPiezo, kObjPiezoSensitivity, 68, pPage->m_sPiezoSensitivityInfo.GetSize());
    nPos = WriteRBHWItemInfoHeaders(pPage, nPos, laidOut);
    nEnd = nPos;
    return nPos <= kMaxOffset;
}

// Plans the hardware records the page has and returns the position after them; despite the name it
// writes nothing. A record that is missing takes no room but still gets its type in the slot, with
// offset and size 0.
int64_t CKyvIncrementalWriter::WriteRBHWItemInfoHeaders(CKyvPage* pPage, int64_t nPos, SLaidOutPage& laidOut)
{
    SKyvRBPagePlan& plan = laidOut.sPlan;
    // The order must follow the object types from kObjScanProcessor on, because slot and type are
    // both computed from the index. Index 3 is the second drive: slot 15, type 24, announced size
    // 40.
    const int sizes[11] = {
        pPage->m_pScanProcessorInfo ? pPage->m_pScanProcessorInfo->GetSize() : 0,
        pPage->m_pPLLInfo ? pPage->m_pPLLInfo->GetSize() : 0,
        pPage->m_pDrive1Info ? pPage->m_pDrive1Info->GetSize() : 0,
        pPage->m_pDrive2Info ? pPage->m_pDrive2Info->GetSize() : 0,
        pPage->m_pLockin0Info ? pPage->m_pLockin0Info->GetSize() : 0,
        pPage->m_pLockin1Info ? pPage->m_pLockin1Info->GetSize() : 0,
        pPage->m_pZPIInfo ? pPage->m_pZPIInfo->GetSize() : 0,
        pPage->m_pKPIInfo ? pPage->m_pKPIInfo->GetSize() : 0,
        pPage->m_pAuxPIInfo ? pPage->m_pAuxPIInfo->GetSize() : 0,
        pPage->m_pLowPassFilter0Info ? pPage->m_pLowPassFilter0Info->GetSize() : 0,
        pPage->m_pLowPassFilter1Info ? pPage->m_pLowPassFilter1Info->GetSize() : 0,
    };
    for (int i = 0; i < 11; ++i) {
        const int slot = kSlotFirstHWItem + i;
        const int32_t type = kObjScanProcessor + i;
        tagSKyvObject& object = plan.sHeader.sObjects[slot];
        object = {type, 0, 0};
        if (sizes[i] > 0) {
            object = {type, static_cast<int32_t>(std::min(nPos, kMaxOffset)),
                      kObjectSizes[static_cast<std::size_t>(type)]};
            plan.nBlockRoom[slot] = sizes[i];
            nPos += sizes[i];
        }
    }
    return nPos;
}

// Gives the first position behind both the file's end and all planned blocks, or nothing if the
// size can't be read. With a file of 9000 bytes and a plan reaching 12000, the answer is 12000;
// using 9000 would put the new block on room kept for another.
std::optional<uint64_t> CKyvIncrementalWriter::GetAppendPosition(const CKyvRBStream& stream) const
{
    const auto size = stream.Size();
    if (!size)
        return std::nullopt;
    return std::max(*size, m_nPlannedEnd);
}

// Writes a block at its planned offset and leaves the stream right after the bytes written. A
// block without room is skipped and counts as success. One larger than its room is refused with
// false, since it would run into the next block; a shorter one leaves the rest of the room as it
// was.
bool CKyvIncrementalWriter::WriteBlock(CKyvRBStream& stream, const SKyvRBPagePlan& plan, int nSlot,
                                       std::span<const uint8_t> bytes)
{
    const tagSKyvObject& object = plan.sHeader.sObjects[nSlot];
    // A record the page did not have when it was laid out has no room in the file.
    if (object.nOffset <= 0)
        return true;
    if (bytes.size() > static_cast<std::size_t>(plan.nBlockRoom[nSlot]))
        return false;
    const auto offset = static_cast<uint64_t>(object.nOffset);
    return stream.WriteAt(offset, bytes.data(), bytes.size()) && stream.Seek(offset + bytes.size());
}

// Rewrites a single 12-byte entry of a page header already in the file. For slot 9 of a header at
// 5242 that is 5242 + 180 + 9 * 12 = 5530. The copy in the plan changes only after the write
// succeeded, so the two don't drift apart.
bool CKyvIncrementalWriter::WriteHeaderSlot(CKyvRBStream& stream, SKyvRBPagePlan& plan, int nSlot,
                                            const tagSKyvObject& object)
{
    const uint64_t offset = static_cast<uint64_t>(plan.nHeaderOffset) + kPageHeaderFixedSize +
                            static_cast<uint64_t>(nSlot) * sizeof(tagSKyvObject);
    if (!stream.WriteAt(offset, &object, sizeof(object)))
        return false;
    plan.sHeader.sObjects[nSlot] = object;
    return true;
}

// Writes as many colour records as were planned, even if the page's list has changed since. With 3
// planned, a list of 5 loses its last 2 and a list of 1 is filled up with 2 default records. The
// total thus fits the room and agrees with the count in the page header.
bool CKyvIncrementalWriter::WriteColorInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    const SKyvRBPagePlan& plan = laidOut->sPlan;
    if (plan.nColorCount <= 0)
        return true;
    std::vector<SColorInfo> list;
    if (auto* image = dynamic_cast<CImageDataPage*>(pPage))
        image->GetClrInfoListTS(list);
    // Exactly the records the header announces: missing ones get the defaults.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(plan.nColorCount) * kColorInfoSize);
    for (int i = 0; i < plan.nColorCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        SColorInfo record = index < list.size() ? list[index] : SColorInfo{};
        // Each record carries its own size, set here so that default and copied records agree.
        record.nSize = kColorInfoSize;
        Append(bytes, record);
    }
    return WriteBlock(stream, plan, kSlotColorInfo, bytes);
}

// The block writers from here on share one convention: false for a page that was not laid out or a
// failed write, true when the page simply has no such record.
bool CKyvIncrementalWriter::WriteRBImageDriftHeader(CKyvRBStream& stream, CKyvPage* pPage)
{
    auto* image = dynamic_cast<CImageDataPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (image == nullptr)
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(&image->m_sImageDriftHeader);
    return WriteBlock(stream, laidOut->sPlan, kSlotImageDriftHeader, {p, sizeof(tagSImageDriftHeader)});
}

bool CKyvIncrementalWriter::WriteRBImageDrift(CKyvPage* pPage, CKyvRBStream& stream)
{
    auto* image = dynamic_cast<CImageDataPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (image == nullptr)
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(&image->m_sImageDrift);
    return WriteBlock(stream, laidOut->sPlan, kSlotImageDrift, {p, sizeof(tagSImageDrift)});
}

bool CKyvIncrementalWriter::WriteRBSpecDriftHeader(CKyvRBStream& stream, CKyvPage* pPage)
{
    auto* spectra = dynamic_cast<CSpectraPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (spectra == nullptr)
        return true;
    return WriteBlock(stream, laidOut->sPlan, kSlotSpecDriftHeader, RecordBytes(spectra->m_sSpecDriftHeader));
}

// Writes the drift records up to the number of rows planned; further ones are left out. With
// bUpdate set, the page's own records are changed first, taking their second and third value from
// the coordinate lists.
bool CKyvIncrementalWriter::WriteSpecFooter(CKyvPage* pPage, CKyvRBStream& stream, int bUpdate)
{
    auto* spectra = dynamic_cast<CSpectraPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (spectra == nullptr || spectra->m_pSpecDrift.empty())
        return true;
    const std::size_t count =
        std::min(spectra->m_pSpecDrift.size(), static_cast<std::size_t>(laidOut->sPlan.nSpecDriftCount));
    if (bUpdate) {
        // The coordinate lists may be shorter than the drift list. Records beyond their end keep
        // the values they had.
        for (std::size_t i = 0; i < count; ++i) {
            if (i < spectra->m_pXCoords.size())
                spectra->m_pSpecDrift[i].fValues[1] = spectra->m_pXCoords[i];
            if (i < spectra->m_pYCoords.size())
                spectra->m_pSpecDrift[i].fValues[2] = spectra->m_pYCoords[i];
        }
    }
    const auto* p = reinterpret_cast<const uint8_t*>(spectra->m_pSpecDrift.data());
    return WriteBlock(stream, laidOut->sPlan, kSlotSpecDrift, {p, count * sizeof(tagSSpecDrift)});
}

// Writes the sweep block into its planned room, or appends it if the page had no sweep data when
// it was laid out. After an append the slot has an offset and room, so the next call rewrites the
// same place instead of appending again.
bool CKyvIncrementalWriter::WriteRBFrequencySweepData(CKyvPage* pPage, CKyvRBStream& stream)
{
    auto* spectra = dynamic_cast<CSpectraPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (spectra == nullptr || !spectra->m_pFrequencySweepData)
        return true;
    tagSFrequencySweepData record = *spectra->m_pFrequencySweepData;
    record.nStringCount = static_cast<int32_t>(tagSFrequencySweepData::TextCount());
    std::vector<uint8_t> bytes;
    AppendBytes(bytes, record.GetFixedPart());
    for (const std::wstring* text : record.GetTexts())
        AppendBytes(bytes, qmv::rb::FixedText(*text, 16));

    SKyvRBPagePlan& plan = laidOut->sPlan;
    if (plan.sHeader.sObjects[kSlotSweep].nOffset <= 0) {
        // No room was planned: the block goes to the end of the file, never over what is there.
        const auto end = GetAppendPosition(stream);
        if (!end)
            return stream.SetFailed(errno);
        if (*end > static_cast<uint64_t>(kMaxOffset) - bytes.size())
            return stream.SetFailed(EFBIG);
        // The range is claimed before the write, so even after a failure no later block is placed
        // in it.
        m_nPlannedEnd = *end + bytes.size();
        // The block is written before the slot that points at it, so the page header never names a
        // sweep block that isn't there.
        if (!stream.WriteAt(*end, bytes.data(), bytes.size()) ||
            !WriteHeaderSlot(stream, plan, kSlotSweep, {kObjFrequencySweep, static_cast<int32_t>(*end), 52}))
            return false;
        plan.nBlockRoom[kSlotSweep] = kSweepBlockSize;
        spectra->m_nSweepFilePos = static_cast<int64_t>(*end);
        return stream.Seek(*end + bytes.size());
    }
    spectra->m_nSweepFilePos = plan.sHeader.sObjects[kSlotSweep].nOffset;
    return WriteBlock(stream, plan, kSlotSweep, bytes);
}

bool CKyvIncrementalWriter::WriteRBImageAPIInfo(CKyvRBStream& stream, CKyvPage* pPage)
{
    auto* image = dynamic_cast<CImageDataPage*>(pPage);
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (image == nullptr || !image->GetAPIImage() || !image->m_pAPIInfo)
        return true;
    return WriteBlock(stream, laidOut->sPlan, kSlotApiInfo, RecordBytes(*image->m_pAPIInfo));
}

// Writes the history block at the place kept for it, or clears that place when the page has no
// history. It may be called again as the history comes or goes. Either way the stream ends up
// behind the whole block, so what follows doesn't depend on which case applied.
bool CKyvIncrementalWriter::WriteRBHistoryInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    SKyvRBPagePlan& plan = laidOut->sPlan;
    const auto offset = static_cast<uint64_t>(plan.nHistoryOffset);
    bool ok = false;
    // A copy: the history may still be naming the page while its frame is written.
    if (const std::optional<tagSHistoryInfo> history = pPage->GetHistoryInfo()) {
        std::vector<uint8_t> bytes;
        // A 4-byte text count and two fields of 2 + 520 bytes make 1048 bytes, whatever the length
        // of the paths.
        Append(bytes, static_cast<int32_t>(tagSHistoryInfo::TextCount()));
        AppendBytes(bytes, qmv::rb::FixedText(history->strHistoryPath, 260));
        AppendBytes(bytes, qmv::rb::FixedText(history->strPixelToTimeFile, 260));
        ok = stream.WriteAt(offset, bytes.data(), bytes.size()) &&
             WriteHeaderSlot(stream, plan, kSlotHistory, {kObjHistoryInfo, plan.nHistoryOffset, 4});
    } else {
        // Only the block planned for the history is cleared; the header points at none.
        ok = stream.WriteZerosAt(offset, kHistoryBlockSize) &&
             WriteHeaderSlot(stream, plan, kSlotHistory, {kObjHistoryInfo, 0, 4});
    }
    return ok && stream.Seek(offset + kHistoryBlockSize);
}

bool CKyvIncrementalWriter::WriteRBPiezoSensitivityInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    return WriteBlock(stream, laidOut->sPlan, kSlotPiezo, RecordBytes(pPage->m_sPiezoSensitivityInfo));
}

// Shared by all hardware records. A null record is success, and so is one created after the page
// was laid out, which WriteBlock skips. A record whose texts have outgrown the planned room makes
// it fail.
template <typename Record>
bool CKyvIncrementalWriter::WriteHWRecord(CKyvPage* pPage, CKyvRBStream& stream, const Record* pRecord, int nSlot)
{
    SLaidOutPage* laidOut = FindPage(pPage);
    if (laidOut == nullptr)
        return false;
    if (pRecord == nullptr)
        return true;
    return WriteBlock(stream, laidOut->sPlan, nSlot, RecordBytes(*pRecord));
}

// The null test has to come first, because the record pointer is read from the page before
// WriteHWRecord can check anything.
bool CKyvIncrementalWriter::WriteRBScanProcessorInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pScanProcessorInfo.get(), kSlotFirstHWItem);
}

bool CKyvIncrementalWriter::WriteRBPLLInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pPLLInfo.get(), kSlotFirstHWItem + 1);
}

// The second drive is written only if the first succeeded. A missing drive counts as success and
// doesn't stop the other.
bool CKyvIncrementalWriter::WriteDriveInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pDrive1Info.get(), kSlotFirstHWItem + 2) &&
           WriteHWRecord(pPage, stream, pPage->m_pDrive2Info.get(), kSlotFirstHWItem + 3);
}

bool CKyvIncrementalWriter::WriteLockinInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pLockin0Info.get(), kSlotFirstHWItem + 4) &&
           WriteHWRecord(pPage, stream, pPage->m_pLockin1Info.get(), kSlotFirstHWItem + 5);
}

bool CKyvIncrementalWriter::WritePIInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pZPIInfo.get(), kSlotFirstHWItem + 6) &&
           WriteHWRecord(pPage, stream, pPage->m_pKPIInfo.get(), kSlotFirstHWItem + 7) &&
           WriteHWRecord(pPage, stream, pPage->m_pAuxPIInfo.get(), kSlotFirstHWItem + 8);
}

bool CKyvIncrementalWriter::WriteLowPassFilterInfo(CKyvPage* pPage, CKyvRBStream& stream)
{
    return pPage && WriteHWRecord(pPage, stream, pPage->m_pLowPassFilter0Info.get(), kSlotFirstHWItem + 9) &&
           WriteHWRecord(pPage, stream, pPage->m_pLowPassFilter1Info.get(), kSlotFirstHWItem + 10);
}

// Appends the parameter block, its 12-byte header in front, and notes both places in the file
// header in memory. They reach the file with WriteRBHeaders, so this has to run before it. With no
// data both entries are set to zero, which also drops a block noted earlier. A second call appends
// another block and points at that one.
bool CKyvIncrementalWriter::WriteRBPRMData(CKyvRBStream& stream, CKyvPRMDataHolder* pBlob)
{
    if (pBlob == nullptr || pBlob->GetDataSize() == 0 || pBlob->GetDataBuffer() == nullptr) {
        m_FileHeader.sObjects[1] = {kObjPrm, 0, 0};
        m_FileHeader.sObjects[2] = {kObjPrmHeader, 0, 0};
        return true;
    }
    const SStoredPrm stored = CompressPrm({pBlob->GetDataBuffer(), pBlob->GetDataSize()});
    const auto end = GetAppendPosition(stream);
    if (!end)
        return stream.SetFailed(errno);
    const uint64_t total = kPrmHeaderSize + stored.bytes.size();
    // The end is compared first so that the subtraction can't wrap around below zero.
    if (*end > static_cast<uint64_t>(kMaxOffset) || total > static_cast<uint64_t>(kMaxOffset) - *end)
        return stream.SetFailed(EFBIG);
    m_nPlannedEnd = *end + total;
    std::vector<uint8_t> bytes;
    Append(bytes, stored.header);
    AppendBytes(bytes, stored.bytes);
    if (!stream.WriteAt(*end, bytes.data(), bytes.size()) || !stream.Seek(*end + bytes.size()))
        return false;
    const auto offset = static_cast<int32_t>(*end);
    // Slot 2 holds the header and slot 1 the data, the reverse of their order in the file.
    // Appended at 20000, the header entry says 20000 and the data entry 20012.
    m_FileHeader.sObjects[2] = {kObjPrmHeader, offset, kPrmHeaderSize};
    m_FileHeader.sObjects[1] = {kObjPrm, offset + kPrmHeaderSize, stored.header.nStoredSize};
    return true;
}

// Appends the page's thumbnail and notes it in the index entry in memory; the entry is stored
// later by WriteRBHeaders or UpdateRBPageIndexArray. nIndex is the page's place in layout order. A
// null page or an index out of range is accepted and does nothing, but a page whose id doesn't
// match that place is refused.
bool CKyvIncrementalWriter::WriteRBThumbnail(CKyvRBStream& stream, CKyvPage* pPage, int nIndex)
{
    if (pPage == nullptr || nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_Pages.size())
        return true;
    SLaidOutPage& laidOut = m_Pages[static_cast<std::size_t>(nIndex)];
    if (laidOut.sEntry.PageId != PageIdOf(pPage))
        return false;
    tagSKyvPageIndex& entry = laidOut.sEntry;
    SKyvRBPagePlan& plan = laidOut.sPlan;
    // The alternative values serve only when the main list is empty, and the plan remembers which
    // list was used.
    const bool useAlt = pPage->m_pThumbnail.empty();
    const std::vector<int32_t>& values = useAlt ? pPage->m_pThumbnailAlt : pPage->m_pThumbnail;
    // The announced count may be larger than the list or negative, so it is limited to the values
    // that exist. With none left, the entries are cleared and nothing is appended.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(pPage->m_nThumbnailCount, 0)), values.size());
    if (count == 0) {
        entry.sObjects[3] = {kObjThumbnailHeader, 0, 0};
        entry.sObjects[2] = {kObjThumbnail, 0, 0};
        plan.nThumbnailOffset = 0;
        plan.nThumbnailCount = 0;
        return true;
    }
    // The thumbnail is the page's last block: it goes to the end of the file.
    const auto end = GetAppendPosition(stream);
    if (!end)
        return stream.SetFailed(errno);
    const uint64_t total = kThumbnailHeaderSize + 4 * count;
    if (*end > static_cast<uint64_t>(kMaxOffset) || total > static_cast<uint64_t>(kMaxOffset) - *end)
        return stream.SetFailed(EFBIG);
    m_nPlannedEnd = *end + total;
    std::vector<uint8_t> bytes;
    Append(bytes, pPage->m_sThumbnailHeader);
    AppendBytes(bytes, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(values.data()), 4 * count));
    if (!stream.WriteAt(*end, bytes.data(), bytes.size()) || !stream.Seek(*end + bytes.size()))
        return false;
    const auto offset = static_cast<int32_t>(*end);
    // For 100 values appended at 30000, the header is at 30000, the values at 30012, and the
    // values' size is 400 bytes.
    entry.sObjects[3] = {kObjThumbnailHeader, offset, kThumbnailHeaderSize};
    entry.sObjects[2] = {kObjThumbnail, offset + kThumbnailHeaderSize, static_cast<int32_t>(4 * count)};
    plan.nThumbnailOffset = offset + kThumbnailHeaderSize;
    plan.nThumbnailCount = static_cast<int32_t>(count);
    plan.bThumbnailAlt = useAlt;
    pPage->m_nFilePos[2] = plan.nThumbnailOffset;
    return true;
}

// Writes the front of the file in one piece: 2 bytes of stored size, 92 of file header, 28 of
// index header, then 80 per page, so one page gives 202 bytes. Call it after the thumbnails and
// the parameter block, whose offsets it stores. More pages than reserved entries are refused,
// since the index would run into the first page.
bool CKyvIncrementalWriter::WriteRBHeaders(CKyvRBStream& stream)
{
    const auto count = static_cast<int32_t>(m_Pages.size());
    if (count > m_nReservedEntries)
        return false;
    m_FileHeader.nPageCount = count;
    m_FileHeader.sObjects[0] = {kObjPageIndexHeader, kPageIndexHeaderOffset, kPageIndexHeaderFixedSize};
    m_PageIndexHeader = tagSKyvPageIndexHeader{};
    m_PageIndexHeader.nPageCount = count;
    m_PageIndexHeader.sObjects[0] = {kObjPageIndexArray, kPageIndexArrayOffset, kPageIndexEntryFixedSize};

    std::vector<uint8_t> bytes;
    Append(bytes, static_cast<uint16_t>(kFileHeaderStoredSize));
    Append(bytes, m_FileHeader);
    Append(bytes, m_PageIndexHeader);
    for (SLaidOutPage& page : m_Pages) {
        page.sEntry.nObjectCount = kPageIndexEntryObjectCount;
        Append(bytes, page.sEntry);
    }
    return stream.WriteAt(0, bytes.data(), bytes.size());
}

// Adds the laid-out pages to the index of a file that already has headers, using what the file
// says rather than the headers in memory. The file's own parameter block entries are therefore
// kept. m_Pages is not emptied, so a second call would add the same entries again.
bool CKyvIncrementalWriter::UpdateRBPageIndexArray(CKyvRBStream& stream)
{
    tagSKyvFileHeader fileHeader;
    tagSKyvPageIndexHeader indexHeader;
    if (!stream.ReadAt(2, &fileHeader, sizeof(fileHeader)) || fileHeader.sObjects[0].nOffset <= 0 ||
        !stream.ReadAt(static_cast<uint64_t>(fileHeader.sObjects[0].nOffset), &indexHeader, sizeof(indexHeader)))
        return false;
    const int64_t existing = indexHeader.nPageCount;
    const int64_t arrayOffset = indexHeader.sObjects[0].nOffset;
    // Both headers hold the page count. If they disagree, the end of the index is not known and
    // nothing is changed.
    if (existing < 0 || arrayOffset <= 0 || fileHeader.nPageCount != existing)
        return false;

    // The index must end before the first page: look at every page header the index names.
    int64_t firstPage = kMaxOffset;
    for (int64_t i = 0; i < existing; ++i) {
        tagSKyvPageIndex entry;
        if (!stream.ReadAt(static_cast<uint64_t>(arrayOffset + i * kPageIndexEntrySize), &entry, sizeof(entry)))
            return false;
        if (entry.sObjects[0].nOffset > 0)
            firstPage = std::min<int64_t>(firstPage, entry.sObjects[0].nOffset);
    }
    // The new pages are not in the stored index yet, so their offsets have to be included in the
    // limit as well.
    for (const SLaidOutPage& page : m_Pages)
        firstPage = std::min<int64_t>(firstPage, page.sEntry.sObjects[0].nOffset);
    const int64_t added = static_cast<int64_t>(m_Pages.size());
    const int64_t indexEnd = arrayOffset + (existing + added) * kPageIndexEntrySize;
    // With the array at 122 and the first page at 5242 there is room for 64 entries. A file with
    // 60 pages can take 4 more, ending exactly at 5242; a fifth would end at 5322 and is refused.
    if (indexEnd > firstPage || existing + added > std::numeric_limits<int32_t>::max())
        return false;

    std::vector<uint8_t> bytes;
    for (SLaidOutPage& page : m_Pages) {
        page.sEntry.nObjectCount = kPageIndexEntryObjectCount;
        Append(bytes, page.sEntry);
    }
    fileHeader.nPageCount = static_cast<int32_t>(existing + added);
    indexHeader.nPageCount = static_cast<int32_t>(existing + added);
    // The entries go in before the two counts. If writing stops after them, the file still
    // announces the old number of pages and the new entries are just unused bytes.
    if (!stream.WriteAt(static_cast<uint64_t>(arrayOffset + existing * kPageIndexEntrySize), bytes.data(),
                        bytes.size()) ||
        !stream.WriteAt(2, &fileHeader, sizeof(fileHeader)) ||
        !stream.WriteAt(static_cast<uint64_t>(fileHeader.sObjects[0].nOffset), &indexHeader, sizeof(indexHeader)))
        return false;
    m_FileHeader = fileHeader;
    m_PageIndexHeader = indexHeader;
    return true;
}

// ---- secondary file ----

std::wstring CKyvIncrementalWriter::GetSecondaryFileName(int nKind, const SYSTEMTIME& t) const
{
    // Indexed by nKind without a check here; CreateSecFile lets only 1 to 3 through. The
    // milliseconds in the name are what gives CreateExclusive a fresh name at each step.
    static constexpr const wchar_t* kKinds[] = {L"", L"SpecDrift", L"ImageDrift", L"TipTrack"};
    const std::wstring stem = platform::FromStoredPath(m_strFileName).stem().wstring();
    return platform::Format(L"%s_%s_%04d%02d%02d_%02d%02d%02d_%03d.wz4", stem.c_str(), kKinds[nKind], t.wYear,
                            t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// The error text is taken before CloseSecFile, which destroys the stream that holds it. The result
// is 0, so that callers can fail, log and close in one return statement.
int CKyvIncrementalWriter::FailSecFile(const wchar_t* pszWhat)
{
    const std::wstring reason = m_pSecFile ? m_pSecFile->GetErrorText() : std::wstring{};
    QmvLog::Write(0, L"Secondary file %s: %s failed: %s", m_strSecFileName.c_str(), pszWhat,
                               reason.c_str());
    CloseSecFile();
    return 0;
}

// Starts a new secondary file beside the main one, closing any earlier one first. The file holds
// one page: file header, index header, one index entry, the sequential-data header, the header of
// the chosen kind, then the records. A kind outside 1 to 3 or an empty main file name gives 0.
int CKyvIncrementalWriter::CreateSecFile(int nKind, const FILETIME& ftTime)
{
    CloseSecFile();
    if (nKind < 1 || nKind > 3 || m_strFileName.empty())
        return 0;
    const std::filesystem::path folder = platform::FromStoredPath(m_strFileName).parent_path();
    std::filesystem::path path;
    int nError = 0;
    const int fd = qmv::rb::CreateExclusive(
        folder, ftTime, [&](const SYSTEMTIME& local) { return GetSecondaryFileName(nKind, local); }, path, nError);
    if (fd < 0) {
        const std::wstring reason = platform::FromUtf8(std::system_category().message(nError));
        QmvLog::Write(0, L"Secondary file in %s could not be created: %s",
                                   platform::ToStoredPath(folder).c_str(), reason.c_str());
        return 0;
    }
    // The descriptor passes to the stream here, which owns it from now on.
    m_pSecFile = std::make_unique<CKyvRBStream>(platform::UniqueFd(fd));
    m_strSecFileName = platform::ToStoredPath(path);

    m_pSecPageIndex = std::make_unique<tagSKyvPageIndex>();
    tagSKyvPageIndex& entry = *m_pSecPageIndex;
    entry.PageId = platform::NewGuid();
    entry.nPageDataType = 6;
    entry.nPageSourceType = 0;
    entry.nMinorVersion = kMinorVersion;
    entry.sObjects[0] = {kObjPageHeader, kSecFileFirstPage, kSeqHeaderFixedSize};

    // WriteSecFileData checks each record's kind against this header's nDataType and its index
    // against nEntryCount, so it starts afresh for every file.
    m_SecSeqDataHeader = tagSSequentialDataHeader{};
    std::vector<uint8_t> kindHeader;
    switch (nKind) {
    case 1: {
        m_SecSeqDataHeader.InitSpecDriftParams();
        kindHeader = RecordBytes(tagSSpecDriftHeader{});
        m_nSecRecordSize = kDriftRecordSize;
        break;
    }
    case 2: {
        m_SecSeqDataHeader.InitImageDriftParams();
        tagSImageDriftHeader header;
        header.ftStartTime = ftTime;
        Append(kindHeader, header);
        m_nSecRecordSize = kDriftRecordSize;
        break;
    }
    default: {
        m_SecSeqDataHeader.InitTipTrackParams();
        kindHeader = RecordBytes(tagSTipTrackInfoHeader{});
        m_nSecRecordSize = kTipTrackRecordSize;
        break;
    }
    }
    const int32_t kindOffset = kSecFileFirstPage + m_SecSeqDataHeader.GetSize();
    // The slots don't follow the kind numbers: spectroscopy drift is kind 1 in slot 1, image drift
    // kind 2 in slot 0, tip track kind 3 in slot 2. This matches SeqHeaderSlot.
    const int seqSlot = nKind == 2 ? 0 : nKind == 1 ? 1 : 2;
    const int32_t kindType = nKind == 2 ? kObjImageDriftHeader : nKind == 1 ? kObjSpecDriftHeader : kObjTipTrackHeader;
    m_SecSeqDataHeader.sObjects[seqSlot] = {kindType, kindOffset, kObjectSizes[static_cast<std::size_t>(kindType)]};
    // The records start right behind the kind's header, including its texts. The size of the data
    // is 0 until WriteSecFileData adds to it.
    m_nSecDataOffset = kindOffset + static_cast<int32_t>(kindHeader.size());
    entry.sObjects[1] = {kObjPageData, m_nSecDataOffset, 0};

    const std::vector<uint8_t> seqHeader = m_SecSeqDataHeader.GetData();
    if (!WriteSecFileHeader() ||
        !m_pSecFile->WriteAt(kSecFileFirstPage, seqHeader.data(), seqHeader.size()) ||
        !m_pSecFile->WriteAt(static_cast<uint64_t>(kindOffset), kindHeader.data(), kindHeader.size()) ||
        !m_pSecFile->Seek(static_cast<uint64_t>(m_nSecDataOffset)) || !m_pSecFile->Commit())
        return FailSecFile(L"creating");
    return WriteSecFilePageHeader();
}

// Writes everything in front of the secondary file's page in one piece. m_pSecPageIndex must be
// set before the call, as its entry is part of that piece.
bool CKyvIncrementalWriter::WriteSecFileHeader()
{
    m_SecFileHeader = tagSKyvFileHeader{};
    m_SecFileHeader.nPageCount = 1;
    m_SecFileHeader.sObjects[0] = {kObjPageIndexHeader, kPageIndexHeaderOffset, kPageIndexHeaderFixedSize};
    m_SecFileHeader.sObjects[1] = {kObjPrm, 0, 0};
    m_SecFileHeader.sObjects[2] = {kObjPrmHeader, 0, 0};
    m_SecPageIndexHeader = tagSKyvPageIndexHeader{};
    m_SecPageIndexHeader.nPageCount = 1;
    m_SecPageIndexHeader.sObjects[0] = {kObjPageIndexArray, kPageIndexArrayOffset, kPageIndexEntryFixedSize};
    std::vector<uint8_t> bytes;
    Append(bytes, static_cast<uint16_t>(kFileHeaderStoredSize));
    Append(bytes, m_SecFileHeader);
    Append(bytes, m_SecPageIndexHeader);
    Append(bytes, *m_pSecPageIndex);
    return m_pSecFile->WriteAt(0, bytes.data(), bytes.size());
}

// Stores one record and brings the counts in the file up to date. Without an open secondary file
// it returns 1, which is also the case once a failed write has closed it. With 5 records stored,
// index 0 to 4 rewrites one, 5 adds one and 6 is refused. Bytes beyond the record size are
// ignored, while a shorter record is refused.
int CKyvIncrementalWriter::WriteSecFileData(int nKind, int nIndex, std::span<const uint8_t> record)
{
    if (!m_pSecFile)
        return 1;
    const auto recordSize = static_cast<std::size_t>(m_nSecRecordSize);
    tagSSequentialDataHeader& header = m_SecSeqDataHeader;
    // Records are written in order: one may be rewritten, none may leave a gap.
    if (nKind != header.nDataType || record.size() < recordSize || nIndex < 0 || nIndex > header.nEntryCount)
        return 0;
    const int64_t offset = m_nSecDataOffset + int64_t{nIndex} * m_nSecRecordSize;
    if (offset + m_nSecRecordSize > kMaxOffset)
        return 0;
    // The record is written before the count that includes it, so the headers never announce a
    // record that isn't in the file.
    if (!m_pSecFile->WriteAt(static_cast<uint64_t>(offset), record.data(), recordSize))
        return FailSecFile(L"writing a record");
    if (nIndex == header.nEntryCount)
        ++header.nEntryCount;
    // The product stays within 32 bits, because the offset test above has covered the end of each
    // record that was added.
    m_pSecPageIndex->sObjects[1].nSize = header.nEntryCount * m_nSecRecordSize;
    // Only the fixed part of the header changes from record to record; the reference to the base
    // type limits the write to it and leaves what follows in the file alone.
    const tagSSequentialDataHeaderFixed& fixed = header;
    if (!m_pSecFile->WriteAt(kSecFileFirstPage, &fixed, sizeof(fixed)) ||
        !m_pSecFile->WriteAt(kPageIndexArrayOffset, m_pSecPageIndex.get(), sizeof(tagSKyvPageIndex)) ||
        !m_pSecFile->Commit())
        return FailSecFile(L"writing a record");
    return 1;
}

void CKyvIncrementalWriter::ClearSecPageIndex() { m_pSecPageIndex.reset(); }

// Can be called at any time, also with no file open. Clearing m_pSecFile is what turns
// WriteSecFileData into a no-op; the file's name is kept.
void CKyvIncrementalWriter::CloseSecFile()
{
    m_pSecFile.reset();
    ClearSecPageIndex();
    m_SecSeqDataHeader = tagSSequentialDataHeader{};
    m_nSecDataOffset = 0;
    m_nSecRecordSize = 0;
}
