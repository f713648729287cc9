/*
 * Stores pages as a WZ4 file and builds pages back from one. A file is a header, an index of
 * pages, and blocks that index entries and page headers reach by offset and size. A whole-file
 * write leaves room for the index, writes pages, parameter blob and thumbnails, and stores the
 * headers last, when the offsets are known; only a commit puts the result in place. Reading runs
 * the other way: ReadFile loads header and index, and ReadPages or the single-page getters follow
 * the entries. The file header, index list and group list are shared by both directions, so a
 * failed write puts header and index back.
 */
#include "qmvfileformat/KyvFileProcessorEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"
#include "qmvfileformat/RecordText.h"

using namespace qmv::wz4;

// ---- CKyvFileProcessorEx: writing ----

namespace {

// A slot that names its kind of block but has offset and size zero. The optional readers take an
// offset of zero as "not stored" and leave the page's defaults alone, so a slot marked this way is
// skipped and not an error.
tagSKyvObject Absent(int32_t type) { return {type, 0, 0}; }

// An index entry with all 80 bytes zero; the writers fill it.
tagSKyvPageIndex BlankEntry()
{
    tagSKyvPageIndex entry;
    // Both fields get their real values later: the page writers set the minor version, and
    // WriteHeaders sets the object count of every listed entry just before the index is stored.
    entry.nObjectCount = 0;
    entry.nMinorVersion = 0;
    return entry;
}


}  // namespace

// Dropping a group from the group list therefore destroys its pages. A page that must outlive its
// group has to be taken out of lstPages first.
tagSgroupData::~tagSgroupData()
{
    for (CKyvPage* page : lstPages)
        delete page;
}

CKyvFileProcessorEx::CKyvFileProcessorEx()
    : m_pReader(std::make_unique<CKyvFileReader>()), m_pWriter(std::make_unique<CKyvFileWriter>())
{
}

CKyvFileProcessorEx::~CKyvFileProcessorEx() = default;

// A null name keeps the current one, and anything beyond kMaxFileName characters is cut off. The
// extension is not touched here; the write methods change it themselves afterwards.
void CKyvFileProcessorEx::SetFileName(const wchar_t* name)
{
    if (name == nullptr)
        return;
    m_strFileName = name;
    if (m_strFileName.size() > kMaxFileName)
        m_strFileName.resize(kMaxFileName);
}

std::filesystem::path CKyvFileProcessorEx::FilePath() const { return platform::FromStoredPath(m_strFileName); }

// Replaces a trailing .wz3, in upper or lower case, and returns any other path unchanged:
// "Scan.WZ3" becomes "Scan.wz4", "scan.dat" stays. The length test comes first because for a path
// shorter than four characters the subtraction would wrap around and substr would throw.
std::wstring CKyvFileProcessorEx::ChangeExtnToWZ4(const std::wstring& path)
{
    constexpr std::size_t kExtension = 4;
    if (path.size() >= kExtension &&
        platform::EqualsNoCaseAscii(std::wstring_view(path).substr(path.size() - kExtension), L".wz3"))
        return path.substr(0, path.size() - kExtension) + L".wz4";
    return path;
}

// Lists each page directly followed by its raw page, that page's raw page and so on: A with raw
// page R, then B, gives A, R, B. The index is stored in this order, and ReadPages depends on it
// when it hangs a raw page on the processed page before it.
std::vector<CKyvPage*> CKyvFileProcessorEx::WithRawChains(const std::vector<CKyvPage*>& pages)
{
    std::vector<CKyvPage*> chained;
    for (CKyvPage* page : pages) {
        // A chain that loops back on itself ends at the first page seen twice.
        const std::size_t start = chained.size();
        for (CKyvPage* p = page; p != nullptr; p = p->GetRawPage()) {
            // The search covers this page's own chain, not the whole result. A raw page reached
            // from two listed pages is therefore listed, counted and written once for each of
            // them.
            if (std::find(chained.begin() + static_cast<std::ptrdiff_t>(start), chained.end(), p) != chained.end())
                break;
            chained.push_back(p);
        }
    }
    return chained;
}

// Counts raw pages too, because each one takes an index entry of its own. A list holding one
// processed page with a raw page counts as 2.
int CKyvFileProcessorEx::GetPageCount(const std::list<CKyvPage*>* pages) const
{
    if (pages == nullptr)
        return 0;
    return static_cast<int>(WithRawChains({pages->begin(), pages->end()}).size());
}

int CKyvFileProcessorEx::GetPageCount() const
{
    int count = 0;
    if (m_pGroupList != nullptr) {
        for (const auto& group : *m_pGroupList) {
            if (group)
                count += GetPageCount(&group->lstPages);
        }
    }
    return count;
}

// Gives the room to reserve, in entries, for the listed pages or, with null, for the pages of all
// groups. Pages the writers later skip, such as backup pages, are still counted, so the count
// cannot fall short of the entries really written.
int64_t CKyvFileProcessorEx::GetPageIndexArraySize(const std::list<CKyvPage*>* pages) const
{
    return ReservedIndexEntries(pages != nullptr ? GetPageCount(pages) : GetPageCount());
}

int CKyvFileProcessorEx::PutImageFile(const wchar_t* name, int makeThumbnails)
{
    return PutGroupsImageFile(name, makeThumbnails, platform::AtomicFile::CommitMode::ReplaceTarget);
}

// Runs the same write as PutImageFile; the two differ only in the commit mode, that is, in what
// Commit does when a file already stands at the target.
int CKyvFileProcessorEx::PutNewImageFile(const wchar_t* name, int makeThumbnails)
{
    return PutGroupsImageFile(name, makeThumbnails, platform::AtomicFile::CommitMode::KeepExistingTarget);
}

// Collects the pages of all groups in list order and writes them as one file. The name given here,
// with its extension changed, stays in m_strFileName afterwards, unlike in the overload that takes
// a page list.
int CKyvFileProcessorEx::PutGroupsImageFile(const wchar_t* name, int makeThumbnails,
                                            platform::AtomicFile::CommitMode mode)
{
    if (name != nullptr)
        SetFileName(name);
    m_strFileName = ChangeExtnToWZ4(m_strFileName);
    std::vector<CKyvPage*> pages;
    CKyvPRMDataHolder* blob = nullptr;
    if (m_pGroupList != nullptr) {
        for (const auto& group : *m_pGroupList) {
            if (!group)
                continue;
            for (CKyvPage* page : group->lstPages) {
                if (page == nullptr)
                    continue;
                // The file has room for one parameter blob, so the first page that carries one
                // supplies it for the whole file.
                if (blob == nullptr && page->GetPRMData() != nullptr)
                    blob = page->GetPRMData();
                pages.push_back(page);
            }
        }
    }
    return WriteWholeFile(FilePath(), pages, blob, GetPageIndexArraySize(nullptr), makeThumbnails, mode);
}

// Writes a chosen list of pages without changing which file the processor belongs to. The name is
// switched for the write, because the page writers stamp m_strFileName into the pages, and is put
// back whatever the result. After a success the header and index held here describe the file just
// written, not the one named by m_strFileName.
int CKyvFileProcessorEx::PutImageFile(const wchar_t* name, const std::list<CKyvPage*>* pages, int makeThumbnails)
{
    if (name == nullptr || pages == nullptr)
        return 0;
    const std::wstring kept = m_strFileName;
    SetFileName(name);
    m_strFileName = ChangeExtnToWZ4(m_strFileName);
    std::vector<CKyvPage*> list;
    for (CKyvPage* page : *pages) {
        if (page != nullptr)
            list.push_back(page);
    }
    // Here the blob comes from the last listed page, not from the first page that has one. An
    // empty list, or a null last entry, gives a file without a blob.
    CKyvPRMDataHolder* blob = !pages->empty() && pages->back() != nullptr ? pages->back()->GetPRMData() : nullptr;
    const int result = WriteWholeFile(FilePath(), list, blob, GetPageIndexArraySize(pages), makeThumbnails);
    m_strFileName = kept;
    return result;
}

// The one path by which complete files are written. The order of its steps is fixed: the index
// area is skipped first, and pages, blob and thumbnails must all have recorded their offsets
// before WriteHeaders stores them. Returns 1 after a commit; every failure returns 0 with header
// and index as they were on entry.
int CKyvFileProcessorEx::WriteWholeFile(const std::filesystem::path& path, const std::vector<CKyvPage*>& pages,
                                        CKyvPRMDataHolder* blob, int64_t reserved, int makeThumbnails,
                                        platform::AtomicFile::CommitMode mode)
{
    // A failed write leaves the file as it was, so the index of the file as it was stays too.
    const tagSKyvFileHeader keptHeader = m_sFileHeader;
    const tagSKyvPageIndexHeader keptIndexHeader = m_sPageIndexHeader;
    const std::list<tagSKyvPageIndex> keptIndex = m_lstPageIndex;
    // Returns 0 so that a failing branch can put the state back and leave in one statement.
    auto restore = [&] {
        m_sFileHeader = keptHeader;
        m_sPageIndexHeader = keptIndexHeader;
        m_lstPageIndex = keptIndex;
        return 0;
    };

    if (!m_pWriter->Open(path))
        return 0;
    try {
        // Data starts behind room for `reserved` index entries. The index is written into that gap
        // at the end; without the gap it would overwrite the first page.
        m_pWriter->Seek(static_cast<uint64_t>(kPageIndexArrayOffset + int64_t{kPageIndexEntrySize} * reserved));
        ClearPageIndexArray();
        // The shared drift image header belongs to one file. An offset kept from an earlier write
        // would point into a different file.
        m_bFirstDriftImage = true;
        std::vector<SWritten> written;
        for (CKyvPage* page : pages)
            WritePage(page, written);
        WritePRMData(blob);
        // Thumbnails follow the pages and the blob. Each one's offset is recorded through pEntry
        // in the index list, so this loop has to finish before WriteHeaders stores the entries.
        for (const SWritten& w : written) {
            if (makeThumbnails != 0)
                UpdateThumbnailData(w.pPage);
            WriteThumbnailData(w.pPage, *w.pEntry);
        }
        WriteHeaders();
    } catch (...) {
        m_pWriter->Close();
        return restore();
    }
    m_bFirstDriftImage = true;
    // The page writers report a page that must not be lost by marking the writer failed, and their
    // return values are not looked at above. The commit is the point where such a failure stops
    // the save.
    if (!m_pWriter->Commit(mode))
        return restore();
    return 1;
}

