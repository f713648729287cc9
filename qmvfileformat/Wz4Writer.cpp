#include "qmvfileformat/Wz4Writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessorEx.h"
#include "qmvfileformat/RecordText.h"

using namespace qmv::wz4;

namespace {

constexpr uint64_t kMaxStoredOffset = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

}  // namespace

// ---- CKyvFileWriter ----

CKyvFileWriter::~CKyvFileWriter() { Close(); }

bool CKyvFileWriter::Open(const std::filesystem::path& target)
{
    Close();
    auto file = std::make_unique<platform::AtomicFile>(target);
    if (!file->IsOpen())
        return false;
    m_pFile = std::move(file);
    m_nPos = 0;
    m_bFailed = false;
    return true;
}

bool CKyvFileWriter::Commit()
{
    // After a failed write the temporary file is abandoned: the target keeps its old bytes.
    bool ok = IsOpen() && !m_bFailed;
    if (ok && m_pFile)
        ok = m_pFile->Commit();
    Close();
    return ok;
}

void CKyvFileWriter::Close()
{
    if (m_pFile) {
        m_pFile->Abandon();
        m_pFile.reset();
    }
    m_nPos = 0;
}

bool CKyvFileWriter::Fail()
{
    m_bFailed = true;
    return false;
}

bool CKyvFileWriter::Seek(uint64_t offset)
{
    if (!IsOpen() || m_bFailed)
        return Fail();
    m_nPos = offset;
    return true;
}

bool CKyvFileWriter::Here(int32_t& offset)
{
    if (!IsOpen() || m_bFailed || m_nPos > kMaxStoredOffset)
        return Fail();
    offset = static_cast<int32_t>(m_nPos);
    return true;
}

bool CKyvFileWriter::Place(tagSKyvObject& object, int32_t type, int32_t size)
{
    int32_t offset = 0;
    if (!Here(offset))
        return false;
    object = {type, offset, size};
    return true;
}

bool CKyvFileWriter::Write(const void* data, std::size_t size)
{
    if (!WriteAt(m_nPos, data, size))
        return false;
    m_nPos += size;
    return true;
}

bool CKyvFileWriter::WriteAt(uint64_t offset, const void* data, std::size_t size)
{
    if (!IsOpen() || m_bFailed)
        return Fail();
    if (size == 0)
        return true;
    // Every stored offset is a signed 32-bit value; a file cannot grow past that range.
    if (offset > kMaxStoredOffset || size > kMaxStoredOffset - offset + 1)
        return Fail();
    const bool ok = m_pFile->WriteAt(offset, data, size);
    return ok || Fail();
}

bool CKyvFileWriter::WriteZeros(std::size_t size)
{
    static constexpr uint8_t kZeros[4096] = {};
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof(kZeros));
        if (!Write(kZeros, n))
            return false;
        size -= n;
    }
    return true;
}

bool CKyvFileWriter::WriteText(std::wstring_view text, int* size)
{
    platform::BinaryWriter bytes;
    qmv::WriteStoredText(bytes, text);
    if (size)
        *size = static_cast<int>(bytes.Size());
    return Write(bytes.Data());
}

bool CKyvFileWriter::WriteFileHeader(const tagSKyvFileHeader& header)
{
    const uint16_t size = kFileHeaderStoredSize;
    return WriteAt(0, &size, sizeof(size)) && WriteAt(2, &header, sizeof(header));
}

bool CKyvFileWriter::WritePageIndexHeader(const tagSKyvFileHeader& file, const tagSKyvPageIndexHeader& header)
{
    const int32_t offset = file.sObjects[0].nOffset;
    return offset > 0 ? WriteAt(static_cast<uint64_t>(offset), &header, sizeof(header)) : Fail();
}

bool CKyvFileWriter::WritePageIndexArray(const tagSKyvPageIndexHeader& header,
                                         const std::list<tagSKyvPageIndex>& entries)
{
    const int32_t offset = header.sObjects[0].nOffset;
    if (offset <= 0)
        return Fail();
    std::vector<tagSKyvPageIndex> array(entries.begin(), entries.end());
    return WriteAt(static_cast<uint64_t>(offset), array.data(), array.size() * sizeof(tagSKyvPageIndex));
}

