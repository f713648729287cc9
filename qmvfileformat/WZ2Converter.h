#pragma once
// Reads a WZ2 file, the oldest data-file generation, into data pages: each page of the file is
// a 512-byte block of 32-byte text lines followed by its binary values. Images and histograms
// are centred and scaled into -2048..2047 with their physical values kept; spectra positions in
// pixels become physical positions through the image of their group. One pass per converter.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qmvfileformat/DescriptorInput.h"
#include "qmvfileformat/PageKinds.h"

class CWZ2Converter {
public:
    // The pages of one group id, in file order; the group owns them until they are taken.
    struct SPageGroup {
        int32_t nGroupId = 0;
        std::vector<std::unique_ptr<CKyvPage>> pages;
    };

    CWZ2Converter();
    virtual ~CWZ2Converter();
    CWZ2Converter(const CWZ2Converter&) = delete;
    CWZ2Converter& operator=(const CWZ2Converter&) = delete;

    // Reads the whole file from the open descriptor (from its current position); the descriptor
    // stays open and the caller's. Returns the number of page records read, or -1 when the file
    // is not a WZ2 file, a header is malformed, or no page could be read.
    int ReadFile(int fd, const wchar_t* pszPath);

    // The page groups in order of their first page. Each page is its own raw page, has page
    // source type 3 and a page number from a process-wide counter starting at 1.
    const std::vector<SPageGroup>& GetPageGroups() const { return m_groups; }
    // Hands the groups and their pages to the caller.
    std::vector<SPageGroup> TakePageGroups() { return std::move(m_groups); }
    // The text of the last conversion problem (a size mismatch, an oversized image); empty when none.
    const std::wstring& GetMessageText() const { return m_strMessage; }

    // Page numbers handed out so far in the process.
    static int LastPageNumber();

private:
    struct SRecord;

    int ParseHeader(const uint8_t* pBlock, SRecord& record);
    bool ReadRecordData(qmv::DescriptorInput& input, SRecord& record);
    void MakeGridCoordinates(SRecord& record) const;
    void ConvertPixelCoordinates();
    void BuildPages();
    void AddToGroup(std::unique_ptr<CKyvPage> page);

    std::wstring m_strMessage;
    std::string m_strFileName;   // in the ANSI code page, as the pages' texts are
    std::vector<std::unique_ptr<SRecord>> m_records;
    std::vector<SPageGroup> m_groups;
    int m_nFileCounter = 0;
    int m_nImageWidth = -1;      // x size of the file's first image; -1 until known
    float m_fFirstImageAngle = 0.0f;
};