// Writes a page and its raw chain, with one index entry for each page stored. Slot 0 of an entry
// leads to the page header, 1 to the values, 2 to the thumbnail and 3 to the thumbnail's header.
void CKyvFileProcessorEx::WritePage(CKyvPage* page, std::vector<SWritten>& written)
{
    for (CKyvPage* p : WithRawChains({page})) {
        tagSKyvPageIndex entry = BlankEntry();
        const bool dataTypeDrift = p->m_sPage.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA;
        // The first drift image stores a full page header; the later ones point slot 0 at that
        // same header and store only their values. Three drift images thus give one header and
        // three value blocks. Identity and data type still differ per image, since they are kept
        // in the index entry.
        const bool ownHeader = !dataTypeDrift || m_bFirstDriftImage;
        if (ownHeader)
            m_pWriter->Place(entry.sObjects[0], kObjPageHeader, kPageHeaderFixedSize);
        else
            entry.sObjects[0] = m_sFirstDriftImageEntry.sObjects[0];
        // Marked as not stored for now; WriteThumbnailData fills slots 2 and 3 once all pages are
        // written.
        entry.sObjects[2] = Absent(kObjThumbnail);
        const int result = p->m_sPage.nPageDataType == OUTPUT_SEQ_DATA ? WriteSeqPageToFile(p, entry)
                                                                       : WritePageToFile(p, entry, true, ownHeader);
        // A page that was not stored gets no index entry and no thumbnail, so nothing in the file
        // refers to it.
        if (result != 1)
            continue;
        m_lstPageIndex.push_back(entry);
        // The address stays valid while further entries are added, because a std::list does not
        // move its elements. The thumbnail step relies on this; a vector would leave the pointer
        // dangling after it grows.
        written.push_back({p, &m_lstPageIndex.back()});
        // Remembered only after the image was really stored. If a skipped image were taken as the
        // first, the later ones would point to a header that was never written.
        if (dataTypeDrift && m_bFirstDriftImage) {
            m_sFirstDriftImageEntry = entry;
            m_bFirstDriftImage = false;
        }
    }
}

// Fills the entry and returns 1 once the page is stored. A result of 0 alone means the page is
// left out, as with a backup page; where a loss must not go unnoticed, the writer is marked failed
// first and the whole save is given up. The header is a copy, but the page itself changes too: its
// path, its value range and, with auxiliary values, its values and z scale.
int CKyvFileProcessorEx::WritePageToFile(CKyvPage* page, tagSKyvPageIndex& entry, bool setObjects, bool ownHeader)
{
    if (page == nullptr || !m_pWriter->IsOpen())
        return 0;
    page->SetPath(m_strFileName);
    tagSPage header;
    page->GetPage(header);
    if (header.bBackUp != 0)
        return 0;
    // A page the reader would refuse (read from an older file with a size or scan mode this
    // format cannot hold) is not stored: the save fails and the old file stays.
    tagSPage asRead = header;
    // ValidateParameters also checks the version text, and a page read from an older file may
    // still carry that file's text. The check therefore runs on a copy bearing the signature of
    // this format.
    std::fill(std::begin(asRead.szVersion), std::end(asRead.szVersion), u'\0');
    std::copy(kSignature.begin(), kSignature.end(), asRead.szVersion);
    if (ValidateParameters(asRead) != 0) {
        m_pWriter->Fail();
        return 0;
    }
    entry.nPageSourceType = header.nPageSourceType;
    entry.nPageDataType = header.nPageDataType;
    entry.nMinorVersion = kMinorVersion;
    // GetPageFromFile reads exactly as many texts as the header states, so the count must be that
    // of this format and not the one the page was read with.
    header.nStringCount = kPageStringCount;
    tagSKyvPageHeader stored;   // all zero

    if (ownHeader) {
        // The range is worked out before WritePageHeader copies the header fields, so the stored
        // minimum and maximum are not simply those the page was read with.
        page->MaxMin();
        header.nMinZValue = page->GetMinZValue();
        header.nMaxZValue = page->GetMaxZValue();
        // Without memory for the converted values the page could only be stored without them.
        if (!page->m_pAuxData.empty() && !ConvertAuxData(*page, header)) {
            m_pWriter->Fail();
            return 0;
        }
        // Writes the texts directly behind the room for the header record, where the reader looks
        // for them. The record itself is stored at the end of this method, after the blocks below
        // have entered their offsets in it.
        WritePageHeader(header, stored);
    }
    if (!WriteValues(page, entry, setObjects))
        return 0;
    if (ownHeader) {
        // A drift image sharing the first one's header has its other blocks reached by no object.
        if (IsSpectroscopyPage(header.nPageDataType, header.nSource)) {
            if (auto* spectra = dynamic_cast<CSpectraPage*>(page))
                WriteSpectroscopyBlocks(*spectra, stored);
        }
        if (header.nPageDataType == OUTPUT_IMAGE_DATA || header.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA) {
            if (auto* image = dynamic_cast<CImageDataPage*>(page))
                WriteImageBlocks(*image, stored);
        }
        WriteCommonRecords(*page, stored);
        // Only now are all slots of the record filled. Storing it earlier would leave the image,
        // spectroscopy and common blocks without anything that leads to them.
        m_pWriter->WritePageHeader(entry, stored);
    }
    entry.PageId = header.PageId;
    return 1;
}

// Stores the auxiliary floats as integers with one common scale and keeps the inverse as the z
// scale. If DecimalScale gives 1000, the float 0.125 becomes 125 with a z scale of 0.001, and
// their product gives the float back. Returns false only when no buffer for the integers can be
// had.
bool CKyvFileProcessorEx::ConvertAuxData(CKyvPage& page, tagSPage& header)
{
    // The smaller of what is held and what the header states, so neither buffer is overrun: 800
    // values held against 4000 stated bytes convert 800, not 1000. A negative size counts as 0.
    const std::size_t count =
        std::min<std::size_t>(page.m_pAuxData.size(), static_cast<std::size_t>(std::max(header.nPageDataSize, 0)) / 4);
    // Auxiliary values need a values buffer to be converted into.
    if (page.GetPageData() == nullptr || page.GetPageDataHeld() < count) {
        if (!page.AllocPageData(static_cast<uint64_t>(std::max(header.nPageDataSize, 0)) / 4))
            return false;
    }
    std::vector<float> floats(count);
    // The bytes are copied unchanged, so they are taken as floats and not converted from another
    // number type.
    std::memcpy(floats.data(), page.m_pAuxData.data(), count * sizeof(float));
    const float scale = DecimalScale(floats);
    int32_t* values = page.GetPageData();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = ScaleToInt(floats[i], scale);
    // The page keeps the scale that matches its new integers, and the header copy about to be
    // written gets the same one. Setting just one would make memory and file disagree.
    page.SetZScale(1.0f / scale);
    header.fZScale = 1.0f / scale;
    return true;
}

// Leaves room for the header record, writes the texts one after another and points slot 0 at them:
// the offset is the position behind the room, the size is the sum of the single sizes. Texts of
// 10, 4 and 6 bytes give a size of 20. The record is only filled here, so the caller can still add
// slots to it.
void CKyvFileProcessorEx::WritePageHeader(const tagSPage& page, tagSKyvPageHeader& header)
{
    FillHeaderFields(page, header);
    int32_t start = 0;
    m_pWriter->Seek(m_pWriter->Position() + kPageHeaderSize);
    m_pWriter->Here(start);
    int total = 0;
    for (const std::wstring* text : tagSPage::TextsOf(page)) {
        int size = 0;
        m_pWriter->WriteText(*text, &size);
        total += size;
    }
    header.sObjects[0] = {kObjPageText, start, total};
}

// Stores as many bytes as the header states, whatever the page holds. With 4000 bytes stated and
// 900 integers held, 3600 bytes of values and 400 bytes of zeros are written; values beyond the
// stated size are left out. Integers are preferred to the float buffer when a line page has both.
bool CKyvFileProcessorEx::WriteValues(CKyvPage* page, tagSKyvPageIndex& entry, bool setObjects)
{
    const std::size_t size = static_cast<std::size_t>(std::max(page->m_sPage.nPageDataSize, 0));
    const void* source = nullptr;
    std::size_t held = 0;
    std::vector<float> asFloats;
    if (page->GetPageData() != nullptr && page->m_sPage.nPageDataType == OUTPUT_LINE_DATA &&
        IsFloatLineType(page->m_sPage.nLineType)) {
        // The file holds floats for this line type: integers stored as they are would read back
        // as other numbers, so they are stored as the floats of their values.
        const int32_t* values = page->GetPageData();
        asFloats.resize(std::min<std::size_t>(page->GetPageDataHeld(), size / sizeof(float)));
        std::transform(values, values + asFloats.size(), asFloats.begin(), [](int32_t v) { return static_cast<float>(v); });
        source = asFloats.data();
        held = asFloats.size() * sizeof(float);
    } else if (page->GetPageData() != nullptr) {
        source = page->GetPageData();
        held = page->GetPageDataHeld() * sizeof(int32_t);
    } else if (page->m_sPage.nPageDataType == OUTPUT_LINE_DATA && page->GetFloatDataPtr() != nullptr) {
        auto* line = dynamic_cast<CLineDataPage*>(page);
        source = page->GetFloatDataPtr();
        held = line != nullptr ? line->m_pFloatData.size() * sizeof(float) : 0;
    } else if (size == 0) {
        // The data slot stays blank. That reads back without an error, because ReadPageValues
        // returns before it looks at the slot when the stated size is 0.
        return true;
    } else if (size >= sizeof(int32_t)) {
        // The header claims values the page does not hold (a page read in preview form): a file
        // written without them would not read back, so the save fails and the old file stays.
        return m_pWriter->Fail();
    }
    // Without values, a size of fewer bytes than one value is still stored as that many zeros:
    // the header keeps the size it was read with and the block it claims is there.
    if (setObjects && !m_pWriter->Place(entry.sObjects[1], kObjPageData, static_cast<int32_t>(size)))
        return false;
    // Values the page does not hold are stored as zeros, so the block keeps its stated size.
    const std::size_t present = std::min(size, held);
    return m_pWriter->Write(source, present) && m_pWriter->WriteZeros(size - present);
}