bool CKyvFileWriter::WritePageHeader(const tagSKyvPageIndex& entry, const tagSKyvPageHeader& header)
{
    const int32_t offset = entry.sObjects[0].nOffset;
    return offset > 0 ? WriteAt(static_cast<uint64_t>(offset), &header, sizeof(header)) : Fail();
}

bool CKyvFileWriter::WriteSeqHeader(const tagSKyvPageIndex& entry, const tagSSequentialDataHeader& header,
                                    bool withColumns)
{
    const int32_t offset = entry.sObjects[0].nOffset;
    if (offset <= 0)
        return Fail();
    std::vector<uint8_t> bytes = header.GetData();
    if (!withColumns)
        bytes.resize(kSeqHeaderSize);
    return WriteAt(static_cast<uint64_t>(offset), bytes.data(), bytes.size());
}

// ---- parameter block, thumbnails, decimal scale ----

namespace qmv::wz4 {

SStoredPrm CompressPrm(std::span<const uint8_t> blob)
{
    SStoredPrm stored;
    const auto size = static_cast<double>(blob.size());
    uLongf capacity = static_cast<uLongf>(size + 0.1 * size);
    std::vector<uint8_t> buffer(capacity);
    if (!blob.empty() && capacity > 0 &&
        compress(buffer.data(), &capacity, blob.data(), static_cast<uLong>(blob.size())) == Z_OK) {
        buffer.resize(capacity);
        stored.header = {1, static_cast<int32_t>(blob.size()), static_cast<int32_t>(capacity)};
        stored.bytes = std::move(buffer);
        return stored;
    }
    stored.header = {0, static_cast<int32_t>(blob.size()), static_cast<int32_t>(blob.size())};
    stored.bytes.assign(blob.begin(), blob.end());
    return stored;
}

std::optional<SThumbnail> MakeThumbnail(std::span<const int32_t> values, int32_t width, int32_t height)
{
    constexpr int32_t kSide = 128;
    if (width < kSide && height < kSide)
        return std::nullopt;
    if (width < 0 || height < 0 || values.size() < static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return std::nullopt;
    const int32_t sx = width >= kSide ? width / kSide : 1;
    const int32_t sy = height >= kSide ? height / kSide : 1;
    SThumbnail thumbnail;
    thumbnail.nWidth = std::min(width, kSide);
    thumbnail.nHeight = std::min(height, kSide);
    thumbnail.values.resize(static_cast<std::size_t>(thumbnail.nWidth) * static_cast<std::size_t>(thumbnail.nHeight));
    const int64_t cells = int64_t{sx} * sy;
    for (int32_t r = 0; r < thumbnail.nHeight; ++r) {
        for (int32_t c = 0; c < thumbnail.nWidth; ++c) {
            int64_t sum = 0;
            for (int32_t i = 0; i < sy; ++i) {
                const std::size_t row = static_cast<std::size_t>(r) * sy + i;
                for (int32_t j = 0; j < sx; ++j)
                    sum += values[row * static_cast<std::size_t>(width) + static_cast<std::size_t>(c) * sx + j];
            }
            thumbnail.values[static_cast<std::size_t>(r) * thumbnail.nWidth + c] = static_cast<int32_t>(sum / cells);
        }
    }
    return thumbnail;
}

float DecimalScale(std::span<const float> values)
{
    float largest = 0.0f;
    for (const float v : values) {
        if (std::fabs(v) > std::fabs(largest))
            largest = v;
    }
    constexpr float kLimit = 65535.0f;
    float scale = 1.0f;
    if (largest == 0.0f || !std::isfinite(largest))
        return scale;
    // Single precision reaches 1e38; the search ends there for values too small to scale.
    for (int k = 0; k < 38; ++k) {
        const float next = scale * 10.0f;
        const float scaled = largest * next;
        if (!std::isfinite(scaled) || std::fabs(std::trunc(scaled)) > kLimit)
            break;
        scale = next;
    }
    return scale;
}

int32_t ScaleToInt(float value, float scale)
{
    const float scaled = value * scale;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

void FillHeaderFields(const tagSPage& page, tagSKyvPageHeader& header)
{
    header.nPageHeaderSize = static_cast<uint16_t>(page.nPageHeaderSize);
    header.nStringCount = kPageStringCount;
    header.nSource = page.nSource;
    header.nSubSource = page.nSubSource;
    header.nLineType = page.nLineType;
    header.rcPage = page.rcPage;
    header.nImageType = page.nImageType;
    header.nScan = page.nScan;
    header.nGroupId = page.nGroupId;
    header.nPageDataSize = page.nPageDataSize;
    header.nMinZValue = page.nMinZValue;
    header.nMaxZValue = page.nMaxZValue;
    header.fXScale = page.fXScale;
    header.fYScale = page.fYScale;
    header.fZScale = page.fZScale;
    header.fXYScale = page.fXYScale;
    header.fXOffset = page.fXOffset;
    header.fYOffset = page.fYOffset;
    header.fZOffset = page.fZOffset;
    header.fPeriod = page.fPeriod;
    header.fBias = page.fBias;
    header.fCurrent = page.fCurrent;
    header.fAngle = page.fAngle;
    header.nColorInfoCount = std::max(page.nColorInfoCount, 1);
    header.nGridXSize = page.nGridXSize;
    header.nGridYSize = page.nGridYSize;
    header.nObjectCount = kPageHeaderObjectCount;
    header.b32BitData = page.b32BitData;
}

}  // namespace qmv::wz4

// ---- CKyvFileProcessorEx: writing ----

namespace {

tagSKyvObject Absent(int32_t type) { return {type, 0, 0}; }

// An index entry with all 80 bytes zero; the writers fill it.
tagSKyvPageIndex BlankEntry()
{
    tagSKyvPageIndex entry;
    entry.nObjectCount = 0;
    entry.nMinorVersion = 0;
    return entry;
}


}  // namespace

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

void CKyvFileProcessorEx::SetFileName(const wchar_t* name)
{
    if (name == nullptr)
        return;
    m_strFileName = name;
    if (m_strFileName.size() > kMaxFileName)
        m_strFileName.resize(kMaxFileName);
}

std::filesystem::path CKyvFileProcessorEx::FilePath() const { return platform::FromStoredPath(m_strFileName); }

std::wstring CKyvFileProcessorEx::ChangeExtnToWZ4(const std::wstring& path)
{
    constexpr std::size_t kExtension = 4;
    if (path.size() >= kExtension &&
        platform::EqualsNoCaseAscii(std::wstring_view(path).substr(path.size() - kExtension), L".wz3"))
        return path.substr(0, path.size() - kExtension) + L".wz4";
    return path;
}

std::vector<CKyvPage*> CKyvFileProcessorEx::WithRawChains(const std::vector<CKyvPage*>& pages)
{
    std::vector<CKyvPage*> chained;
    for (CKyvPage* page : pages) {
        // A chain that loops back on itself ends at the first page seen twice.
        const std::size_t start = chained.size();
        for (CKyvPage* p = page; p != nullptr; p = p->GetRawPage()) {
            if (std::find(chained.begin() + static_cast<std::ptrdiff_t>(start), chained.end(), p) != chained.end())
                break;
            chained.push_back(p);
        }
    }
    return chained;
}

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

int64_t CKyvFileProcessorEx::GetPageIndexArraySize(const std::list<CKyvPage*>* pages) const
{
    return ReservedIndexEntries(pages != nullptr ? GetPageCount(pages) : GetPageCount());
}

int CKyvFileProcessorEx::PutImageFile(const wchar_t* name, int makeThumbnails)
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
                if (blob == nullptr && page->GetPRMData() != nullptr)
                    blob = page->GetPRMData();
                pages.push_back(page);
            }
        }
    }
    return WriteWholeFile(FilePath(), pages, blob, GetPageIndexArraySize(nullptr), makeThumbnails);
}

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
    CKyvPRMDataHolder* blob = !pages->empty() && pages->back() != nullptr ? pages->back()->GetPRMData() : nullptr;
    const int result = WriteWholeFile(FilePath(), list, blob, GetPageIndexArraySize(pages), makeThumbnails);
    m_strFileName = kept;
    return result;
}

