#pragma once
// Reads the page records of a WZ3 file (layouts 004.000, 004.001 and 004.002) from an open file
// descriptor into data pages. Every length and count is checked against the bytes the file
// holds before anything is allocated or read, so a hostile file gives a format error.
//
// Results: 1 every record read; 0 no open file, or a text of some record could not be read (the
// records stay listed); 2 format error; 3 out of memory. Reading ends at the first format error
// or failed allocation; the pages completed before it stay listed, the failing record's page is
// destroyed. A record whose page kind cannot be made ends reading with the result unchanged.

#include <memory>
#include <string>
#include <vector>

#include "qmvfileformat/DescriptorInput.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Wz3Format.h"

namespace qmv::wz3 {

class CWz3Reader {
public:
    static constexpr int kResultNotRead = 0;
    static constexpr int kResultRead = 1;
    static constexpr int kResultFormatError = 2;
    static constexpr int kResultOutOfMemory = 3;

    // Reads from the descriptor's current position (the start of the file); never closes it.
    explicit CWz3Reader(int fd);

    // Every record of a 004.000 file.
    int ReadWZ3File();
    // Every record of a 004.001 or 004.002 file.
    int ReadWZ3FileVerMin1();

    // The pages to list, in file order; raw pages hang on the processed pages they belong to.
    // Each page is its own raw page unless it was given one. The caller files them into its
    // groups (adding them without writing).
    std::vector<std::unique_ptr<CKyvPage>> TakePages() { return std::move(m_pages); }

    // The page kind that the data type names: image, line, histogram or text; null for others.
    static std::unique_ptr<CKyvPage> GetKyvPage(const tagSPage& page);

private:
    enum class Layout { k4000, k4001 };

    int ReadRecords(Layout layout);
    // One record; false ends reading.
    bool ReadRecord(Layout layout, int nRecord, int& nResult);
    bool ReadHeader4001(tagSPage& page, int& nTextCount, int& nResult);
    bool ReadHeader4000(tagSPage& page, int& nTextCount, int& nResult);
    // 1 read (also an empty text); 0 when its count is out of range or its units are not there.
    int ReadString(std::wstring& text);
    static void UpdateString(tagSPage& page, int nIndex, std::wstring text);
    static void MoveToNewPage(const tagOldSPageFixed& old, tagSPage& page);
    int ReadValues(CKyvPage& page, const tagSPage& header);
    int ReadSpectralArrays(CKyvPage& page, const tagSPage& header, Layout layout);
    // 1 read; 0 a bad record.
    int ReadColorInfo(SColorInfo& info);
    int ReadOldColorRecord(CImageDataPage& page);
    void ListPage(std::unique_ptr<CKyvPage> page);

    DescriptorInput m_input;
    std::vector<std::unique_ptr<CKyvPage>> m_pages;
    CKyvPage* m_pPending = nullptr;   // the last processed page listed, still without a raw page
};

}  // namespace qmv::wz3