// Stores the drift header, one drift record for each spectrum, and the frequency sweep when the
// page has one. The number of spectra is the page height. Slot 4 gives the size of a single
// record, not of the array; the reader multiplies it by the height.
bool CKyvFileProcessorEx::WriteSpectroscopyBlocks(CSpectraPage& page, tagSKyvPageHeader& header)
{
    CKyvFileWriter& w = *m_pWriter;
    w.Place(header.sObjects[3], kObjSpecDriftHeader, kObjectSizes[kObjSpecDriftHeader]);
    w.WriteRecord(page.m_sSpecDriftHeader);
    w.Place(header.sObjects[4], kObjSpecDrift, kDriftRecordSize);
    const std::size_t spectra = static_cast<std::size_t>(std::max(page.m_sPage.rcPage.height, 0));
    // The write below takes `spectra` records from this buffer, so a shorter one is filled up with
    // default records first; otherwise the write would run past its end.
    if (page.m_pSpecDrift.size() < spectra)
        page.m_pSpecDrift.resize(spectra);
    // The coordinate arrays win over what the records hold, and ReadSpectroscopyBlocks fills the
    // arrays from the same two values. A record beyond the end of an array keeps the value it has.
    for (std::size_t i = 0; i < spectra; ++i) {
        tagSSpecDrift& drift = page.m_pSpecDrift[i];
        if (i < page.m_pXCoords.size())
            drift.fValues[1] = page.m_pXCoords[i];
        if (i < page.m_pYCoords.size())
            drift.fValues[2] = page.m_pYCoords[i];
    }
    w.Write(page.m_pSpecDrift.data(), spectra * sizeof(tagSSpecDrift));
    if (page.m_pFrequencySweepData) {
        w.Place(header.sObjects[11], kObjFrequencySweep, kObjectSizes[kObjFrequencySweep]);
        w.WriteRecord(*page.m_pFrequencySweepData);
    }
    return !w.Failed();
}

// Gives an image without colour information one default entry, so that WriteImageBlocks has a
// record to store. The entry goes into the page itself and stays there after the save.
void CKyvFileProcessorEx::FillDefColorInfo(CImageDataPage& page)
{
    SColorInfo info;
    info.nSize = SColorInfo::kSize;
    info.sHSVStart = {2.0f, 0.96769f, 0.32778f};
    info.sHSVEnd = {59.0f, 0.90137f, 1.0f};
    info.nDirection = 1;
    info.nColors = 256;
    info.fLowerBound = 0.0f;
    info.fUpperBound = 1.0f;
    info.sTransform.SetDefault();
    page.AddToClrInfoList(info);
}

// Stores the blocks that only images have. The slots for colour records and tip track records give
// the size of one record; their number stands elsewhere, in nColorInfoCount of the page header and
// nEntryCount of the tip track header, and must match what is stored. The order of the blocks is
// free, since each is found by its offset.
bool CKyvFileProcessorEx::WriteImageBlocks(CImageDataPage& page, tagSKyvPageHeader& header)
{
    CKyvFileWriter& w = *m_pWriter;
    if (page.GetClrInfoListCnt() < 1 || page.GetClrInfoList()->empty())
        FillDefColorInfo(page);
    const std::vector<SColorInfo>& colors = *page.GetClrInfoList();
    // Never more than the list holds, even when the page claims more, and at least one: a list of
    // 3 with a claimed count of 2 stores 2.
    const std::size_t count =
        std::min<std::size_t>(colors.size(), static_cast<std::size_t>(std::max(page.GetClrInfoListCnt(), 1)));
    w.Place(header.sObjects[5], kObjColorInfo, kColorInfoSize);
    for (std::size_t i = 0; i < count; ++i) {
        // Changed in a copy, so that setting the record size leaves the page's own list as it is.
        SColorInfo stored = colors[i];
        stored.nSize = SColorInfo::kSize;
        w.Write(&stored, sizeof(stored));
    }
    // Readers take the count from the header; it names exactly the records stored.
    header.nColorInfoCount = static_cast<int32_t>(count);

    w.Place(header.sObjects[1], kObjImageDriftHeader, kImageDriftHeaderSize);
    w.Write(&page.m_sImageDriftHeader, sizeof(page.m_sImageDriftHeader));
    w.Place(header.sObjects[2], kObjImageDrift, kDriftRecordSize);
    w.Write(&page.m_sImageDrift, sizeof(page.m_sImageDrift));

    header.sObjects[6] = Absent(kObjTipTrackHeader);
    if (!page.m_lstTipTrackInfo.empty()) {
        // Taken from the list just before the header is written, because ReadImageBlocks reads
        // exactly this many records from slot 7.
        page.m_sTipTrackInfoHeader.nEntryCount = static_cast<int32_t>(page.m_lstTipTrackInfo.size());
        w.Place(header.sObjects[6], kObjTipTrackHeader, kObjectSizes[kObjTipTrackHeader]);
        w.WriteRecord(page.m_sTipTrackInfoHeader);
        w.Place(header.sObjects[7], kObjTipTrack, kTipTrackRecordSize);
        for (const tagSTipTrackInfo& info : page.m_lstTipTrackInfo)
            w.Write(&info, sizeof(info));
    }
    header.sObjects[8] = Absent(kObjApiInfo);
    // Both the flag and the record are needed. On reading, the presence of this slot is what sets
    // the flag again.
    if (page.GetAPIImage() != 0 && page.m_pAPIInfo) {
        w.Place(header.sObjects[8], kObjApiInfo, kObjectSizes[kObjApiInfo]);
        w.WriteRecord(*page.m_pAPIInfo);
    }
    return !w.Failed();
}

// With a null record the slot is marked as not stored. The type also serves as the index into
// kObjectSizes, so a new record type needs an entry there.
template <typename Record>
void CKyvFileProcessorEx::WriteOptionalRecord(const Record* record, tagSKyvObject& slot, int32_t type)
{
    slot = Absent(type);
    if (record == nullptr)
        return;
    m_pWriter->Place(slot, type, kObjectSizes[static_cast<std::size_t>(type)]);
    m_pWriter->WriteRecord(*record);
}

// Stores the records that pages of different kinds share, in slots 9 and 10 and 12 to 22; slot 11
// belongs to the frequency sweep. GetPageFromFile and ReadHWItemInfoFromPage read by the same
// numbers, so a record moved to another slot here would be read as a different one. The piezo
// record is a plain member and is therefore stored with every page.
void CKyvFileProcessorEx::WriteCommonRecords(CKyvPage& page, tagSKyvPageHeader& header)
{
    // A copy: the history may still be naming a page being acquired.
    const std::optional<tagSHistoryInfo> history = page.GetHistoryInfo();
    WriteOptionalRecord(history ? &*history : nullptr, header.sObjects[9], kObjHistoryInfo);
    WriteOptionalRecord(&page.m_sPiezoSensitivityInfo, header.sObjects[10], kObjPiezoSensitivity);
    WriteOptionalRecord(page.m_pScanProcessorInfo.get(), header.sObjects[12], kObjScanProcessor);
    WriteOptionalRecord(page.m_pPLLInfo.get(), header.sObjects[13], kObjPll);
    WriteOptionalRecord(page.m_pDrive1Info.get(), header.sObjects[14], kObjDrive1);
    WriteOptionalRecord(page.m_pDrive2Info.get(), header.sObjects[15], kObjDrive2);
    WriteOptionalRecord(page.m_pLockin0Info.get(), header.sObjects[16], kObjLockin0);
    WriteOptionalRecord(page.m_pLockin1Info.get(), header.sObjects[17], kObjLockin1);
    WriteOptionalRecord(page.m_pZPIInfo.get(), header.sObjects[18], kObjZPI);
    WriteOptionalRecord(page.m_pKPIInfo.get(), header.sObjects[19], kObjKPI);
    WriteOptionalRecord(page.m_pAuxPIInfo.get(), header.sObjects[20], kObjAuxPI);
    WriteOptionalRecord(page.m_pLowPassFilter0Info.get(), header.sObjects[21], kObjLowPassFilter0);
    WriteOptionalRecord(page.m_pLowPassFilter1Info.get(), header.sObjects[22], kObjLowPassFilter1);
}

// Sequential pages have a layout of their own: the sequential header, then the header of their
// kind, then the values as floats. A kind outside 1 to 3, too few values held or a block too large
// for a 32-bit size returns 0 before any of these is written.
int CKyvFileProcessorEx::WriteSeqPageToFile(CKyvPage* page, tagSKyvPageIndex& entry)
{
    auto* seq = dynamic_cast<CSeqPage*>(page);
    if (seq == nullptr || !m_pWriter->IsOpen() || seq->m_sPage.bBackUp != 0)
        return 0;
    tagSSequentialDataHeader header = seq->m_sSeqDataHeader;
    const int kind = header.nDataType;
    if (kind < 1 || kind > 3)
        return 0;
    const int64_t records = std::max(header.nEntryCount, 0);
    const int64_t columns = header.GetColumnCount();
    const int64_t values = records * columns;
    // Object sizes are signed 32-bit byte counts, hence the limit. 100 entries of 7 columns make
    // 700 values and 2800 bytes, far below it; the product is formed in 64 bits so that the test
    // itself cannot overflow.
    if (values * 4 > std::numeric_limits<int32_t>::max() || seq->m_pFloatData.size() < static_cast<uint64_t>(values))
        return 0;

    seq->SetPath(m_strFileName);
    entry.nPageSourceType = seq->m_sPage.nPageSourceType;
    entry.nPageDataType = OUTPUT_SEQ_DATA;
    entry.nMinorVersion = kMinorVersion;
    entry.PageId = seq->m_sPage.PageId;
    CKyvFileWriter& w = *m_pWriter;
    // WritePage has already set slot 0 with the size of an ordinary page header. A sequential
    // header has another size, so the slot is set again before anything is written.
    if (!w.Place(entry.sObjects[0], kObjPageHeader, kSeqHeaderFixedSize))
        return 0;
    header.nObjectCount = kSeqHeaderObjectCount;
    header.nColumnRecordSize = kSeqColumnRecordSize;
    header.nColumnTextCount = kSeqColumnTextCount;
    // Only the kind's own header is stored; the other slots name nothing.
    for (tagSKyvObject& object : header.sObjects)
        object = {};
    // The kind's header comes directly behind the sequential header, so its offset can be worked
    // out, and stored in that header, before either of them is written.
    const int32_t kindHeader = entry.sObjects[0].nOffset + header.GetSize();
    // Kinds and slots are not in the same order: kind 2 uses slot 0, kind 1 slot 1 and kind 3 slot
    // 2. ReadSeqPage expects the same pairing.
    switch (kind) {
    case 2: header.sObjects[0] = {kObjImageDriftHeader, kindHeader, kImageDriftHeaderSize}; break;
    case 1: header.sObjects[1] = {kObjSpecDriftHeader, kindHeader, kObjectSizes[kObjSpecDriftHeader]}; break;
    default: header.sObjects[2] = {kObjTipTrackHeader, kindHeader, kObjectSizes[kObjTipTrackHeader]}; break;
    }
    w.Write(header.GetData());
    switch (kind) {
    case 2: w.Write(&seq->m_sImageDriftHeader, sizeof(seq->m_sImageDriftHeader)); break;
    case 1: w.WriteRecord(seq->m_sSpecDriftHeader); break;
    default: w.WriteRecord(seq->m_sTipTrackInfoHeader); break;
    }
    if (!w.Place(entry.sObjects[1], kObjPageData, static_cast<int32_t>(values * 4)))
        return 0;
    // Held column by column, stored record by record.
    std::vector<float> stored(static_cast<std::size_t>(values));
    // With 3 records and 2 columns the page holds a0 a1 a2 b0 b1 b2 and the file gets a0 b0 a1 b1
    // a2 b2. For i = 1 and j = 1, stored[3] takes the held value at 1 * 3 + 1 = 4, which is b1.
    for (int64_t i = 0; i < records; ++i) {
        for (int64_t j = 0; j < columns; ++j)
            stored[static_cast<std::size_t>(i * columns + j)] =
                seq->m_pFloatData[static_cast<std::size_t>(j * records + i)];
    }
    return w.Write(stored.data(), stored.size() * sizeof(float)) ? 1 : 0;
}

