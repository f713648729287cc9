#pragma once
// Writes and reads WZ4 data files: whole files from page groups or page lists, one page
// appended to an existing file, and the pages, parameter blob and drift images of a file.
//
// Results of the readers: 1 read; 0 no file to read (none open, cannot be opened); 2 format
// error: a structure, length, count or offset that the file's bytes do not support, or a page
// that fails validation; 3 no memory for a page's values; 4 nothing to read for an entry (a
// sequential page without records, a data type without page kind), which ReadPages passes over.
//
// Every whole-file write goes to a temporary file beside the target and replaces the target
// only when every write succeeded: a failed write returns 0 and leaves the old file byte for byte.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Wz4Format.h"
#include "qmvfileformat/Wz4Reader.h"
#include "qmvfileformat/Wz4Writer.h"

// A group of pages of one data file (the pages sharing nGroupId). The group owns its pages and
// destroys those still listed with it, whatever their reference counts.
struct tagSgroupData {
    tagSgroupData() = default;
    ~tagSgroupData();
    tagSgroupData(const tagSgroupData&) = delete;
    tagSgroupData& operator=(const tagSgroupData&) = delete;

    int32_t nPageCount = 0;            // pages added
    std::list<CKyvPage*> lstPages;     // owned
    int32_t nGroupId = 0;
};

// The page groups of a data file, in order; owned by the data-file processor.
using TGroupList = std::list<std::unique_ptr<tagSgroupData>>;

class CKyvFileProcessorEx {
public:
    static constexpr std::size_t kMaxFileName = 2047;

    CKyvFileProcessorEx();
    virtual ~CKyvFileProcessorEx();
    // A copy would share the open file and the index; nothing copies a processor.
    CKyvFileProcessorEx(const CKyvFileProcessorEx&) = delete;
    CKyvFileProcessorEx& operator=(const CKyvFileProcessorEx&) = delete;

    // At most kMaxFileName characters are kept; null changes nothing.
    void SetFileName(const wchar_t* name);
    const std::wstring& GetFileName() const { return m_strFileName; }
    // The owner's groups (not owned); pages read are added to them.
    void SetGroupList(TGroupList* groups) { m_pGroupList = groups; }
    TGroupList* GetGroupList() const { return m_pGroupList; }

    // --- writing ---
    // Writes every page of every group to name (the current file name when null; a ".wz3"
    // extension becomes ".wz4"). 1 written; 0 not written, the file as it was.
    int PutImageFile(const wchar_t* name, int makeThumbnails);
    // The same for a new file: 0, and nothing written, when anything is at name when the write
    // ends (GetCommitError then tells EEXIST).
    int PutNewImageFile(const wchar_t* name, int makeThumbnails);
    // The errno of the last whole-file write's failed commit; 0 when none.
    int GetCommitError() const { return m_pWriter->CommitError(); }
    // Writes the listed pages to name; the file name is left as it was. 1 written; 0 not
    // written (also for a null name or list), the file as it was.
    int PutImageFile(const wchar_t* name, const std::list<CKyvPage*>* pages, int makeThumbnails);
    // Appends a page (and its raw pages) to the existing file name. 1 written into the file,
    // which keeps its other pages, parameter block and thumbnails; 2 added in memory only: the
    // file's index area has no room, so its pages were loaded into the groups together with a
    // same-identity copy of the page (the caller keeps its page) and writing the whole file is
    // up to the caller; 0 not written and nothing added (the file as it was); otherwise the
    // result of reading the file (its format error 2 is reported as 0).
    int CopyPageToFile(const wchar_t* name, CKyvPage* page);
    // Rewrites the file header, the page index header and the index array of the file being
    // written; false when a write failed.
    bool WriteHeaders();
    void ClearPageIndexArray() { m_lstPageIndex.clear(); }

    // ".wz3" in any case becomes ".wz4"; every other path stays as it is.
    static std::wstring ChangeExtnToWZ4(const std::wstring& path);

    // --- reading ---
    // Takes an open descriptor, which stays the caller's, and reads the file header, the page
    // index header and the index array; no page is read. 1, 0 or 2.
    int ReadFile(int handle);
    // Reads every page of the index except drift images into the groups, opening the file name
    // when no descriptor is held. In preview form a page with a thumbnail comes without values.
    // The last page result, 1 when all were read; the descriptor is forgotten afterwards.
    int ReadPages(int preview);
    // The page with that identity from the groups, else read from the held descriptor and added
    // (borrowed from the groups); null when none.
    CKyvPage* GetPage(const GUID& id);
    // That page read from the held descriptor; it belongs to the caller. Null when none.
    CKyvPage* GetPage2(const GUID& id);
    // Drift image number n of a spectra page; out belongs to the caller. 1 read, else 0 or the
    // page result.
    int GetDriftImagePage(CKyvPage* page, unsigned n, CKyvPage*& out);
    // The parameter blob. With a null buffer, size becomes the blob's size (1). With a buffer,
    // size is its capacity on entry and the bytes stored on return; 0 when no file is held,
    // there is no blob, the capacity is too small (size then tells what is needed) or the blob
    // cannot be read.
    int GetPRMData(char* buffer, int& size);
    // Files a page into the group of its group id (creating it); true once it is in a group.
    // A listed page of the same identity is replaced and destroyed unless it is a backup copy.
    bool AddPage(CKyvPage* page);
    // The first index entry with that identity, or null.
    tagSKyvPageIndex* GetPageIndex(const GUID& id);