int CKyvFileProcessorEx::WriteWholeFile(const std::filesystem::path& path, const std::vector<CKyvPage*>& pages,
                                        CKyvPRMDataHolder* blob, int64_t reserved, int makeThumbnails)
{
    // A failed write leaves the file as it was, so the index of the file as it was stays too.
    const tagSKyvFileHeader keptHeader = m_sFileHeader;
    const tagSKyvPageIndexHeader keptIndexHeader = m_sPageIndexHeader;
    const std::list<tagSKyvPageIndex> keptIndex = m_lstPageIndex;
    auto restore = [&] {
        m_sFileHeader = keptHeader;
        m_sPageIndexHeader = keptIndexHeader;
        m_lstPageIndex = keptIndex;
        return 0;
    };

    if (!m_pWriter->Open(path))
        return 0;
    try {
        m_pWriter->Seek(static_cast<uint64_t>(kPageIndexArrayOffset + int64_t{kPageIndexEntrySize} * reserved));
        ClearPageIndexArray();
        m_bFirstDriftImage = true;
        std::vector<SWritten> written;
        for (CKyvPage* page : pages)
            WritePage(page, written);
        WritePRMData(blob);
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
    if (!m_pWriter->Commit())
        return restore();
    return 1;
}

void CKyvFileProcessorEx::WritePage(CKyvPage* page, std::vector<SWritten>& written)
{
    for (CKyvPage* p : WithRawChains({page})) {
        tagSKyvPageIndex entry = BlankEntry();
        const bool dataTypeDrift = p->m_sPage.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA;
        const bool ownHeader = !dataTypeDrift || m_bFirstDriftImage;
        if (ownHeader)
            m_pWriter->Place(entry.sObjects[0], kObjPageHeader, kPageHeaderFixedSize);
        else
            entry.sObjects[0] = m_sFirstDriftImageEntry.sObjects[0];
        entry.sObjects[2] = Absent(kObjThumbnail);
        const int result = p->m_sPage.nPageDataType == OUTPUT_SEQ_DATA ? WriteSeqPageToFile(p, entry)
                                                                       : WritePageToFile(p, entry, true, ownHeader);
        if (result != 1)
            continue;
        m_lstPageIndex.push_back(entry);
        written.push_back({p, &m_lstPageIndex.back()});
        if (dataTypeDrift && m_bFirstDriftImage) {
            m_sFirstDriftImageEntry = entry;
            m_bFirstDriftImage = false;
        }
    }
}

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
    std::fill(std::begin(asRead.szVersion), std::end(asRead.szVersion), u'\0');
    std::copy(kSignature.begin(), kSignature.end(), asRead.szVersion);
    if (ValidateParameters(asRead) != 0) {
        m_pWriter->Fail();
        return 0;
    }
    entry.nPageSourceType = header.nPageSourceType;
    entry.nPageDataType = header.nPageDataType;
    entry.nMinorVersion = kMinorVersion;
    header.nStringCount = kPageStringCount;
    tagSKyvPageHeader stored;   // all zero

    if (ownHeader) {
        page->MaxMin();
        header.nMinZValue = page->GetMinZValue();
        header.nMaxZValue = page->GetMaxZValue();
        // Without memory for the converted values the page could only be stored without them.
        if (!page->m_pAuxData.empty() && !ConvertAuxData(*page, header)) {
            m_pWriter->Fail();
            return 0;
        }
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
        m_pWriter->WritePageHeader(entry, stored);
    }
    entry.PageId = header.PageId;
    return 1;
}