// Writes the blob and its header and notes both places in m_sFileHeader, from which WriteHeaders
// takes them. Without a blob both slots are marked as not stored; otherwise offsets from an
// earlier file would be carried into the new one.
bool CKyvFileProcessorEx::WritePRMData(CKyvPRMDataHolder* blob)
{
    tagSKyvObject& block = m_sFileHeader.sObjects[1];
    tagSKyvObject& prmHeader = m_sFileHeader.sObjects[2];
    const uint32_t size = blob != nullptr ? blob->GetDataSize() : 0;
    if (size == 0 || blob->GetDataBuffer() == nullptr) {
        block = Absent(kObjPrm);
        prmHeader = Absent(kObjPrmHeader);
        return true;
    }
    // The slot's size field is a signed 32-bit number. A blob beyond it fails the save, so the
    // file is not written without its parameters.
    if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return m_pWriter->Fail();
    CKyvFileWriter& w = *m_pWriter;
    const SStoredPrm stored = CompressPrm({blob->GetDataBuffer(), size});
    w.Place(prmHeader, kObjPrmHeader, kPrmHeaderSize);
    w.Write(&stored.header, sizeof(stored.header));
    w.Place(block, kObjPrm, stored.header.nStoredSize);
    return w.Write(stored.bytes);
}

// Makes a new thumbnail for image pages and leaves other pages alone. It is removed only when both
// sides are under 128: a 127 by 127 image has none, one of 128 by 10 gets one. When MakeThumbnail
// gives no result, the earlier thumbnail is kept.
void CKyvFileProcessorEx::UpdateThumbnailData(CKyvPage* page)
{
    if (page == nullptr || page->m_sPage.nPageDataType != OUTPUT_IMAGE_DATA)
        return;
    const int32_t width = page->m_sPage.rcPage.width;
    const int32_t height = page->m_sPage.rcPage.height;
    if (width < 128 && height < 128) {
        page->m_pThumbnail.clear();
        // The count alone decides in WriteThumbnailData whether anything is stored, so setting it
        // to 0 also keeps the alternative thumbnail out of the file.
        page->m_nThumbnailCount = 0;
        return;
    }
    // Without all the values the image claims, the stored thumbnail is kept.
    if (width < 0 || height < 0 || page->GetPageData() == nullptr ||
        page->GetPageDataHeld() < static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return;
    auto thumbnail = MakeThumbnail({page->GetPageData(), page->GetPageDataHeld()}, width, height);
    if (!thumbnail)
        return;
    page->m_sThumbnailHeader.nWidth = thumbnail->nWidth;
    page->m_sThumbnailHeader.nHeight = thumbnail->nHeight;
    page->m_nThumbnailCount = static_cast<int32_t>(thumbnail->values.size());
    page->m_pThumbnail = std::move(thumbnail->values);
}

// Stores the ordinary thumbnail or, when that is empty, the alternative one. The count is limited
// to the values really held, and slots 2 and 3 are either both filled or both marked as not
// stored.
bool CKyvFileProcessorEx::WriteThumbnailData(CKyvPage* page, tagSKyvPageIndex& entry)
{
    const std::vector<int32_t>& values = !page->m_pThumbnail.empty() ? page->m_pThumbnail : page->m_pThumbnailAlt;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(page->m_nThumbnailCount, 0)), values.size());
    if (count == 0) {
        entry.sObjects[3] = Absent(kObjThumbnailHeader);
        entry.sObjects[2] = Absent(kObjThumbnail);
        return true;
    }
    CKyvFileWriter& w = *m_pWriter;
    w.Place(entry.sObjects[3], kObjThumbnailHeader, kThumbnailHeaderSize);
    w.Write(&page->m_sThumbnailHeader, sizeof(page->m_sThumbnailHeader));
    w.Place(entry.sObjects[2], kObjThumbnail, static_cast<int32_t>(count * sizeof(int32_t)));
    return w.Write(values.data(), count * sizeof(int32_t));
}

// Has to run last, because it stores the offsets that all earlier steps collected. The file header
// is built anew and takes over only the two blob slots, which come from WritePRMData or, when a
// page is appended, from the file that was read. The joined writes stop at the first one that
// fails.
bool CKyvFileProcessorEx::WriteHeaders()
{
    const auto count = static_cast<int32_t>(m_lstPageIndex.size());
    tagSKyvFileHeader file;
    file.nPageCount = count;
    file.sObjects[0] = {kObjPageIndexHeader, kPageIndexHeaderOffset, kPageIndexHeaderFixedSize};
    file.sObjects[1] = m_sFileHeader.sObjects[1];
    file.sObjects[2] = m_sFileHeader.sObjects[2];
    // Type 0 means that nobody has set the slot. It gets its proper type with no block behind it.
    if (file.sObjects[1].nObjectType == 0)
        file.sObjects[1] = Absent(kObjPrm);
    if (file.sObjects[2].nObjectType == 0)
        file.sObjects[2] = Absent(kObjPrmHeader);
    m_sFileHeader = file;
    m_sPageIndexHeader = tagSKyvPageIndexHeader{};
    m_sPageIndexHeader.nPageCount = count;
    m_sPageIndexHeader.sObjects[0] = {kObjPageIndexArray, kPageIndexArrayOffset, kPageIndexEntryFixedSize};
    for (tagSKyvPageIndex& entry : m_lstPageIndex)
        entry.nObjectCount = kPageIndexEntryObjectCount;
    return m_pWriter->WriteFileHeader(m_sFileHeader) &&
           m_pWriter->WritePageIndexHeader(m_sFileHeader, m_sPageIndexHeader) &&
           m_pWriter->WritePageIndexArray(m_sPageIndexHeader, m_lstPageIndex);
}

// Writes the page and its raw chain at the writer's position and adds their entries behind the
// existing ones. Until WriteHeaders has run, nothing in the file leads to them. Each page stores
// its own header here, and no thumbnail is written.
void CKyvFileProcessorEx::AppendNewPage(CKyvPage* page)
{
    for (CKyvPage* p : WithRawChains({page})) {
        tagSKyvPageIndex entry = BlankEntry();
        m_pWriter->Place(entry.sObjects[0], kObjPageHeader, kPageHeaderFixedSize);
        if (WritePageToFile(p, entry, true, true) == 1)
            m_lstPageIndex.push_back(entry);
    }
}

// Tells whether the index can grow to `count` entries without moving any data. Two tests are
// needed: the count must stay within the reserve for the present number of entries, and the grown
// array must end before the first block in use. If the array began at 100 with entries of 80
// bytes, 10 entries would end at 900, so the lowest block may start at 900 but not at 899.
bool CKyvFileProcessorEx::FitsInPlace(int64_t count) const
{
    if (count > ReservedIndexEntries(static_cast<int64_t>(m_lstPageIndex.size())))
        return false;
    // Nothing the file refers to may lie where the grown index goes.
    int64_t lowest = std::numeric_limits<int64_t>::max();
    // An offset of 0 means no block. Counting it would make every index look too large. When
    // nothing is stored at all, `lowest` keeps its maximum and the test passes.
    auto consider = [&lowest](const tagSKyvObject& object) {
        if (object.nOffset > 0)
            lowest = std::min<int64_t>(lowest, object.nOffset);
    };
    for (const tagSKyvPageIndex& entry : m_lstPageIndex) {
        for (const tagSKyvObject& object : entry.sObjects)
            consider(object);
    }
    // The blob and its header are reached from the file header and not from an index entry, so the
    // loop above does not see them.
    consider(m_sFileHeader.sObjects[1]);
    consider(m_sFileHeader.sObjects[2]);
    return kPageIndexArrayOffset + int64_t{kPageIndexEntrySize} * count <= lowest;
}

// Copies the file in pieces of 1 MiB until a read returns no bytes, so the size need not be known
// beforehand. It leaves the writer behind the last copied byte, where the new page is to go.
bool CKyvFileProcessorEx::CopyExistingFile(const std::filesystem::path& path)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t offset = 0;;) {
        const platform::IoResult read = platform::ReadSomeAt(fd.Get(), chunk.data(), chunk.size(), offset);
        if (read.nError != 0)
            return false;
        if (read.nDone == 0)
            return true;
        if (!m_pWriter->Write(chunk.data(), read.nDone))
            return false;
        offset += read.nDone;
    }
}

// Adds a page to an existing file. Returns 1 when the file was written with the page appended, 2
// when the index had no room and a copy of the page was put into the groups instead, in which case
// the caller still has to write, and 0 on failure. The caller keeps its page in every case.
int CKyvFileProcessorEx::CopyPageToFile(const wchar_t* name, CKyvPage* page)
{
    if (name == nullptr || page == nullptr)
        return 0;
    SetFileName(name);
    const std::filesystem::path path = FilePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int read = ReadFile(fd);
    // Header and index are in memory now, and that is all the descriptor was needed for. The
    // reader and m_nFileHandle must let go of it before it is closed, or a later read would use a
    // closed descriptor number.
    m_pReader->Attach(-1);
    m_nFileHandle = -1;
    ::close(fd);
    // ReadFile reports a format error as 2, but from this method 2 means that the caller has to
    // write. It is therefore turned into 0.
    if (read != 1)
        return read == 2 ? 0 : read;

    const std::list<CKyvPage*> single{page};
    // The raw chain counts as well: 5 entries in the file and a processed page with a raw page
    // need room for 7.
    const int64_t count = static_cast<int64_t>(m_lstPageIndex.size()) + GetPageCount(&single);
    if (FitsInPlace(count)) {
        const tagSKyvFileHeader keptHeader = m_sFileHeader;
        const tagSKyvPageIndexHeader keptIndexHeader = m_sPageIndexHeader;
        const std::list<tagSKyvPageIndex> keptIndex = m_lstPageIndex;
        // The existing file is copied into the writer's new one and the page is added there. The
        // old file is not touched before Commit, so a failure at any point leaves it as it was.
        bool ok = m_pWriter->Open(path) && CopyExistingFile(path);
        if (ok) {
            try {
                m_pWriter->Seek(m_pWriter->Position());
                AppendNewPage(page);
                WriteHeaders();
            } catch (...) {
                m_pWriter->Close();
                ok = false;
            }
        }
        if (ok && m_pWriter->Commit())
            return 1;
        m_pWriter->Close();
        m_sFileHeader = keptHeader;
        m_sPageIndexHeader = keptIndexHeader;
        m_lstPageIndex = keptIndex;
        return 0;
    }

    // The index area is full: the page joins the file's pages in memory, and the caller writes.
    if (ReadPages(0) != 1)
        return 0;
    try {
        // The group will own what is added, while the caller keeps its own page, hence a copy. It
        // has the same identity, so it replaces a listed page with that id in its group.
        std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
        if (!copy || !AddPage(copy.get()))
            return 0;
        // The group owns the copy from here on. Before this point the unique_ptr destroys it if
        // AddPage refuses it.
        copy.release();
        return 2;
    } catch (...) {
        return 0;
    }
}


