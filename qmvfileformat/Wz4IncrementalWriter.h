#pragma once
// Writes a WZ4 file page by page while its data arrive. A page's layout is planned when the page
// is announced (WriteRBPageHeader); its values, completed-line count, drift records, history
// block and thumbnail are later written into the places planned for them, so that the file is a
// valid WZ4 file at every moment after its headers were written. The ring-buffer files of the
// acquisition use it; the secondary file logs sequential records one at a time.
//
// Every write is checked. The first failure is kept by the stream, every later write on it
// fails too, and the operations report it through their results.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/KyvRBStream.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/Wz4Format.h"

class CKyvPage;
class CKyvPRMDataHolder;

// Where the blocks of one laid-out page lie and how much room each was given.
struct SKyvRBPagePlan {
    GUID PageId;
    int32_t nHeaderOffset = 0;
    tagSKyvPageHeader sHeader;            // as written at nHeaderOffset
    int32_t nBlockRoom[23] = {};          // bytes reserved for the block of each header slot
    int32_t nColorCount = 0;              // colour records reserved
    int32_t nSpecDriftCount = 0;          // spectroscopy drift records reserved
    int32_t nHistoryOffset = 0;           // the history block (1048 bytes)
    int32_t nCompletedLineCountPos = 0;   // the last 4 characters of the completed-line text
    int32_t nThumbnailOffset = 0;         // thumbnail values, 0 when none were reserved
    int32_t nThumbnailCount = 0;
    bool bThumbnailAlt = false;           // the reserved thumbnail came from m_pThumbnailAlt
};

class CKyvIncrementalWriter {
public:
    // Size of the history block: its count and two texts of 260 characters.
    static constexpr int kHistoryBlockSize = 4 + 2 * (2 + 2 * 260);
    // Size of the frequency-sweep block: its fixed part and six texts of 16 characters.
    static constexpr int kSweepBlockSize = 52 + 6 * (2 + 2 * 16);
    // Bytes of the index area the secondary file reserves: 64 entries.
    static constexpr int kSecFileFirstPage = qmv::wz4::kPageIndexArrayOffset + 64 * qmv::wz4::kPageIndexEntrySize;

    CKyvIncrementalWriter();
    virtual ~CKyvIncrementalWriter();
    CKyvIncrementalWriter(const CKyvIncrementalWriter&) = delete;
    CKyvIncrementalWriter& operator=(const CKyvIncrementalWriter&) = delete;

    // The file the pages belong to; the secondary file is named after it.
    void SetFileName(const std::wstring& strFileName) { m_strFileName = strFileName; }

