#include "qmvfileformat/Wz4Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <zlib.h>

#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessorEx.h"

using namespace qmv::wz4;

namespace {

bool PReadAll(int fd, void* target, std::size_t count, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(target);
    while (count > 0) {
        const ssize_t n = ::pread(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

CKyvFileReader::~CKyvFileReader() { Close(); }

int CKyvFileReader::Open(const std::filesystem::path& path)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int result = Attach(fd);
    if (m_nHandle == fd)
        m_bOwnsHandle = true;
    else
        ::close(fd);
    return result;
}

int CKyvFileReader::Attach(int handle)
{
    Close();
    if (handle < 0)
        return 0;
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    m_nHandle = handle;
    m_nFileSize = static_cast<uint64_t>(st.st_size);
    m_nPos = 0;
    if (!ReadPrologue()) {
        Close();
        return 2;
    }
    return 1;
}

void CKyvFileReader::Close()
{
    if (m_bOwnsHandle && m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
    m_bOwnsHandle = false;
    m_nFileSize = 0;
    m_nPos = 0;
    m_nObjectSize = kObjectEntrySize;
    m_window.clear();
    m_nWindowStart = 0;
}

bool CKyvFileReader::ReadPrologue()
{
    tagSKyvFileHeader header;
    if (!ReadFileHeader(header))
        return false;
    m_nObjectSize = header.nObjectSize;
    return true;
}

bool CKyvFileReader::Fits(uint64_t offset, uint64_t count, uint64_t size) const
{
    if (offset > m_nFileSize)
        return false;
    const uint64_t room = m_nFileSize - offset;
    if (count == 0 || size == 0)
        return true;
    return count <= room / size;
}

bool CKyvFileReader::FitsObject(const tagSKyvObject& object) const
{
    return object.nOffset > 0 && object.nSize >= 0 &&
           Fits(static_cast<uint64_t>(object.nOffset), 1, static_cast<uint64_t>(object.nSize));
}

bool CKyvFileReader::Seek(uint64_t offset)
{
    if (m_nHandle < 0 || offset > m_nFileSize)
        return false;
    m_nPos = offset;
    return true;
}

bool CKyvFileReader::ReadBytes(void* target, std::size_t count)
{
    if (m_nHandle < 0 || count == 0 || !Fits(m_nPos, 1, count))
        return false;
    // Records and texts are small and close together: they are served from one read-ahead window.
    const bool inWindow = m_nPos >= m_nWindowStart && m_nPos - m_nWindowStart + count <= m_window.size();
    if (!inWindow && count < kWindowSize) {
        const auto length = static_cast<std::size_t>(std::min<uint64_t>(kWindowSize, m_nFileSize - m_nPos));
        m_window.resize(length);
        if (!PReadAll(m_nHandle, m_window.data(), length, m_nPos)) {
            m_window.clear();
            return false;
        }
        m_nWindowStart = m_nPos;
    }
    if (count < kWindowSize) {
        std::memcpy(target, m_window.data() + (m_nPos - m_nWindowStart), count);
    } else if (!PReadAll(m_nHandle, target, count, m_nPos)) {
        return false;
    }
    m_nPos += count;
    return true;
}

bool CKyvFileReader::Skip(uint64_t count)
{
    if (!Fits(m_nPos, 1, count))
        return false;
    m_nPos += count;
    return true;
}

bool CKyvFileReader::ReadText(std::wstring& text)
{
    int16_t count = 0;
    if (!ReadBytes(&count, sizeof(count)))
        return false;
    if (count < 1) {
        text.clear();
        return true;
    }
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    if (!ReadBytes(units.data(), units.size() * 2))
        return false;
    if (const auto zero = units.find(u'\0'); zero != std::u16string::npos)
        units.resize(zero);
    text = platform::FromUtf16(units);
    return true;
}

bool CKyvFileReader::ReadObject(tagSKyvObject& object)
{
    tagSKyvObject read;
    if (!ReadFixed(static_cast<uint64_t>(std::max(m_nObjectSize, 0)), &read, sizeof(read)))
        return false;
    object = read;
    return true;
}

// Reads storedSize bytes at the cursor, keeping the first ownSize of them in target.
bool CKyvFileReader::ReadFixed(uint64_t storedSize, void* target, std::size_t ownSize)
{
    if (storedSize == 0 || !Fits(m_nPos, 1, storedSize))
        return false;
    const std::size_t kept = static_cast<std::size_t>(std::min<uint64_t>(storedSize, ownSize));
    if (!ReadBytes(target, kept))
        return false;
    return Skip(storedSize - kept);
}

bool CKyvFileReader::ReadTexts(int32_t storedCount, std::wstring* const* texts, std::size_t held)
{
    if (storedCount <= 0)
        return true;
    // Each text takes at least its two-byte count.
    if (!Fits(m_nPos, static_cast<uint64_t>(storedCount), 2))
        return false;
    std::vector<std::wstring> read(std::min<std::size_t>(held, static_cast<std::size_t>(storedCount)));
    for (int32_t i = 0; i < storedCount; ++i) {
        std::wstring text;
        if (!ReadText(text))
            return false;
        if (static_cast<std::size_t>(i) < read.size())
            read[static_cast<std::size_t>(i)] = std::move(text);
    }
    for (std::size_t i = 0; i < read.size(); ++i)
        *texts[i] = std::move(read[i]);
    return true;
}

bool CKyvFileReader::ReadFileHeader(tagSKyvFileHeader& header)
{
    if (!Seek(0))
        return false;
    uint16_t storedSize = 0;
    if (!ReadBytes(&storedSize, sizeof(storedSize)))
        return false;
    tagSKyvFileHeader read;
    if (!ReadFixed(storedSize, &read, offsetof(tagSKyvFileHeader, sObjects)))
        return false;
    if (read.nObjectSize <= 0)
        return false;
    const int32_t savedObjectSize = m_nObjectSize;
    m_nObjectSize = read.nObjectSize;
    int unknown = 0;
    const bool listed = ReadObjectList(read.nObjectCount, read.sObjects, 3, FileHeaderSlot, unknown);
    m_nObjectSize = savedObjectSize;
    if (!listed)
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

bool CKyvFileReader::ReadPageIndexHeader(const tagSKyvFileHeader& file, tagSKyvPageIndexHeader& header)
{
    const tagSKyvObject& object = file.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSKyvPageIndexHeader read;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &read, kPageIndexHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(read.nObjectCount, read.sObjects, 1, PageIndexHeaderSlot, unknown))
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

bool CKyvFileReader::ReadPageIndexArray(const tagSKyvPageIndexHeader& header, std::list<tagSKyvPageIndex>& entries)
{
    const tagSKyvObject& object = header.sObjects[0];
    if (header.nPageCount < 0)
        return false;
    std::list<tagSKyvPageIndex> read;
    if (header.nPageCount > 0) {
        if (object.nOffset <= 0 || object.nSize <= 0 ||
            !Fits(static_cast<uint64_t>(object.nOffset), static_cast<uint64_t>(header.nPageCount),
                  static_cast<uint64_t>(object.nSize)) ||
            !Seek(static_cast<uint64_t>(object.nOffset)))
            return false;
    }
    for (int32_t i = 0; i < header.nPageCount; ++i) {
        tagSKyvPageIndex entry;
        if (!ReadFixed(static_cast<uint64_t>(object.nSize), &entry, kPageIndexEntryFixedSize))
            return false;
        int unknown = 0;
        if (!ReadObjectList(entry.nObjectCount, entry.sObjects, 4, PageIndexEntrySlot, unknown))
            return false;
        entry.nObjectCount -= unknown;
        read.push_back(entry);
    }
    entries = std::move(read);
    return true;
}

bool CKyvFileReader::ReadPageHeader(const tagSKyvPageIndex& entry, tagSKyvPageHeader& header)
{
    const tagSKyvObject& object = entry.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSKyvPageHeader read;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &read, kPageHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(read.nObjectCount, read.sObjects, kPageHeaderObjectCount, PageHeaderSlot, unknown))
        return false;
    read.nObjectCount -= unknown;
    header = read;
    return true;
}

bool CKyvFileReader::ReadSeqHeader(const tagSKyvPageIndex& entry, tagSSequentialDataHeader& header)
{
    const tagSKyvObject& object = entry.sObjects[0];
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    tagSSequentialDataHeaderFixed fixed;
    if (!ReadFixed(static_cast<uint64_t>(object.nSize), &fixed, kSeqHeaderFixedSize))
        return false;
    int unknown = 0;
    if (!ReadObjectList(fixed.nObjectCount, fixed.sObjects, kSeqHeaderObjectCount, SeqHeaderSlot, unknown))
        return false;
    fixed.nObjectCount -= unknown;
    if (fixed.nColumnCount < 0 || fixed.nColumnRecordSize <= 0 || fixed.nColumnTextCount < 0)
        return false;
    // Each column takes at least its fixed part and the two-byte count of each text.
    const uint64_t columnMinimum =
        static_cast<uint64_t>(fixed.nColumnRecordSize) + 2 * static_cast<uint64_t>(fixed.nColumnTextCount);
    if (!Fits(m_nPos, static_cast<uint64_t>(fixed.nColumnCount), columnMinimum))
        return false;
    tagSSequentialDataHeader read;
    read.SetColumnCount(fixed.nColumnCount);
    for (int32_t i = 0; i < fixed.nColumnCount; ++i) {
        tagSXDataInfo& column = *read.GetColumn(i);
        tagSXDataInfoFixed factor = column;
        if (!ReadFixed(static_cast<uint64_t>(fixed.nColumnRecordSize), &factor, tagSXDataInfo::GetStructSize()))
            return false;
        static_cast<tagSXDataInfoFixed&>(column) = factor;
        const auto texts = column.GetTexts();
        if (!ReadTexts(fixed.nColumnTextCount, texts.data(), texts.size()))
            return false;
    }
    // The column array and its count stay in step; the stored fields take the rest.
    fixed.nColumnCount = read.nColumnCount;
    static_cast<tagSSequentialDataHeaderFixed&>(read) = fixed;
    header = read;
    return true;
}

bool CKyvFileReader::ReadBlock(const tagSKyvObject& object, void* target, std::size_t capacity)
{
    if (!FitsObject(object) || object.nSize <= 0 || !Seek(static_cast<uint64_t>(object.nOffset)))
        return false;
    const std::size_t count = std::min<std::size_t>(capacity, static_cast<std::size_t>(object.nSize));
    return ReadBytes(target, count);
}

// ---- CKyvFileProcessorEx: reading ----

namespace {

constexpr int kRead = 1;
constexpr int kNotRead = 0;
constexpr int kFormatError = 2;
constexpr int kNoMemory = 3;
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
        if (header.nOriginalSize < 0 ||
            static_cast<uint64_t>(header.nOriginalSize) > stored.size() * kMaxInflateRatio + 1024)
            return kFormatError;
        std::vector<uint8_t> inflated(static_cast<std::size_t>(header.nOriginalSize));
        uLongf length = static_cast<uLongf>(inflated.size());
        // A block that does not inflate leaves the holder empty; the pages are still read.
        if (!inflated.empty() &&
            uncompress(inflated.data(), &length, stored.data(), static_cast<uLong>(stored.size())) == Z_OK) {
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

int CKyvFileProcessorEx::ReadEntry(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview)
{
    out = nullptr;
    return entry.nPageDataType == OUTPUT_SEQ_DATA ? ReadSeqPage(entry, out)
                                                  : GetPageFromFile(entry, position, out, preview);
}

int CKyvFileProcessorEx::ReadPages(int preview)
{
    bool opened = false;
    CKyvPRMDataHolder* holder = nullptr;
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
            tagSKyvPageIndex entry = stored;
            if (entry.nPageSourceType == 3)
                entry.nPageSourceType = 0;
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

int CKyvFileProcessorEx::ValidateParameters(const tagSPage& page)
{
    const std::u16string_view version(page.szVersion, std::size(page.szVersion));
    static constexpr std::u16string_view kAccepted[] = {u"QUiVexa 004.000 1", u"QUiVexa 004.001 1",
                                                        u"QUiVexa 004.002 1"};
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

int CKyvFileProcessorEx::GetPageFromFile(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview)
{
    out = nullptr;
    tagSKyvPageHeader stored;
    if (!m_pReader->ReadPageHeader(entry, stored))
        return kFormatError;

    tagSPage header;
    header.nPageHeaderSize = static_cast<int16_t>(stored.nPageHeaderSize);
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
    if (stored.nStringCount > 0 && !m_pReader->Fits(m_pReader->Position(), stored.nStringCount, 2))
        return kFormatError;
    for (int i = 0; i < stored.nStringCount; ++i) {
        std::wstring text;
        if (!m_pReader->ReadText(text))
            return kFormatError;
        if (static_cast<std::size_t>(i) < targets.size())
            *targets[static_cast<std::size_t>(i)] = std::move(text);
    }
    if (header.strSetpointUnits.empty())
        header.strSetpointUnits = L"A";
    header.nPageNum = position;
    if (header.nPageSourceType == 3)
        header.nPageSourceType = 0;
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
    // Straight into the page's temporary file: no zero-filled buffer, no second copy.
    if (!page.AllocMappedPageData(count))
        return kNoMemory;
    if (count > 0 && !m_pReader->ReadBlock(slot, page.GetPageData(), count * sizeof(int32_t))) {
        page.DestroyPageData();
        return kFormatError;
    }
    return kRead;
}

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
        page->SetPageNum(static_cast<int>(group.lstPages.size()));
        page->SetPath(m_strFileName);
    } else if (*same != page) {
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

tagSKyvPageIndex* CKyvFileProcessorEx::GetPageIndex(const GUID& id)
{
    for (tagSKyvPageIndex& entry : m_lstPageIndex) {
        if (entry.PageId == id)
            return &entry;
    }
    return nullptr;
}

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
            if (entry.nPageDataType == OUTPUT_DRIFT_IMAGE_DATA && drift++ == index)
                return GetPageFromFile(entry, position, out, 0);
            ++position;
        }
    } catch (...) {
        out = nullptr;
    }
    return 0;
}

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