// ---- CKyvFileProcessorEx: reading ----

namespace {

constexpr int kRead = 1;
constexpr int kNotRead = 0;
constexpr int kFormatError = 2;
constexpr int kNoMemory = 3;
// Used only between the methods here: the entry is well formed but yields no page, as with a
// sequence without records. ReadPages skips it and goes on, whereas other results but kRead end
// the reading.
constexpr int kNothingToRead = 4;

// zlib's deflate never shrinks data by more than about 1032 to 1.
constexpr uint64_t kMaxInflateRatio = 1032;

void CopyFromColumn(const tagSXDataInfo* column, std::wstring& label, std::wstring& units, float& scale)
{
    if (column == nullptr)
        return;
    label = column->strName;
    units = column->strUnit;
    scale = column->fFactor;
}

// One column describes both the vertical axis and the values, so Y and Z get the same unit and
// factor. A null column leaves the defaults.
void CopyYZFromColumn(const tagSXDataInfo* column, tagSPage& page)
{
    if (column == nullptr)
        return;
    page.strLabel = column->strName;
    page.strYLabel = column->strName;
    page.strYUnits = column->strUnit;
    page.strZUnits = column->strUnit;
    page.fYScale = column->fFactor;
    page.fZScale = column->fFactor;
}

}  // namespace

// Loads only the file header and the index; no page is read. After kRead the reader stays attached
// and m_nFileHandle is set, which ReadPages, GetPage, GetPage2, GetDriftImagePage and GetPRMData
// build on. After any other result the handle is -1 again.
int CKyvFileProcessorEx::ReadFile(int handle)
{
    try {
        m_nFileHandle = handle;
        const int attached = m_pReader->Attach(handle);
        if (attached != kRead) {
            m_nFileHandle = -1;
            return attached;
        }
        tagSKyvFileHeader header;
        if (!m_pReader->ReadFileHeader(header)) {
            m_nFileHandle = -1;
            m_pReader->Close();
            return kFormatError;
        }
        m_sFileHeader = header;
        const int result = ReadFileHeaders();
        if (result != kRead) {
            m_nFileHandle = -1;
            m_pReader->Close();
        }
        return result;
    } catch (...) {
        m_nFileHandle = -1;
        m_pReader->Close();
        return kNotRead;
    }
}

// Reads into local variables and takes them over only when both parts were read. On failure the
// old index is cleared as well, since its entries belong to a different file header than the one
// now held.
int CKyvFileProcessorEx::ReadFileHeaders()
{
    tagSKyvPageIndexHeader indexHeader;
    std::list<tagSKyvPageIndex> entries;
    if (!m_pReader->ReadPageIndexHeader(m_sFileHeader, indexHeader) ||
        !m_pReader->ReadPageIndexArray(indexHeader, entries)) {
        ClearPageIndexArray();
        return kFormatError;
    }
    m_sPageIndexHeader = indexHeader;
    m_lstPageIndex = std::move(entries);
    return kRead;
}

// Hands the caller a holder it must release, even when the result is a format error. A file
// without a blob gives an empty holder and kRead. Compression 1 is inflated and 0 is taken as it
// is; with any other value the holder stays empty and the result is still kRead.
int CKyvFileProcessorEx::ReadPrmHolder(CKyvPRMDataHolder*& holder)
{
    holder = CKyvPRMDataHolder::CreateInstance();
    if (holder == nullptr)
        return kNoMemory;
    const tagSKyvObject& block = m_sFileHeader.sObjects[1];
    if (block.nSize == 0)
        return kRead;
    tagSPRMHeader header;
    if (!m_pReader->FitsObject(block) || block.nSize < 0 || !m_pReader->ReadStruct(m_sFileHeader.sObjects[2], header))
        return kFormatError;
    std::vector<uint8_t> stored(static_cast<std::size_t>(block.nSize));
    if (!m_pReader->ReadBlock(block, stored.data(), stored.size()))
        return kFormatError;
    if (header.nCompression == 1) {
        // The stated size comes from the file and decides how much memory is taken, so it is
        // checked first against what the stored bytes could possibly give. 1000 stored bytes allow
        // at most 1000 * 1032 + 1024 = 1,033,024.
        if (header.nOriginalSize < 0 ||
            static_cast<uint64_t>(header.nOriginalSize) > stored.size() * kMaxInflateRatio + 1024)
            return kFormatError;
        std::vector<uint8_t> inflated(static_cast<std::size_t>(header.nOriginalSize));
        uLongf length = static_cast<uLongf>(inflated.size());
        // A block that does not inflate leaves the holder empty; the pages are still read.
        if (!inflated.empty() &&
            uncompress(inflated.data(), &length, stored.data(), static_cast<uLong>(stored.size())) == Z_OK) {
            // zlib reports the length it really produced, which may be less than the header
            // states. The buffer is cut to that length.
            inflated.resize(length);
            holder->SetDataBuffer(std::move(inflated));
            holder->SetDataSize(static_cast<uint32_t>(length));
        }
    } else if (header.nCompression == 0) {
        holder->SetDataBuffer(std::move(stored));
        holder->SetDataSize(static_cast<uint32_t>(block.nSize));
    }
    return kRead;
}

// Sequential pages have no preview form, so `preview` matters only for the others. The page handed
// out on kRead belongs to the caller; with other results `out` is null.
int CKyvFileProcessorEx::ReadEntry(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview)
{
    out = nullptr;
    return entry.nPageDataType == OUTPUT_SEQ_DATA ? ReadSeqPage(entry, out)
                                                  : GetPageFromFile(entry, position, out, preview);
}

// Builds the pages of the loaded index, drift images excepted, and files them into the groups. It
// needs the header and index from ReadFile and opens the file by its name when no descriptor is
// attached. The first entry that fails ends the loop: its result is returned, and the pages read
// before it stay in the groups.
int CKyvFileProcessorEx::ReadPages(int preview)
{
    bool opened = false;
    CKyvPRMDataHolder* holder = nullptr;
    // Every exit goes through here, to release the holder and to let go of the file: closed if it
    // was opened here, only detached if it was attached by ReadFile. The single-page getters then
    // need a new ReadFile before they can read.
    auto finish = [&](int result) {
        if (holder != nullptr)
            holder->Release();
        if (opened)
            m_pReader->Close();
        else
            m_pReader->Attach(-1);
        m_nFileHandle = -1;
        return result;
    };
    try {
        if (m_pGroupList == nullptr)
            return finish(kNotRead);
        if (m_nFileHandle < 0) {
            const int result = m_pReader->Open(FilePath());
            if (result != kRead)
                return finish(result == kFormatError ? kFormatError : kNotRead);
            opened = true;
        }
        const int prm = ReadPrmHolder(holder);
        if (prm != kRead)
            return finish(prm);

        int result = kRead;
        int position = 0;
        CKyvPage* processed = nullptr;
        for (const tagSKyvPageIndex& stored : m_lstPageIndex) {
            // A copy, so that treating source type 3 like 0, a raw page, does not change the index
            // kept in memory.
            tagSKyvPageIndex entry = stored;
            if (entry.nPageSourceType == 3)
                entry.nPageSourceType = 0;
            // Skipped entries are counted too, so the number given to a page is its place in the
            // index.
            const int at = position++;
            if (entry.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA)
                continue;
            CKyvPage* page = nullptr;
            const int read = ReadEntry(entry, at, page, preview);
            if (read == kNothingToRead)
                continue;
            if (read != kRead) {
                result = read;
                break;
            }
            page->AttachPRMData(holder);
            // A processed page waits in `processed`, and the next raw entry becomes its raw page
            // and is not listed itself. Entries P1, R1, R2 give P1 with raw page R1, and R2 listed
            // alone. With P1, P2, R the raw page goes to P2, and P1 has none.
            if (entry.nPageSourceType != 0) {
                AddPage(page);
                processed = page;
            } else if (processed != nullptr) {
                page->SetRawPage(nullptr);
                processed->SetRawPage(page);
                processed = nullptr;
            } else {
                page->SetRawPage(nullptr);
                AddPage(page);
            }
        }
        return finish(result);
    } catch (const std::bad_alloc&) {
        return finish(kNoMemory);
    } catch (...) {
        return finish(kNotRead);
    }
}

// Returns 0 for a page this format can hold, a negative number for an unknown version or
// impossible sizes, and 1 for a data type or scan mode that is not supported. The area is computed
// in 64 bits: 100000 by 30000 gives 3,000,000,000, which exceeds the 32-bit limit and is refused.
// The writer runs the same test, so it does not store a page the reader would turn down.
int CKyvFileProcessorEx::ValidateParameters(const tagSPage& page)
{
    const std::u16string_view version(page.szVersion, std::size(page.szVersion));
    static constexpr std::u16string_view kAccepted[] = {u"QUiVexa 004.000 1", u"QUiVexa 004.001 1",
                                                        u"QUiVexa 004.002 1"};
    // Only the first 11 characters are compared here, so every 005 version is accepted whatever
    // follows. The 004 versions must match completely.
    bool known = version.substr(0, 11) == u"QUiVexa 005";
    for (const auto accepted : kAccepted) {
        // Compared over all 18 units, the terminating zero included.
        if (version.substr(0, accepted.size()) == accepted && version[accepted.size()] == u'\0')
            known = true;
    }
    if (!known || page.nPageDataType < 0 || page.rcPage.width < 0 || page.rcPage.height < 0)
        return -1;
    // Every value of the image must be addressable with the 32-bit size the file gives.
    if (int64_t{page.rcPage.width} * page.rcPage.height > std::numeric_limits<int32_t>::max() ||
        page.nPageDataSize < 0)
        return -1;
    const int type = page.nPageDataType;
    if ((type >= 0 && type <= 4) || type == OUTPUT_DRIFT_IMAGE_DATA)
        return page.nScan > 4 ? 1 : 0;
    return 1;
}

