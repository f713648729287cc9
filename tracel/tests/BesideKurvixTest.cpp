// Tracel's and Kurvix's builds of the chart engine loaded into one program: each draws its own
// chart and goes away without touching the other's classes.
#include "kurvix/ChartInterface.h"
#include "tracel/Tracel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

namespace {

// A Kurvix host serving one curve's values.
class CKurvixHost : public NChart::CChartInterface {
public:
    // Only kind 1 is served; for another kind the host returns 0 and leaves data as it came.
    int GetData(double*& data, const int&, const int&, const int&, const int&, const int&, const int&,
                const int& kind, const int&) override
    {
        if (kind != 1)
            return 0;
        // Lends out the vector's own storage, so values must not be resized while the pointer is
        // in use, and ReleaseData has nothing to free.
        data = values.data();
        return 1;
    }
    int ReleaseData(const int&, const int&, const int&, const int&, const int&, const int&) override { return 1; }
    std::vector<double> values{0, 1, 2, 3};
};

// Lightness runs from 0 to 255, so the white background adds nothing and the count comes from what
// was drawn on it.
int DarkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).lightness() < 64;
    return count;
}

TEST(TwoChartLibraries, EachDrawsItsOwnChartInOneProgram)
{
    auto kurvix = std::make_unique<CKurvixHost>();
    kurvix->OnInitialUpdate();
    kurvix->SetInterfacePtr(kurvix.get());
    const int pane = kurvix->CreatePane();
    const int group = kurvix->CreateGroup(pane, 0);
    const int curve = kurvix->CreateCurve(pane, 0, group);
    kurvix->SetXData(pane, 0, group, curve, 0.0, 1.0);
    // The 4 must match the size of values: GetData hands over a bare pointer and reports no
    // length.
    kurvix->SetCurveDataSize(pane, 0, group, curve, 1, 4);
    kurvix->UpdateData();

    auto tracel = std::make_unique<CTracel>();
    ASSERT_EQ(tracel->CreatePane(), 0);
    ASSERT_EQ(tracel->CreateGroup(0, 0), 0);
    ASSERT_EQ(tracel->CreateCurve(0, 0, 0), 0);
    // The host's values reversed: the Y range is 0 to 3 again, but the line falls, so the pictures
    // must differ.
    const double values[] = {3, 2, 1, 0};
    tracel->AddContinuousData(0, 0, 0, 0, values, 4, 1.0, 0.0);
    tracel->UpdateData();

    // The second round makes Kurvix draw after Tracel has drawn, not just the other way round.
    for (int round = 0; round < 2; ++round) {
        QImage first(400, 300, QImage::Format_ARGB32);
        QImage second(400, 300, QImage::Format_ARGB32);
        first.fill(Qt::white);
        second.fill(Qt::white);
        RECT rect{0, 0, 400, 300};
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&first);
            kurvix->Draw(painter, rect, 0, nullptr, nullptr, 1);
        }
        {
            QPainter painter(&second);
            tracel->Draw(painter, rect, 0, nullptr, nullptr, 1);
        }
        EXPECT_GT(DarkPixels(first), 100);
        EXPECT_GT(DarkPixels(second), 100);
        EXPECT_NE(first, second);   // rising and falling curves
    }
    double min = 0, max = 0;
    kurvix->GetYRange(pane, min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 3);
    tracel->GetYRange(0, min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 3);
    // Kurvix goes while the Tracel chart is still alive, which then has to be destroyed without
    // it.
    kurvix.reset();
    tracel.reset();
}

}  // namespace