    // --- ring-buffer writing ---
    // Reserves the file header, page index header and an index of nPageCount entries rounded up
    // to 64, and moves to where the first page goes.
    bool SkipFileHeaders(CKyvRBStream& stream, int nPageCount);
    // Plans the page at the current position, writes its header and texts and adds its index
    // entry. 0 when not laid out: a null page, a backup copy, no room left in the index, a
    // layout beyond the file's range, or a failed write.
    int WriteRBPageHeader(CKyvPage* pPage, CKyvRBStream& stream, const std::wstring& strPath);
    // The blocks of a laid-out page, each written into its planned place (and the stream moved
    // after it). True when written or when the page has nothing of the kind; false when a write
    // failed or the page was not laid out by this writer.
    bool WriteColorInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBImageDriftHeader(CKyvRBStream& stream, CKyvPage* pPage);
    bool WriteRBImageDrift(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBSpecDriftHeader(CKyvRBStream& stream, CKyvPage* pPage);
    // One drift record per spectrum; with bUpdate each record first takes the spectrum's
    // position from the page's coordinates.
    bool WriteSpecFooter(CKyvPage* pPage, CKyvRBStream& stream, int bUpdate);
    // In its planned place; a page that got its record only after it was laid out has the block
    // appended to the file and its header pointed at it.
    bool WriteRBFrequencySweepData(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBImageAPIInfo(CKyvRBStream& stream, CKyvPage* pPage);
    // The history record, or zeros when the page has none, always in the page's history block.
    bool WriteRBHistoryInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBPiezoSensitivityInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBScanProcessorInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteRBPLLInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteDriveInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteLockinInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WritePIInfo(CKyvPage* pPage, CKyvRBStream& stream);
    bool WriteLowPassFilterInfo(CKyvPage* pPage, CKyvRBStream& stream);
    // The parameter block, appended to the file; without a blob the file has none.
    bool WriteRBPRMData(CKyvRBStream& stream, CKyvPRMDataHolder* pBlob);
    // The thumbnail of the page whose entry is number nIndex of the index, appended to the file.
    bool WriteRBThumbnail(CKyvRBStream& stream, CKyvPage* pPage, int nIndex);
    // File header, page index header and the index of the pages laid out so far; the position
    // stays. False when the reserved index cannot hold them.
    bool WriteRBHeaders(CKyvRBStream& stream);
    // Appends the entries of this writer after the entries the file already has and updates both
    // headers; false when they do not fit in front of the first page.
    bool UpdateRBPageIndexArray(CKyvRBStream& stream);

    // Where a block that belongs to no planned place goes: past the end of the file and past
    // every block planned so far.
    std::optional<uint64_t> GetAppendPosition(const CKyvRBStream& stream) const;

    // --- laid-out pages ---
    int GetPageIndexCount() const { return static_cast<int>(m_Pages.size()); }
    int GetReservedIndexCount() const { return m_nReservedEntries; }
    // Null when the page was not laid out by this writer.
    const tagSKyvPageIndex* GetPageIndex(const GUID& id) const;
    const SKyvRBPagePlan* GetPagePlan(const GUID& id) const;
    const tagSKyvFileHeader& GetFileHeader() const { return m_FileHeader; }

    // --- secondary file ---
    // Starts a secondary file of the kind (1 spectroscopy drift, 2 image drift, 3 tip track)
    // beside the writer's file; an open one is closed first. 0 when it cannot be created.
    int CreateSecFile(int nKind, const FILETIME& ftTime);
    // Writes record number nIndex (28 bytes for drift records, 16 for tip-track records) and
    // makes it durable. 1 written, or no secondary file open; 0 refused or failed.
    int WriteSecFileData(int nKind, int nIndex, std::span<const uint8_t> record);
    void CloseSecFile();
    const std::wstring& GetSecFileName() const { return m_strSecFileName; }

private:
    struct SLaidOutPage {
        tagSKyvPageIndex sEntry;
        SKyvRBPagePlan sPlan;
    };

    SLaidOutPage* FindPage(const GUID& id);
    SLaidOutPage* FindPage(const CKyvPage* pPage);
    // Plans the blocks after the texts; false when the layout leaves the file's range.
    bool PlanPageBlocks(CKyvPage* pPage, const tagSPage& page, int64_t nPos, SLaidOutPage& laidOut, int64_t& nEnd);
    int64_t WriteRBHWItemInfoHeaders(CKyvPage* pPage, int64_t nPos, SLaidOutPage& laidOut);
    void UpdateRBPageHeader(const tagSPage& page, tagSKyvPageHeader& header);
    // Writes bytes into the block of a header slot; false when they exceed its room.
    bool WriteBlock(CKyvRBStream& stream, const SKyvRBPagePlan& plan, int nSlot, std::span<const uint8_t> bytes);
    // Writes one object of a page header into the header on disk.
    bool WriteHeaderSlot(CKyvRBStream& stream, SKyvRBPagePlan& plan, int nSlot, const tagSKyvObject& object);
    template <typename Record>
    bool WriteHWRecord(CKyvPage* pPage, CKyvRBStream& stream, const Record* pRecord, int nSlot);

    bool WriteSecFileHeader();
    int WriteSecFilePageHeader() { return 1; }
    void ClearSecPageIndex();
    // Named after the writer's file, the kind and the local time.
    std::wstring GetSecondaryFileName(int nKind, const SYSTEMTIME& local) const;
    int FailSecFile(const wchar_t* pszWhat);

    std::wstring m_strFileName;
    tagSKyvFileHeader m_FileHeader;
    tagSKyvPageIndexHeader m_PageIndexHeader;
    std::deque<SLaidOutPage> m_Pages;   // the page index, in file order
    int m_nReservedEntries = 0;         // index entries SkipFileHeaders reserved
    uint64_t m_nPlannedEnd = 0;         // end of the blocks planned or appended so far

    std::unique_ptr<CKyvRBStream> m_pSecFile;
    std::wstring m_strSecFileName;
    tagSKyvFileHeader m_SecFileHeader;
    tagSKyvPageIndexHeader m_SecPageIndexHeader;
    std::unique_ptr<tagSKyvPageIndex> m_pSecPageIndex;
    tagSSequentialDataHeader m_SecSeqDataHeader;
    int32_t m_nSecDataOffset = 0;   // where record 0 goes
    int32_t m_nSecRecordSize = 0;
};

namespace qmv::rb {

// A text in a fixed-width field: the 16-bit width, then the text cut to width - 1 UTF-16 units,
// a terminating zero and zero padding (2 + 2 x width bytes).
std::vector<uint8_t> FixedText(std::wstring_view text, int nWidth);

// Creates a new file exclusively, never truncating one that is there: the name is made from a
// time, and while a file of that name exists the time advances by one millisecond. Returns the
// descriptor (read-write) and sets path; -1 on any other failure, with errno kept in nError.
int CreateExclusive(const std::filesystem::path& folder, FILETIME ftTime,
                    const std::function<std::wstring(const SYSTEMTIME& local)>& makeName, std::filesystem::path& path,
                    int& nError);

}  // namespace qmv::rb
