// The drift of a curve: its record in the spectra page and its drift image in the page's data
// file, read from a WZ4 file written here.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "orvane/graphframe/CurveDrift.h"
#include "orvane/tests/DriftFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace curve_drift_test {

using orvane_test::TestFolder;
using orvane_test::WidePath;
using namespace drift_fixture;

// Checks how the drift of a curve is looked up, first as a record of a page in memory, then
// together with the drift image from the page's file. The file tests write their own WZ4 file
// through WriteFixture and work on the page as read back, because ReadCurveDrift finds the file by
// the path the page carries. Expected values are derived from the curve index, so a record or
// image taken from a neighbouring curve fails the comparison.
class CurveDriftTest : public ::testing::Test {
protected:
    // Writes spectra of 4 curves with 4 records and `images` drift images; returns the spectra
    // page as a reader of the file sees it (the caller's).
    std::unique_ptr<CKyvPage> WriteFixture(int images)
    {
        // The tests reopen this file by its literal name, so a new name has to be changed there
        // too.
        m_path = WidePath(m_folder / "drift.wz4");
        return WriteDriftFixture(m_path, images);
    }

    TestFolder m_folder{"lumo-drift"};
    std::wstring m_path;
};

TEST_F(CurveDriftTest, RecordTakesTimeAndBothDriftsFromTheirBytes)
{
    std::unique_ptr<CLineDataPage> page(MakeSpectra(4, 3));
    struct Case {
        int index;
        bool found;
    };
    // Index 2 is the last one with a record here and 3 the first without; negative and far too
    // large indices must give an empty result as well.
    const Case cases[] = {{0, true}, {2, true}, {3, false}, {-1, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto record = GetCurveDriftRecord(page.get(), c.index);
        ASSERT_EQ(record.has_value(), c.found);
        if (!record)
            continue;
        // Index 2, for example, expects a time of 3 / 400 = 0.0075, an X drift of 3e-9 and a Y
        // drift of -6e-9. Adding 1 keeps curve 0 from expecting zeros, and the factor -2 exposes
        // swapped X and Y.
        EXPECT_FLOAT_EQ(record->fTime, static_cast<float>(c.index + 1) / 400.0F);
        EXPECT_FLOAT_EQ(record->fXDrift, static_cast<float>(c.index + 1) * 1e-9F);
        EXPECT_FLOAT_EQ(record->fYDrift, -2.0F * static_cast<float>(c.index + 1) * 1e-9F);
    }
    CImageDataPage image;
    EXPECT_FALSE(GetCurveDriftRecord(&image, 0).has_value()) << "an image has no curve records";
    EXPECT_FALSE(GetCurveDriftRecord(nullptr, 0).has_value());
}

TEST_F(CurveDriftTest, ReadsTheDriftImageAndRecordOfTheCurveFromTheFile)
{
    std::unique_ptr<CKyvPage> page = WriteFixture(3);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(dynamic_cast<CSpectraPage*>(page.get())->m_pSpecDrift.size(), 4U) << "the records survive the file";
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        auto drift = ReadCurveDrift(page.get(), n);
        ASSERT_TRUE(drift.has_value());
        ASSERT_NE(drift->pImage, nullptr);
        // The first value is 100, 200 or 300, which tells the three images apart.
        EXPECT_EQ(drift->pImage->GetPageData()[0], 100 * (n + 1));
        EXPECT_FLOAT_EQ(drift->drift.fTime, static_cast<float>(n + 1) / 400.0F);
        EXPECT_FLOAT_EQ(drift->drift.fXDrift, static_cast<float>(n + 1) * 1e-9F);
    }
}

TEST_F(CurveDriftTest, GivesNothingWithoutARecordAnImageOrAReadableFile)
{
    std::unique_ptr<CKyvPage> page = WriteFixture(3);
    ASSERT_NE(page, nullptr);
    const std::string before = orvane_test::ReadBytes(m_folder / "drift.wz4");
    EXPECT_FALSE(ReadCurveDrift(page.get(), 3).has_value()) << "a record without its image";
    EXPECT_FALSE(ReadCurveDrift(page.get(), 4).has_value()) << "past the records";
    EXPECT_FALSE(ReadCurveDrift(page.get(), -1).has_value());
    EXPECT_EQ(orvane_test::ReadBytes(m_folder / "drift.wz4"), before) << "the file is only read";

    // Only the path changes from here on. The page keeps its records in memory, so the empty
    // results for curve 0 come from the file.
    page->SetPath(WidePath(m_folder / "gone.wz4"));
    EXPECT_FALSE(ReadCurveDrift(page.get(), 0).has_value()) << "no file";
    orvane_test::WriteBytes(m_folder / "junk.wz4", "not a data file at all");
    page->SetPath(WidePath(m_folder / "junk.wz4"));
    EXPECT_FALSE(ReadCurveDrift(page.get(), 0).has_value()) << "no data file";
    page->SetPath(L"");
    EXPECT_FALSE(ReadCurveDrift(page.get(), 0).has_value()) << "no path";
}

TEST_F(CurveDriftTest, AFileWithoutDriftImagesGivesNothing)
{
    // The curves still have their records, so this shows that a record alone is not enough.
    std::unique_ptr<CKyvPage> page = WriteFixture(0);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(ReadCurveDrift(page.get(), 0).has_value());
}

}  // namespace curve_drift_test