// Chooses the page class by data type. A type that passes ValidateParameters but has no class here
// gives null, which GetPageFromFile reports as nothing to read, so the rest of the file is still
// loaded.
std::unique_ptr<CKyvPage> CKyvFileProcessorEx::GetKyvPage(const tagSPage& page)
{
    const auto lineType = static_cast<tagPlotType>(page.nLineType);
    const auto source = static_cast<tagDataSource>(page.nSource);
    switch (page.nPageDataType) {
    case OUTPUT_IMAGE_DATA:
    case OUTPUT_DRIFT_IMAGE_DATA:
        return std::make_unique<CImageDataPage>();
    case OUTPUT_LINE_DATA:
        return std::make_unique<CLineDataPage>(lineType, source);
    case OUTPUT_HISTOGRAM_DATA:
        return std::make_unique<CHistogramPage>();
    case OUTPUT_TEXT_DATA:
        return std::make_unique<CTextDataPage>(lineType, source);
    default:
        return nullptr;
    }
}

// A slot without an offset leaves the target as it is and counts as read, whereas a slot that
// points outside the file is a format error. This is how blocks marked by Absent are passed over.
template <typename T>
int CKyvFileProcessorEx::ReadOptionalStruct(const tagSKyvObject& slot, T& target)
{
    if (slot.nOffset <= 0)
        return kRead;
    if (!m_pReader->FitsObject(slot))
        return kFormatError;
    // A structure stored with no bytes keeps its defaults.
    return slot.nSize == 0 || m_pReader->ReadStruct(slot, target) ? kRead : kFormatError;
}

// Reads into a new record and swaps it in only after success, so a failed read leaves the page's
// record as it was. A null record stays null when the slot has no offset, which keeps "not stored"
// distinct from "stored with defaults".
template <typename Record>
int CKyvFileProcessorEx::ReadOptionalRecord(const tagSKyvObject& slot, std::unique_ptr<Record>& record)
{
    if (slot.nOffset <= 0)
        return kRead;
    if (!m_pReader->FitsObject(slot))
        return kFormatError;
    auto read = record ? std::make_unique<Record>(*record) : std::make_unique<Record>();
    // A record stored with no bytes keeps its defaults.
    if (slot.nSize > 0 && !m_pReader->ReadRecord(slot, *read))
        return kFormatError;
    record = std::move(read);
    return kRead;
}

// Builds one page from its index entry. The texts must be read first, because they are taken from
// the position where ReadPageHeader left the reader; the later blocks are found by their offsets.
// The page is held by a unique_ptr until the end, so each early return destroys it and `out` stays
// null.
int CKyvFileProcessorEx::GetPageFromFile(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview)
{
    out = nullptr;
    tagSKyvPageHeader stored;
    if (!m_pReader->ReadPageHeader(entry, stored))
        return kFormatError;

    tagSPage header;
    header.nPageHeaderSize = static_cast<int16_t>(stored.nPageHeaderSize);
    // Identity, types and minor version come from the index entry and the other fields from the
    // stored header. Drift images that share one stored header therefore still become pages with
    // their own identities.
    header.nPageDataType = entry.nPageDataType;
    header.nPageSourceType = entry.nPageSourceType;
    header.PageId = entry.PageId;
    header.nMinorVersion = entry.nMinorVersion;
    std::copy(std::begin(m_sFileHeader.szSignature), std::end(m_sFileHeader.szSignature), header.szVersion);
    header.szVersion[std::size(header.szVersion) - 1] = u'\0';
    header.b32BitData = entry.nMinorVersion == 2 ? 1 : stored.b32BitData;
    header.nStringCount = stored.nStringCount;
    header.nSource = stored.nSource;
    header.nSubSource = stored.nSubSource;
    header.nLineType = stored.nLineType;
    header.rcPage = stored.rcPage;
    header.nImageType = stored.nImageType;
    header.nScan = stored.nScan;
    header.nGroupId = stored.nGroupId;
    header.nPageDataSize = stored.nPageDataSize;
    header.nMinZValue = stored.nMinZValue;
    header.nMaxZValue = stored.nMaxZValue;
    header.fXScale = stored.fXScale;
    header.fYScale = stored.fYScale;
    header.fZScale = stored.fZScale;
    header.fXYScale = stored.fXYScale;
    header.fXOffset = stored.fXOffset;
    header.fYOffset = stored.fYOffset;
    header.fZOffset = stored.fZOffset;
    header.fPeriod = stored.fPeriod;
    header.fBias = stored.fBias;
    header.fCurrent = stored.fCurrent;
    header.fAngle = stored.fAngle;
    header.nColorInfoCount = stored.nColorInfoCount;
    header.nGridXSize = stored.nGridXSize;
    header.nGridYSize = stored.nGridYSize;

    if (ValidateParameters(header) != 0)
        return kFormatError;
    std::unique_ptr<CKyvPage> page = GetKyvPage(header);
    if (!page)
        return kNothingToRead;

    // The texts follow the page header's object list directly.
    std::vector<std::wstring> texts;
    auto targets = tagSPage::TextsOf(header);
    // A text takes at least two bytes, so a count of 1000 needs 2000 bytes left in the file. An
    // impossible count is refused here before the loop starts.
    if (stored.nStringCount > 0 && !m_pReader->Fits(m_pReader->Position(), stored.nStringCount, 2))
        return kFormatError;
    for (int i = 0; i < stored.nStringCount; ++i) {
        std::wstring text;
        if (!m_pReader->ReadText(text))
            return kFormatError;
        // Texts beyond those known here are read and dropped. When the file has fewer, the
        // remaining ones keep their defaults.
        if (static_cast<std::size_t>(i) < targets.size())
            *targets[static_cast<std::size_t>(i)] = std::move(text);
    }
    if (header.strSetpointUnits.empty())
        header.strSetpointUnits = L"A";
    header.nPageNum = position;
    if (header.nPageSourceType == 3)
        header.nPageSourceType = 0;
    // Must come before the blocks are read: the thumbnail needs the line type, the values their
    // size, and the spectroscopy and image blocks the height and the colour count, all taken from
    // the page's own header.
    page->SetPage(&header);

    if (const int result = ReadThumbnail(entry, *page); result != kRead)
        return result;
    if (const int result = ReadPageValues(entry, *page, preview); result != kRead)
        return result;
    if (IsSpectroscopyPage(header.nPageDataType, header.nSource)) {
        if (auto* spectra = dynamic_cast<CSpectraPage*>(page.get())) {
            if (const int result = ReadSpectroscopyBlocks(stored, *spectra); result != kRead)
                return result;
        }
    }
    if (auto* image = dynamic_cast<CImageDataPage*>(page.get());
        image != nullptr &&
        (header.nPageDataType == OUTPUT_IMAGE_DATA || header.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA)) {
        if (const int result = ReadImageBlocks(stored, *image); result != kRead)
            return result;
    }
    if (const int result = ReadOptionalRecord(stored.sObjects[9], page->m_pHistoryInfo); result != kRead)
        return result;
    if (stored.sObjects[10].nOffset > 0) {
        // The piezo record is a member and not a pointer, so it goes through a temporary to use
        // the same reading rules. It is copied back only when the read succeeds.
        auto piezo = std::make_unique<tagSPiezoSensitivityInfo>(page->m_sPiezoSensitivityInfo);
        if (const int result = ReadOptionalRecord(stored.sObjects[10], piezo); result != kRead)
            return result;
        page->m_sPiezoSensitivityInfo = *piezo;
    }
    if (const int result = ReadHWItemInfoFromPage(stored, *page); result != kRead)
        return result;
    out = page.release();
    return kRead;
}

// Has to run before ReadPageValues, which asks whether a thumbnail is there. The stated width and
// height must not need more values than are stored: 64 by 64 needs 4096, exactly what a block of
// 16384 bytes gives. Line types 21 and 22 use the alternative buffer, without that size test, and
// have no thumbnail in entries of minor version 0.
int CKyvFileProcessorEx::ReadThumbnail(const tagSKyvPageIndex& entry, CKyvPage& page)
{
    const tagSKyvObject& headerSlot = entry.sObjects[3];
    const tagSKyvObject& valuesSlot = entry.sObjects[2];
    if (const int result = ReadOptionalStruct(headerSlot, page.m_sThumbnailHeader); result != kRead)
        return result;
    if (valuesSlot.nSize < 0)
        return kFormatError;
    const int lineType = page.m_sPage.nLineType;
    const bool alternative = lineType == 21 || lineType == 22;
    int32_t count = valuesSlot.nSize / 4;
    if (alternative && entry.nMinorVersion == 0)
        count = 0;
    page.m_nThumbnailCount = count;
    if (count < 1)
        return kRead;
    const tagSThumbnailHeader& size = page.m_sThumbnailHeader;
    if (!alternative && (size.nWidth < 0 || size.nHeight < 0 || int64_t{size.nWidth} * size.nHeight > count))
        return kFormatError;
    if (!m_pReader->FitsObject(valuesSlot))
        return kFormatError;
    std::vector<int32_t> values(static_cast<std::size_t>(count));
    if (!m_pReader->ReadBlock(valuesSlot, values.data(), values.size() * sizeof(int32_t)))
        return kFormatError;
    (alternative ? page.m_pThumbnailAlt : page.m_pThumbnail) = std::move(values);
    return kRead;
}

