#pragma once
// Writes the structures of a WZ4 file at the offsets their object entries name. A whole file is
// written into a temporary file beside its target and renamed over it only when every write
// succeeded; an attached descriptor is written in place. Failures are sticky: after the first
// failed write every later one fails too, and Commit reports it.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/Wz4Format.h"

class CKyvFileWriter {
public:
    CKyvFileWriter() = default;
    virtual ~CKyvFileWriter();
    CKyvFileWriter(const CKyvFileWriter&) = delete;
    CKyvFileWriter& operator=(const CKyvFileWriter&) = delete;

    // Starts a rewrite of target through a temporary file in its folder; false when that cannot
    // be created (a missing folder is not created).
    bool Open(const std::filesystem::path& target);
    // Renames the rewrite onto its target (with KeepExistingTarget only when nothing is there);
    // false after any failure, the target then being as it was. The writer is closed afterwards.
    bool Commit(platform::AtomicFile::CommitMode mode = platform::AtomicFile::CommitMode::ReplaceTarget);
    // The errno of the last Commit's failure (EEXIST: a kept target was there); 0 when none.
    int CommitError() const { return m_nCommitError; }
    // Drops an uncommitted rewrite; forgets an attached descriptor.
    void Close();

    bool IsOpen() const { return m_pFile != nullptr; }
    bool Failed() const { return m_bFailed; }
    // Marks the write as failed (for what cannot be stored); returns false.
    bool Fail();

    bool Seek(uint64_t offset);
    uint64_t Position() const { return m_nPos; }
    // The current position as a stored offset; fails the writer past the 31-bit range.
    bool Here(int32_t& offset);
    // An object {type, current position, size}; false (and the writer failed) past the range.
    bool Place(tagSKyvObject& object, int32_t type, int32_t size);

    bool Write(const void* data, std::size_t size);
    bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    bool WriteAt(uint64_t offset, const void* data, std::size_t size);   // the position stays
    bool WriteZeros(std::size_t size);
    // A 16-bit count and the UTF-16 units; returns the bytes written through size.
    bool WriteText(std::wstring_view text, int* size = nullptr);
    // A record's fixed part and its texts; the stored string count is the number of texts.
    template <typename Record>
    bool WriteRecord(const Record& record);

    bool WriteFileHeader(const tagSKyvFileHeader& header);
    bool WritePageIndexHeader(const tagSKyvFileHeader& file, const tagSKyvPageIndexHeader& header);
    bool WritePageIndexArray(const tagSKyvPageIndexHeader& header, const std::list<tagSKyvPageIndex>& entries);
    bool WritePageHeader(const tagSKyvPageIndex& entry, const tagSKyvPageHeader& header);
    // The 60-byte sequential-data header at entry slot 0, with its column records when asked.
    bool WriteSeqHeader(const tagSKyvPageIndex& entry, const tagSSequentialDataHeader& header, bool withColumns);

private:
    std::unique_ptr<platform::AtomicFile> m_pFile;
    uint64_t m_nPos = 0;
    bool m_bFailed = false;
    int m_nCommitError = 0;
};

template <typename Record>
bool CKyvFileWriter::WriteRecord(const Record& record)
{
    Record stored = record;
    stored.nStringCount = static_cast<int32_t>(Record::TextCount());
    return Write(stored.GetData());
}

namespace qmv::wz4 {

// The parameter block as a file stores it: the header and the stored bytes.
struct SStoredPrm {
    tagSPRMHeader header;
    std::vector<uint8_t> bytes;
};
// zlib compress into a buffer of floor(1.1 x size) bytes; stored as is (compression 0) when the
// output does not fit.
SStoredPrm CompressPrm(std::span<const uint8_t> blob);

// A thumbnail of at most 128 x 128 block means of an image's values.
struct SThumbnail {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<int32_t> values;   // row after row
};
// nullopt when the image is below 128 in both directions (it gets no thumbnail), and when its
// size is negative or values holds fewer than width x height values.
std::optional<SThumbnail> MakeThumbnail(std::span<const int32_t> values, int32_t width, int32_t height);

// The power of ten that scales floats into integers of magnitude at most 65535.
float DecimalScale(std::span<const float> values);
// value x scale truncated toward zero, held in the 32-bit range (not a number gives 0).
int32_t ScaleToInt(float value, float scale);

// The stored page header fields that a page's tagSPage carries into the file (at least one colour
// record is counted).
void FillHeaderFields(const tagSPage& page, tagSKyvPageHeader& header);

}  // namespace qmv::wz4
