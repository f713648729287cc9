#pragma once
// Pages of known values for the analysis windows' tests: image, line and spectrum pages written
// into a data file of a test folder and read back from it, as a person's file is opened.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestFolder.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace analysis_pages {

struct SImageSpec {
    int width = 4;
    int height = 3;
    int scan = 0;                 // the scan code
    float xScale = 1e-9f;
    float yScale = 1e-9f;
    float zScale = 1e-3f;
    float zOffset = 0.0f;
    std::wstring label = L"Topography";
    std::wstring zUnits = L"m";
    std::wstring slicedVoltage;
    uint8_t id = 1;               // the page GUID's first byte
    std::function<int32_t(int x, int y)> value = [](int x, int y) { return 10 * x + 100 * y; };
};

inline GUID PageGuid(uint8_t id)
{
    GUID guid{};
    guid.Data1 = id;
    guid.Data4[7] = 0x5A;
    return guid;
}

inline std::unique_ptr<CImageDataPage> MakeImagePage(const SImageSpec& spec)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetGroupId(1);
    page->SetLabel(spec.label);
    page->SetPageRect({0, 0, spec.width, spec.height});
    page->SetScan(spec.scan);
    page->SetXScale(spec.xScale);
    page->SetYScale(spec.yScale);
    page->SetZScale(spec.zScale);
    page->SetZOffset(spec.zOffset);
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetZUnits(spec.zUnits);
    page->SetSlicedVoltage(spec.slicedVoltage);
    page->SetPageId(PageGuid(spec.id));
    const int count = spec.width * spec.height;
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    page->AllocPageData(static_cast<uint64_t>(count));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            page->GetPageData()[y * spec.width + x] = spec.value(x, y);
    return page;
}

// A line page (spectrum with source) of lines × width 32-bit values against X units xUnits.
inline std::unique_ptr<CLineDataPage> MakeLinePage(const std::vector<std::vector<int32_t>>& lines,
                                                   const std::wstring& xUnits, uint8_t id, int source = 0,
                                                   const std::wstring& yUnits = L"A")
{
    auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{source});
    const int width = lines.empty() ? 0 : static_cast<int>(lines[0].size());
    page->m_sPage.rcPage.width = width;
    page->m_sPage.rcPage.height = static_cast<int>(lines.size());
    page->SetGroupId(2);
    page->SetPageDataType(OUTPUT_LINE_DATA);
    page->SetXScale(1.0f);
    page->SetZScale(1.0f);
    page->SetXUnits(xUnits);
    page->SetYUnits(yUnits);
    page->SetZUnits(yUnits);
    page->SetLabel(source == 0 ? L"Line" : L"Spectrum");
    page->SetPageId(PageGuid(id));
    std::vector<int32_t> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    auto values = std::make_unique<int32_t[]>(all.size());
    std::copy(all.begin(), all.end(), values.get());
    page->SetPageData(std::move(values), all.size());
    page->SetPageDataSize(static_cast<uint32_t>(all.size() * 4));
    return page;
}

// A section page (line type 2) of lines x width values value(line, k), against X units xUnits.
inline std::unique_ptr<CLineDataPage> MakeFunctionLinePage(int lines, int width, const std::function<int32_t(int line, int k)>& value,
                                                           const std::wstring& xUnits, uint8_t id, int source = 0,
                                                           const std::wstring& yUnits = L"A")
{
    std::vector<std::vector<int32_t>> values(static_cast<size_t>(lines));
    for (int line = 0; line < lines; ++line)
        for (int k = 0; k < width; ++k)
            values[static_cast<size_t>(line)].push_back(value(line, k));
    auto page = MakeLinePage(values, xUnits, id, source, yUnits);
    page->m_sPage.nLineType = 2;
    return page;
}

// A grid-spectroscopy page of gridX × gridY points, each with `spectra` spectra of `samples`
// values value(point, spectrum, sample), in group 1 with the image pages, X from 0 in steps of
// 0.1 xUnits.
inline std::unique_ptr<CLineDataPage> MakeGridPage(int gridX, int gridY, int spectra, int samples,
                                                   const std::function<int32_t(int p, int r, int s)>& value,
                                                   const std::wstring& xUnits = L"V", const std::wstring& label = L"Current",
                                                   uint8_t id = 40)
{
    std::vector<std::vector<int32_t>> lines;
    for (int p = 0; p < gridX * gridY; ++p) {
        for (int r = 0; r < spectra; ++r) {
            std::vector<int32_t> line;
            for (int s = 0; s < samples; ++s)
                line.push_back(value(p, r, s));
            lines.push_back(std::move(line));
        }
    }
    auto page = MakeLinePage(lines, xUnits, id, 10, L"A");
    page->SetGroupId(1);
    page->m_sPage.nLineType = 3;   // a line type the file keeps as integers
    page->SetLabel(label);
    page->SetXScale(0.1f);
    page->SetPageGridXSize(gridX);
    page->SetPageGridYSize(gridY);
    return page;
}

// A data file of the test folder holding the pages given, opened again as a person opens it:
// Page(i) is a copy of the i-th page read, the caller's.
class CFixtureFile {
public:
    CFixtureFile(const lumo_test::TestFolder& folder, const std::wstring& name, const std::vector<CKyvPage*>& pages)
        : m_path((folder / std::filesystem::path(name)).wstring())
    {
        std::list<CKyvPage*> list(pages.begin(), pages.end());
        CKyvFileProcessor writer;
        EXPECT_EQ(writer.PutImageFile(m_path.c_str(), &list, 0), 1);
        m_reader = std::make_unique<CKyvFileProcessor>(m_path.c_str());
        std::list<CKyvPage*> read;
        m_reader->GetPageList(&read);
        m_pages.assign(read.begin(), read.end());
        EXPECT_EQ(m_pages.size(), pages.size());
    }

    const std::wstring& Path() const { return m_path; }
    size_t Count() const { return m_pages.size(); }
    // The page as read (the reader's).
    CKyvPage* Read(size_t index) const { return index < m_pages.size() ? m_pages[index] : nullptr; }
    std::unique_ptr<CKyvPage> Page(size_t index) const
    {
        CKyvPage* page = Read(index);
        return page != nullptr ? std::unique_ptr<CKyvPage>(page->GetCopy(0)) : nullptr;
    }

private:
    std::wstring m_path;
    std::unique_ptr<CKyvFileProcessor> m_reader;
    std::vector<CKyvPage*> m_pages;   // the reader's
};

}  // namespace analysis_pages
