#pragma once
// A WZ4 file of spectra with drift records and drift images, written by the tests themselves.

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace drift_fixture {

// A drift image whose first value tells which it is.
inline CImageDataPage* MakeDriftImage(int32_t seed)
{
    auto* page = new CImageDataPage;
    page->SetGroupId(1);
    page->SetLabel(L"drift");
    page->SetPageRect({0, 0, 4, 4});
    page->SetPageDataSize(4 * 4 * 4);
    EXPECT_TRUE(page->AllocPageData(16));
    for (int i = 0; i < 16; ++i)
        page->GetPageData()[i] = seed + i;
    page->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
    return page;
}

// Spectra of `curves` lines of 8 points, curve n taken with drift image n; record n holds time
// (n + 1) / 400 s and drifts (n + 1) nm, -(n + 1) × 2 nm.
inline CLineDataPage* MakeSpectra(int curves, int records)
{
    // A spectroscopy source: data files keep drift records for those only.
    auto* page = new CLineDataPage(tagPlotType{0}, tagDataSource{16});
    page->SetGroupId(1);
    page->SetLabel(L"spectra");
    page->SetPageRect({0, 0, 8, curves});
    page->SetPageDataSize(static_cast<uint32_t>(8 * curves * 4));
    EXPECT_TRUE(page->AllocFloatData(static_cast<uint64_t>(8 * curves)));
    page->m_sSpecDriftHeader.dwValue8 = 1;
    for (int n = 0; n < records; ++n) {
        tagSSpecDrift record;
        record.fValues[0] = static_cast<float>(n + 1) / 400.0F;
        record.fValues[1] = 99.0F;   // fields the drift pages do not show
        record.fValues[2] = 98.0F;
        record.fValues[3] = static_cast<float>(n + 1) * 1e-9F;
        record.fValues[4] = -2.0F * static_cast<float>(n + 1) * 1e-9F;
        page->m_pSpecDrift.push_back(record);
    }
    return page;
}

// Writes spectra of 4 curves with 4 records and `images` drift images at path; returns the
// spectra page as a reader of the file sees it, its path set (the caller's).
inline std::unique_ptr<CKyvPage> WriteDriftFixture(const std::wstring& path, int images)
{
    {
        CKyvFileProcessor writer;
        writer.AddPage(MakeSpectra(4, 4));
        for (int n = 0; n < images; ++n)
            writer.AddPage(MakeDriftImage(100 * (n + 1)));
        EXPECT_EQ(writer.PutImageFile(path.c_str()), 1);
    }
    CKyvFileProcessor reader(path.c_str());
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    EXPECT_EQ(pages.size(), 1U) << "drift images are not listed";
    if (pages.empty())
        return nullptr;
    std::unique_ptr<CKyvPage> copy(pages.front()->GetCopy(0));
    copy->SetPath(path);
    return copy;
}

}  // namespace drift_fixture