// Preview leaves out the values only when the page has a thumbnail. The header still states their
// size, and by that WriteValues notices that they are missing and refuses to save the page.
int CKyvFileProcessorEx::ReadPageValues(const tagSKyvPageIndex& entry, CKyvPage& page, int preview)
{
    const bool hasThumbnail =
        page.m_nThumbnailCount > 0 && (!page.m_pThumbnail.empty() || !page.m_pThumbnailAlt.empty());
    const int32_t size = page.m_sPage.nPageDataSize;
    if ((preview != 0 && hasThumbnail) || size == 0)
        return kRead;
    const tagSKyvObject& slot = entry.sObjects[1];
    // Values never take more room than the file has: a larger size is not a file of this system.
    if (!m_pReader->FitsObject(slot) || slot.nSize <= 0 || static_cast<uint64_t>(size) > m_pReader->GetFileSize())
        return kFormatError;
    // The stated size is in bytes. A size of 1 to 3 gives no whole value, so nothing is read for
    // it.
    const std::size_t count = static_cast<std::size_t>(size) / 4;
    // The buffer is the size the header gives; what the file stores of it is read, the rest is zero.
    auto* line = dynamic_cast<CLineDataPage*>(&page);
    if (line != nullptr && IsFloatLineType(page.m_sPage.nLineType)) {
        if (!line->AllocFloatData(count))
            return kNoMemory;
        if (count > 0 && !m_pReader->ReadBlock(slot, line->m_pFloatData.data(), count * sizeof(float)))
            return kFormatError;
        return kRead;
    }
    // Straight into the page's temporary file, copied by the kernel: no zero-filled buffer, no
    // copy through memory, no page faults in the mapping.
    if (!page.AllocMappedPageData(count))
        return kNoMemory;
    // A negative descriptor means there is no file behind the buffer. The values are then read
    // into memory in the usual way.
    const int mapped = page.GetMappedDescriptor();
    const bool read = mapped >= 0 ? m_pReader->CopyBlock(slot, mapped, count * sizeof(int32_t))
                                  : m_pReader->ReadBlock(slot, page.GetPageData(), count * sizeof(int32_t));
    if (count > 0 && !read) {
        // Dropped so that a partly filled buffer is not mistaken for the page's values.
        page.DestroyPageData();
        return kFormatError;
    }
    return kRead;
}

// Takes the record count from the page height and the record size from the slot. 64 spectra with
// records of 40 bytes need 2560 bytes behind the offset, which is checked before memory is taken.
// The height cannot be negative here, as ValidateParameters has refused such pages. The coordinate
// arrays are filled from the records, the reverse of what the writer does.
int CKyvFileProcessorEx::ReadSpectroscopyBlocks(const tagSKyvPageHeader& header, CSpectraPage& page)
{
    const tagSKyvObject& driftHeader = header.sObjects[3];
    const tagSKyvObject& drift = header.sObjects[4];
    if (driftHeader.nOffset > 0 && !m_pReader->ReadRecord(driftHeader, page.m_sSpecDriftHeader))
        return kFormatError;
    const auto spectra = static_cast<std::size_t>(page.m_sPage.rcPage.height);
    if (drift.nOffset > 0 && spectra > 0) {
        if (drift.nSize <= 0 ||
            !m_pReader->Fits(static_cast<uint64_t>(drift.nOffset), spectra, static_cast<uint64_t>(drift.nSize)))
            return kFormatError;
        std::vector<tagSSpecDrift> records(spectra);
        if (!m_pReader->ReadArray(drift, spectra, records.data()))
            return kFormatError;
        page.m_pXCoords.resize(spectra);
        page.m_pYCoords.resize(spectra);
        for (std::size_t i = 0; i < spectra; ++i) {
            page.m_pXCoords[i] = records[i].fValues[1];
            page.m_pYCoords[i] = records[i].fValues[2];
        }
        page.m_pSpecDrift = std::move(records);
    }
    return ReadOptionalRecord(header.sObjects[11], page.m_pFrequencySweepData);
}

// Reads the colour list, the image drift and, when present, the tip track and API records. Counts
// come from the file, so each is tested for a negative value and for fitting into the file before
// a buffer of that size is made. No colour records are allowed and give an empty list.
int CKyvFileProcessorEx::ReadImageBlocks(const tagSKyvPageHeader& header, CImageDataPage& page)
{
    const int32_t colors = page.m_sPage.nColorInfoCount;
    if (colors < 0)
        return kFormatError;
    std::vector<SColorInfo> list;
    if (colors > 0) {
        const tagSKyvObject& slot = header.sObjects[5];
        if (slot.nOffset <= 0 || slot.nSize <= 0 ||
            !m_pReader->Fits(static_cast<uint64_t>(slot.nOffset), static_cast<uint64_t>(colors),
                             static_cast<uint64_t>(slot.nSize)))
            return kFormatError;
        list.resize(static_cast<std::size_t>(colors));
        if (!m_pReader->ReadArray(slot, list.size(), list.data()))
            return kFormatError;
    }
    page.SetClrInfoList(&list);
    page.SetClutPresent(true);

    if (const int result = ReadOptionalStruct(header.sObjects[1], page.m_sImageDriftHeader); result != kRead)
        return result;
    if (const int result = ReadOptionalStruct(header.sObjects[2], page.m_sImageDrift); result != kRead)
        return result;
    page.m_bSpectralGrid = page.m_sPage.nMinorVersion >= 5 ? 1 : 0;

    if (header.sObjects[6].nOffset > 0) {
        if (!m_pReader->ReadRecord(header.sObjects[6], page.m_sTipTrackInfoHeader))
            return kFormatError;
        const int32_t count = page.m_sTipTrackInfoHeader.nEntryCount;
        if (count < 0)
            return kFormatError;
        if (count > 0) {
            const tagSKyvObject& slot = header.sObjects[7];
            if (slot.nOffset <= 0 || slot.nSize <= 0 ||
                !m_pReader->Fits(static_cast<uint64_t>(slot.nOffset), static_cast<uint64_t>(count),
                                 static_cast<uint64_t>(slot.nSize)))
                return kFormatError;
            std::vector<tagSTipTrackInfo> records(static_cast<std::size_t>(count));
            if (!m_pReader->ReadArray(slot, records.size(), records.data()))
                return kFormatError;
            page.m_lstTipTrackInfo.insert(page.m_lstTipTrackInfo.end(), records.begin(), records.end());
        }
    }
    if (header.sObjects[8].nOffset > 0) {
        page.SetAPIImage(1);
        if (const int result = ReadOptionalRecord(header.sObjects[8], page.m_pAPIInfo); result != kRead)
            return result;
    }
    return kRead;
}

// The elements of the array are evaluated in order and without a stop, so a record that fails does
// not keep the later ones from being read. The first failure is still the result.
int CKyvFileProcessorEx::ReadHWItemInfoFromPage(const tagSKyvPageHeader& header, CKyvPage& page)
{
    const tagSKyvObject* slots = header.sObjects;
    const int results[] = {
        ReadOptionalRecord(slots[12], page.m_pScanProcessorInfo),
        ReadOptionalRecord(slots[13], page.m_pPLLInfo),
        ReadOptionalRecord(slots[14], page.m_pDrive1Info),
        ReadOptionalRecord(slots[15], page.m_pDrive2Info),
        ReadOptionalRecord(slots[16], page.m_pLockin0Info),
        ReadOptionalRecord(slots[17], page.m_pLockin1Info),
        ReadOptionalRecord(slots[18], page.m_pZPIInfo),
        ReadOptionalRecord(slots[19], page.m_pKPIInfo),
        ReadOptionalRecord(slots[20], page.m_pAuxPIInfo),
        ReadOptionalRecord(slots[21], page.m_pLowPassFilter0Info),
        ReadOptionalRecord(slots[22], page.m_pLowPassFilter1Info),
    };
    for (const int result : results) {
        if (result != kRead)
            return result;
    }
    return kRead;
}

// A sequential page has no ordinary page header in the file, so one is made up from the sequential
// header. The width is the number of records, the height the number of columns less one: 500
// records of 7 columns give width 500, height 6 and 500 * 7 * 4 = 14000 bytes.
int CKyvFileProcessorEx::ReadSeqPage(const tagSKyvPageIndex& entry, CKyvPage*& out)
{
    out = nullptr;
    tagSSequentialDataHeader header;
    if (!m_pReader->ReadSeqHeader(entry, header))
        return kFormatError;
    const int64_t records = header.nEntryCount;
    const int64_t columns = header.GetColumnCount();
    if (records < 0)
        return kFormatError;
    if (records == 0)
        return kNothingToRead;
    // The limit is a quarter of the 32-bit range, so that the size in bytes, set below, still fits
    // its signed 32-bit field.
    if (columns < 1 || records * columns > std::numeric_limits<int32_t>::max() / 4)
        return kFormatError;

    auto page = std::make_unique<CSeqPage>();
    page->m_sSeqDataHeader.Copy(header);
    tagSPage sp;
    std::copy(std::begin(m_sFileHeader.szSignature), std::end(m_sFileHeader.szSignature), sp.szVersion);
    sp.szVersion[std::size(sp.szVersion) - 1] = u'\0';
    sp.nStringCount = kPageStringCount;
    sp.PageId = entry.PageId;
    sp.nPageSourceType = 0;
    sp.nSubSource = 0;
    sp.nPageDataType = OUTPUT_SEQ_DATA;
    sp.nSource = 36;
    sp.nLineType = 22;
    sp.rcPage.width = static_cast<int32_t>(records);
    sp.rcPage.height = static_cast<int32_t>(columns - 1);
    sp.nPageDataSize = static_cast<int32_t>(records * columns * 4);
    sp.nMinorVersion = entry.nMinorVersion;
    sp.b32BitData = 0;

    const tagSKyvObject* kinds = header.sObjects;
    // Each kind keeps its axis in another column, counted from zero: column 5 with the values in 6
    // for kind 1, 3 and 4 for kind 2, 2 and 3 for kind 3. With too few columns the labels, units
    // and scales keep their defaults, and the page is read all the same.
    switch (header.nDataType) {
    case 1:
        if (kinds[1].nOffset > 0 && !m_pReader->ReadRecord(kinds[1], page->m_sSpecDriftHeader))
            return kFormatError;
        if (columns > 5)
            CopyFromColumn(header.GetColumn(5), sp.strXLabel, sp.strXUnits, sp.fXScale);
        if (columns >= 7)
            CopyYZFromColumn(header.GetColumn(6), sp);
        break;
    case 2:
        if (const int result = ReadOptionalStruct(kinds[0], page->m_sImageDriftHeader); result != kRead)
            return result;
        if (columns > 3)
            CopyFromColumn(header.GetColumn(3), sp.strXLabel, sp.strXUnits, sp.fXScale);
        if (columns >= 5)
            CopyYZFromColumn(header.GetColumn(4), sp);
        break;
    case 3:
        if (kinds[2].nOffset > 0 && !m_pReader->ReadRecord(kinds[2], page->m_sTipTrackInfoHeader))
            return kFormatError;
        if (columns > 2)
            CopyFromColumn(header.GetColumn(2), sp.strXLabel, sp.strXUnits, sp.fXScale);
        if (columns >= 4)
            CopyYZFromColumn(header.GetColumn(3), sp);
        break;
    default:
        break;
    }
    page->SetPage(&sp);
    const int result = ReadSeqPageData(entry, *page);
    if (result == kRead)
        out = page.release();
    return result;
}