    // --- state ---
    int GetFileHandle() const { return m_nFileHandle; }
    const tagSKyvFileHeader& GetFileHeader() const { return m_sFileHeader; }
    const tagSKyvPageIndexHeader& GetPageIndexHeader() const { return m_sPageIndexHeader; }
    const std::list<tagSKyvPageIndex>& GetPageIndexList() const { return m_lstPageIndex; }

private:
    struct SWritten {
        CKyvPage* pPage;
        tagSKyvPageIndex* pEntry;
    };

    // writing
    int PutGroupsImageFile(const wchar_t* name, int makeThumbnails, platform::AtomicFile::CommitMode mode);
    int WriteWholeFile(const std::filesystem::path& path, const std::vector<CKyvPage*>& pages,
                       CKyvPRMDataHolder* blob, int64_t reserved, int makeThumbnails,
                       platform::AtomicFile::CommitMode mode = platform::AtomicFile::CommitMode::ReplaceTarget);
    void WritePage(CKyvPage* page, std::vector<SWritten>& written);
    int WritePageToFile(CKyvPage* page, tagSKyvPageIndex& entry, bool setObjects, bool ownHeader);
    void WritePageHeader(const tagSPage& page, tagSKyvPageHeader& header);
    bool WriteValues(CKyvPage* page, tagSKyvPageIndex& entry, bool setObjects);
    bool WriteImageBlocks(CImageDataPage& page, tagSKyvPageHeader& header);
    bool WriteSpectroscopyBlocks(CSpectraPage& page, tagSKyvPageHeader& header);
    void WriteCommonRecords(CKyvPage& page, tagSKyvPageHeader& header);
    int WriteSeqPageToFile(CKyvPage* page, tagSKyvPageIndex& entry);
    bool WritePRMData(CKyvPRMDataHolder* blob);
    void UpdateThumbnailData(CKyvPage* page);
    bool WriteThumbnailData(CKyvPage* page, tagSKyvPageIndex& entry);
    bool ConvertAuxData(CKyvPage& page, tagSPage& header);
    void AppendNewPage(CKyvPage* page);
    // Whether the index area of the file read has room for count entries.
    bool FitsInPlace(int64_t count) const;
    // Copies the file's bytes into the rewrite, which then continues at its end.
    bool CopyExistingFile(const std::filesystem::path& path);
    void FillDefColorInfo(CImageDataPage& page);
    template <typename Record>
    void WriteOptionalRecord(const Record* record, tagSKyvObject& slot, int32_t type);

    // Pages in writing order, each followed by its raw-page chain.
    static std::vector<CKyvPage*> WithRawChains(const std::vector<CKyvPage*>& pages);
    int GetPageCount(const std::list<CKyvPage*>* pages) const;
    int GetPageCount() const;
    int64_t GetPageIndexArraySize(const std::list<CKyvPage*>* pages) const;

    // reading
    int ReadFileHeaders();
    int ReadPrmHolder(CKyvPRMDataHolder*& holder);
    int GetPageFromFile(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview);
    static int ValidateParameters(const tagSPage& page);
    static std::unique_ptr<CKyvPage> GetKyvPage(const tagSPage& page);
    int ReadPageValues(const tagSKyvPageIndex& entry, CKyvPage& page, int preview);
    int ReadThumbnail(const tagSKyvPageIndex& entry, CKyvPage& page);
    int ReadSpectroscopyBlocks(const tagSKyvPageHeader& header, CSpectraPage& page);
    int ReadImageBlocks(const tagSKyvPageHeader& header, CImageDataPage& page);
    int ReadHWItemInfoFromPage(const tagSKyvPageHeader& header, CKyvPage& page);
    template <typename T>
    int ReadOptionalStruct(const tagSKyvObject& slot, T& target);
    template <typename Record>
    int ReadOptionalRecord(const tagSKyvObject& slot, std::unique_ptr<Record>& record);
    int ReadSeqPage(const tagSKyvPageIndex& entry, CKyvPage*& out);
    int ReadSeqPageData(const tagSKyvPageIndex& entry, CSeqPage& page);
    int ReadEntry(const tagSKyvPageIndex& entry, int position, CKyvPage*& out, int preview);
    static bool IsSamePageID(const CKyvPage* a, const CKyvPage* b);
    std::filesystem::path FilePath() const;

    TGroupList* m_pGroupList = nullptr;   // not owned
    std::wstring m_strFileName;
    int m_nFileHandle = -1;               // the caller's descriptor while a file is being read
    std::unique_ptr<CKyvFileReader> m_pReader;
    std::unique_ptr<CKyvFileWriter> m_pWriter;
    tagSKyvFileHeader m_sFileHeader;
    tagSKyvPageIndexHeader m_sPageIndexHeader;
    std::list<tagSKyvPageIndex> m_lstPageIndex;   // in file order
    bool m_bFirstDriftImage = true;
    tagSKyvPageIndex m_sFirstDriftImageEntry;     // of the first drift image written
};