bool CKyvFileProcessorEx::ConvertAuxData(CKyvPage& page, tagSPage& header)
{
    const std::size_t count =
        std::min<std::size_t>(page.m_pAuxData.size(), static_cast<std::size_t>(std::max(header.nPageDataSize, 0)) / 4);
    // Auxiliary values need a values buffer to be converted into.
    if (page.GetPageData() == nullptr || page.GetPageDataHeld() < count) {
        if (!page.AllocPageData(static_cast<uint64_t>(std::max(header.nPageDataSize, 0)) / 4))
            return false;
    }
    std::vector<float> floats(count);
    std::memcpy(floats.data(), page.m_pAuxData.data(), count * sizeof(float));
    const float scale = DecimalScale(floats);
    int32_t* values = page.GetPageData();
    for (std::size_t i = 0; i < count; ++i)
        values[i] = ScaleToInt(floats[i], scale);
    page.SetZScale(1.0f / scale);
    header.fZScale = 1.0f / scale;
    return true;
}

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

bool CKyvFileProcessorEx::WriteValues(CKyvPage* page, tagSKyvPageIndex& entry, bool setObjects)
{
    const std::size_t size = static_cast<std::size_t>(std::max(page->m_sPage.nPageDataSize, 0));
    const void* source = nullptr;
    std::size_t held = 0;
    if (page->GetPageData() != nullptr) {
        source = page->GetPageData();
        held = page->GetPageDataHeld() * sizeof(int32_t);
    } else if (page->m_sPage.nPageDataType == OUTPUT_LINE_DATA && page->GetFloatDataPtr() != nullptr) {
        auto* line = dynamic_cast<CLineDataPage*>(page);
        source = page->GetFloatDataPtr();
        held = line != nullptr ? line->m_pFloatData.size() * sizeof(float) : 0;
    } else if (size == 0) {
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

bool CKyvFileProcessorEx::WriteSpectroscopyBlocks(CSpectraPage& page, tagSKyvPageHeader& header)
{
    CKyvFileWriter& w = *m_pWriter;
    w.Place(header.sObjects[3], kObjSpecDriftHeader, kObjectSizes[kObjSpecDriftHeader]);
    w.WriteRecord(page.m_sSpecDriftHeader);
    w.Place(header.sObjects[4], kObjSpecDrift, kDriftRecordSize);
    const std::size_t spectra = static_cast<std::size_t>(std::max(page.m_sPage.rcPage.height, 0));
    if (page.m_pSpecDrift.size() < spectra)
        page.m_pSpecDrift.resize(spectra);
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

bool CKyvFileProcessorEx::WriteImageBlocks(CImageDataPage& page, tagSKyvPageHeader& header)
{
    CKyvFileWriter& w = *m_pWriter;
    if (page.GetClrInfoListCnt() < 1 || page.GetClrInfoList()->empty())
        FillDefColorInfo(page);
    const std::vector<SColorInfo>& colors = *page.GetClrInfoList();
    const std::size_t count =
        std::min<std::size_t>(colors.size(), static_cast<std::size_t>(std::max(page.GetClrInfoListCnt(), 1)));
    w.Place(header.sObjects[5], kObjColorInfo, kColorInfoSize);
    for (std::size_t i = 0; i < count; ++i) {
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
        page.m_sTipTrackInfoHeader.nEntryCount = static_cast<int32_t>(page.m_lstTipTrackInfo.size());
        w.Place(header.sObjects[6], kObjTipTrackHeader, kObjectSizes[kObjTipTrackHeader]);
        w.WriteRecord(page.m_sTipTrackInfoHeader);
        w.Place(header.sObjects[7], kObjTipTrack, kTipTrackRecordSize);
        for (const tagSTipTrackInfo& info : page.m_lstTipTrackInfo)
            w.Write(&info, sizeof(info));
    }
    header.sObjects[8] = Absent(kObjApiInfo);
    if (page.GetAPIImage() != 0 && page.m_pAPIInfo) {
        w.Place(header.sObjects[8], kObjApiInfo, kObjectSizes[kObjApiInfo]);
        w.WriteRecord(*page.m_pAPIInfo);
    }
    return !w.Failed();
}

template <typename Record>
void CKyvFileProcessorEx::WriteOptionalRecord(const Record* record, tagSKyvObject& slot, int32_t type)
{
    slot = Absent(type);
    if (record == nullptr)
        return;
    m_pWriter->Place(slot, type, kObjectSizes[static_cast<std::size_t>(type)]);
    m_pWriter->WriteRecord(*record);
}

void CKyvFileProcessorEx::WriteCommonRecords(CKyvPage& page, tagSKyvPageHeader& header)
{
    WriteOptionalRecord(page.m_pHistoryInfo.get(), header.sObjects[9], kObjHistoryInfo);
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
    if (values * 4 > std::numeric_limits<int32_t>::max() || seq->m_pFloatData.size() < static_cast<uint64_t>(values))
        return 0;

    seq->SetPath(m_strFileName);
    entry.nPageSourceType = seq->m_sPage.nPageSourceType;
    entry.nPageDataType = OUTPUT_SEQ_DATA;
    entry.nMinorVersion = kMinorVersion;
    entry.PageId = seq->m_sPage.PageId;
    CKyvFileWriter& w = *m_pWriter;
    if (!w.Place(entry.sObjects[0], kObjPageHeader, kSeqHeaderFixedSize))
        return 0;
    header.nObjectCount = kSeqHeaderObjectCount;
    header.nColumnRecordSize = kSeqColumnRecordSize;
    header.nColumnTextCount = kSeqColumnTextCount;
    // Only the kind's own header is stored; the other slots name nothing.
    for (tagSKyvObject& object : header.sObjects)
        object = {};
    const int32_t kindHeader = entry.sObjects[0].nOffset + header.GetSize();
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
    for (int64_t i = 0; i < records; ++i) {
        for (int64_t j = 0; j < columns; ++j)
            stored[static_cast<std::size_t>(i * columns + j)] =
                seq->m_pFloatData[static_cast<std::size_t>(j * records + i)];
    }
    return w.Write(stored.data(), stored.size() * sizeof(float)) ? 1 : 0;
}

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
    if (size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return m_pWriter->Fail();
    CKyvFileWriter& w = *m_pWriter;
    const SStoredPrm stored = CompressPrm({blob->GetDataBuffer(), size});
    w.Place(prmHeader, kObjPrmHeader, kPrmHeaderSize);
    w.Write(&stored.header, sizeof(stored.header));
    w.Place(block, kObjPrm, stored.header.nStoredSize);
    return w.Write(stored.bytes);
}

void CKyvFileProcessorEx::UpdateThumbnailData(CKyvPage* page)
{
    if (page == nullptr || page->m_sPage.nPageDataType != OUTPUT_IMAGE_DATA)
        return;
    const int32_t width = page->m_sPage.rcPage.width;
    const int32_t height = page->m_sPage.rcPage.height;
    if (width < 128 && height < 128) {
        page->m_pThumbnail.clear();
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

bool CKyvFileProcessorEx::WriteHeaders()
{
    const auto count = static_cast<int32_t>(m_lstPageIndex.size());
    tagSKyvFileHeader file;
    file.nPageCount = count;
    file.sObjects[0] = {kObjPageIndexHeader, kPageIndexHeaderOffset, kPageIndexHeaderFixedSize};
    file.sObjects[1] = m_sFileHeader.sObjects[1];
    file.sObjects[2] = m_sFileHeader.sObjects[2];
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

void CKyvFileProcessorEx::AppendNewPage(CKyvPage* page)
{
    for (CKyvPage* p : WithRawChains({page})) {
        tagSKyvPageIndex entry = BlankEntry();
        m_pWriter->Place(entry.sObjects[0], kObjPageHeader, kPageHeaderFixedSize);
        if (WritePageToFile(p, entry, true, true) == 1)
            m_lstPageIndex.push_back(entry);
    }
}

bool CKyvFileProcessorEx::FitsInPlace(int64_t count) const
{
    if (count > ReservedIndexEntries(static_cast<int64_t>(m_lstPageIndex.size())))
        return false;
    // Nothing the file refers to may lie where the grown index goes.
    int64_t lowest = std::numeric_limits<int64_t>::max();
    auto consider = [&lowest](const tagSKyvObject& object) {
        if (object.nOffset > 0)
            lowest = std::min<int64_t>(lowest, object.nOffset);
    };
    for (const tagSKyvPageIndex& entry : m_lstPageIndex) {
        for (const tagSKyvObject& object : entry.sObjects)
            consider(object);
    }
    consider(m_sFileHeader.sObjects[1]);
    consider(m_sFileHeader.sObjects[2]);
    return kPageIndexArrayOffset + int64_t{kPageIndexEntrySize} * count <= lowest;
}

bool CKyvFileProcessorEx::CopyExistingFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<uint8_t> chunk(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!m_pWriter->Write(chunk.data(), static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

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
    m_pReader->Attach(-1);
    m_nFileHandle = -1;
    ::close(fd);
    if (read != 1)
        return read == 2 ? 0 : read;

    const std::list<CKyvPage*> single{page};
    const int64_t count = static_cast<int64_t>(m_lstPageIndex.size()) + GetPageCount(&single);
    if (FitsInPlace(count)) {
        const tagSKyvFileHeader keptHeader = m_sFileHeader;
        const tagSKyvPageIndexHeader keptIndexHeader = m_sPageIndexHeader;
        const std::list<tagSKyvPageIndex> keptIndex = m_lstPageIndex;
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
        std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
        if (!copy || !AddPage(copy.get()))
            return 0;
        copy.release();
        return 2;
    } catch (...) {
        return 0;
    }
}
