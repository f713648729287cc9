/*
 * Writes a file through a cursor and a 31-bit range check, and prepares some of the values stored
 * in it. The calls run Open, then any mix of writes, then Commit; Close without Commit drops the
 * work. Sequential writes go through Write and advance the cursor, structures go straight to their
 * stored offsets, and both end in WriteAt, where the range and failure checks sit. The functions
 * in qmv::wz4 hold no state and do not touch the writer: they compress, shrink, scale or copy
 * values in memory.
 */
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
#include "qmvfileformat/RecordText.h"

using namespace qmv::wz4;

namespace {

// Kept as a 64-bit value so that comparisons with positions are made before any narrowing to
// int32_t.
constexpr uint64_t kMaxStoredOffset = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

}  // namespace

// ---- CKyvFileWriter ----

CKyvFileWriter::~CKyvFileWriter() { Close(); }

bool CKyvFileWriter::Open(const std::filesystem::path& target)
{
    // An earlier uncommitted rewrite is dropped even if the new file then fails to open. The
    // failure flag is cleared only once the new file is open.
    Close();
    auto file = std::make_unique<platform::AtomicFile>(target);
    if (!file->IsOpen())
        return false;
    m_pFile = std::move(file);
    m_nPos = 0;
    m_bFailed = false;
    return true;
}

bool CKyvFileWriter::Commit(platform::AtomicFile::CommitMode mode)
{
    // After a failed write the temporary file is abandoned: the target keeps its old bytes.
    bool ok = IsOpen() && !m_bFailed;
    // Reset first, so a commit refused because of an earlier failed write reports 0 and not the
    // errno of a previous commit.
    m_nCommitError = 0;
    if (ok && m_pFile) {
        ok = m_pFile->Commit(mode);
        m_nCommitError = m_pFile->CommitError();
    }
    Close();
    return ok;
}

void CKyvFileWriter::Close()
{
    if (m_pFile) {
        m_pFile->Abandon();
        m_pFile.reset();
    }
    // m_bFailed is left alone, so Failed() still answers after Commit has closed the writer; the
    // next Open clears it.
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
    // Nothing is checked against the range here; a position too far out fails at the next Here or
    // non-empty write.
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

// Records the position only, so call it before writing the object's bytes. On failure the object
// keeps its old content.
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
    // The cursor moves only after success, so a failed write leaves it at the start of the bytes
    // that were refused.
    m_nPos += size;
    return true;
}

bool CKyvFileWriter::WriteAt(uint64_t offset, const void* data, std::size_t size)
{
    if (!IsOpen() || m_bFailed)
        return Fail();
    // Tested after the failure check and before the range check: an empty write succeeds at any
    // offset, but not on a failed writer.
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
        // 10000 bytes go out as 4096, 4096 and 1808.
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
    // Set before the write, so it holds the encoded length even when the write fails.
    if (size)
        *size = static_cast<int>(bytes.Size());
    return Write(bytes.Data());
}

bool CKyvFileWriter::WriteFileHeader(const tagSKyvFileHeader& header)
{
    // The size field takes bytes 0 and 1, so the header structure starts at byte 2.
    const uint16_t size = kFileHeaderStoredSize;
    return WriteAt(0, &size, sizeof(size)) && WriteAt(2, &header, sizeof(header));
}

bool CKyvFileWriter::WritePageIndexHeader(const tagSKyvFileHeader& file, const tagSKyvPageIndexHeader& header)
{
    // The offset must already be filled in. 0 marks an absent object, and writing there would
    // overwrite the start of the file.
    const int32_t offset = file.sObjects[0].nOffset;
    return offset > 0 ? WriteAt(static_cast<uint64_t>(offset), &header, sizeof(header)) : Fail();
}

bool CKyvFileWriter::WritePageIndexArray(const tagSKyvPageIndexHeader& header,
                                         const std::list<tagSKyvPageIndex>& entries)
{
    const int32_t offset = header.sObjects[0].nOffset;
    if (offset <= 0)
        return Fail();
    // List nodes are not contiguous in memory; the copy lets the whole array go out in one write.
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
    // compress takes the capacity as input and replaces it with the compressed length. 100 bytes
    // get a buffer of 110, 5 bytes only 5, so tiny blocks often end up stored as is.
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
    // One side of 128 or more is enough to go on: 100 x 256 gives 100 x 128, with sx 1 and sy 2.
    if (width < kSide && height < kSide)
        return std::nullopt;
    if (width < 0 || height < 0 || values.size() < static_cast<uint64_t>(width) * static_cast<uint64_t>(height))
        return std::nullopt;
    // Whole-number division leaves the remainder out: at width 300 sx is 2, so columns 0 to 255
    // are averaged and the last 44 are not used.
    const int32_t sx = width >= kSide ? width / kSide : 1;
    const int32_t sy = height >= kSide ? height / kSide : 1;
    SThumbnail thumbnail;
    thumbnail.nWidth = std::min(width, kSide);
    thumbnail.nHeight = std::min(height, kSide);
    thumbnail.values.resize(static_cast<std::size_t>(thumbnail.nWidth) * static_cast<std::size_t>(thumbnail.nHeight));
    // 64-bit like the sum, since adding up a block of large values could overflow 32 bits. The
    // mean truncates toward zero.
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
        // The comparison is false for NaN, so NaN values are skipped; an infinity becomes the
        // largest and gives scale 1.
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
        // With a largest value of 1.5 the scale climbs to 10000 (15000 fits) and stops before
        // 100000 (150000 does not). Truncating first matches ScaleToInt.
        if (!std::isfinite(scaled) || std::fabs(std::trunc(scaled)) > kLimit)
            break;
        scale = next;
    }
    return scale;
}

int32_t ScaleToInt(float value, float scale)
{
    const float scaled = value * scale;
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(scaled))
        return 0;
    // 2147483647 has no exact float, so the test uses 2 to the power 31, the first value the cast
    // cannot hold.
    if (scaled >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// The object entries are not filled here, only their count; the string and object counts are
// constants of the layout, not taken from the page.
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
    // 0 or a negative count becomes 1; 3 stays 3.
    header.nColorInfoCount = std::max(page.nColorInfoCount, 1);
    header.nGridXSize = page.nGridXSize;
    header.nGridYSize = page.nGridYSize;
    header.nObjectCount = kPageHeaderObjectCount;
    header.b32BitData = page.b32BitData;
}

}  // namespace qmv::wz4
