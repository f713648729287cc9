#pragma once
// The front door to a data file: detects its generation, reads its pages into page groups and
// edits the file page by page. Every edit that writes rewrites the whole file through the WZ4
// writer's atomic write; when that fails the file is left as it was and the processor's groups
// are put back as they were before the edit. Nothing here throws or shows a message: failures
// are results (0, false or null). A processor that read a WZ4 file in preview form, or only its
// headers, first loads what the read left in the file (values, pages, drift images) and refuses
// the rewrite when it cannot, so no rewrite stores a page without its values. A processor whose
// file did not read completely refuses every rewrite: the file would lose what was not read.
//
// Ownership: the processor owns its groups and every page in them and destroys those pages
// outright, whatever their reference counts. Pages it hands out are borrowed.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/KyvFileProcessorEx.h"

class CKyvFileProcessor {
public:
    // Results of reading a file (GetLastResult).
    static constexpr int kResultRead = 1;
    static constexpr int kResultNotRead = 0;          // cannot be opened, not a data file, or WZ2
    static constexpr int kResultFormatError = 2;
    static constexpr int kResultOutOfMemory = 3;

    static constexpr std::size_t kMaxFileName = 2047;

    // With a path, opens and reads the file. bKeepOpen keeps it open after a complete read (a WZ4
    // file's pages are then fetched one by one with GetPage unless bPreview is set); bUnused has
    // no effect; bPreview reads WZ4 pages that carry a thumbnail without their values.
    explicit CKyvFileProcessor(const wchar_t* szPath = nullptr, bool bKeepOpen = false, bool bUnused = true,
                               bool bPreview = false);
    virtual ~CKyvFileProcessor();
    // A copy would share the open file, the groups and the WZ4 processor.
    CKyvFileProcessor(const CKyvFileProcessor&) = delete;
    CKyvFileProcessor& operator=(const CKyvFileProcessor&) = delete;

    int GetLastResult() const { return m_nLastResult; }
    // Generation of the last detection: 1 unknown, 2 WZ2, 4 and 5 WZ3, 6 WZ4; -1 before any.
    int GetVersion() const { return m_nVersion; }
    // " " when the processor has no file.
    const std::wstring& GetFileName() const { return m_szFileName; }
    // 1 for WZ2, WZ3 and WZ4 files; the detected generation becomes the processor's version.
    int IsFileSupported(const wchar_t* szPath);

    // Appends every page, groups in order and pages in order, to the caller's list.
    void GetPageList(std::list<CKyvPage*>* pList) const;
    int GetGroupCount() const { return static_cast<int>(m_GroupList.size()); }

    // Puts the page into its group (it becomes the processor's); a page of the same id replaces
    // the listed one. With bWrite the file is rewritten (to szPath when given).
    bool AddPage(CKyvPage* pPage, bool bWrite = false, const wchar_t* szPath = nullptr, bool bWz3 = false);
    // Takes the page out of its group; it is the caller's again. With bWrite the file is rewritten.
    bool RemovePage(CKyvPage* pPage, bool bWrite = false, bool bWz3 = false);
    // Removes the page with a rewrite and destroys it.
    bool DeletePage(CKyvPage* pPage, bool bWz3 = false);
    // Moves a page from the source processor's file into this one (always written as WZ4).
    bool MovePage(CKyvFileProcessor* pSource, CKyvPage* pPage, const wchar_t* szPath = nullptr, bool bWz3 = false);
    // A detached copy with a new identity, numbered for its group; the caller's.
    CKyvPage* CopyPage(CKyvPage* pPage);
    // Rewrites the file at szPath (or writes the result to szTarget) with the page in place of
    // the page of the same id; the caller keeps its page. 1 written, or no page of that id (the
    // file stays); 0 when the file cannot be read completely or written. The processor then
    // holds the file's pages; the pages it held before are destroyed (kept when it fails).
    int ReplacePageInFile(const wchar_t* szPath, CKyvPage* pPage);
    int ReplacePageInFile(const wchar_t* szPath, const wchar_t* szTarget, CKyvPage* pPage);

    // Writes all groups as a WZ4 file (to the processor's file when szPath is null). 1 written.
    int PutImageFile(const wchar_t* szPath = nullptr, int bUpdateThumbnail = 1);
    // Writes the listed pages as a WZ4 file at szPath. 1 written.
    int PutImageFile(const wchar_t* szPath, std::list<CKyvPage*>* pPages, int bUpdateThumbnail);
    // Converts a WZ2 or 004.000 file into a WZ4 file. 1 converted.
    int ConvertWz2File(const wchar_t* szTarget, const wchar_t* szSource);
    // Renames the processor's file: with bWrite the file is written under the new name (on
    // failure the old name stays), otherwise only the pages' paths change.
    void SetFileName(const wchar_t* szName, bool bWrite);