// Relies on ReadSeqPage having limited the product of records and columns. The amount to read
// follows from the sequential header and not from the slot's size, so the check uses the same
// count.
int CKyvFileProcessorEx::ReadSeqPageData(const tagSKyvPageIndex& entry, CSeqPage& page)
{
    const auto records = static_cast<std::size_t>(page.m_sSeqDataHeader.nEntryCount);
    const auto columns = static_cast<std::size_t>(page.m_sSeqDataHeader.GetColumnCount());
    const std::size_t count = records * columns;
    const tagSKyvObject& slot = entry.sObjects[1];
    if (slot.nOffset <= 0 || !m_pReader->Fits(static_cast<uint64_t>(slot.nOffset), count, sizeof(float)) ||
        !m_pReader->Seek(static_cast<uint64_t>(slot.nOffset)))
        return kFormatError;
    std::vector<float> stored(count);
    if (!m_pReader->ReadBytes(stored.data(), count * sizeof(float)))
        return kFormatError;
    if (!page.AllocFloatData(count))
        return kNoMemory;
    // Stored record by record, held column by column.
    for (std::size_t i = 0; i < records; ++i) {
        for (std::size_t j = 0; j < columns; ++j)
            page.m_pFloatData[j * records + i] = stored[i * columns + j];
    }
    return kRead;
}

bool CKyvFileProcessorEx::IsSamePageID(const CKyvPage* a, const CKyvPage* b)
{
    return a != nullptr && b != nullptr && a->m_sPage.PageId == b->m_sPage.PageId;
}

// Files the page into the group with its group id and makes that group, at the end of the list,
// when there is none. On true the group owns the page; on false it remains the caller's. A page
// with the same id is replaced, and the new one goes to the end of the group. Adding a page that
// is already listed only sets its group again.
bool CKyvFileProcessorEx::AddPage(CKyvPage* page)
{
    if (page == nullptr || m_pGroupList == nullptr)
        return false;
    const int32_t id = page->GetGroupId();
    auto found = std::find_if(m_pGroupList->begin(), m_pGroupList->end(),
                              [id](const auto& group) { return group && group->nGroupId == id; });
    if (found == m_pGroupList->end()) {
        auto group = std::make_unique<tagSgroupData>();
        group->nPageCount = 1;
        group->nGroupId = id;
        group->lstPages.push_back(page);
        page->SetPath(m_strFileName);
        page->SetGroupData(group.get());
        m_pGroupList->push_back(std::move(group));
        return true;
    }
    tagSgroupData& group = **found;
    auto same = std::find_if(group.lstPages.begin(), group.lstPages.end(),
                             [page](const CKyvPage* listed) { return IsSamePageID(listed, page); });
    if (same == group.lstPages.end()) {
        ++group.nPageCount;
        group.lstPages.push_back(page);
        // The number is the page's new place, counted from 1: the third page of a group gets 3.
        // The page that starts a group keeps the number it came with.
        page->SetPageNum(static_cast<int>(group.lstPages.size()));
        page->SetPath(m_strFileName);
    } else if (*same != page) {
        // The group's page count stays the same, as one page leaves and one joins. A replaced
        // backup page is only taken off the list, not destroyed.
        CKyvPage* old = *same;
        group.lstPages.erase(same);
        group.lstPages.push_back(page);
        page->SetPath(m_strFileName);
        if (!old->IsBackUpPage())
            delete old;
    }
    page->SetGroupData(&group);
    return true;
}

// Gives the first entry with that id; a processed page and its raw page may share one. The pointer
// is into m_lstPageIndex and is valid until the index is cleared or replaced.
tagSKyvPageIndex* CKyvFileProcessorEx::GetPageIndex(const GUID& id)
{
    for (tagSKyvPageIndex& entry : m_lstPageIndex) {
        if (entry.PageId == id)
            return &entry;
    }
    return nullptr;
}

// Looks among the listed pages first and only then reads from the file, for which ReadFile must
// have attached a descriptor. A page read here is filed into its group, which owns it, so the
// caller must not delete it and a second call finds it without reading. Values are read in full,
// never in preview form.
CKyvPage* CKyvFileProcessorEx::GetPage(const GUID& id)
{
    if (m_pGroupList != nullptr) {
        for (const auto& group : *m_pGroupList) {
            if (!group)
                continue;
            for (CKyvPage* page : group->lstPages) {
                if (page != nullptr && page->m_sPage.PageId == id)
                    return page;
            }
        }
    }
    if (m_nFileHandle < 0 || m_pGroupList == nullptr)
        return nullptr;
    CKyvPRMDataHolder* holder = nullptr;
    CKyvPage* found = nullptr;
    try {
        if (ReadPrmHolder(holder) == kRead) {
            int position = 0;
            for (auto it = m_lstPageIndex.begin(); it != m_lstPageIndex.end(); ++it, ++position) {
                if (it->PageId != id)
                    continue;
                CKyvPage* page = nullptr;
                if (ReadEntry(*it, position, page, 0) != kRead)
                    break;
                page->AttachPRMData(holder);
                if (it->nPageSourceType == 0 || it->nPageSourceType == 3) {
                    page->SetRawPage(nullptr);
                    AddPage(page);
                    found = page;
                    break;
                }
                AddPage(page);
                found = page;
                // The raw page of a processed one is the next entry of the same identity.
                auto next = std::find_if(std::next(it), m_lstPageIndex.end(),
                                         [&id](const tagSKyvPageIndex& e) { return e.PageId == id; });
                if (next != m_lstPageIndex.end() && (next->nPageSourceType == 0 || next->nPageSourceType == 3)) {
                    CKyvPage* raw = nullptr;
                    // `position` belongs to `it`, so the distance to the raw entry is added: a
                    // processed page at 4 with its raw page two entries later gives 6.
                    const int at = position + static_cast<int>(std::distance(it, next));
                    if (ReadEntry(*next, at, raw, 0) == kRead) {
                        raw->AttachPRMData(holder);
                        raw->SetRawPage(nullptr);
                        page->SetRawPage(raw);
                    }
                }
                break;
            }
        }
    } catch (...) {
        found = nullptr;
    }
    if (holder != nullptr)
        holder->Release();
    return found;
}

// Reads a new page at each call and leaves the groups alone. Unlike GetPage it attaches neither
// the parameter blob nor a raw page, and the caller owns the result.
CKyvPage* CKyvFileProcessorEx::GetPage2(const GUID& id)
{
    if (m_nFileHandle < 0)
        return nullptr;
    try {
        int position = 0;
        for (const tagSKyvPageIndex& entry : m_lstPageIndex) {
            if (entry.PageId == id) {
                CKyvPage* page = nullptr;
                return GetPageFromFile(entry, position, page, 0) == kRead ? page : nullptr;
            }
            ++position;
        }
    } catch (...) {
    }
    return nullptr;
}

// Finds the drift image that belongs to spectrum `n` and reads it; the page is the caller's. In
// mode 1 each spectrum has its own image. In mode 2 consecutive spectra share one: height 100 and
// a grid of 10 give 100 / 10 = 10 spectra to an image, so n = 37 uses image 3. Any other mode, or
// an `n` beyond the height, returns 0.
int CKyvFileProcessorEx::GetDriftImagePage(CKyvPage* page, unsigned n, CKyvPage*& out)
{
    out = nullptr;
    auto* spectra = dynamic_cast<CSpectraPage*>(page);
    if (spectra == nullptr || m_nFileHandle < 0)
        return 0;
    const int64_t height = spectra->m_sPage.rcPage.height;
    if (int64_t{n} >= height)
        return 0;
    int64_t index = 0;
    switch (spectra->m_sSpecDriftHeader.dwValue8) {
    case 1:
        index = n;
        break;
    case 2: {
        const int64_t grid = spectra->m_sPage.nGridYSize != 0 ? spectra->m_sPage.nGridYSize : 1;
        const int64_t linesPerImage = height / grid;
        // A grid larger than the height, such as 10 against 5, makes the integer quotient 0. The
        // next line would divide by it.
        if (linesPerImage == 0)
            return 0;
        index = int64_t{n} / linesPerImage;
        break;
    }
    default:
        return 0;
    }
    try {
        int position = 0;
        int64_t drift = 0;
        for (const tagSKyvPageIndex& entry : m_lstPageIndex) {
            // `drift` goes up only at drift image entries, because the second test is not
            // evaluated for others, whereas `position` counts every entry.
            if (entry.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA && drift++ == index)
                return GetPageFromFile(entry, position, out, 0);
            ++position;
        }
    } catch (...) {
        out = nullptr;
    }
    return 0;
}

// Reads the blob straight from the attached file. With a null buffer it only reports the size
// needed. Otherwise `size` is the buffer's capacity on entry and the number of bytes written on
// return. A buffer of 4096 for a blob of 5000 returns 0 with `size` set to 5000, so the caller can
// try again.
int CKyvFileProcessorEx::GetPRMData(char* buffer, int& size)
{
    if (m_nFileHandle < 0)
        return 0;
    try {
        const tagSKyvObject& block = m_sFileHeader.sObjects[1];
        tagSPRMHeader header;
        const bool hasHeader =
            m_sFileHeader.sObjects[2].nOffset > 0 && m_pReader->ReadStruct(m_sFileHeader.sObjects[2], header);
        const bool compressed = hasHeader && header.nCompression == 1;
        // What the caller needs room for is the inflated size of a compressed blob, or the stored
        // size when it is not compressed.
        const int needed = compressed ? header.nOriginalSize : block.nSize;
        if (buffer == nullptr) {
            size = needed;
            return 1;
        }
        if (block.nSize <= 0 || needed < 0 || !m_pReader->FitsObject(block))
            return 0;
        // The caller's buffer is taken only as large as it says it is.
        if (size < needed) {
            size = needed;
            return 0;
        }
        if (!compressed) {
            if (!m_pReader->ReadBlock(block, buffer, static_cast<std::size_t>(block.nSize)))
                return 0;
            size = block.nSize;
            return 1;
        }
        std::vector<uint8_t> stored(static_cast<std::size_t>(block.nSize));
        if (!m_pReader->ReadBlock(block, stored.data(), stored.size()))
            return 0;
        // uncompress takes the capacity here and replaces it with the length it produced, which is
        // what the caller gets back.
        uLongf length = static_cast<uLongf>(size);
        if (uncompress(reinterpret_cast<Bytef*>(buffer), &length, stored.data(), static_cast<uLong>(stored.size())) !=
            Z_OK)
            return 0;
        size = static_cast<int>(length);
        return 1;
    } catch (...) {
        return 0;
    }
}