    // The nIndex-th spectrum of an image page's group (borrowed), given the image's scan mode.
    CKyvPage* SpectralPage(CKyvPage* pPage, int nIndex);
    // The image page of a spectral page's group (borrowed).
    CKyvPage* GetImagePageHeader(CKyvPage* pPage);

    // The page of that id from the open WZ4 file (listed, or read and listed); with bCopy a
    // same-identity copy that belongs to the caller. Null without an open file.
    CKyvPage* GetPage(const GUID& id, bool bCopy = false);
    // The same through the file's page index; the page read belongs to the caller.
    CKyvPage* GetPage2(const GUID& id, bool bCopy = false);
    int GetDriftImagePage(CKyvPage* pPage, unsigned int nIndex, CKyvPage*& pDriftPage);
    // The file's parameter blob; with a null buffer its size.
    int GetPRMData(char* pBuffer, int& nSize);

    void ClearColorInfoList() { m_ColorInfoList.clear(); }

private:
    // Groups and page states as they were before an edit, to put them back when its write fails.
    struct SSnapshot;

    int ReadImageFile(bool bKeepOpen, bool bUnused, bool bPreview);
    int ReadWz4File(bool bKeepOpen, bool bPreview);
    // Older generations: the readers and writers of WZ3 and WZ2 files plug in here.
    int ReadWz3File4000();
    int ReadWz3File4001();
    // Files pages read by a WZ3 reader into the groups, without writing.
    void ListPages(std::vector<std::unique_ptr<CKyvPage>> pages);
    // A 004.000 file read completely is converted into a WZ4 file beside it.
    void ConvertVersion4000File();
    int ReadWz2File(int fd, const std::wstring& strSource);
    int PutImageAsWz3File(const wchar_t* szPath);
    // Gives the WZ4 processor the open file for reading single pages.
    bool AttachOpenFile();

    void Destroy();
    void UpdateFileName();
    void CloseFile();
    bool StoreFileName(const wchar_t* szName);

    tagSgroupData* FindGroup(int nGroupId) const;
    // Files the page into its group; a listed page of the same id is taken out and returned
    // through pReplaced (not destroyed).
    bool InsertPage(CKyvPage* pPage, CKyvPage*& pReplaced);
    bool TakeOutPage(CKyvPage* pPage);
    void DestroyReplaced(CKyvPage* pReplaced);

    SSnapshot TakeSnapshot(CKyvPage* pExtra) const;
    void Restore(const SSnapshot& snapshot);
    // Before a rewrite: loads what the read left in the file (values skipped by preview, pages
    // not yet fetched); false when that cannot be done, and the rewrite is refused.
    bool PrepareRewrite(CKyvPage* pExtra);
    bool IsPending(const CKyvPage* pPage) const;
    // Values of pending pages (and their raw pages) from the file they were read from.
    bool LoadPendingValues(const std::list<CKyvPage*>& pages);
    bool LoadUnreadPages();
    // Reading leaves a file's drift images in the file; a rewrite must carry them over.
    bool LoadDriftImages();
    // Writes the groups (as WZ3 on request) and re-reads the headers of a file kept open.
    bool RewriteFile(const wchar_t* szPath, bool bWz3);
    // Every group page, then the file's drift images, as WZ4.
    int WriteWz4(const wchar_t* szPath, int bUpdateThumbnail);
    void ResyncOpenFile();

    static bool IsSamePageID(const CKyvPage* pPage1, const CKyvPage* pPage2);
    static bool IsPagePresent(const std::list<CKyvPage*>* pList, const CKyvPage* pPage);
    int GetNewPageNum(const CKyvPage* pPage) const;

    int m_nLastResult = kResultRead;
    TGroupList m_GroupList;                   // owned, with their pages
    std::wstring m_szFileName = L" ";         // at most kMaxFileName characters
    int m_nFile = -1;                         // open file, -1 when none
    std::vector<SColorInfo> m_ColorInfoList;  // gathered while a WZ3 image page is read
    int m_nVersion = -1;
    std::unique_ptr<CKyvFileProcessorEx> m_pFileProcessorEx;

    // What a WZ4 read left in the file: the ids of pages read without their values (preview),
    // and whether only the headers were read (keep-open without preview).
    std::vector<GUID> m_PendingValues;
    bool m_bHeadersOnly = false;
    std::wstring m_strReadFrom;               // the file those were read from
    bool m_bWz4FileOpen = false;              // m_nFile is a WZ4 file whose headers the WZ4 processor read
    // Drift images are not listed in the groups; they are read from the file before its first
    // rewrite and written again with every rewrite.
    std::vector<std::unique_ptr<CKyvPage>> m_DriftImages;
    bool m_bDriftImagesLoaded = true;
    bool m_bWz4NameTaken = false;             // the WZ4 name of an old file belongs to another file: never write it
};
